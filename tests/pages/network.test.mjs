// Pages need nothing off the machine: their faces are the program's own
// files, and a network that hangs never holds up a cover.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, manifest, openPage, outsideRequests } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('with every outside request hanging the cover still counts and answers its buttons', async () => {
  const page = await openPage(browser, 'block_short', { network: 'stalled' });
  // block_short starts at 5; real timers, so the count has to run by itself.
  await page.waitForFunction(() => document.getElementById('c')?.textContent === '3', null,
    { timeout: 10000 });
  await page.click('#reasonBtn', { timeout: 5000 });
  assert.equal(await page.locator('#panelLbl').textContent(), 'Why this block fired');
  assert.deepEqual(outsideRequests(page), []);
  await page.close();
});

for (const name of Object.keys(manifest)) {
  test(`${name} draws in the shipped faces and asks nothing of the network`, async () => {
    const page = await openPage(browser, name);
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded')
        .map((f) => `${f.family.replaceAll('"', '')} ${f.weight}`);
    });
    // Block and break pages: the heading (serif 700), the count (serif 600)
    // and the lines (sans 400). The session prompt has a serif heading and no
    // count; the login page sets everything in the sans face. A card's
    // headline is serif 600 over sans lines.
    const faces = { login: ['Inter 400'], session: ['Playfair Display 700', 'Inter 400'],
      card: ['Playfair Display 600', 'Inter 400'] }[manifest[name].kind]
      ?? ['Playfair Display 700', 'Playfair Display 600', 'Inter 400'];
    for (const face of faces) {
      assert.ok(loaded.includes(face), `${face} not loaded: ${loaded.join(', ')}`);
    }
    assert.deepEqual(outsideRequests(page), []);
    await page.close();
  });
}
