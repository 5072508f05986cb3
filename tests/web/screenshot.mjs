// The browser build's viewer in headless chromium, for the README: writes a screenshot of
// its page (the status line and the canvas, at device pixel ratio 1) and prints the frame
// rates that the title shows over a few seconds.
//   node tests/web/screenshot.mjs [PICTURE]     (default: docs/viewer-web.png)
import path from 'node:path';
import { serve, launch, open, waitFor, sleep, sourceDir } from './browser.mjs';

const picture = path.resolve(process.argv[2] || path.join(sourceDir, 'docs/viewer-web.png'));
const server = await serve();
const browser = await launch();
try {
  const page = await open(browser, server.url + 'viewer.html', 1480, 1040);
  await waitFor('the frame rate in the title', async () => /FPS: \d+/.test(await page.title()), 60000);
  const rates = [];
  for (let i = 0; i < 8; ++i) {
    await sleep(1000);
    rates.push(Number(/FPS: (\d+)/.exec(await page.title())[1]));
  }
  const area = await page.evaluate(() => {
    const top = document.getElementById('status').getBoundingClientRect();
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    return { x: canvas.left - 8, y: top.top - 8, width: canvas.width + 16, height: canvas.bottom - top.top + 16 };
  });
  await page.screenshot({ path: picture, clip: area });
  console.log(`${picture}: ${await page.title()}`);
  console.log(`frames per second over ${rates.length} s: ${rates.join(', ')}`);
} finally {
  await browser.close();
  server.close();
}
