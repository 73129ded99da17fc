import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { COUNTDOWN_END_LINES, launch, manifest, openPage, posted } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const text = (page, selector) => page.locator(selector).textContent();

describe('countdown', () => {
  for (const [name, start, next] of [['break_600', '10:00', '9:59'], ['break_65', '1:05', '1:04']]) {
    test(`${manifest[name].seconds} seconds show as ${start}, then ${next}`, async () => {
      const page = await openPage(browser, name, { clock: true });
      assert.equal(await text(page, '#c'), start);
      await page.clock.runFor(1000);
      assert.equal(await text(page, '#c'), next);
      assert.equal(await text(page, '#msg'), manifest[name].message);
      await page.close();
    });
  }

  test('the heading turns into the end line at 3 and the count stops at 0:00', async () => {
    const page = await openPage(browser, 'break_short', { clock: true });
    assert.equal(await text(page, '#c'), '0:05');
    await page.clock.runFor(1000);
    assert.equal(await text(page, '#msg'), 'Rest');
    await page.clock.runFor(1000);
    const endLine = await text(page, '#msg');
    assert.ok(COUNTDOWN_END_LINES.includes(endLine), endLine);
    await page.clock.runFor(10000);
    assert.equal(await text(page, '#c'), '0:00');
    assert.equal(await text(page, '#msg'), endLine);
    await page.close();
  });
});

test('the heading from the service is shown as text, never run as markup', async () => {
  const page = await openPage(browser, 'break_hostile');
  assert.equal(await text(page, '#msg'), manifest.break_hostile.message);
  assert.equal(await page.locator('#msg img').count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  await page.close();
});

test('the page explains the account-wide clock and cites its evidence, with no appeal', async () => {
  const page = await openPage(browser, 'break_600');
  assert.match(await text(page, '.bexp'), /Sleeping the machine doesn't pause it \u2014 the clock is on the server/);
  assert.match(await text(page, '.bev .cite'), /^\u2014 .+, \d{4}, .+/);
  assert.equal(await page.locator('#chalBtn, #reasonBtn, #quoteBtn').count(), 0);
  await page.close();
});

describe('fast-forward', () => {
  test('development pages pull the count in to 0:03 and post "ff" once', async () => {
    const page = await openPage(browser, 'break_dev', { clock: true });
    await page.click('#ff');
    assert.equal(await text(page, '#c'), '0:03');
    assert.ok(await page.locator('#ff').isDisabled());
    // Besides the check-in row's question on load, "ff" is the only message.
    assert.deepEqual((await posted(page)).filter((m) => !m.includes('checkinAsk')), ['ff']);
    assert.equal(await page.locator('.dev-tag').count(), 1);
    await page.close();
  });

  test('without fast_forward there is no button, no tag and the full sizes', async () => {
    const page = await openPage(browser, 'break_600');
    assert.equal(await page.locator('#ff, .dev-tag').count(), 0);
    const sizes = await page.evaluate(() => ['c', 'msg'].map((id) =>
      parseFloat(getComputedStyle(document.getElementById(id)).fontSize)));
    assert.deepEqual(sizes.map((px) => Math.round(px * 10) / 10), [230.4, 65.3], '12vw and 3.4vw of 1920');
    await page.close();
  });
});
