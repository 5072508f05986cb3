// The WebGL renderer draws renderer_probe's scene as the OpenGL 1.0 renderer does: the
// decal blend modes, a decal without a texture, the polygon kinds, layer tints, and the
// letterboxed viewport when the canvas changes shape or takes the whole screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, open, waitFor, readCanvas } from './browser.mjs';

let server, browser, page;

before(async () => {
  server = await serve();
  browser = await launch();
  page = await open(browser, server.url + 'renderer_probe.html');
  await waitFor('the first frames', async () => /FPS: \d+/.test(await page.title()), 60000);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The colour of canvas pixel (x, y), read from the page pixel at the top-left of its
// 2 x 2 block, with the view's top-left at page pixel (left, top).
function at(shown, x, y, left = 0, top = 0) {
  const p = ((top + 2 * y) * shown.width + left + 2 * x) * 4;
  return [...shown.rgba.subarray(p, p + 3)];
}

function near(got, want, what) {
  assert.ok(got.every((c, i) => Math.abs(c - want[i]) <= 1), `${what}: got ${got}, want ${want.map(Math.round)}`);
}

test('blend modes, tints and polygon kinds give the OpenGL 1.0 colours', async () => {
  const shown = await readCanvas(page);
  assert.equal(shown.width, 256);
  assert.equal(shown.height, 96);
  const a = 128 / 255, red = 255, grey = 100;
  const modes = [
    ['alpha', [red * a + grey * (1 - a), grey * (1 - a), grey * (1 - a)]],
    ['add', [red * a + grey, grey, grey]],
    ['multiply', [(red * grey) / 255 + grey * (1 - a), grey * (1 - a), grey * (1 - a)]],
    ['mask', [grey * a, grey * a, grey * a]],
    ['inverse alpha', [red * (1 - a) + grey * a, grey * a, grey * a]],
    ['outline keeps the inside', [grey, grey, grey]],
    ['skip draws nothing', [grey, grey, grey]],
  ];
  modes.forEach(([name, want], i) => near(at(shown, 8 + 12 * i + 4, 12), want, name));
  // The outline runs along the square's edge.
  const edge = at(shown, 8 + 12 * 5 + 4, 8);
  assert.ok(edge[0] > 150 && edge[1] < 90, `outline edge ${edge}`);
  near(at(shown, 12, 24), [0, 0, 255], 'a draw without a texture shows its point colours');

  const green = [0, 160, 0], white = [255, 255, 255];
  near(at(shown, 40 + 8, 35), green, 'fan: the top of the square');
  near(at(shown, 40 + 8, 45), green, 'fan: the bottom of the square');
  near(at(shown, 64 + 8, 35), white, 'strip: its triangles leave the top middle');
  near(at(shown, 64 + 8, 45), green, 'strip: the bottom middle');
  near(at(shown, 88 + 2, 44), green, 'list: its one triangle, bottom left');
  near(at(shown, 88 + 14, 36), white, 'list: no second triangle, top right');

  near(at(shown, 110, 44), [128, 255, 64], 'a tinted layer seen through the base layer');
  near(at(shown, 2, 2), [grey, grey, grey], 'the base layer untinted');
});

test('a canvas of another shape shows the picture letterboxed in its middle', async () => {
  await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    canvas.style.width = '400px';
    canvas.style.height = '96px';
  });
  // 400 x 96 holds 256 x 96 at the canvas's shape, 72 pixels in from each side.
  const shown = await waitFor('the wider canvas drawn', async () => {
    const read = await readCanvas(page);
    return read.width === 400 && at(read, 12, 24, 72)[2] > 250 ? read : null;
  }, 20000);
  near(at(shown, 12, 24, 72), [0, 0, 255], 'the blue square, moved right by the bar');
  near(at(shown, 2, 2, 72), [100, 100, 100], 'the grey top left');
  for (const x of [0, 35, 71, 328, 399]) {
    for (const y of [0, 50, 95]) {
      const p = (y * shown.width + x) * 4;
      near([...shown.rgba.subarray(p, p + 3)], [0, 0, 0], `bar pixel (${x}, ${y})`);
    }
  }
});

test('full screen fills the page at once and takes the screen at the first click', async () => {
  const full = await open(browser, server.url + 'renderer_probe.html?arg=--full-screen', 1000, 600);
  try {
    await waitFor('the first frames', async () => /FPS: \d+/.test(await full.title()), 60000);
    const size = await full.evaluate(() => {
      const canvas = document.getElementById('canvas');
      return [canvas.width, canvas.height, innerWidth, innerHeight];
    });
    assert.deepEqual(size.slice(0, 2), size.slice(2), 'canvas and page');
    await full.mouse.click(500, 300);
    await waitFor('the full screen', () => full.evaluate(() => document.fullscreenElement?.id === 'canvas'), 10000);
    // 1000 x 600 holds the picture 1000 x 375, 112 rows down: the blue square at (12, 24)
    // of 128 x 48 is at (97, 112 + 195) and beyond.
    const shown = await waitFor('the letterboxed frame', async () => {
      const read = await readCanvas(full);
      const p = (Math.round(112 + 24.5 * 375 / 48) * read.width + Math.round(12.5 * 1000 / 128)) * 4;
      return read.rgba[p + 2] > 250 && read.rgba[p] < 5 ? read : null;
    }, 20000);
    near([...shown.rgba.subarray(0, 3)], [0, 0, 0], 'the bar above the picture');
  } finally {
    await full.close();
  }
});
