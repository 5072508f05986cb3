// The examples' pages: each draws and titles itself (the sprites example from the sheet
// packaged with its page, decoded by the browser); the console example takes typed text;
// the input example shows the pointer, the mouse buttons, the wheel and held keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, open, waitFor, readCanvas, framesPass, holdUntil, typeChecked } from './browser.mjs';

let server, browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openExample(name, title) {
  const page = await open(browser, server.url + name + '.html');
  await waitFor(`${name}'s frame rate in its title`, async () => (await page.title()).includes(` - ${title} - FPS: `), 60000);
  return page;
}

test('each example draws and titles its page', async () => {
  for (const [name, title] of [['drawing', 'Drawing'], ['layers', 'Layers'], ['sprites', 'Sprites']]) {
    const page = await openExample(name, title);
    assert.deepEqual(page.lines, [], `${name} wrote to the console`);
    // Read until the picture shows: on a busy machine the title has been seen before the
    // canvas showed a drawn frame.
    let colours = new Set();
    const drawn = await waitFor(`${name}'s picture`, async () => {
      const shown = await readCanvas(page);
      colours = new Set();
      for (let i = 0; i < shown.rgba.length; i += 4 * 97) colours.add(shown.rgba.subarray(i, i + 3).join());
      return colours.size > 3;
    }, 20000).catch(() => false);
    assert.ok(drawn, `${name}: ${colours.size} colours`);
    await page.close();
  }
});

test('the console example takes typed text and echoes the line', async () => {
  const page = await openExample('console', 'Console');
  await page.focus('#canvas');
  // Keys held, and then left up, while frames pass: a release and the next press in one
  // frame would read as one press.
  const press = (key) => typeChecked(page, [key]);
  await typeChecked(page, ['KeyH', 'KeyE', 'KeyL', 'KeyL', 'KeyO', 'Space', 'Digit1', 'Digit2', 'Comma', 'Period',
    'Minus', 'Equal', 'Semicolon', 'Slash', 'BracketLeft', 'BracketRight', 'KeyX', 'Backspace']);
  // The keypad's 7 with Num Lock on types a 7; its 4 with Num Lock off (as puppeteer's
  // keypad is) is the left arrow, which moves the cursor before it.
  const session = await page.createCDPSession();
  const numpad7 = { code: 'Numpad7', key: '7', windowsVirtualKeyCode: 103, location: 3 };
  await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: '7', ...numpad7 });
  await framesPass(page);
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...numpad7 });
  await framesPass(page);
  await press('Numpad4');
  await press('KeyK');
  await page.keyboard.down('Shift');
  await press('KeyA');
  await press('Digit9');
  await page.keyboard.up('Shift');
  await press('Enter');
  const echoed = await waitFor('the echo', () => page.lines.find((line) => line.startsWith('>')), 20000);
  assert.equal(echoed, '>hello 12,.-=;/[]kA(7');
  await page.close();
});

test('the input example shows the pointer, buttons, the wheel and held keys', async () => {
  const page = await openExample('input', 'Input');
  const box = await page.$eval('#canvas', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  // The canvas is 240 x 160 canvas pixels of 3 x 3 page pixels.
  const pageAt = (x, y) => [box.x + 3 * x + 1, box.y + 3 * y + 1];
  const colourAt = async (points) => {
    const shown = await readCanvas(page, 3);
    return points.map(([x, y]) => shown.rgba.subarray((y * shown.width + x) * 4, (y * shown.width + x) * 4 + 3).join());
  };
  const yellow = '255,220,60', grey = '110,110,120';
  const until = (what, points, want) =>
    waitFor(what, async () => (await colourAt(points)).every((c, i) => c === want[i]), 10000);

  await page.mouse.move(...pageAt(100, 50));
  await until('the cross hair at the pointer', [[100, 50], [94, 50], [106, 50], [100, 44], [100, 56]],
    [yellow, yellow, yellow, yellow, yellow]);

  // The buttons' squares, left, right and middle, from canvas x 8, 36 and 64.
  const squares = [[9, 49], [37, 49], [65, 49]];
  for (const [button, index] of [['left', 0], ['right', 1], ['middle', 2]]) {
    await page.mouse.down({ button });
    const want = squares.map((_, i) => (i === index ? yellow : grey));
    await until(`${button} button held`, squares, want);
    await page.mouse.up({ button });
    await until(`${button} button released`, squares, [grey, grey, grey]);
  }

  // One notch away from the user grows the bar from the middle (x 120) to the right, two
  // back move it to the left.
  await page.mouse.wheel({ deltaY: -100 });
  await until('the wheel turned up', [[121, 36], [118, 36]], [yellow, '20,24,32']);
  await page.mouse.wheel({ deltaY: 100 });
  await page.mouse.wheel({ deltaY: 100 });
  await until('the wheel turned down', [[121, 36], [118, 36]], ['20,24,32', yellow]);

  // A held key shows in the text at the top; the text goes when it is released.
  await page.focus('#canvas');
  const textRows = async () => (await readCanvas(page, 3)).rgba.subarray(0, 240 * 4 * 18).join();
  const before = await textRows();
  await holdUntil(page, ['KeyQ'], async () => (await textRows()) !== before, 'the held key shown');
  await framesPass(page, 3);
  const afterRelease = await textRows();
  await holdUntil(page, ['KeyZ'], async () => {
    const now = await textRows();
    return now !== afterRelease && now !== before;
  }, 'another held key shown otherwise');
  await page.close();
});
