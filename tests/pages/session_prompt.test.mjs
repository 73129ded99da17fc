import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, posted } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const text = (page, selector) => page.locator(selector).textContent();
const messages = async (page) => (await posted(page)).map((m) => JSON.parse(m));
const sessionMessages = async (page) => (await messages(page)).filter((m) => m.type !== 'checkinAsk');

describe('modes', () => {
  const cases = [
    { name: 'session_ask', heading: 'What is this session for?', start: 'Start Session', resume: null,
      cancel: false, hint: /^There's no session until this is answered/ },
    { name: 'session_offer', heading: 'What is this session for?', start: 'Start something else',
      resume: 'Continue: <b>Essay</b>', cancel: false, hint: /^Your last hour is up\./ },
    { name: 'session_switch', heading: 'Switch mission', start: 'Switch', resume: null, cancel: true,
      hint: /^Nothing changes until you switch \u2014 Esc keeps the mission you're on\.$/ },
  ];
  for (const c of cases) {
    test(`${c.name}: heading, buttons and hint`, async () => {
      const page = await openPage(browser, c.name);
      assert.equal(await text(page, '#sHead'), c.heading);
      assert.equal(await text(page, '#start'), c.start);
      assert.equal(c.resume === null ? null : await text(page, '#resume'),
        c.resume, 'a markup title is shown literally');
      if (c.resume === null) assert.equal(await page.locator('#resume').count(), 0);
      assert.equal(await page.locator('#cancel').count(), c.cancel ? 1 : 0);
      assert.match(await text(page, '#hint'), c.hint);
      assert.deepEqual(await messages(page), [{ type: 'checkinAsk', surface: 'session' }]);
      await page.close();
    });
  }
});

describe('start', () => {
  test('an untouched pre-fill starts with one click', async () => {
    const page = await openPage(browser, 'session_ask');
    assert.equal(await page.inputValue('#sDesc'), 'Deep work on one task');
    await page.click('#start');
    assert.deepEqual(await sessionMessages(page),
      [{ type: 'session', description: 'Deep work on one task', emotions: [], note: '' }]);
    assert.ok(await page.locator('#start').isDisabled());
    await page.close();
  });

  test('with no pre-fill and an empty box, start does nothing', async () => {
    const page = await openPage(browser, 'session_ask_empty');
    await page.fill('#sDesc', '   ');
    await page.click('#start');
    await page.keyboard.press('Control+Enter');
    assert.deepEqual(await sessionMessages(page), []);
    assert.ok(!(await page.locator('#start').isDisabled()));
    await page.close();
  });

  test('Ctrl-Enter starts with the typed text, chips in tap order and the trimmed note', async () => {
    const page = await openPage(browser, 'session_ask_empty');
    await page.evaluate(() => window.checkinAllowed(true));
    assert.ok(await page.locator('#sEmoWrap').isVisible());
    await page.fill('#sDesc', '  Plan the week  ');
    const chips = ['tired', 'happy', 'bored', 'sad', 'angry', 'lonely', 'scared'];
    for (const word of chips) await page.click(`#sEmo .chip:text-is("${word}")`);
    assert.equal(await page.locator('#sEmo .chip.picked').count(), 6, 'a seventh word is refused');
    await page.click('#sEmo .chip:text-is("happy")');
    await page.fill('#sNote', '  long day  ');
    await page.focus('#sDesc');
    await page.keyboard.press('Control+Enter');
    assert.deepEqual(await sessionMessages(page), [{ type: 'session', description: 'Plan the week',
      emotions: ['tired', 'bored', 'sad', 'angry', 'lonely'], note: 'long day' }]);
    await page.close();
  });

  test('a word typed in the "+" field and not yet confirmed is included', async () => {
    const page = await openPage(browser, 'session_ask');
    await page.evaluate(() => window.checkinAllowed(true));
    await page.click('#sEmo .chip.plus');
    await page.keyboard.type('  Restless  ');
    await page.click('#start');
    assert.deepEqual((await sessionMessages(page))[0].emotions, ['restless']);
    await page.close();
  });

  test('Enter in the "+" field adds a picked chip before "+", and stays inside the field', async () => {
    const page = await openPage(browser, 'session_ask');
    await page.evaluate(() => window.checkinAllowed(true));
    await page.click('#sEmo .chip.plus');
    await page.keyboard.type('Wired');
    await page.keyboard.press('Enter');
    assert.ok(await page.locator('#chipWord').isHidden());
    const last = await page.evaluate(() => {
      const chips = [...document.querySelectorAll('#sEmo .chip')];
      return [chips.at(-2).textContent, chips.at(-2).classList.contains('picked'), chips.at(-1).textContent];
    });
    assert.deepEqual(last, ['wired', true, '+']);
    assert.deepEqual(await sessionMessages(page), [], 'nothing is posted on a tap');
    await page.close();
  });

  test('the check-in row stays hidden without the grant', async () => {
    const page = await openPage(browser, 'session_ask');
    await page.evaluate(() => window.checkinAllowed(false));
    assert.ok(await page.locator('#sEmoWrap').isHidden());
    await page.close();
  });
});

describe('ways out', () => {
  test('Escape on the Every Use prompt does nothing', async () => {
    const page = await openPage(browser, 'session_ask');
    await page.keyboard.press('Escape');
    assert.deepEqual(await sessionMessages(page), []);
    await page.close();
  });

  test('Escape on the switch prompt posts "sessionCancel" once', async () => {
    const page = await openPage(browser, 'session_switch');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.click('#cancel', { force: true });
    assert.deepEqual(await sessionMessages(page), [{ type: 'sessionCancel' }]);
    await page.close();
  });

  test('the continue button posts "sessionResume" and holds both buttons', async () => {
    const page = await openPage(browser, 'session_offer');
    assert.equal(await page.inputValue('#sDesc'), 'Write the essay', 'the offer pre-fills the box');
    await page.click('#resume');
    assert.deepEqual(await sessionMessages(page), [{ type: 'sessionResume' }]);
    assert.ok(await page.locator('#start').isDisabled());
    await page.close();
  });
});
