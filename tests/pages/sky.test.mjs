import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, pixelDifference } from './harness.mjs';

// Layer geometry: tile, vertical inset (px), horizontal inset (%), drift period (s).
const LAYERS = [
  { name: 'far', t: 1180, iy: -1240, ix: -12, p: 240, stars: 95 },
  { name: 'mid', t: 830, iy: -890, ix: -12, p: 150, stars: 40 },
  { name: 'near', t: 645, iy: -705, ix: -12, p: 92, stars: 15 },
];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Each layer group's circles and transform, as the star field script drew them.
const groups = (page) => page.$$eval('.kp-stars > g', (gs) => gs.map((g) => ({
  transform: g.getAttribute('transform'),
  fill: g.getAttribute('fill'),
  circles: [...g.children].map((c) => [+c.getAttribute('cx'), +c.getAttribute('cy')]),
})));

const parse = (transform) => {
  const m = /^rotate\(([-\d.]+) [-\d.]+ [-\d.]+\) translate\(([-\d.]+) ([-\d.]+)\)$/.exec(transform);
  assert.ok(m, transform);
  return { angle: +m[1], tx: +m[2], ty: +m[3] };
};

describe('star field', () => {
  test('three white layers, far to near, tiled from 95, 40 and 15 stars', async () => {
    const page = await openPage(browser, 'block_keyword', { clock: true });
    const drawn = await groups(page);
    assert.equal(drawn.length, 3);
    // On 1920 x 1080 every layout term is a multiple of 0.1 px, so a star's
    // place in its tile can be read back exactly from its circle.
    const W = 1920, H = 1080, S = 4 * H, half = S / 2, cx = W / 2, cy = 1.3 * H;
    drawn.forEach((g, n) => {
      const { t, iy, ix, stars } = LAYERS[n];
      assert.equal(g.fill, '#fff');
      const ox = S * ix / 100;
      const mod = (v) => Math.round((((v % t) + t) % t) * 10);
      const distinct = new Set(g.circles.map(([x, y]) => `${mod(x - cx - ox + half)},${mod(y - cy - iy + half)}`));
      assert.equal(distinct.size, stars, `${LAYERS[n].name} layer`);
    });
    await page.close();
  });

  test('turns one degree a second, back to 0 after 360 s; the near drift restarts after 92 s', async () => {
    const page = await openPage(browser, 'block_keyword', { clock: true });
    assert.deepEqual(parse((await groups(page))[2].transform), { angle: 0, tx: 0, ty: 0 });
    // The first animation frame sets the sky's time origin.
    await page.clock.runFor(20);
    await page.clock.fastForward(46_000);
    let near = parse((await groups(page))[2].transform);
    assert.ok(Math.abs(near.angle - 46) < 0.1, `angle ${near.angle}`);
    // Half a period: half the near drift, (4H(1 + 0.24)(-4.4%) / 2, (4H + 1410)(-3%) / 2).
    assert.ok(Math.abs(near.tx - 4320 * 1.24 * -0.044 / 2) < 1, `tx ${near.tx}`);
    assert.ok(Math.abs(near.ty - (4320 + 1410) * -0.03 / 2) < 1, `ty ${near.ty}`);
    await page.clock.fastForward(46_000);
    near = parse((await groups(page))[2].transform);
    assert.ok(Math.abs(near.tx) < 1 && Math.abs(near.ty) < 1, `near drift restarted: ${near.tx} ${near.ty}`);
    await page.clock.fastForward(268_000);
    const turned = (await groups(page)).map((g) => parse(g.transform).angle);
    turned.forEach((a) => assert.ok(a < 0.1, `angle after 360 s: ${a}`));
    await page.close();
  });

  test('paced by the agent it places less often, clamped to 2 to 30 a second, turning as fast', async () => {
    const page = await openPage(browser, 'block_keyword', { clock: true });
    await page.clock.runFor(20);
    const angleAt = async () => parse((await groups(page))[0].transform).angle;
    const startAngle = await angleAt();
    // Placements over 4 s of animation frames after asking for an interval
    // (undefined: not asking).
    const placedOver4s = async (ms) => {
      await page.evaluate((v) => { if (v !== undefined) window.kpSky.pace(v); }, ms);
      const before = await page.evaluate(() => window.kpSky.placements());
      await page.clock.runFor(4000);
      return (await page.evaluate(() => window.kpSky.placements())) - before;
    };
    const full = await placedOver4s(undefined);
    // The fake clock's animation frames come every 16 ms, so the full rate
    // places on every third frame.
    // Counts over a window differ by one with where the window falls.
    const near = (count, expected, what) => assert.ok(Math.abs(count - expected) <= 1, `${what}: ${count}`);
    near(full, 4000 / 48, 'full rate');
    near(await placedOver4s(1), full, 'faster than 30 a second is 30 a second');
    near(await placedOver4s(200), 4000 / 208, 'every 200 ms');
    const slowest = await placedOver4s(500);
    near(slowest, 4000 / 512, 'every 500 ms');
    near(await placedOver4s(60_000), slowest, 'slower than 2 a second is 2 a second');
    await placedOver4s('not a number');
    near(await placedOver4s(undefined), slowest, 'a value that is no number changes nothing');
    // Seven windows of 4 s have passed: the angle follows the time, not the
    // count of placements (the last placement may be up to 512 ms old).
    const turned = (await angleAt()) - startAngle;
    assert.ok(turned > 27.4 && turned <= 28.1, `turned ${turned} degrees`);
    await page.close();
  });

  test('with reduced motion the sky stays at angle 0 and every figure is lit and drawn', async () => {
    const page = await openPage(browser, 'block_keyword', { clock: true, reducedMotion: 'reduce' });
    await page.clock.fastForward(30_000);
    for (const g of await groups(page)) assert.deepEqual(parse(g.transform), { angle: 0, tx: 0, ty: 0 });
    assert.equal(await page.locator('.kp-const').count(), 9);
    assert.equal(await page.locator('.kp-const.kp-on').count(), 9);
    const offsets = await page.$$eval('.kp-cline', (ls) => ls.map((l) => getComputedStyle(l).strokeDashoffset));
    assert.ok(offsets.every((o) => parseFloat(o) === 0), 'every line fully drawn');
    await page.close();
  });

  test('figures in view light up; those past the left edge stay dark', async () => {
    const page = await openPage(browser, 'block_keyword');
    await page.waitForFunction(() => document.querySelector('.kp-const--a').classList.contains('kp-on'));
    const lit = await page.$$eval('.kp-const', (fs) => fs.filter((f) => f.classList.contains('kp-on'))
      .map((f) => f.className.replace('kp-const kp-const--', '').replace(' kp-on', '')));
    for (const inView of ['a', 'b', 'c', 'd', 'cas', 'leo']) assert.ok(lit.includes(inView), `${inView} lit`);
    for (const outside of ['ori', 'dra', 'cyg']) assert.ok(!lit.includes(outside), `${outside} dark`);
    await page.close();
  });
});

// The wash and the vignette as gradients, the light the sky script paints
// into one image instead: the vignette on top.
const LIGHT_AS_GRADIENTS = [
  'radial-gradient(120% 80% at 50% 32%, transparent 38%, rgba(0, 0, 0, 0.55) 100%)',
  'radial-gradient(58% 44% at 22% 10%, rgba(255, 255, 255, 0.055), transparent 68%)',
  'radial-gradient(46% 38% at 82% 32%, rgba(255, 255, 255, 0.035), transparent 70%)',
  'radial-gradient(70% 50% at 50% 106%, rgba(255, 255, 255, 0.04), transparent 72%)',
].join(', ');

// The size of the image a custom property on the element holds.
const imageSize = (page, selector, property) => page.$eval(selector, async (element, name) => {
  const value = element.style.getPropertyValue(name);
  const image = new Image();
  image.src = /^url\("?(.*?)"?\)$/.exec(value)[1];
  await image.decode();
  return [image.naturalWidth, image.naturalHeight];
}, property);

describe('light and glow, painted once', () => {
  test('the light image looks as the wash and vignette gradients do, and follows the window size', async () => {
    const page = await openPage(browser, 'block_keyword', { clock: true, reducedMotion: 'reduce' });
    assert.deepEqual(await imageSize(page, 'html', '--kp-light'), [1920, 1080]);
    const painted = await page.screenshot();
    await page.addStyleTag({ content: `.kp-light { background: ${LIGHT_AS_GRADIENTS}; }` });
    const gradients = await page.screenshot();
    const { max, over } = await pixelDifference(page, painted, gradients);
    assert.ok(max <= 2 && over === 0, `differs by up to ${max}/255, in ${over} pixels by more than 2`);

    // The browser dispatches the resize with a later rendering update, which
    // a busy machine holds back past the viewport change's answer: give it up
    // to 5 s of real time to repaint before judging the image.
    await page.setViewportSize({ width: 1280, height: 720 });
    for (let tries = 0; tries < 50; tries++) {
      await page.clock.runFor(100);
      const [width] = await imageSize(page, 'html', '--kp-light');
      if (width === 1280) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(await imageSize(page, 'html', '--kp-light'), [1280, 720]);
    await page.close();
  });

  for (const name of ['block_keyword', 'break_600']) {
    test(`${name}: the count's glow is an image behind it that looks as its text shadow does`, async () => {
      const page = await openPage(browser, name, { clock: true, reducedMotion: 'reduce' });
      await page.clock.runFor(1000);
      const count = page.locator('#c');
      assert.equal(await count.evaluate((c) => getComputedStyle(c).textShadow), 'none');
      const first = await count.evaluate((c) => c.style.getPropertyValue('--kp-glow'));
      assert.match(first, /^url\(/);
      await page.clock.runFor(1000);
      const second = await count.evaluate((c) => c.style.getPropertyValue('--kp-glow'));
      assert.notEqual(second, first, 'drawn again for the new count');

      // The glows alone: the engine draws glyph edges a shade apart when it
      // draws a shadow with them.
      await page.addStyleTag({ content: '#c { color: transparent !important; }' });
      const box = await count.boundingBox();
      const clip = { x: box.x - 160, y: box.y - 160, width: box.width + 320, height: box.height + 320 };
      const baked = await page.screenshot({ clip });
      await page.addStyleTag({ content: '.kp-glow::before { display: none; }' });
      await count.evaluate((c) => { c.style.textShadow = ''; });
      const live = await page.screenshot({ clip });
      const { max, over } = await pixelDifference(page, baked, live);
      assert.ok(max <= 4 && over < 0.01 * clip.width * clip.height,
        `differs by up to ${max}/255, in ${over} pixels by more than 2`);
      await page.close();
    });
  }
});
