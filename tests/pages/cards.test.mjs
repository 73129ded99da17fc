// The corner cards: the warning card, its journal form and the mission-end
// check-in, each in a window of its own size.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, manifest, openPage, postedMessages, setBridgeDown } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const CARDS = Object.keys(manifest).filter((name) => manifest[name].kind === 'card');

const openCard = (name, options = {}) => openPage(browser, name,
  { viewport: { width: manifest[name].width, height: manifest[name].height }, ...options });
const text = (page, selector) => page.locator(selector).textContent();
const types = async (page) => (await postedMessages(page)).map((m) => m.type);
const chip = (page, word) => page.locator(`#chips .chip:text-is("${word}")`);

describe('warning card lines', () => {
  const evidence = (name) => `${manifest[name].evidence.claim} \u2014 ${manifest[name].evidence.citation}`;
  const cases = [
    { name: 'card_plan', why: 'a plan leads; with evidence text the second line holds the user to it',
      line: 'If I feel restless, I go for a walk.', detail: 'You wrote it yourself: stick to the plan.' },
    { name: 'card_plan_message', why: 'a plan leads, trimmed; the message stands under it',
      line: 'If bored, then call Sam.', detail: 'You scroll most after 11pm.' },
    { name: 'card_plan_no_evidence', why: 'a blank message is none; without evidence the bank line stands there',
      line: 'Read a chapter first.', detail: 'Bank line, no evidence.' },
    { name: 'card_no_plan', why: 'without a plan the message leads and the second line is empty',
      line: 'You scroll most after 11pm.', detail: '' },
    { name: 'card_journal', why: 'neither plan nor message: the bank line leads',
      line: 'You\'re on a mission already.', detail: '' },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.why}`, async () => {
      const page = await openCard(c.name);
      const { detail } = manifest[c.name];
      assert.equal(await text(page, '#line'), c.line);
      assert.equal(await text(page, '#detail'), c.detail);
      assert.equal(await text(page, '#why'), detail ? `Why now: ${detail}` : '');
      assert.equal(await text(page, '#ev'), manifest[c.name].evidence ? evidence(c.name) : '');
      assert.equal(await text(page, '.label'), 'Orbitkeeper \u00b7 heads-up');
      await page.close();
    });
  }

  test('every text stays text', async () => {
    const page = await openCard('card_hostile');
    assert.equal(await text(page, '#line'), manifest.card_hostile.line);
    assert.equal(await text(page, '#why'), `Why now: ${manifest.card_hostile.detail}`);
    assert.equal(await page.locator('#card img, #pwned').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await page.close();
  });
});

describe('buttons', () => {
  const cases = [
    { name: 'card_plan', mission: true },
    { name: 'card_no_plan', mission: false, why: 'the mission is not offered' },
    { name: 'card_journal', mission: false, why: 'the journal form never offers one' },
    { name: 'card_mission_end', mission: false },
  ];
  for (const c of cases) {
    test(`${c.name}: SET A MISSION ${c.mission ? 'posts "cardMission"' : `is absent${c.why ? `: ${c.why}` : ''}`}`,
      async () => {
        const page = await openCard(c.name);
        assert.equal(await page.locator('#act').count(), c.mission ? 1 : 0);
        if (c.mission) {
          assert.equal(await text(page, '#act'), 'SET A MISSION');
          await page.click('#act');
          assert.deepEqual(await postedMessages(page), [{ type: 'cardMission' }]);
        }
        await page.close();
      });
  }

  for (const name of ['card_plan', 'card_journal', 'card_mission_end']) {
    test(`${name}: DISMISS posts "cardDismiss"${name === 'card_plan' ? '' : ', after the unsent note'}`,
      async () => {
        const page = await openCard(name, { clock: true });
        const withNote = name !== 'card_plan';
        if (withNote) {
          await page.click('#note');
          await page.keyboard.type(' restless ');
        }
        await page.click('#dis');
        assert.deepEqual(await postedMessages(page), withNote
          ? [{ type: 'cardNote', note: 'restless' }, { type: 'cardDismiss' }]
          : [{ type: 'cardDismiss' }]);
        await page.close();
      });
  }
});

describe('note autosave', () => {
  for (const name of ['card_journal', 'card_mission_end']) {
    test(`${name}: "Saving…" while typing, "Saved ✓" after the pause, a refused note says so and is retried`,
      async () => {
        const page = await openCard(name, { clock: true });
        const notes = async () => (await postedMessages(page)).filter((m) => m.type === 'cardNote')
          .map((m) => m.note);
        await page.click('#note');
        await page.keyboard.type('restless');
        assert.equal(await text(page, '#noteStatus'), 'Saving\u2026');
        await page.clock.runFor(899);
        assert.deepEqual(await notes(), []);
        await page.clock.runFor(1);
        assert.deepEqual(await notes(), ['restless']);
        assert.equal(await text(page, '#noteStatus'), 'Saved \u2713');
        assert.equal(await page.locator('#noteStatus.ok').count(), 1);

        await page.keyboard.type(' ');
        assert.equal(await text(page, '#noteStatus'), '', 'the trimmed text is the one already sent');
        await page.keyboard.type('and bored');
        await setBridgeDown(page, true);
        await page.clock.runFor(900);
        assert.equal(await text(page, '#noteStatus'), 'Could not save \u2014 keep this open.');
        assert.equal(await page.locator('#noteStatus.ok').count(), 0);
        await setBridgeDown(page, false);
        await page.click('#line');
        assert.deepEqual(await notes(), ['restless', 'restless and bored'], 'leaving the box retries');
        await page.close();
      });
  }
});

describe('mission-end check-in', () => {
  test('taps post the selection in tap order, a seventh word does nothing, a picked one is removed', async () => {
    const page = await openCard('card_mission_end', { clock: true });
    assert.equal(await text(page, '.label'), 'Mission complete');
    assert.equal(await text(page, '#line'), 'How are you doing?');
    for (const word of ['sad', 'tired', 'happy', 'bored', 'angry', 'lonely', 'scared']) await chip(page, word).click();
    assert.equal(await page.locator('#chips .chip.picked').count(), 6);
    assert.equal(await page.locator('#chips .chip:disabled').count(), 0, 'every chip stays enabled');
    await chip(page, 'sad').click();
    const emotions = (await postedMessages(page)).filter((m) => m.type === 'cardEmotion').map((m) => m.emotions);
    assert.deepEqual(emotions.slice(-2), [['sad', 'tired', 'happy', 'bored', 'angry', 'lonely'],
      ['tired', 'happy', 'bored', 'angry', 'lonely']]);
    assert.equal(emotions.length, 7);
    assert.equal(await text(page, '#status'), 'Noted \u2713');
    await page.close();
  });

  test('an own word typed as " Tired " joins the existing chip "tired"', async () => {
    const page = await openCard('card_mission_end', { clock: true });
    const before = await page.locator('#chips .chip').count();
    await page.click('#chips .chip.plus');
    await page.keyboard.type(' Tired ');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#chips .chip').count(), before);
    assert.deepEqual(await page.locator('#chips .chip.picked').allTextContents(), ['tired']);
    assert.deepEqual(await postedMessages(page), [{ type: 'cardEmotion', emotions: ['tired'] }]);
    await page.close();
  });

  const autoClose = [
    { why: 'a tap with the note untouched closes the card 4 s later', dismissed: true, wait: 4000,
      act: async (page) => { await chip(page, 'sad').click(); } },
    { why: 'a later tap starts the 4 s again', dismissed: true, wait: 4000,
      act: async (page) => {
        await chip(page, 'sad').click();
        await page.clock.runFor(2000);
        await chip(page, 'tired').click();
      } },
    { why: 'one character typed into the note keeps it open', dismissed: false, wait: 10000,
      act: async (page) => {
        await chip(page, 'sad').click();
        await page.click('#note');
        await page.keyboard.type('x');
        await page.click('#line');
      } },
    { why: 'untapping the only word keeps it open', dismissed: false, wait: 10000,
      act: async (page) => {
        await chip(page, 'sad').click();
        await chip(page, 'sad').click();
      } },
  ];
  for (const c of autoClose) {
    test(c.why, async () => {
      const page = await openCard('card_mission_end', { clock: true });
      await c.act(page);
      await page.clock.runFor(3999);
      assert.ok(!(await types(page)).includes('cardDismiss'), 'not before 4 s');
      await page.clock.runFor(c.wait - 3999);
      assert.equal((await types(page)).filter((t) => t === 'cardDismiss').length, c.dismissed ? 1 : 0);
      await page.close();
    });
  }
});

describe('layout', () => {
  for (const name of CARDS) {
    test(`${name} fills its ${manifest[name].width}×${manifest[name].height} window without scrolling`,
      async () => {
        const page = await openCard(name);
        const box = await page.evaluate(() => {
          const card = document.getElementById('card').getBoundingClientRect();
          const dismiss = document.getElementById('dis').getBoundingClientRect();
          const root = document.scrollingElement;
          return { cardHeight: card.height, scrolls: root.scrollHeight > root.clientHeight,
            dismissBottom: dismiss.bottom, height: innerHeight };
        });
        assert.equal(box.cardHeight, box.height);
        assert.equal(box.scrolls, false);
        assert.ok(box.dismissBottom <= box.height - 16, `DISMISS ends at ${box.dismissBottom}`);
        await page.close();
      });
  }

  test('the menus and drags of the plain card are cancelled everywhere; the note box keeps its own', async () => {
    const cancelled = async (name, ids) => {
      const page = await openCard(name);
      const result = await page.evaluate((targets) => targets.map((id) => ['contextmenu', 'dragstart'].map((type) => {
        const event = new Event(type, { bubbles: true, cancelable: true });
        document.getElementById(id).dispatchEvent(event);
        return event.defaultPrevented;
      })), ids);
      await page.close();
      return result;
    };
    assert.deepEqual(await cancelled('card_plan', ['line', 'dis']), [[true, true], [true, true]]);
    assert.deepEqual(await cancelled('card_journal', ['note', 'line']), [[false, false], [true, true]]);
    assert.deepEqual(await cancelled('card_mission_end', ['note', 'chipWord', 'chips']),
      [[false, false], [false, false], [true, true]]);
  });
});
