import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { COUNTDOWN_END_LINES, launch, manifest, openPage, posted } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const text = (page, selector) => page.locator(selector).textContent();

describe('countdown', () => {
  test('counts down from 5, shows the end line at 3 and stops at 0', async () => {
    const page = await openPage(browser, 'block_short', { clock: true });
    assert.equal(await text(page, '#c'), '5');
    await page.clock.runFor(1000);
    assert.equal(await text(page, '#c'), '4');
    assert.equal(await text(page, '#h'), 'Time for a break');
    await page.clock.runFor(1000);
    assert.equal(await text(page, '#c'), '3');
    const endLine = await text(page, '#h');
    assert.ok(COUNTDOWN_END_LINES.includes(endLine), endLine);
    assert.ok(await page.locator('#h.end').count() === 1);
    await page.clock.runFor(10000);
    assert.equal(await text(page, '#c'), '0');
    assert.equal(await text(page, '#h'), endLine);
    await page.close();
  });

  test('started at 1 it reaches 0 without ever showing the end line', async () => {
    const page = await openPage(browser, 'block_one', { clock: true });
    await page.clock.runFor(3000);
    assert.equal(await text(page, '#c'), '0');
    assert.equal(await text(page, '#h'), 'Time for a break');
    await page.close();
  });
});

describe('panels', () => {
  test('quote and reason open with their labels; backdrop and Escape close', async () => {
    const page = await openPage(browser, 'block_time_limit');
    await page.click('#quoteBtn');
    assert.equal(await text(page, '#panelLbl'), 'Worth remembering');
    assert.match(await text(page, '#panelTxt'), /^Before many acts of bad habits/);
    await page.click('#panelBox');
    assert.ok(await page.locator('#panel').isVisible(), 'a click inside the box keeps it open');
    await page.mouse.click(20, 540);
    assert.ok(!(await page.locator('#panel').isVisible()), 'a click on the backdrop closes it');

    await page.click('#reasonBtn');
    assert.equal(await text(page, '#panelLbl'), 'Why this block fired');
    assert.match(await text(page, '#panelTxt'), /^You've used up today's time budget for \u201cSocial media\u201d\./);
    assert.ok(!(await page.locator('#chalForm').isVisible()), 'the reason alone shows no form');
    await page.keyboard.press('Escape');
    assert.ok(!(await page.locator('#panel').isVisible()));
    await page.close();
  });

  test('the challenge names the rule, focuses the argument and keeps its form', async () => {
    const page = await openPage(browser, 'block_keyword');
    await page.click('#chalBtn');
    assert.equal(await text(page, '#panelLbl'), 'Challenge the \u201cGambling\u201d rule');
    assert.match(await text(page, '#panelTxt'), /\u201ccasino\u201d/);
    await page.waitForFunction(() => document.activeElement?.id === 'chalTxt');
    await page.keyboard.press('Escape');
    await page.click('#reasonBtn');
    assert.ok(await page.locator('#chalForm').isVisible(), 'the form stays shown once opened');
    await page.close();
  });

  test('without a rule the challenge reads "Challenge this block"', async () => {
    const page = await openPage(browser, 'block_short');
    await page.click('#chalBtn');
    assert.equal(await text(page, '#panelLbl'), 'Challenge this block');
    await page.close();
  });

  test('the time-limit page shows its note and a time-limit line', async () => {
    const page = await openPage(browser, 'block_time_limit');
    assert.equal(await text(page, '.note'), manifest.block_time_limit.note);
    // A fresh renderer starts every bank at its first line.
    assert.equal(await text(page, '.line'), '45 minutes, spent. No need for more.');
    await page.close();
  });
});

describe('appeal', () => {
  const open = async (name) => {
    const page = await openPage(browser, name);
    await page.click('#chalBtn');
    return page;
  };
  const colour = (page) => page.locator('#chalMsg').evaluate((e) => getComputedStyle(e).color);

  test('an argument under 10 characters after trimming is refused and nothing is posted', async () => {
    const page = await open('block_keyword');
    await page.fill('#chalTxt', '   123456789   ');
    await page.click('#chalSend');
    assert.equal(await text(page, '#chalMsg'), 'Say a bit more about what was actually on screen.');
    assert.equal(await colour(page), 'rgb(255, 180, 180)');
    assert.deepEqual(await posted(page), []);
    assert.ok(await page.locator('#chalSend').isEnabled());
    await page.close();
  });

  test('a long enough argument is posted trimmed, once, and the button waits', async () => {
    const page = await open('block_keyword');
    await page.fill('#chalTxt', '  An article about casino architecture.  ');
    await page.click('#chalSend');
    assert.deepEqual((await posted(page)).map((m) => JSON.parse(m)),
      [{ type: 'challenge', argument: 'An article about casino architecture.' }]);
    assert.equal(await text(page, '#chalMsg'), 'Submitting for review\u2026');
    assert.ok(await page.locator('#chalSend').isDisabled());
    await page.close();
  });

  test('a bridge that throws is reported and the button is free again', async () => {
    const page = await open('block_keyword');
    await page.evaluate(() => {
      window.webkit.messageHandlers.orbitkeeper.postMessage = () => { throw new Error('gone'); };
    });
    await page.fill('#chalTxt', 'An article about casino architecture.');
    await page.click('#chalSend');
    assert.equal(await text(page, '#chalMsg'), 'Could not reach Orbitkeeper.');
    assert.ok(await page.locator('#chalSend').isEnabled());
    await page.close();
  });

  for (const { ok, message, rgb, sendEnabled, areaEnabled } of [
    { ok: true, message: 'Fair point. The rule has been narrowed and this block is ending.',
      rgb: 'rgb(142, 240, 184)', sendEnabled: false, areaEnabled: false },
    { ok: false, message: 'Appeal rejected. It was a casino.',
      rgb: 'rgb(255, 180, 180)', sendEnabled: true, areaEnabled: true },
  ]) {
    test(`challengeResult(${ok}) shows the verdict in its colour`, async () => {
      const page = await open('block_keyword');
      await page.fill('#chalTxt', 'An article about casino architecture.');
      await page.click('#chalSend');
      await page.evaluate(([o, m]) => window.challengeResult && window.challengeResult(o, m), [ok, message]);
      assert.equal(await text(page, '#chalMsg'), message);
      assert.equal(await colour(page), rgb);
      assert.equal(await page.locator('#chalSend').isEnabled(), sendEnabled);
      assert.equal(await page.locator('#chalTxt').isEnabled(), areaEnabled);
      await page.close();
    });
  }
});

describe('fast-forward', () => {
  test('ff pulls the count in to 3, disables itself and posts "ff"', async () => {
    const page = await openPage(browser, 'block_dev', { clock: true });
    assert.equal(await text(page, '#ff'), 'Fast-forward to 3s');
    assert.equal(await text(page, '.dev-tag'), 'dev mode \u2014 local server');
    await page.click('#ff');
    assert.equal(await text(page, '#c'), '3');
    assert.ok(await page.locator('#ff').isDisabled());
    assert.deepEqual(await posted(page), ['ff']);
    await page.clock.runFor(1000);
    assert.equal(await text(page, '#c'), '2');
    await page.close();
  });

  for (const name of ['block_keyword', 'block_dev_only_mode']) {
    test(`without fast_forward (${name}) there is no ff button, no dev tag and nothing posted`, async () => {
      const page = await openPage(browser, name, { clock: true });
      assert.equal(await page.locator('#ff').count(), 0);
      assert.equal(await page.locator('.dev-tag').count(), 0);
      await page.clock.runFor(5000);
      assert.deepEqual(await posted(page), []);
      await page.close();
    });
  }
});

describe('values placed into the page', () => {
  test('hostile note, reason and rule stay text', async () => {
    const page = await openPage(browser, 'block_hostile');
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.locator('#pwned, .note img').count(), 0);
    assert.equal(await text(page, '.note'), manifest.block_hostile.note);
    await page.click('#chalBtn');
    assert.equal(await text(page, '#panelLbl'), `Challenge the \u201c${manifest.block_hostile.rule}\u201d rule`);
    assert.match(await text(page, '#panelTxt'), /\u201c<\/script><script>window\.pwned=1<\/script>\u201d/);
    await page.close();
  });
});

describe('the eye', () => {
  test('blacks out everything but itself, blocks the hidden buttons, and restores', async () => {
    const page = await openPage(browser, 'block_keyword');
    const eye = page.locator('#kpEye');
    const quote = await page.locator('#quoteBtn').boundingBox();
    await eye.click();
    assert.equal(await eye.getAttribute('aria-label'), 'Show everything');
    assert.ok(!(await page.locator('#c').isVisible()), 'the countdown is hidden');
    assert.ok(!(await page.locator('.kp-sky').isVisible()), 'the sky is hidden');
    assert.ok(await eye.isVisible());
    await page.mouse.click(quote.x + quote.width / 2, quote.y + quote.height / 2);
    assert.ok(!(await page.locator('#panel').isVisible()), 'a click where the quote was does nothing');
    await eye.click();
    assert.equal(await eye.getAttribute('title'), 'Hide everything');
    assert.ok(await page.locator('#c').isVisible());
    assert.deepEqual(await page.locator('#quoteBtn').boundingBox(), quote, 'nothing moved');
    await page.close();
  });
});

describe('copying', () => {
  test('text on the cover cannot be selected, the argument can', async () => {
    const page = await openPage(browser, 'block_keyword');
    await page.locator('.line').dblclick();
    assert.equal(await page.evaluate(() => String(window.getSelection())), '');
    await page.click('#chalBtn');
    await page.fill('#chalTxt', 'An article about birds');
    await page.locator('#chalTxt').selectText();
    assert.equal(await page.evaluate(() => {
      const t = document.getElementById('chalTxt');
      return t.value.slice(t.selectionStart, t.selectionEnd);
    }), 'An article about birds');
    await page.close();
  });
});
