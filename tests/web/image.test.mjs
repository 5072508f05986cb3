// The browser build's image loader gives the Linux loader's pixels, and fails where it
// fails: image_probe decodes the images of image_reference.cpp and reports on each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, open, waitFor } from './browser.mjs';

// Where the browser's decoders keep a limit of their own: chromium refuses progressive
// JPEG files of 100 scans or more, while kestrumDecodeLimits lets libjpeg read up to 100.
// Listed so that the test sees the day the limits agree.
const browserLimits = ['image jpeg_hundred_scans: DIFFERS: failed, where the Linux loader decodes it'];

test('images decoded in the browser equal the Linux loader\'s', async () => {
  const server = await serve();
  const browser = await launch();
  try {
    const page = await open(browser, server.url + 'image_probe.html');
    const total = await waitFor('the probe\'s count', () => page.lines.find((line) => line.startsWith('images: ')), 60000);
    const lines = page.lines.filter((line) => line.startsWith('image '));
    const differing = lines.filter((line) => line.includes('DIFFERS'));
    assert.deepEqual(differing, browserLimits, page.lines.join('\n'));
    assert.match(total, new RegExp(`^images: \\d+ same, ${browserLimits.length} differ$`));
    // Every image of the manifest, three other ways in, and a missing file.
    assert.ok(lines.length >= 30, `only ${lines.length} images`);
  } finally {
    await browser.close();
    server.close();
  }
});
