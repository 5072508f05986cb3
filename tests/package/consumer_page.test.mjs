// The outside program's page, built by the README's browser recipes: it loads, and its
// first frames show the program's picture (each canvas pixel a 4 x 4 square: red = x,
// green = 2y, inside a white frame).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, open, readCanvas, framesPass } from '../web/browser.mjs';

test("the program's page shows its first frame", async () => {
  const server = await serve();
  const browser = await launch();
  try {
    const page = await open(browser, server.url + 'paddle.html');
    await framesPass(page, 2);
    const shown = await readCanvas(page);
    assert.deepEqual([shown.canvasWidth, shown.canvasHeight], [640, 480]);
    const at = (x, y) => Array.from(shown.rgba.subarray((y * shown.width + x) * 4, (y * shown.width + x) * 4 + 3));
    assert.deepEqual(at(1, 1), [255, 255, 255], 'the white frame');
    assert.deepEqual(at(10 * 4 + 1, 20 * 4 + 1).slice(0, 2), [10, 40], 'canvas pixel (10, 20)');
    assert.ok(!page.lines.some((line) => /error|abort/i.test(line)), page.lines.join('\n'));
  } finally {
    await browser.close();
    server.close();
  }
});
