// The login page's own script, a function expression of the page's values;
// login_overlay_html appends the call with them, each made script-safe.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var email = $('email'), password = $('password'), device = $('device');
  var go = $('go'), msg = $('msg'), devices = $('devices'), hint = $('hint');

  function say(text, kind) {
    msg.className = kind || '';
    msg.textContent = text || '';
  }

  function submit() {
    var address = email.value.trim(), secret = password.value, name = device.value.trim();
    if (!address || !secret) {
      say('Enter your email and password.', 'no');
      return;
    }
    if (!name) {
      say('Give this ' + page.noun + ' a name so you can tell it apart.', 'no');
      device.focus();
      return;
    }
    go.disabled = true;
    devices.hidden = true;
    hint.hidden = false;
    say('Logging in\u2026', '');
    if (!postToAgent({type: 'login', email: address, password: secret, deviceName: name})) {
      go.disabled = false;
      say('Could not reach Orbitkeeper.', 'no');
    }
  }

  function deviceRow(d) {
    d = d && typeof d === 'object' ? d : {};
    var row = document.createElement('div');
    row.className = 'row';
    var name = document.createElement('b');
    name.textContent = d.name ? String(d.name) : page.noun;
    var seen;
    if (d.online === true) seen = 'online now';
    else if (d.lastSeen) seen = 'last seen ' + String(d.lastSeen).slice(0, 10);
    else seen = 'never checked in';
    var rest = document.createElement('span');
    rest.textContent = '  \u2014  ' + (d.os ? String(d.os) : page.osLabel) + ', ' + seen;
    row.appendChild(name);
    row.appendChild(rest);
    return row;
  }

  window.loginFailed = function (message) {
    go.disabled = false;
    password.value = '';
    say(message, 'no');
  };

  window.loginDeviceLimit = function (message, list) {
    go.disabled = false;
    say(message, 'no');
    devices.textContent = '';
    if (Array.isArray(list) && list.length) {
      list.forEach(function (d) { devices.appendChild(deviceRow(d)); });
    } else {
      var none = document.createElement('div');
      none.className = 'row';
      none.textContent = '(could not list the current devices)';
      devices.appendChild(none);
    }
    var manage = document.createElement('button');
    manage.type = 'button';
    manage.className = 'primary';
    manage.id = 'manage';
    manage.textContent = 'MANAGE DEVICES';
    manage.addEventListener('click', function () { postToAgent({type: 'open_dashboard'}); });
    devices.appendChild(manage);
    hint.hidden = true;
    devices.hidden = false;
  };

  go.addEventListener('click', submit);
  [email, password, device].forEach(function (field) {
    field.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') {
        e.preventDefault();
        submit();
      }
    });
  });
  $('later').addEventListener('click', function () { postToAgent({type: 'login_cancel'}); });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') postToAgent({type: 'login_cancel'});
  });

  function isField(target) { return target && target.tagName === 'INPUT'; }
  document.addEventListener('contextmenu', function (e) { if (!isField(e.target)) e.preventDefault(); });
  document.addEventListener('dragstart', function (e) { if (!isField(e.target)) e.preventDefault(); });

  device.value = page.deviceName || '';
  setTimeout(function () { email.focus(); }, 60);
})
