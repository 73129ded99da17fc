// The sky's scripts: the star field, the constellations in view and the eye.
// Written as a function expression of the star data, so sky_js() only appends
// the call with SKY_STARS_JSON.
(function (LAYERS) {
  'use strict';
  var NS = 'http://www.w3.org/2000/svg';
  var reduce = null;
  try {
    reduce = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch (e) {}
  var still = reduce === true;

  // Star field: the stars are laid out once per build in a square 4 screens
  // high that turns about a centre below the screen; each frame only sets the
  // layer groups' transforms, so nothing gets a composited surface of its own.
  (function starField() {
    var svg = document.querySelector('.kp-stars');
    if (!svg) return;
    var figures = document.querySelector('.kp-consts');
    var groups = null, S = 0, cx = 0, cy = 0;

    function build() {
      var box = svg.getBoundingClientRect();
      var W = box.width, H = box.height;
      if (!W || !H) return false;
      S = 4 * H;
      var half = S / 2;
      cx = W / 2;
      cy = 1.3 * H;
      var R = 0;
      [[0, 0], [W, 0], [0, H], [W, H]].forEach(function (c) {
        R = Math.max(R, Math.hypot(c[0] - cx, c[1] - cy));
      });
      svg.setAttribute('viewBox', '0 0 ' + W + ' ' + H);
      while (svg.firstChild) svg.removeChild(svg.firstChild);
      groups = LAYERS.map(function (layer) {
        var T = layer.t, ox = S * layer.ix / 100, oy = layer.iy;
        var g = document.createElementNS(NS, 'g');
        g.setAttribute('fill', '#fff');
        var i0 = Math.floor((half - R - ox - T) / T), i1 = Math.floor((half + R - ox) / T);
        var j0 = Math.floor((half - R - oy - T) / T), j1 = Math.floor((half + R - oy) / T);
        for (var i = i0; i <= i1; i++) {
          for (var j = j0; j <= j1; j++) {
            layer.s.forEach(function (star) {
              var x = cx + ox + i * T - half + star[0], y = cy + oy + j * T - half + star[1];
              if (Math.hypot(x - cx, y - cy) > R + 4) return;
              var c = document.createElementNS(NS, 'circle');
              c.setAttribute('cx', x.toFixed(1));
              c.setAttribute('cy', y.toFixed(1));
              c.setAttribute('r', star[2]);
              c.setAttribute('opacity', star[3]);
              g.appendChild(c);
            });
          }
        }
        svg.appendChild(g);
        return g;
      });
      return true;
    }

    function place(e) {
      var angle = still ? 0 : e % 360;
      if (figures) figures.style.transform = 'rotate(' + angle.toFixed(3) + 'deg)';
      if (!groups) return;
      var turn = 'rotate(' + angle.toFixed(3) + ' ' + cx.toFixed(1) + ' ' + cy.toFixed(1) + ')';
      groups.forEach(function (g, n) {
        var layer = LAYERS[n];
        var k = still ? 0 : (e % layer.p) / layer.p;
        var tx = S * (1 - 2 * layer.ix / 100) * layer.dx / 100 * k;
        var ty = (S - 2 * layer.iy) * layer.dy / 100 * k;
        g.setAttribute('transform', turn + ' translate(' + tx.toFixed(2) + ' ' + ty.toFixed(2) + ')');
      });
    }

    if (!build()) return;
    var origin = null, lastPlaced = -Infinity, lastE = 0;
    // The agent may ask for fewer placements a second (a cover painted on
    // the CPU keeps to a CPU budget); the angle still follows the time, so
    // the sky turns at the same speed, only in coarser steps.
    var interval = 1000 / 30, placements = 0;
    window.kpSky = {
      pace: function (ms) {
        var v = Number(ms);
        if (isFinite(v)) interval = Math.min(500, Math.max(1000 / 30, v));
      },
      placements: function () { return placements; }
    };
    function frame(now) {
      if (origin === null) origin = now;
      if (now - lastPlaced >= interval) {
        lastPlaced = now;
        lastE = (now - origin) / 1000;
        place(lastE);
        placements++;
      }
      requestAnimationFrame(frame);
    }
    // Placed at once, before any animation frame: a hidden window gets no
    // frames, and its sky must not be blank when it is shown.
    place(0);
    window.addEventListener('resize', function () {
      if (build()) place(lastE);
    });
    if (!still) requestAnimationFrame(frame);
  })();

  // Light: the wash and the vignette never turn, yet each placement of the
  // stars repaints the whole sky under them, and on the CPU four full-screen
  // gradients cost a quarter of a placement. They are drawn once per size
  // into one image that a placement only copies. It is kept as --kp-light on
  // the document element, where glass panels that cannot blur find it too.
  (function light() {
    var layer = document.querySelector('.kp-light');
    if (!layer) return;
    // Radial glows as the stylesheet would write them, bottom to top: the
    // ellipse's radii and centre in percent of the sky, then colour stops
    // along its radius. Past the last stop a glow keeps the last colour.
    var GLOWS = [
      // The wash: three soft white glows.
      { size: [58, 44], at: [22, 10], stops: [[0, 'rgba(255,255,255,0.055)'], [0.68, 'rgba(255,255,255,0)']] },
      { size: [46, 38], at: [82, 32], stops: [[0, 'rgba(255,255,255,0.035)'], [0.7, 'rgba(255,255,255,0)']] },
      { size: [70, 50], at: [50, 106], stops: [[0, 'rgba(255,255,255,0.04)'], [0.72, 'rgba(255,255,255,0)']] },
      // The vignette: clear to 38%, black at 0.55 at the edge and beyond.
      { size: [120, 80], at: [50, 32], stops: [[0.38, 'rgba(0,0,0,0)'], [1, 'rgba(0,0,0,0.55)']] },
    ];
    var painted = '';
    function paint() {
      var W = layer.clientWidth, H = layer.clientHeight;
      if (!W || !H || painted === W + 'x' + H) return;
      painted = W + 'x' + H;
      var canvas = document.createElement('canvas');
      canvas.width = W;
      canvas.height = H;
      var context = canvas.getContext('2d');
      GLOWS.forEach(function (glow) {
        var rx = W * glow.size[0] / 100, ry = H * glow.size[1] / 100;
        var x = W * glow.at[0] / 100, y = H * glow.at[1] / 100;
        // A unit circle stretched into the ellipse, filled over the whole sky.
        context.setTransform(rx, 0, 0, ry, x, y);
        var gradient = context.createRadialGradient(0, 0, 0, 0, 0, 1);
        glow.stops.forEach(function (stop) { gradient.addColorStop(stop[0], stop[1]); });
        context.fillStyle = gradient;
        context.fillRect(-x / rx, -y / ry, W / rx, H / ry);
      });
      document.documentElement.style.setProperty('--kp-light', 'url(' + canvas.toDataURL() + ')');
    }
    paint();
    window.addEventListener('resize', paint);
  })();

  // Glass panels blur what lies behind them. An engine that cannot (one
  // without the property; the host marks a page it paints on the CPU, which
  // applies none) gets kp-no-backdrop, under which panels show what the blur
  // would leave of this sky instead of sharp stars behind their text.
  (function glassWithoutBlur() {
    var blurs = window.CSS && (CSS.supports('backdrop-filter', 'blur(1px)') ||
                               CSS.supports('-webkit-backdrop-filter', 'blur(1px)'));
    if (!blurs) document.documentElement.classList.add('kp-no-backdrop');
  })();

  // Glow: a text shadow as wide as the count's is blurred afresh on every
  // placement of the sky behind it. An element of class kp-glow keeps its
  // text-shadow in the stylesheet as its look; here that shadow is drawn
  // once per text and size into an image behind the text (--kp-glow), and
  // the live shadow is turned off.
  (function glows() {
    var SHADOW = /^(rgba?\([^)]*\)) (-?[\d.]+)px (-?[\d.]+)px ([\d.]+)px$/;
    document.querySelectorAll('.kp-glow').forEach(function (element) {
      var baked = '';
      function bake() {
        element.style.textShadow = '';
        var style = getComputedStyle(element);
        var shadow = SHADOW.exec(style.textShadow);
        if (!shadow) return;
        var text = element.firstChild;
        var box = element.getBoundingClientRect();
        var font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
        var key = [text && text.data, box.width, box.height, style.textShadow, font].join('|');
        element.style.textShadow = 'none';
        if (key === baked) return;
        baked = key;
        if (!text || text.nodeType !== Node.TEXT_NODE) {
          element.style.removeProperty('--kp-glow');
          return;
        }
        var dx = +shadow[2], dy = +shadow[3], blur = +shadow[4];
        // A blur of radius B is a Gaussian of deviation B/2; twice B holds it.
        var margin = Math.ceil(2 * blur + Math.abs(dx) + Math.abs(dy));
        var ratio = window.devicePixelRatio || 1;
        var canvas = document.createElement('canvas');
        canvas.width = Math.ceil((box.width + 2 * margin) * ratio);
        canvas.height = Math.ceil((box.height + 2 * margin) * ratio);
        var context = canvas.getContext('2d');
        context.scale(ratio, ratio);
        context.font = font;
        // The glyphs themselves are drawn off the image and only their
        // shadow on it: the page draws the text over the glow.
        var away = canvas.width / ratio + 4 * blur;
        context.shadowColor = shadow[1];
        context.shadowBlur = blur * ratio;
        context.shadowOffsetX = (away + dx) * ratio;
        context.shadowOffsetY = dy * ratio;
        // Each character where the page laid it out, centred in its box:
        // the page may use other figures (tabular ones) than the canvas.
        var range = document.createRange();
        for (var i = 0; i < text.data.length; i++) {
          range.setStart(text, i);
          range.setEnd(text, i + 1);
          var at = range.getBoundingClientRect(), glyph = text.data[i];
          var metrics = context.measureText(glyph);
          context.fillText(glyph, at.left - box.left + margin + (at.width - metrics.width) / 2 - away,
                           at.top - box.top + margin + metrics.fontBoundingBoxAscent);
        }
        element.style.setProperty('--kp-glow-margin', margin + 'px');
        element.style.setProperty('--kp-glow', 'url(' + canvas.toDataURL() + ')');
      }
      bake();
      new MutationObserver(bake).observe(element, { childList: true, characterData: true, subtree: true });
      if ('ResizeObserver' in window) new ResizeObserver(bake).observe(element);
      if (document.fonts) document.fonts.ready.then(bake);
    });
  })();

  // Figures draw themselves in when at least a fifth is in view and reset only
  // once wholly out of it, so a figure grazing the edge does not flicker.
  (function constellations() {
    var figures = document.querySelectorAll('.kp-const');
    if (!figures.length) return;
    if (still || !('IntersectionObserver' in window)) {
      figures.forEach(function (f) { f.classList.add('kp-on'); });
      return;
    }
    var observer = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (entry.isIntersecting && entry.intersectionRatio >= 0.2) entry.target.classList.add('kp-on');
        else if (!entry.isIntersecting) entry.target.classList.remove('kp-on');
      });
    }, { threshold: [0, 0.2] });
    figures.forEach(function (f) { observer.observe(f); });
  })();

  // The eye blacks the page out and back; its click never reaches the page.
  (function eye() {
    var button = document.getElementById('kpEye');
    if (!button) return;
    button.addEventListener('click', function (event) {
      event.stopPropagation();
      var dark = document.body.classList.toggle('kp-blackout');
      var label = dark ? 'Show everything' : 'Hide everything';
      button.title = label;
      button.setAttribute('aria-label', label);
    });
  })();
})
