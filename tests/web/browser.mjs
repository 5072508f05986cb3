// What the web tests share: the browser build served by tools/serve-web.py on 127.0.0.1,
// and Debian's chromium without a window, driven through the DevTools protocol with
// puppeteer-core. The build folder comes from KESTRUM_WEB_BUILD (default build-web).
import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.resolve(sourceDir, process.env.KESTRUM_WEB_BUILD || 'build-web');

// WebGL on the software rasteriser; nothing that reaches beyond this machine.
const chromiumFlags = [
  '--headless=new',
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-default-apps',
  '--disable-extensions',
  '--mute-audio',
  '--force-device-scale-factor=1',
];

// Serves `dir` with tools/serve-web.py; resolves to { url, close }.
export function serve(dir = buildDir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(sourceDir, 'tools/serve-web.py'), dir, '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let text = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`serve-web.py ended with ${code}: ${text}`)));
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(text);
      if (found) resolve({ url: found[0], close: () => server.kill() });
    });
  });
}

// Serves `dir` without the isolation headers, as a plain file server would.
export function serveWithoutIsolation(dir = buildDir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const file = path.join(dir, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

export function launch(extraFlags = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: [...chromiumFlags, ...extraFlags],
    headless: true,
    defaultViewport: null,
    protocolTimeout: 120000,
  });
}

// Opens `url` in a new tab of `width` x `height` CSS pixels at device pixel ratio 1, and
// keeps every line the page writes to the console in page.lines.
export async function open(browser, url, width = 1600, height = 1100) {
  const page = await browser.newPage();
  page.lines = [];
  page.on('console', (message) => page.lines.push(message.text()));
  page.on('pageerror', (error) => page.lines.push(`page error: ${error.message}`));
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.goto(url);
  return page;
}

// How long a wait for an effect may take before a test gives up: an effect that comes at
// all comes far sooner, even with every core of the machine busy.
export const effectDeadlineMs = 30000;

// Polls `test` until it resolves to something truthy, which it returns; throws after
// `timeoutMs`.
export async function waitFor(what, test, timeoutMs = effectDeadlineMs, intervalMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await test();
    if (result) return result;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, intervalMs));
  }
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Holds `keys` (puppeteer key names) down until `effect` resolves truthy, then releases
// them in reverse, also when the wait fails; returns what `effect` gave. The engine reads
// key levels once a frame: a press is only sure to be seen once its effect has shown.
// Without `effect`, the keys are held while two frames are shown.
export async function holdUntil(page, keys, effect = null, what = `the effect of ${keys.join('+')}`,
  timeoutMs = effectDeadlineMs) {
  for (const key of keys) await page.keyboard.down(key);
  try {
    if (!effect) return await framesPass(page);
    return await waitFor(what, effect, timeoutMs, 20);
  } finally {
    for (const key of [...keys].reverse()) await page.keyboard.up(key);
  }
}

// Types `keys` one at a time: each is held until `shows(typedSoFar)` holds (without it,
// while two frames are shown), then left up while two frames are shown, so that the engine
// sees a key typed twice go down twice. `typedSoFar` is the keys typed, this one included.
export async function typeChecked(page, keys, shows = null) {
  for (let i = 0; i < keys.length; ++i) {
    const sofar = keys.slice(0, i + 1);
    await holdUntil(page, [keys[i]], shows && (() => shows(sofar)), `${sofar.join(' ')} shown`);
    await framesPass(page);
  }
}
// Waits until the page has shown `count` more frames (Module.framesShown, counted by the
// renderer). The engine reads key levels once a frame, so a key held, or left up, while two
// frames are shown was seen by the engine.
export async function framesPass(page, count = 2) {
  const shown = () => page.evaluate(() => (window.Module && window.Module.framesShown) || 0);
  const start = await shown();
  await waitFor(`${count} frames shown`, async () => (await shown()) >= start + count, effectDeadlineMs, 20);
  return true;
}

// The canvas's pixels, read back from the page's canvas (the renderer keeps its drawing
// buffer between frames) as { width, height, rgba, mixedBlocks }: with `block` 1 every
// pixel; else one pixel per block x block square (its top-left one), where mixedBlocks
// counts the squares not of one colour. rgba is a Uint8Array, top row first.
export async function readCanvas(page, block = 1) {
  const read = await page.evaluate((block) => {
    const canvas = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const all = context.getImageData(0, 0, copy.width, copy.height).data;
    const width = Math.floor(copy.width / block), height = Math.floor(copy.height / block);
    const pixels = new Uint8Array(width * height * 4);
    let mixedBlocks = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const first = (y * block * copy.width + x * block) * 4;
        pixels.set(all.subarray(first, first + 4), (y * width + x) * 4);
        let mixed = false;
        for (let dy = 0; dy < block && !mixed; ++dy) {
          for (let dx = 0; dx < block; ++dx) {
            const p = ((y * block + dy) * copy.width + x * block + dx) * 4;
            if (all[p] !== all[first] || all[p + 1] !== all[first + 1] || all[p + 2] !== all[first + 2]) mixed = true;
          }
        }
        mixedBlocks += mixed ? 1 : 0;
      }
    }
    let text = '';
    for (let i = 0; i < pixels.length; i += 8192) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 8192));
    return { width, height, mixedBlocks, canvasWidth: copy.width, canvasHeight: copy.height, data: btoa(text) };
  }, block);
  const { data, ...rest } = read;
  return { ...rest, rgba: new Uint8Array(Buffer.from(data, 'base64')) };
}
