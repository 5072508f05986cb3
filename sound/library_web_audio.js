// The page's side of the "web" sound output (output_web.cpp): an AudioContext at 48 kHz and
// an AudioWorkletNode that copies stereo frames out of a ring in the program's memory, which
// the output's feeder thread keeps filled. Each function runs on the page's main thread.
// While an output is open, Module.kestrumAudio is { context, node, underruns() }: the node
// that plays the engine's sound (connected to the context's destination), for a page that
// wants to listen to it or route it elsewhere.
mergeInto(LibraryManager.library, {
  $KestrumAudio: {
    outputs: {},
    next: 1,
    moduleUrl: null,
    // Words of WebAudioShared.
    Written: 0, Read: 1, Underruns: 2, Running: 3, Ready: 4,
    // The page's first click, key or touch lets a context play.
    gestures: ['pointerdown', 'keydown', 'touchend'],

    // The worklet's code, registered from a Blob URL made of its text, so that no file of its
    // own needs serving. It runs in the audio rendering thread's scope.
    processor: function() {
      class KestrumOutput extends AudioWorkletProcessor {
        constructor(options) {
          super();
          var shared = options.processorOptions;
          this.words = new Int32Array(shared.memory, shared.shared, 5);
          this.ring = new Float32Array(shared.memory, shared.ring, 2 * shared.capacity);
          this.mask = shared.capacity - 1;
          this.fed = false;
          this.playing = true;
          this.port.onmessage = () => { this.playing = false; };
        }

        // Frames the feeder has not yet mixed are silence; once it has mixed any, each
        // quantum that comes up short counts as an underrun.
        process(inputs, outputs) {
          var left = outputs[0][0], right = outputs[0][1];
          var read = Atomics.load(this.words, 1);
          var queued = (Atomics.load(this.words, 0) - read) >>> 0;
          var count = Math.min(queued, left.length);
          for (var i = 0; i < count; ++i) {
            var at = ((read + i) & this.mask) * 2;
            left[i] = this.ring[at];
            right[i] = this.ring[at + 1];
          }
          left.fill(0, count);
          right.fill(0, count);
          if (count > 0) Atomics.store(this.words, 1, (read + count) | 0);
          if (count < left.length && this.fed) Atomics.add(this.words, 2, 1);
          if (count > 0) this.fed = true;
          return this.playing;
        }
      }
      registerProcessor('kestrum-output', KestrumOutput);
    },

    moduleFor: function(context) {
      if (!KestrumAudio.moduleUrl) {
        var text = '(' + KestrumAudio.processor.toString() + ')();';
        KestrumAudio.moduleUrl = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
      }
      return context.audioWorklet.addModule(KestrumAudio.moduleUrl);
    },

    // The reason an AudioContext at 48 kHz with a worklet cannot be had here, or ''.
    makeContext: function(output) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return 'this browser has no Web Audio';
      try {
        output.context = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch (error) {
        return 'the browser would not make an AudioContext at 48000 Hz: ' + error.message;
      }
      if (output.context.sampleRate != 48000) return 'the AudioContext runs at ' + output.context.sampleRate + ' Hz, not 48000';
      if (!output.context.audioWorklet || typeof AudioWorkletNode == 'undefined') {
        return 'this page has no AudioWorklet: an old browser, or a page that is not a secure context';
      }
      return '';
    },

    setWord: function(output, word, value) {
      Atomics.store(HEAP32, (output.shared >> 2) + word, value);
      Atomics.notify(HEAP32, (output.shared >> 2) + word);
    },

    // The feeder mixes into the ring only while the worklet plays it.
    updateRunning: function(output) {
      var running = output.node && output.context.state == 'running' ? 1 : 0;
      KestrumAudio.setWord(output, KestrumAudio.Running, running);
    },

    connect: function(output, ring, capacity) {
      output.node = new AudioWorkletNode(output.context, 'kestrum-output', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: { memory: wasmMemory.buffer, shared: output.shared, ring: ring, capacity: capacity },
      });
      output.node.connect(output.context.destination);
      Module['kestrumAudio'] = {
        context: output.context,
        node: output.node,
        underruns: function() { return Atomics.load(HEAP32, (output.shared >> 2) + KestrumAudio.Underruns); },
      };
    },

    listenForGestures: function(output) {
      output.resume = function() {
        if (output.context.state == 'suspended') output.context.resume().catch(function() {});
      };
      KestrumAudio.gestures.forEach(function(type) {
        document.addEventListener(type, output.resume, { capture: true });
      });
    },
  },

  // Opens a context whose worklet, once its module has loaded, plays the ring of `capacity`
  // stereo frames at `ring`. 0, with the reason written to `why`, when the page cannot play.
  kestrum_web_audio_open__deps: ['$KestrumAudio'],
  kestrum_web_audio_open__proxy: 'sync',
  kestrum_web_audio_open__sig: 'iiiiii',
  kestrum_web_audio_open: function(shared, ring, capacity, why, whySize) {
    var output = { shared: shared, context: null, node: null, resume: null };
    var reason = KestrumAudio.makeContext(output);
    if (!reason && ring + 8 * capacity > wasmMemory.buffer.byteLength) reason = 'the sound ring lies outside memory';
    if (reason) {
      if (output.context) output.context.close().catch(function() {});
      stringToUTF8(reason, why, whySize);
      return 0;
    }
    var handle = KestrumAudio.next++;
    KestrumAudio.outputs[handle] = output;
    output.context.onstatechange = function() { KestrumAudio.updateRunning(output); };
    KestrumAudio.listenForGestures(output);
    KestrumAudio.moduleFor(output.context).then(function() {
      if (KestrumAudio.outputs[handle] !== output) return;
      KestrumAudio.connect(output, ring, capacity);
      KestrumAudio.setWord(output, KestrumAudio.Ready, 1);
      KestrumAudio.updateRunning(output);
    }).catch(function(error) {
      if (KestrumAudio.outputs[handle] !== output) return;
      console.error('The sound worklet did not load: ' + error);
      KestrumAudio.setWord(output, KestrumAudio.Ready, -1);
    });
    return handle;
  },

  // Stops the worklet and closes the context; the feeder has stopped before.
  kestrum_web_audio_close__deps: ['$KestrumAudio'],
  kestrum_web_audio_close__proxy: 'sync',
  kestrum_web_audio_close__sig: 'vi',
  kestrum_web_audio_close: function(handle) {
    var output = KestrumAudio.outputs[handle];
    if (!output) return;
    delete KestrumAudio.outputs[handle];
    KestrumAudio.gestures.forEach(function(type) {
      document.removeEventListener(type, output.resume, { capture: true });
    });
    output.context.onstatechange = null;
    if (output.node) {
      output.node.port.postMessage('stop');
      output.node.disconnect();
      if (Module['kestrumAudio'] && Module['kestrumAudio'].node === output.node) delete Module['kestrumAudio'];
    }
    output.context.close().catch(function() {});
  },
});
