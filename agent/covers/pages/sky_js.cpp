// The sky's scripts: the star field, the constellations in view and the eye.
// Written as a function expression of the star data, so sky_js() only appends
// the call with SKY_STARS_JSON.
#include <string_view>

namespace orbitkeeper {

// The extern declaration gives this namespace-scope const external linkage, so the definition
// below can be used from other files; a namespace-scope const without it would be internal to this
// file.
extern const std::string_view SKY_SCRIPT;

// The text ends right after the function expression's closing parenthesis, so it runs only once
// the caller appends the call. Each layer carries t (tile side), ix (x offset as a percent of S),
// iy (y offset), p (drift period), dx and dy, and s as star entries of x, y, radius and opacity.
// For a 1200×800 box: S=3200, centre (600, 1040), R≈1200.7 (top-left corner). The sky turns one
// degree per elapsed second, redrawn at most 30 times a second. Under reduced motion, place stays
// at angle 0 with no drift, and every figure is shown at once.
const std::string_view SKY_SCRIPT = R"js((function (LAYERS) {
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
    function frame(now) {
      if (origin === null) origin = now;
      if (now - lastPlaced >= 1000 / 30) {
        lastPlaced = now;
        lastE = (now - origin) / 1000;
        place(lastE);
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
}))js";

}  // namespace orbitkeeper
