// Shared set-up of the page tests: Debian's Chromium through playwright-core,
// the rendered pages named by ORBITKEEPER_PAGES_DIR, and a stand-in for the
// agent's bridge that records every posted message.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const dir = process.env.ORBITKEEPER_PAGES_DIR;
if (!dir) throw new Error('ORBITKEEPER_PAGES_DIR must name the folder render_pages wrote');

export const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8'));

export function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The agent's side of window.webkit.messageHandlers.orbitkeeper, recording
// instead of delivering. Installed before the page's first script runs.
function bridgeStandIn() {
  window.__posted = [];
  window.webkit = { messageHandlers: { orbitkeeper: { postMessage: (m) => { window.__posted.push(m); } } } };
}

// Opens a rendered page. Outside requests (the web fonts) are refused, as on a
// machine without network, so the pages are tested on their fallback faces.
// With clock: true the page's clock stands still and its timers and animation
// frames run only as the test advances it.
export async function openPage(browser, name, { clock = false, reducedMotion = 'no-preference',
  viewport = { width: 1920, height: 1080 } } = {}) {
  const context = await browser.newContext({ viewport, reducedMotion });
  await context.route(/^https?:/, (route) => route.abort());
  const page = await context.newPage();
  await page.addInitScript(bridgeStandIn);
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(pathToFileURL(join(dir, manifest[name].file)).href);
  return page;
}

export const posted = (page) => page.evaluate(() => window.__posted);
