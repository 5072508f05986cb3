// The viewer's page in headless chromium: its first frame is the golden frame, held keys
// move the camera the right way, and the title shows the frame rate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, open, waitFor, sleep, readCanvas, holdUntil, sourceDir } from './browser.mjs';
import { readPng, writePng } from './png.mjs';

const kWidth = 720, kHeight = 480;
let server, browser, page;

before(async () => {
  server = await serve();
  browser = await launch();
  page = await open(browser, server.url + 'viewer.html');
  await waitFor('the frame rate in the title', async () => /FPS: \d+/.test(await page.title()), 60000);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The canvas as one grey level per canvas pixel (-1 where a pixel is not grey), read from
// the top-left page pixel of its 2 x 2 block.
async function capture() {
  const shown = await readCanvas(page, 2);
  assert.equal(shown.canvasWidth, 2 * kWidth);
  assert.equal(shown.canvasHeight, 2 * kHeight);
  const grey = new Int16Array(kWidth * kHeight);
  for (let i = 0; i < kWidth * kHeight; ++i) {
    const [r, g, b] = shown.rgba.subarray(i * 4, i * 4 + 3);
    grey[i] = r === g && g === b ? r : -1;
  }
  return { grey, mixedBlocks: shown.mixedBlocks, shown };
}

// The picture once two captures in a row agree: the frames have stopped changing.
async function settled() {
  let last = await capture();
  // Two captures 150 ms apart: the sleep only spaces the looks.
  return waitFor('a still picture', async () => {
    await sleep(150);
    const now = await capture();
    const same = now.grey.every((g, i) => g === last.grey[i]);
    last = now;
    return same && now;
  });
}

// Mean grey difference between `after` and `before` seen through `map`, which gives for an
// `after` pixel the `before` pixel it came from; pixels mapped off the canvas do not count.
function mismatch(before, after, rowFrom, map) {
  let sum = 0, count = 0;
  for (let y = rowFrom; y < kHeight; y += 2) {
    for (let x = 0; x < kWidth; x += 2) {
      const [sx, sy] = map(x, y);
      if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
      sum += Math.abs(after[y * kWidth + x] - before[sy * kWidth + sx]);
      ++count;
    }
  }
  return count > (kWidth * kHeight) / 16 ? sum / count : 1e9;
}

function bestShift(before, after, horizontal) {
  let best = 0, bestMismatch = Infinity;
  for (let s = -240; s <= 240; s += 2) {
    const m = mismatch(before, after, horizontal ? kHeight / 3 : 0,
      (x, y) => (horizontal ? [x - s, y] : [x, y - s]));
    if (m < bestMismatch) [bestMismatch, best] = [m, s];
  }
  return best;
}

function bestZoom(before, after) {
  let best = 1, bestMismatch = Infinity;
  for (let k = 0.6; k <= 1.7; k += 0.02) {
    const m = mismatch(before, after, 0, (x, y) => [
      Math.round(kWidth / 2 + (x - kWidth / 2) / k), Math.round(kHeight / 2 + (y - kHeight / 2) / k)]);
    if (m < bestMismatch) [bestMismatch, best] = [m, k];
  }
  return best;
}

test('the first frame equals the golden frame, each canvas pixel as 2 x 2 page pixels', async () => {
  const { grey, mixedBlocks, shown } = await settled();
  const golden = readPng(path.join(sourceDir, 'tests/golden/mountains_first_frame.png'));
  let differing = 0;
  for (let i = 0; i < kWidth * kHeight; ++i) differing += grey[i] !== golden.rgba[i * 4];
  // The page's frame beside the golden one, as the viewer's own golden test leaves its frame.
  const actual = path.join(sourceDir, 'tests/golden/mountains_first_frame.web.png');
  if (differing > 0) writePng(actual, shown);
  assert.equal(mixedBlocks, 0, 'canvas pixels shown as 2 x 2 blocks of one colour');
  assert.equal(differing, 0, `pixels that differ from the golden frame (the page's frame: ${actual})`);
});

test('held keys move and turn the camera the right way', async () => {
  await page.focus('#canvas');
  let shown = (await settled()).grey;
  const steps = [
    ['Up arrow raises the camera: the picture moves down', 'ArrowUp', 'vertical', 1],
    ['Down arrow lowers it: the picture moves up', 'ArrowDown', 'vertical', -1],
    ['Left arrow moves the camera left: the picture moves right', 'ArrowLeft', 'horizontal', 1],
    ['Right arrow moves it right: the picture moves left', 'ArrowRight', 'horizontal', -1],
    ['A turns left: the picture moves right', 'KeyA', 'horizontal', 1],
    ['D turns right: the picture moves left', 'KeyD', 'horizontal', -1],
    ['W walks forward: the picture grows', 'KeyW', 'zoom', 1],
    ['S walks back: the picture shrinks', 'KeyS', 'zoom', -1],
  ];
  for (const [name, key, motion, sign] of steps) {
    // Short presses, each held while two frames are shown (so the engine saw it down) and
    // measured once the picture is still, until the motion is large enough to measure: a
    // hold measured by frames, not by the time a look at the picture takes, so a turn never
    // goes past what the shift search can see.
    const measure = (now) => (motion === 'zoom' ? bestZoom(shown, now) : bestShift(shown, now, motion === 'horizontal'));
    const measurable = (m) => (motion === 'zoom' ? Math.abs(m - 1) > 0.01 : m !== 0);
    let moved, m;
    for (let press = 0; ; ++press) {
      assert.ok(press < 40, `${name}: the picture did not move measurably`);
      await holdUntil(page, [key]);
      moved = (await settled()).grey;
      m = measure(moved);
      if (measurable(m)) break;
    }
    if (motion === 'zoom') assert.ok((m - 1) * sign > 0.01, `${name}: grew by ${m}`);
    else assert.ok(m * sign > 0, `${name}: moved by ${m}`);
    shown = moved;
  }
});

test('the title shows the application and the frames of the last second', async () => {
  // The title changes once a second with the count of that second: five looks a second
  // apart see five counts. The time is what the title reports, not a wait for an effect.
  const rates = [];
  for (let i = 0; i < 5; ++i) {
    const title = await page.title();
    const found = /^Jorvel's kestrum - 3D Engine - FPS: (\d+)$/.exec(title);
    assert.ok(found, `title "${title}"`);
    rates.push(Number(found[1]));
    await sleep(1000);
  }
  assert.ok(rates.every((rate) => rate > 0), `frame rates ${rates}`);
  console.log(`viewer frame rate in headless chromium: ${rates.join(', ')} per second`);
});
