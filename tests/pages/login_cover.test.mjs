import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, manifest, openPage, posted } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const text = (page, selector) => page.locator(selector).textContent();
const messages = async (page) => (await posted(page)).map((m) => JSON.parse(m));

async function fill(page, { email = '', password = '', device } = {}) {
  await page.fill('#email', email);
  await page.fill('#password', password);
  if (device !== undefined) await page.fill('#device', device);
}

describe('start', () => {
  test('the name field holds the default name and the e-mail field takes the focus', async () => {
    const page = await openPage(browser, 'login');
    assert.equal(await page.inputValue('#device'), 'Kitchen PC');
    await page.waitForFunction(() => document.activeElement?.id === 'email');
    assert.equal(await text(page, '.kp-tagline'), 'Sign in to enforce your rules on this PC.');
    await page.close();
  });

  test('hostile default values stay text', async () => {
    const page = await openPage(browser, 'login_hostile');
    assert.equal(await page.inputValue('#device'), manifest.login_hostile.device_name);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.locator('#pwned').count(), 0);
    assert.equal(await text(page, 'label[for=device]'), `Name for this ${manifest.login_hostile.noun}`);
    await page.close();
  });
});

describe('submitting', () => {
  const refused = [
    { name: 'all empty', fields: { email: '', password: '' }, shown: 'Enter your email and password.' },
    { name: 'e-mail of spaces', fields: { email: '   ', password: 'pw' }, shown: 'Enter your email and password.' },
    { name: 'no password', fields: { email: 'a@b.test', password: '' }, shown: 'Enter your email and password.' },
    { name: 'empty name', fields: { email: 'a@b.test', password: 'pw', device: '' },
      shown: 'Give this PC a name so you can tell it apart.', focus: 'device' },
    { name: 'name of spaces', fields: { email: 'a@b.test', password: 'pw', device: '   ' },
      shown: 'Give this PC a name so you can tell it apart.', focus: 'device' },
  ];
  for (const c of refused) {
    test(`${c.name}: "${c.shown}" as an error and nothing posted`, async () => {
      const page = await openPage(browser, 'login');
      await fill(page, c.fields);
      await page.click('#go');
      assert.equal(await text(page, '#msg'), c.shown);
      assert.equal(await page.getAttribute('#msg', 'class'), 'no');
      assert.deepEqual(await posted(page), []);
      assert.equal(await page.isEnabled('#go'), true);
      if (c.focus) assert.equal(await page.evaluate(() => document.activeElement.id), c.focus);
      await page.close();
    });
  }

  test('the naming message uses the page noun', async () => {
    const page = await openPage(browser, 'login_unnamed');
    await fill(page, { email: 'a@b.test', password: 'pw' });
    await page.click('#go');
    assert.equal(await text(page, '#msg'), 'Give this laptop a name so you can tell it apart.');
    await page.close();
  });

  for (const field of ['#go', '#email', '#password', '#device']) {
    test(`${field === '#go' ? 'LOG IN' : `Enter in ${field}`} posts the trimmed form and waits`, async () => {
      const page = await openPage(browser, 'login');
      await fill(page, { email: '  me@example.test ', password: '  spaced pw ', device: ' Desk PC  ' });
      if (field === '#go') await page.click('#go');
      else await page.press(field, 'Enter');
      assert.deepEqual(await messages(page), [
        { type: 'login', email: 'me@example.test', password: '  spaced pw ', deviceName: 'Desk PC' }]);
      assert.equal(await page.isEnabled('#go'), false);
      assert.equal(await text(page, '#msg'), 'Logging in\u2026');
      assert.equal(await page.getAttribute('#msg', 'class'), '');
      await page.close();
    });
  }

  test('a bridge that throws: "Could not reach Orbitkeeper." and LOG IN usable again', async () => {
    const page = await openPage(browser, 'login');
    await page.evaluate(() => {
      window.webkit.messageHandlers.orbitkeeper.postMessage = () => { throw new Error('gone'); };
    });
    await fill(page, { email: 'a@b.test', password: 'pw' });
    await page.click('#go');
    assert.equal(await text(page, '#msg'), 'Could not reach Orbitkeeper.');
    assert.equal(await page.getAttribute('#msg', 'class'), 'no');
    assert.equal(await page.isEnabled('#go'), true);
    await page.close();
  });
});

describe('answers from the tray', () => {
  test('loginFailed empties only the password, shows the message and enables LOG IN', async () => {
    const page = await openPage(browser, 'login');
    await fill(page, { email: 'me@example.test', password: 'wrong' });
    await page.click('#go');
    await page.evaluate(() => window.loginFailed('Wrong email or password.'));
    assert.equal(await page.inputValue('#password'), '');
    assert.equal(await page.inputValue('#email'), 'me@example.test');
    assert.equal(await page.inputValue('#device'), 'Kitchen PC');
    assert.equal(await text(page, '#msg'), 'Wrong email or password.');
    assert.equal(await page.getAttribute('#msg', 'class'), 'no');
    assert.equal(await page.isEnabled('#go'), true);
    await page.close();
  });

  test('loginDeviceLimit lists the devices as text and offers MANAGE DEVICES', async () => {
    const page = await openPage(browser, 'login');
    await fill(page, { email: 'me@example.test', password: 'pw' });
    await page.click('#go');
    await page.evaluate(() => window.loginDeviceLimit('This account already has 3 PCs.', [
      { name: 'Office', os: 'Windows 11', online: true, lastSeen: '2025-03-01T10:00:00Z' },
      { name: 'Laptop', os: 'Linux', online: false, lastSeen: '2025-02-27T08:15:00Z' },
      {},
      { name: '<img src=x onerror="window.pwned=1">', online: false },
    ]));
    assert.equal(await text(page, '#msg'), 'This account already has 3 PCs.');
    assert.equal(await page.isEnabled('#go'), true);
    assert.equal(await page.isHidden('#hint'), true);
    const rows = await page.locator('#devices .row').allTextContents();
    assert.deepEqual(rows, [
      'Office  \u2014  Windows 11, online now',
      'Laptop  \u2014  Linux, last seen 2025-02-27',
      'PC  \u2014  Linux, never checked in',
      '<img src=x onerror="window.pwned=1">  \u2014  Linux, never checked in',
    ]);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await page.click('#manage');
    assert.deepEqual((await messages(page)).at(-1), { type: 'open_dashboard' });

    // Trying again hides the list and brings the hint back until the next answer.
    await page.click('#go');
    assert.equal(await page.isHidden('#devices'), true);
    assert.equal(await page.isVisible('#hint'), true);
    await page.close();
  });

  for (const list of [[], null]) {
    test(`loginDeviceLimit with ${JSON.stringify(list)} says the list could not be had`, async () => {
      const page = await openPage(browser, 'login');
      await page.evaluate((l) => window.loginDeviceLimit('No room.', l), list);
      assert.deepEqual(await page.locator('#devices .row').allTextContents(),
        ['(could not list the current devices)']);
      assert.equal(await page.locator('#manage').count(), 1);
      await page.close();
    });
  }
});

describe('leaving', () => {
  test('"Not now" posts login_cancel', async () => {
    const page = await openPage(browser, 'login');
    await page.click('#later');
    assert.deepEqual(await messages(page), [{ type: 'login_cancel' }]);
    await page.close();
  });

  test('Escape posts login_cancel even while a login is in flight', async () => {
    const page = await openPage(browser, 'login');
    await fill(page, { email: 'a@b.test', password: 'pw' });
    await page.click('#go');
    await page.keyboard.press('Escape');
    assert.deepEqual((await messages(page)).map((m) => m.type), ['login', 'login_cancel']);
    await page.close();
  });
});
