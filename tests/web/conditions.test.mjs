// What the page does in a browser that cannot run it: one clear line on the page and in
// the console, and no blank canvas. And tools/serve-web.py: the isolation headers, and
// nothing from outside its folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { serve, serveWithoutIsolation, launch, open, waitFor } from './browser.mjs';

// The page's status line, whether the canvas shows, and what went to the console.
async function outcome(page) {
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    failed: document.getElementById('status').className === 'failed',
    canvasShown: getComputedStyle(document.getElementById('canvas')).display !== 'none',
  }));
}

test('without WebGL the page says so in one line instead of showing a canvas', async () => {
  const server = await serve();
  const browser = await launch(['--disable-webgl', '--disable-3d-apis']);
  try {
    const page = await open(browser, server.url + 'viewer.html');
    const shown = await waitFor('the canvas to go', async () => {
      const now = await outcome(page);
      return !now.canvasShown && now;
    }, 60000);
    assert.ok(shown.failed);
    assert.match(shown.status, /^kestrum: this browser offers no WebGL; .+$/);
    const reports = page.lines.filter((line) => line.startsWith('kestrum: '));
    assert.deepEqual(reports, [shown.status]);
  } finally {
    await browser.close();
    server.close();
  }
});

test('without cross-origin isolation the page says so in one line and starts nothing', async () => {
  const server = await serveWithoutIsolation();
  const browser = await launch();
  try {
    const page = await open(browser, server.url + 'viewer.html');
    const shown = await outcome(page);
    assert.ok(shown.failed && !shown.canvasShown, JSON.stringify(shown));
    assert.match(shown.status, /cross-origin isolation.*tools\/serve-web\.py/);
    assert.deepEqual(page.lines, [shown.status]);
    assert.equal(await page.evaluate(() => typeof window.Module), 'undefined');
  } finally {
    await browser.close();
    server.close();
  }
});

function get(url, requestPath) {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(url);
    http.get({ hostname, port, path: requestPath }, (response) => {
      response.resume();
      response.on('end', () => resolve(response));
    }).on('error', reject);
  });
}

test('serve-web.py isolates the pages and serves only files inside its folder', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-web-'));
  const inside = path.join(root, 'site');
  fs.mkdirSync(path.join(inside, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(inside, 'page.html'), '<p>here</p>');
  fs.writeFileSync(path.join(inside, 'program.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  fs.writeFileSync(path.join(root, 'secret.txt'), 'outside');
  fs.symlinkSync(path.join(root, 'secret.txt'), path.join(inside, 'link.txt'));
  const server = await serve(inside);
  try {
    const page = await get(server.url, '/page.html');
    assert.equal(page.statusCode, 200);
    assert.equal(page.headers['cross-origin-opener-policy'], 'same-origin');
    assert.equal(page.headers['cross-origin-embedder-policy'], 'require-corp');
    assert.equal((await get(server.url, '/program.wasm')).headers['content-type'], 'application/wasm');
    for (const refused of ['/../secret.txt', '/%2e%2e/secret.txt', '/link.txt', '/sub/', '/', '/missing.html']) {
      assert.equal((await get(server.url, refused)).statusCode, 404, refused);
    }
  } finally {
    server.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
