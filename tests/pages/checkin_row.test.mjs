// The check-in row of the block cover (with a log id) and the break cover.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, postedMessages, setBridgeDown } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const COVERS = ['block_checkin', 'break_600'];
const CUSTOM_LINE = 'Named. That\'s the skill. Let it pass.';
const TIRED_LINE = 'You will be more effective with proper rest. Resting or sleeping supercharges what comes next.';

const text = (page, selector) => page.locator(selector).textContent();
const chip = (page, word) => page.locator(`#emoChips .chip:text-is("${word}")`);
const pickedWords = (page) => page.locator('#emoChips .chip.picked').allTextContents();
const selections = async (page) => (await postedMessages(page)).filter((m) => m.type === 'emotion')
  .map((m) => m.emotions);
const notes = async (page) => (await postedMessages(page)).filter((m) => m.type === 'emotionNote')
  .map((m) => m.note);

async function openRow(name, options) {
  const page = await openPage(browser, name, options);
  await page.evaluate(() => window.checkinAllowed(true));
  return page;
}

async function typeOwnWord(page, word) {
  await page.click('#emoChips .chip.plus');
  await page.keyboard.type(word);
  await page.keyboard.press('Enter');
}

describe('the row waits for the check-in grant', () => {
  for (const name of COVERS) {
    test(`${name}: asks once on load and shows only on checkinAllowed(true)`, async () => {
      const page = await openPage(browser, name);
      assert.deepEqual(await postedMessages(page), [{ type: 'checkinAsk', surface: 'cover' }]);
      assert.ok(await page.locator('#emoWrap').isHidden());
      for (const refused of [false, 'true', 1, undefined]) {
        await page.evaluate((ok) => window.checkinAllowed(ok), refused);
        assert.ok(await page.locator('#emoWrap').isHidden(), `checkinAllowed(${refused})`);
      }
      await page.evaluate(() => window.checkinAllowed(true));
      assert.ok(await page.locator('#emoWrap').isVisible());
      assert.equal(await text(page, '#emoHead'), 'What\'s going on right now?');
      assert.ok(await page.locator('#emoSave').isDisabled());
      await page.close();
    });
  }

  test('a block cover without a log id has no row and asks nothing', async () => {
    const page = await openPage(browser, 'block_keyword');
    assert.equal(await page.locator('#emoWrap, #emoNote').count(), 0);
    assert.deepEqual(await postedMessages(page), []);
    assert.equal(await page.evaluate(() => typeof window.checkinAllowed), 'undefined');
    await page.close();
  });
});

describe('chips', () => {
  for (const name of COVERS) {
    test(`${name}: each tap posts the whole selection in tap order; a seventh word is refused`, async () => {
      const page = await openRow(name);
      const words = ['sad', 'tired', 'happy', 'bored', 'angry', 'lonely', 'scared'];
      for (const word of words) await chip(page, word).click();
      await chip(page, 'tired').click();
      assert.deepEqual(await selections(page), [
        ['sad'], ['sad', 'tired'], ['sad', 'tired', 'happy'], ['sad', 'tired', 'happy', 'bored'],
        ['sad', 'tired', 'happy', 'bored', 'angry'], ['sad', 'tired', 'happy', 'bored', 'angry', 'lonely'],
        ['sad', 'happy', 'bored', 'angry', 'lonely'],
      ]);
      assert.deepEqual(await pickedWords(page), ['happy', 'bored', 'lonely', 'sad', 'angry'], 'chip order');
      assert.equal(await text(page, '#emoStatus'), 'noted \u2713');
      await page.close();
    });
  }

  test('own words: spaces and capitals join the existing chip, a new word gets a chip before "+", '
    + 'a long one is cut to 24 characters', async () => {
    const page = await openRow('block_checkin');
    const before = await page.locator('#emoChips .chip').count();
    await typeOwnWord(page, '  Tired ');
    await typeOwnWord(page, 'Wired');
    await typeOwnWord(page, 'a'.repeat(30));
    assert.equal(await page.locator('#emoChips .chip').count(), before + 2);
    assert.deepEqual(await selections(page), [['tired'], ['tired', 'wired'], ['tired', 'wired', 'a'.repeat(24)]]);
    const lastTwo = await page.evaluate(() => [...document.querySelectorAll('#emoChips .chip')].slice(-2)
      .map((c) => c.textContent));
    assert.deepEqual(lastTwo, ['a'.repeat(24), '+']);
    assert.ok(await page.locator('#chipWord').isHidden());
    await page.close();
  });

  test('key presses in the word field stay inside it: Escape there leaves an open panel open', async () => {
    const page = await openRow('block_checkin');
    await page.click('#reasonBtn');
    await page.evaluate(() => { document.getElementById('chipWord').hidden = false; });
    await page.focus('#chipWord');
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#panel').isVisible());
    await page.close();
  });

  test('the quiet line answers the word tapped on and goes when nothing is picked', async () => {
    const page = await openRow('break_600');
    assert.ok(await page.locator('#emoMicro').isHidden());
    const steps = [
      ['happy', CUSTOM_LINE, 'a chip without its own line takes the _custom line'],
      ['tired', TIRED_LINE, 'a chip with its own line'],
      ['happy', TIRED_LINE, 'tapping off with words left changes nothing'],
      ['tired', null, 'tapping off the last word hides the line'],
    ];
    for (const [word, line, why] of steps) {
      await chip(page, word).click();
      if (line === null) {
        assert.ok(await page.locator('#emoMicro').isHidden(), why);
      } else {
        assert.ok(await page.locator('#emoMicro').isVisible(), why);
        assert.equal(await text(page, '#emoMicro'), line, why);
      }
    }
    assert.equal(await text(page, '#emoStatus'), '');
    await typeOwnWord(page, 'wired');
    assert.equal(await text(page, '#emoMicro'), CUSTOM_LINE, 'an own word');
    await page.close();
  });

  test('a tap the bridge refuses is undone at once', async () => {
    const page = await openRow('block_checkin');
    await chip(page, 'sad').click();
    await setBridgeDown(page, true);
    await chip(page, 'tired').click();
    await chip(page, 'sad').click();
    assert.deepEqual(await pickedWords(page), ['sad']);
    await setBridgeDown(page, false);
    await chip(page, 'bored').click();
    assert.deepEqual(await selections(page), [['sad'], ['sad', 'bored']], 'the refused taps left no trace');
    await page.close();
  });

  test('emotionResult(false, ...) shows what is on record; a true result changes nothing', async () => {
    const page = await openRow('break_600');
    await chip(page, 'sad').click();
    await chip(page, 'tired').click();
    await page.evaluate(() => window.emotionResult(true, []));
    assert.deepEqual(await pickedWords(page), ['tired', 'sad']);
    assert.equal(await text(page, '#emoStatus'), 'noted \u2713');

    await page.evaluate(() => window.emotionResult(false, ['sad']));
    assert.deepEqual(await pickedWords(page), ['sad']);
    assert.equal(await text(page, '#emoStatus'), 'didn\u2019t save \u2014 tap again');
    await chip(page, 'bored').click();
    assert.deepEqual((await selections(page)).at(-1), ['sad', 'bored'], 'taps go on from the record');

    await page.evaluate(() => window.emotionResult(false, 'sad'));
    assert.deepEqual(await pickedWords(page), [], 'anything but a list is the empty selection');
    await page.close();
  });
});

// The note's pause runs on the page's clock, held still here so that only the
// test decides when it has passed.
describe('note', () => {
  for (const name of COVERS) {
    test(`${name}: sent after a 900 ms pause, once per text, with the SAVE button's states`, async () => {
      const page = await openRow(name, { clock: true });
      await page.click('#emoNote');
      await page.keyboard.type('  long day ');
      assert.equal(await text(page, '#emoSave'), 'SAVE');
      assert.ok(await page.locator('#emoSave').isEnabled());
      await page.clock.runFor(899);
      assert.deepEqual(await notes(page), []);
      await page.clock.runFor(1);
      assert.deepEqual(await notes(page), ['long day']);
      assert.equal(await text(page, '#emoSave'), 'saved \u2713');
      assert.ok(await page.locator('#emoSave').isDisabled());
      assert.ok(await page.locator('#emoSave.saved').count());
      assert.equal(await text(page, '#emoStatus'), 'note saved \u2713');

      // The same text again is not sent; leaving the box sends a changed one.
      await page.keyboard.press('Backspace');
      await page.keyboard.type(' ');
      await page.clock.runFor(1000);
      await page.keyboard.type('!');
      assert.equal(await text(page, '#emoSave'), 'SAVE');
      await page.click('#emoHead');
      assert.deepEqual(await notes(page), ['long day', 'long day !']);
      await page.close();
    });
  }

  test('Enter sends and leaves the box, Shift+Enter adds a line, SAVE sends', async () => {
    const page = await openRow('block_checkin', { clock: true });
    await page.click('#emoNote');
    await page.keyboard.type('one');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('two');
    assert.equal(await page.inputValue('#emoNote'), 'one\ntwo');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#emoNote'), 'one\ntwo');
    assert.equal(await page.evaluate(() => document.activeElement.id), '');
    assert.deepEqual(await notes(page), ['one\ntwo']);

    await page.fill('#emoNote', 'three');
    await page.click('#emoSave');
    assert.deepEqual(await notes(page), ['one\ntwo', 'three']);
    await page.close();
  });

  test('noteResult(false) forgets the sent text and asks for SAVE; SAVE sends it again', async () => {
    const page = await openRow('break_600', { clock: true });
    await page.fill('#emoNote', 'long day');
    await page.click('#emoSave');
    assert.equal(await text(page, '#emoSave'), 'saved \u2713');
    await page.evaluate(() => window.noteResult(false));
    assert.equal(await text(page, '#emoStatus'), 'note didn\u2019t save \u2014 press SAVE to retry');
    assert.equal(await text(page, '#emoSave'), 'SAVE');
    assert.ok(await page.locator('#emoSave').isEnabled());
    await page.click('#emoSave');
    assert.deepEqual(await notes(page), ['long day', 'long day']);
    await page.close();
  });

  test('a note the bridge refuses leaves SAVE ready for another try', async () => {
    const page = await openRow('block_checkin', { clock: true });
    await page.fill('#emoNote', 'long day');
    await setBridgeDown(page, true);
    await page.click('#emoSave');
    assert.equal(await text(page, '#emoSave'), 'SAVE');
    await setBridgeDown(page, false);
    await page.click('#emoSave');
    assert.deepEqual(await notes(page), ['long day']);
    await page.close();
  });
});

test('copy, cut and selection work in the note box and the word field but nowhere else on the cover',
  async () => {
    for (const name of COVERS) {
      const page = await openRow(name);
      const cancelled = await page.evaluate(() => {
        document.getElementById('chipWord').hidden = false;
        const result = {};
        for (const id of ['emoNote', 'chipWord', 'emoHead']) {
          result[id] = ['copy', 'cut', 'selectstart'].map((type) => {
            const event = new Event(type, { bubbles: true, cancelable: true });
            document.getElementById(id).dispatchEvent(event);
            return event.defaultPrevented;
          });
        }
        return result;
      });
      assert.deepEqual(cancelled, { emoNote: [false, false, false], chipWord: [false, false, false],
        emoHead: [true, true, true] }, name);
      await page.close();
    }
  });
