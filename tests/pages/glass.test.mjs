import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, pixelDifference } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Every glass panel of the covers, with what opens it.
const PANELS = [
  { page: 'login', selector: '.login-card' },
  { page: 'session_ask', selector: '#box' },
  { page: 'block_keyword', selector: '#chalBtn' },
  { page: 'block_keyword', selector: '#quoteBtn' },
  { page: 'block_keyword', selector: '#reasonBtn' },
  { page: 'block_keyword', selector: '#panelBox', open: '#reasonBtn' },
];

// An engine that paints no backdrop blur, as WebKit painting on the CPU,
// with the class its host then gives the page.
function paintsNoBlur() {
  addEventListener('DOMContentLoaded', () => {
    document.documentElement.classList.add('kp-no-backdrop');
    const style = document.createElement('style');
    style.textContent = '* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }';
    document.head.append(style);
  });
}

const HIDE_STARS = '.kp-stars, .kp-consts { visibility: hidden !important; }';

async function panelShots(name, selector, open, { blur }) {
  const page = await openPage(browser, name, { clock: true, reducedMotion: 'reduce' });
  if (!blur) {
    await page.addInitScript(paintsNoBlur);
    await page.reload();
  }
  if (open) await page.click(open);
  // The largest box inside the panel's rounded corners.
  const clip = await page.locator(selector).evaluate((panel) => {
    const box = panel.getBoundingClientRect();
    const radius = Math.min(parseFloat(getComputedStyle(panel).borderTopLeftRadius) || 0,
                            box.width / 2, box.height / 2);
    const inset = Math.ceil(radius * (1 - Math.SQRT1_2)) + 1;
    return { x: box.x + inset, y: box.y + inset, width: box.width - 2 * inset, height: box.height - 2 * inset };
  });
  const withStars = await page.screenshot({ clip });
  await page.addStyleTag({ content: HIDE_STARS });
  const withoutStars = await page.screenshot({ clip });
  return { page, withStars, withoutStars };
}

describe('glass panels where no blur is painted', () => {
  for (const { page: name, selector, open } of PANELS) {
    test(`${name} ${selector}: no star or figure line shows through, and it looks as the blurred panel`, async () => {
      const bare = await panelShots(name, selector, open, { blur: false });
      const through = await pixelDifference(bare.page, bare.withStars, bare.withoutStars);
      assert.equal(through.max, 0, `the sky shows through by up to ${through.max}/255 in ${through.over} pixels`);

      // Beside the engine's blur, only the faint smudge a blur makes of a
      // star is missing.
      const blurred = await panelShots(name, selector, open, { blur: true });
      const look = await pixelDifference(blurred.page, blurred.withStars, bare.withStars);
      assert.ok(look.mean < 1.5, `differs from the blurred panel by ${look.mean.toFixed(2)}/255 on average`);
      await bare.page.close();
      await blurred.page.close();
    });
  }

  test('a page whose engine has no backdrop blur marks itself, one that has it does not', async () => {
    const page = await openPage(browser, 'login', { clock: true });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('kp-no-backdrop')), false);
    await page.addInitScript(() => {
      const supports = CSS.supports.bind(CSS);
      CSS.supports = (property, value) => !/backdrop-filter/.test(property) && supports(property, value);
    });
    await page.reload();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('kp-no-backdrop')), true);
    await page.close();
  });
});
