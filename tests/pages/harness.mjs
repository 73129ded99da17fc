// Shared set-up of the page tests: Debian's Chromium through playwright-core,
// the rendered pages named by ORBITKEEPER_PAGES_DIR, the program's shipped
// files (assets/), and a stand-in for the agent's bridge that records every
// posted message.
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const dir = process.env.ORBITKEEPER_PAGES_DIR;
if (!dir) throw new Error('ORBITKEEPER_PAGES_DIR must name the folder render_pages wrote');
const fontsDir = fileURLToPath(new URL('../../assets/fonts/', import.meta.url));

// The lines a countdown cover's heading turns into near its end.
export const COUNTDOWN_END_LINES = [
  'Screen\'s back. Be intentional about your next step.',
  'Back on. Back on track',
  'The moment passed. Proceed with purpose.',
  'Begin again. Choose, don\'t drift.',
];

export const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8'));

export function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The agent's side of window.webkit.messageHandlers.orbitkeeper, recording
// instead of delivering; while window.__bridgeDown is set it throws, as the
// host's channel does when it cannot take a message. Installed before the
// page's first script runs.
function bridgeStandIn() {
  window.__posted = [];
  window.__bridgeDown = false;
  const postMessage = (m) => {
    if (window.__bridgeDown) throw new Error('bridge down');
    window.__posted.push(m);
  };
  window.webkit = { messageHandlers: { orbitkeeper: { postMessage } } };
}

// Pages load the program's files as orbitkeeper-resource://fonts/<file>, which
// the agent's web-view host answers from assets/fonts. Chromium cannot be
// taught a scheme, so each page is served from a stand-in origin with that
// prefix pointing at the origin's own /resource/ folder, answered from the
// same files. Everything else a page asks for would leave the machine.
const ORIGIN = 'http://orbitkeeper.test';
const RESOURCE_PREFIX = 'orbitkeeper-resource://';
const FONT_TYPES = { '.woff2': 'font/woff2', '.otf': 'font/otf', '.ttf': 'font/ttf' };

async function servePage(route, file) {
  const html = readFileSync(join(dir, file), 'utf8').replaceAll(RESOURCE_PREFIX, `${ORIGIN}/resource/`);
  await route.fulfill({ contentType: 'text/html; charset=utf-8', body: html });
}

async function serveFont(route, name) {
  const type = FONT_TYPES[name.slice(name.lastIndexOf('.'))];
  if (name !== basename(name) || !type) return route.fulfill({ status: 404 });
  try {
    await route.fulfill({ contentType: type, body: readFileSync(join(fontsDir, name)) });
  } catch {
    await route.fulfill({ status: 404 });
  }
}

const outside = new WeakMap();

// Opens a rendered page. Requests that would leave the machine are recorded
// (outsideRequests) and refused, as on a machine without network; with
// network: 'stalled' they are never answered, as on a network that hangs.
// With clock: true the page's clock stands still and its timers and animation
// frames run only as the test advances it.
export async function openPage(browser, name, { clock = false, reducedMotion = 'no-preference',
  viewport = { width: 1920, height: 1080 }, network = 'refused' } = {}) {
  const context = await browser.newContext({ viewport, reducedMotion });
  const asked = [];
  await context.route(/^https?:/, (route) => {
    const url = route.request().url();
    if (url.startsWith(`${ORIGIN}/pages/`)) return servePage(route, url.slice(`${ORIGIN}/pages/`.length));
    if (url.startsWith(`${ORIGIN}/resource/fonts/`)) {
      return serveFont(route, decodeURIComponent(url.slice(`${ORIGIN}/resource/fonts/`.length)));
    }
    asked.push(url);
    return network === 'stalled' ? undefined : route.abort();
  });
  const page = await context.newPage();
  outside.set(page, asked);
  await page.addInitScript(bridgeStandIn);
  if (clock) {
    // The installed clock runs on in real time until paused, and pausing
    // cannot go back: pause at a time no busy machine reaches first. Nothing
    // is loaded yet, so no page timer fires on the way there.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(3_600_000);
  }
  // On a stalled network a page that waited on it would never finish
  // loading; the test, not the navigation, says what the page must show.
  await page.goto(`${ORIGIN}/pages/${manifest[name].file}`,
    { waitUntil: network === 'stalled' ? 'commit' : 'load' });
  return page;
}

export const posted = (page) => page.evaluate(() => window.__posted);
// The posted messages that are JSON objects, parsed.
export const postedMessages = async (page) => (await posted(page)).filter((m) => m.startsWith('{'))
  .map((m) => JSON.parse(m));
export const setBridgeDown = (page, down) => page.evaluate((d) => { window.__bridgeDown = d; }, down);

// Every address outside the machine the page asked for, in order.
export const outsideRequests = (page) => [...outside.get(page)];

// How two screenshots of one size differ, compared in the page's own canvas:
// the largest difference of any colour channel (0-255), the number of pixels
// in which some channel differs by more than 2, and the mean difference.
export const pixelDifference = (page, a, b) => page.evaluate(async ([first, second]) => {
  const pixels = async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const [p, q] = [await pixels(first), await pixels(second)];
  if (p.length !== q.length) throw new Error('screenshots of different sizes');
  let max = 0, over = 0, sum = 0;
  for (let i = 0; i < p.length; i += 4) {
    const d = Math.max(Math.abs(p[i] - q[i]), Math.abs(p[i + 1] - q[i + 1]), Math.abs(p[i + 2] - q[i + 2]));
    max = Math.max(max, d);
    if (d > 2) over += 1;
    sum += d;
  }
  return { max, over, mean: sum / (p.length / 4) };
}, [a.toString('base64'), b.toString('base64')]);
