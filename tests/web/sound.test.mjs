// The "web" sound output plays the engine's mixer in the page: sound_probe's looping 440 Hz
// tone, heard by a recording worklet tapped onto the output's node, is at the pitch, level
// and side asked for, from the page's first click (a beep played and ended before it stays
// unheard), and the context closes when the program ends; a page without AudioWorklet falls back to the silent output with one line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, open, waitFor, holdUntil, framesPass } from './browser.mjs';

// sound_probe's tone: amplitude 0.5 at volume 0.8, panned hard to one side, where the
// constant-power law's gain is 1 (and 0 on the other side).
const toneLevel = 0.5 * 0.8;
const rate = 48000;
// Analysed after the tone starts: past any fade of the voice before it, 0.1 s long, so that
// the spectrum's bins are 10 Hz apart and 440 Hz falls on one.
const skipFrames = 1200;
const windowFrames = 4800;

let server, browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A worklet after the output's node that, once armed with a channel, waits for a sample
// above the threshold there and then keeps `frames` frames of both channels from it.
const tapProcessor = `
registerProcessor('kestrum-test-tap', class extends AudioWorkletProcessor {
  constructor() {
    super();
    this.wanted = null;
    this.port.onmessage = (event) => {
      this.wanted = event.data;
      this.start = -1;
      this.left = [];
      this.right = [];
      this.port.postMessage({ armed: true });
    };
  }
  process(inputs) {
    const input = inputs[0];
    if (!this.wanted || input.length < 2) return true;
    let from = 0;
    if (this.start < 0) {
      from = input[this.wanted.channel].findIndex((v) => Math.abs(v) > this.wanted.threshold);
      if (from < 0) return true;
      this.start = currentFrame + from;
    }
    for (let i = from; i < input[0].length; ++i) {
      this.left.push(input[0][i]);
      this.right.push(input[1][i]);
    }
    if (this.left.length >= this.wanted.frames) {
      this.port.postMessage({ start: this.start, left: this.left, right: this.right });
      this.wanted = null;
    }
    return true;
  }
});`;

async function openProbe(setUp = null) {
  const page = await browser.newPage();
  page.lines = [];
  page.on('console', (message) => page.lines.push(message.text()));
  page.on('pageerror', (error) => page.lines.push(`page error: ${error.message}`));
  if (setUp) await page.evaluateOnNewDocument(setUp);
  await page.goto(server.url + 'sound_probe.html');
  return page;
}

// The page clock's time of the probe's PlaySound for `side`, once it has been called.
async function playedAt(page, side) {
  const line = await waitFor(`the probe playing the tone ${side}`,
    async () => page.lines.find((text) => text.startsWith(`tone ${side} `)), 60000);
  const found = /^tone \w+ at ([\d.]+)$/.exec(line);
  assert.ok(found, line);
  return Number(found[1]);
}

async function addTap(page) {
  await waitFor('the web sound output', () => page.evaluate(() => !!(window.Module && window.Module.kestrumAudio)), 60000);
  await page.evaluate(async (code) => {
    const audio = window.Module.kestrumAudio;
    await audio.context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const tap = new AudioWorkletNode(audio.context, 'kestrum-test-tap', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
      channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'discrete',
    });
    audio.node.connect(tap);
    tap.connect(audio.context.destination);
    window.soundTap = tap;
  }, tapProcessor);
}

// Arms the tap for a tone on `channel` (0 left, 1 right); what it hears lands in
// window.heard, with the page clock's time of its first frame at the output.
async function armTap(page, channel) {
  await page.evaluate((channel, frames) => new Promise((armed) => {
    const audio = window.Module.kestrumAudio;
    window.heard = null;
    window.soundTap.port.onmessage = (event) => {
      if (event.data.armed) return armed();
      const clock = audio.context.getOutputTimestamp();
      const at = clock.performanceTime + (event.data.start / audio.context.sampleRate - clock.contextTime) * 1000;
      const contextLatency = audio.context.baseLatency + (audio.context.outputLatency || 0);
      window.heard = { ...event.data, at, contextLatency, underruns: audio.underruns() };
    };
    window.soundTap.port.postMessage({ channel, threshold: 0.02, frames });
  }), channel, skipFrames + windowFrames);
}

const heard = (page) => page.evaluate(() => window.heard);

// The frequency of the strongest bin of a Hann-windowed discrete Fourier transform, up to 4 kHz.
function peakFrequency(samples) {
  const n = samples.length;
  const binHz = rate / n;
  let best = 0, bestBin = 0;
  for (let k = 1; k * binHz <= 4000; ++k) {
    let re = 0, im = 0;
    for (let i = 0; i < n; ++i) {
      const w = samples[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
      re += w * Math.cos((2 * Math.PI * k * i) / n);
      im -= w * Math.sin((2 * Math.PI * k * i) / n);
    }
    const magnitude = Math.hypot(re, im);
    if (magnitude > best) [best, bestBin] = [magnitude, k];
  }
  return bestBin * binHz;
}

const peak = (samples) => samples.reduce((most, v) => Math.max(most, Math.abs(v)), 0);

// The longest run of samples that are all but silent: a tone at toneLevel is that quiet for
// at most one sample at each zero crossing, a quantum that the ring could not fill for 128.
function longestHush(samples) {
  let longest = 0, run = 0;
  for (const v of samples) {
    run = Math.abs(v) < 0.002 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return longest;
}

// The tone at 440 Hz and toneLevel, without a gap, on `side`, and silence on the other.
function checkTone(recording, side) {
  const channels = { left: recording.left, right: recording.right };
  const other = side === 'left' ? 'right' : 'left';
  const sound = channels[side].slice(skipFrames, skipFrames + windowFrames);
  const quiet = channels[other].slice(skipFrames, skipFrames + windowFrames);
  const frequency = peakFrequency(sound);
  assert.ok(Math.abs(frequency - 440) <= rate / windowFrames, `the ${side} channel peaks at ${frequency} Hz`);
  assert.ok(Math.abs(peak(sound) - toneLevel) <= 0.02 * toneLevel, `the ${side} channel peaks at ${peak(sound)}`);
  assert.ok(longestHush(sound) < 4, `the ${side} channel drops out for ${longestHush(sound)} frames`);
  assert.ok(peak(quiet) < 0.01, `the ${other} channel reaches ${peak(quiet)}`);
}

test('the tone plays from the first click, at its pitch and level, on the side asked for', async () => {
  const page = await openProbe();
  try {
    const started = await playedAt(page, 'left');
    await addTap(page);
    await armTap(page, 0);
    assert.equal(await page.evaluate(() => window.Module.kestrumAudio.context.state), 'suspended');
    // The 0.2 s beep played before the tone ends unheard while the context waits: the
    // output mixes at the clock's pace until the page may play.
    await waitFor('the beep to have ended', () => page.evaluate((at) => performance.now() > at + 1000, started));
    // A click on the canvas is the user's gesture that lets the context play.
    await page.click('#canvas');
    const left = await waitFor('the tone on the left', () => heard(page), 60000);
    checkTone(left, 'left');
    assert.equal(await page.evaluate(() => window.Module.kestrumAudio.context.state), 'running');

    // The probe grows its memory before it plays on the right: the worklet still reads the ring.
    const memory = () => page.evaluate(() => window.Module.wasmMemory.buffer.byteLength);
    const before = await memory();
    await armTap(page, 1);
    const right = await holdUntil(page, ['KeyR'], () => heard(page), 'the tone on the right', 60000);
    checkTone(right, 'right');
    assert.ok((await memory()) > before, 'the memory grew');
    const latency = right.at - (await playedAt(page, 'right'));
    console.log(`PlaySound to the output: ${latency.toFixed(1)} ms (the context's own latency ` +
      `${(1000 * right.contextLatency).toFixed(1)} ms); underruns so far: ${right.underruns}`);
    assert.ok(latency > 0, `the tone was heard ${latency} ms after PlaySound`);
    assert.deepEqual(page.lines.filter((line) => /sound|audio/i.test(line) && !line.startsWith('tone ')), []);

    // The engine's end stops the output: the context closes and the page's handle goes.
    await page.evaluate(() => { window.soundContext = window.Module.kestrumAudio.context; });
    await holdUntil(page, ['KeyQ'], () => page.evaluate(() => document.getElementById('status').textContent === 'The program has ended.'),
      'the probe ended', 60000);
    await waitFor('the context closed', () => page.evaluate(() => window.soundContext.state === 'closed'));
    assert.equal(await page.evaluate(() => window.Module.kestrumAudio), undefined);
  } finally {
    await page.close();
  }
});

test('without AudioWorklet, sounds play silently after one line saying why', async () => {
  const page = await openProbe(() => { delete window.AudioWorkletNode; });
  try {
    await playedAt(page, 'left');
    await framesPass(page);
    const reports = page.lines.filter((line) => line.includes('"web" could not start'));
    assert.equal(reports.length, 1, page.lines.join('\n'));
    assert.match(reports[0], /no AudioWorklet/);
    assert.match(reports[0], /sounds play silently/);
    assert.equal(await page.evaluate(() => window.Module.kestrumAudio), undefined);
  } finally {
    await page.close();
  }
});
