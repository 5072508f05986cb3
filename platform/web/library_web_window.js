// The page's side of Platform_Web: the canvas it draws into, the events the canvas
// receives, and the page title. Each function runs on the page's main thread: a call from
// another thread waits there until it has run. Events go into the WebEventQueue that
// Platform_Web's event loop drains (web_events.h has its layout).
mergeInto(LibraryManager.library, {
  $KestrumWindow: {
    canvas: null,
    queue: 0,
    capacity: 0,
    // [target, type, handler, options] of every listener added, to be removed at close.
    listeners: [],
    resizeObserver: null,
    size: [0, 0],

    // Event numbers of WebEventType.
    KeyDown: 1, KeyUp: 2, ButtonDown: 3, ButtonUp: 4, PointerMove: 5, PointerLeave: 6,
    Wheel: 7, Focus: 8, Blur: 9, Resize: 10, FullScreen: 11, PointerLock: 12, PointerDelta: 13, Text: 14,
    // Whether the program wants the pointer locked; the lock's motion not yet a whole pixel.
    lockWanted: false,
    lockRest: [0, 0],
    // The CSS size the program chose, which the canvas gets back when it leaves full screen.
    chosenSize: [0, 0],

    push: function(type, a, b) {
      var header = KestrumWindow.queue >> 2;
      var written = Atomics.load(HEAPU32, header);
      var taken = Atomics.load(HEAPU32, header + 1);
      if (((written - taken) >>> 0) >= KestrumWindow.capacity) return;
      var slot = header + 2 + (written % KestrumWindow.capacity) * 3;
      HEAP32[slot] = type;
      HEAP32[slot + 1] = a | 0;
      HEAP32[slot + 2] = b | 0;
      Atomics.store(HEAPU32, header, (written + 1) >>> 0);
      Atomics.notify(HEAP32, header);
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      KestrumWindow.listeners.push([target, type, handler, options]);
    },

    // The engine key of a key event, from the key map in key_map.cpp.
    keyOf: function(event) {
      var texts = KestrumWindow.queue + 8 + KestrumWindow.capacity * 12;
      stringToUTF8(event.code || '', texts, 32);
      stringToUTF8(event.key || '', texts + 32, 32);
      return _kestrum_web_key_from_event(texts, texts + 32);
    },

    // A position in the canvas's pixels, from the top-left of what it shows.
    pointerAt: function(event) {
      var canvas = KestrumWindow.canvas;
      var box = canvas.getBoundingClientRect();
      var x = box.width > 0 ? (event.clientX - box.left) * canvas.width / box.width : 0;
      var y = box.height > 0 ? (event.clientY - box.top) * canvas.height / box.height : 0;
      return [Math.floor(x), Math.floor(y)];
    },

    // 120 per notch away from the user, as the desktop builds count the wheel.
    wheelSteps: function(event) {
      if (typeof event.wheelDeltaY == 'number' && event.wheelDeltaY != 0) return Math.round(event.wheelDeltaY);
      var perUnit = [-1.2, -40, -120][event.deltaMode] || -1.2;
      return Math.round(event.deltaY * perUnit);
    },

    // Sizes the drawing buffer to the device pixels the canvas covers, and reports a change.
    fitToPage: function(width, height) {
      var canvas = KestrumWindow.canvas;
      width = Math.max(1, Math.round(width));
      height = Math.max(1, Math.round(height));
      if (canvas.width != width) canvas.width = width;
      if (canvas.height != height) canvas.height = height;
      if (KestrumWindow.size[0] == width && KestrumWindow.size[1] == height) return;
      KestrumWindow.size = [width, height];
      KestrumWindow.push(KestrumWindow.Resize, width, height);
    },

    watchSize: function() {
      var canvas = KestrumWindow.canvas;
      if (typeof ResizeObserver == 'undefined') return;
      KestrumWindow.resizeObserver = new ResizeObserver(function(entries) {
        var entry = entries[entries.length - 1];
        var device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (device) {
          KestrumWindow.fitToPage(device.inlineSize, device.blockSize);
        } else {
          var ratio = window.devicePixelRatio || 1;
          KestrumWindow.fitToPage(entry.contentRect.width * ratio, entry.contentRect.height * ratio);
        }
      });
      KestrumWindow.resizeObserver.observe(canvas);
    },

    listenToKeys: function() {
      var canvas = KestrumWindow.canvas;
      var onKey = function(down) {
        return function(event) {
          // The character the layout gives the key, one code point; a shortcut types none
          // (Control with Alt is Alt Gr on Windows).
          var typed = event.key ? Array.from(event.key) : [];
          var shortcut = (event.ctrlKey && !event.altKey) || event.metaKey;
          if (down && typed.length == 1 && !shortcut) {
            KestrumWindow.push(KestrumWindow.Text, typed[0].codePointAt(0), 0);
          }
          var key = KestrumWindow.keyOf(event);
          if (key == 0) return;
          // The page's own shortcuts (reload, close, ...) stay with the browser.
          if (!event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
          KestrumWindow.push(down ? KestrumWindow.KeyDown : KestrumWindow.KeyUp, key, 0);
        };
      };
      KestrumWindow.listen(canvas, 'keydown', onKey(true));
      KestrumWindow.listen(canvas, 'keyup', onKey(false));
      KestrumWindow.listen(canvas, 'focus', function() { KestrumWindow.push(KestrumWindow.Focus, 0, 0); });
      KestrumWindow.listen(canvas, 'blur', function() { KestrumWindow.push(KestrumWindow.Blur, 0, 0); });
    },

    listenToPointer: function() {
      var canvas = KestrumWindow.canvas;
      var move = function(event) {
        if (document.pointerLockElement === canvas) {
          KestrumWindow.pushLockedMotion(event);
          return;
        }
        var at = KestrumWindow.pointerAt(event);
        KestrumWindow.push(KestrumWindow.PointerMove, at[0], at[1]);
      };
      // DOM buttons: 0 left, 1 middle, 2 right.
      var engineButton = [0, 2, 1];
      var onButton = function(down) {
        return function(event) {
          if (event.button > 2) return;
          if (down) canvas.focus();
          event.preventDefault();
          KestrumWindow.push(down ? KestrumWindow.ButtonDown : KestrumWindow.ButtonUp, engineButton[event.button], 0);
        };
      };
      // While a button is held, the canvas keeps the pointer's events, as a window does.
      KestrumWindow.listen(canvas, 'pointerdown', function(event) { canvas.setPointerCapture(event.pointerId); });
      KestrumWindow.listen(canvas, 'pointermove', move);
      KestrumWindow.listen(canvas, 'pointerenter', move);
      KestrumWindow.listen(canvas, 'pointerleave', function() { KestrumWindow.push(KestrumWindow.PointerLeave, 0, 0); });
      KestrumWindow.listen(canvas, 'mousedown', onButton(true));
      KestrumWindow.listen(canvas, 'mouseup', onButton(false));
      KestrumWindow.listen(canvas, 'contextmenu', function(event) { event.preventDefault(); });
      KestrumWindow.listen(canvas, 'wheel', function(event) {
        event.preventDefault();
        var steps = KestrumWindow.wheelSteps(event);
        if (steps != 0) KestrumWindow.push(KestrumWindow.Wheel, steps, 0);
      }, {passive: false});
    },

    // A locked pointer's motion, in the canvas's pixels.
    pushLockedMotion: function(event) {
      var canvas = KestrumWindow.canvas;
      var box = canvas.getBoundingClientRect();
      var rest = KestrumWindow.lockRest;
      rest[0] += box.width > 0 ? (event.movementX || 0) * canvas.width / box.width : 0;
      rest[1] += box.height > 0 ? (event.movementY || 0) * canvas.height / box.height : 0;
      var whole = [Math.trunc(rest[0]), Math.trunc(rest[1])];
      rest[0] -= whole[0];
      rest[1] -= whole[1];
      if (whole[0] != 0 || whole[1] != 0) KestrumWindow.push(KestrumWindow.PointerDelta, whole[0], whole[1]);
    },

    listenToPointerLock: function() {
      var canvas = KestrumWindow.canvas;
      KestrumWindow.listen(document, 'pointerlockchange', function() {
        KestrumWindow.lockRest = [0, 0];
        KestrumWindow.push(KestrumWindow.PointerLock, document.pointerLockElement === canvas ? 1 : 0, 0);
      });
      // The browser grants a lock only in answer to the user: a click asks again.
      KestrumWindow.listen(canvas, 'pointerdown', function() {
        if (KestrumWindow.lockWanted && document.pointerLockElement !== canvas) KestrumWindow.requestLock();
      });
    },

    requestLock: function() {
      var canvas = KestrumWindow.canvas;
      if (!canvas.requestPointerLock) return;
      try {
        var asked = canvas.requestPointerLock();
        if (asked && asked.catch) asked.catch(function() {});
      } catch (error) {}
    },

    // Fills the page (full screen), or takes the size the program chose.
    styleSize: function(fullScreen) {
      var canvas = KestrumWindow.canvas;
      canvas.classList.toggle('kestrum-full-screen', !!fullScreen);
      canvas.style.width = fullScreen ? '100vw' : KestrumWindow.chosenSize[0] + 'px';
      canvas.style.height = fullScreen ? '100vh' : KestrumWindow.chosenSize[1] + 'px';
    },

    listenToFullScreen: function() {
      KestrumWindow.listen(document, 'fullscreenchange', function() {
        var canvas = KestrumWindow.canvas;
        var covers = !!canvas && document.fullscreenElement === canvas;
        if (canvas && !covers && canvas.classList.contains('kestrum-full-screen')) KestrumWindow.styleSize(false);
        KestrumWindow.push(KestrumWindow.FullScreen, covers ? 1 : 0, 0);
      });
    },

    // The browser grants full screen only in answer to the user: the first key or click asks.
    askForFullScreenOnce: function() {
      var canvas = KestrumWindow.canvas;
      var ask = function() {
        if (!document.fullscreenElement && canvas.requestFullscreen) canvas.requestFullscreen().catch(function() {});
      };
      KestrumWindow.listen(canvas, 'pointerdown', ask, {once: true});
      KestrumWindow.listen(canvas, 'keydown', ask, {once: true});
    },
  },

  // Takes the page's canvas for the program: sizes it to width x height CSS pixels (the
  // whole page for full screen), listens to its events and gives it the keyboard. Writes
  // the drawing buffer's size in device pixels to size[0], size[1]. 0 when the page has
  // no such canvas.
  kestrum_web_open_canvas__deps: ['$KestrumWindow', 'kestrum_web_key_from_event'],
  kestrum_web_open_canvas__proxy: 'sync',
  kestrum_web_open_canvas__sig: 'iiiiiiii',
  kestrum_web_open_canvas: function(selector, queue, capacity, width, height, fullScreen, size) {
    var canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) return 0;
    KestrumWindow.canvas = canvas;
    KestrumWindow.queue = queue;
    KestrumWindow.capacity = capacity;
    KestrumWindow.listeners = [];
    KestrumWindow.chosenSize = [width, height];
    KestrumWindow.styleSize(fullScreen);
    var box = canvas.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var pixels = [Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio))];
    canvas.width = pixels[0];
    canvas.height = pixels[1];
    KestrumWindow.size = pixels;
    HEAP32[size >> 2] = pixels[0];
    HEAP32[(size >> 2) + 1] = pixels[1];
    canvas.tabIndex = 0;
    KestrumWindow.listenToKeys();
    KestrumWindow.listenToPointer();
    KestrumWindow.watchSize();
    KestrumWindow.listenToFullScreen();
    KestrumWindow.listenToPointerLock();
    KestrumWindow.lockWanted = false;
    if (fullScreen) KestrumWindow.askForFullScreenOnce();
    canvas.focus();
    if (document.activeElement === canvas && document.hasFocus()) KestrumWindow.push(KestrumWindow.Focus, 0, 0);
    return 1;
  },

  // Stops listening; the canvas keeps what it shows.
  kestrum_web_close_canvas__deps: ['$KestrumWindow'],
  kestrum_web_close_canvas__proxy: 'sync',
  kestrum_web_close_canvas__sig: 'v',
  kestrum_web_close_canvas: function() {
    KestrumWindow.listeners.forEach(function(listener) {
      listener[0].removeEventListener(listener[1], listener[2], listener[3]);
    });
    KestrumWindow.listeners = [];
    if (KestrumWindow.resizeObserver) KestrumWindow.resizeObserver.disconnect();
    KestrumWindow.resizeObserver = null;
    KestrumWindow.canvas = null;
    KestrumWindow.queue = 0;
  },

  // Asks the browser for full screen (granted at once in answer to the user, else at the
  // next key or click), or leaves it.
  kestrum_web_set_full_screen__deps: ['$KestrumWindow'],
  kestrum_web_set_full_screen__proxy: 'sync',
  kestrum_web_set_full_screen__sig: 'vi',
  kestrum_web_set_full_screen: function(fullScreen) {
    var canvas = KestrumWindow.canvas;
    if (!canvas) return;
    if (fullScreen) {
      KestrumWindow.styleSize(true);
      if (!canvas.requestFullscreen) return;
      canvas.requestFullscreen().catch(function() { KestrumWindow.askForFullScreenOnce(); });
    } else {
      KestrumWindow.styleSize(false);
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function() {});
    }
  },

  // Hides or shows the pointer over the canvas, and asks for the Pointer Lock or leaves it.
  kestrum_web_set_pointer_mode__deps: ['$KestrumWindow'],
  kestrum_web_set_pointer_mode__proxy: 'sync',
  kestrum_web_set_pointer_mode__sig: 'vii',
  kestrum_web_set_pointer_mode: function(shown, locked) {
    var canvas = KestrumWindow.canvas;
    if (!canvas) return;
    canvas.style.cursor = shown && !locked ? '' : 'none';
    KestrumWindow.lockWanted = !!locked;
    if (locked && document.pointerLockElement !== canvas) KestrumWindow.requestLock();
    if (!locked && document.pointerLockElement === canvas && document.exitPointerLock) document.exitPointerLock();
  },

  // The canvas's size in CSS pixels; the size observer reports the drawing buffer's.
  kestrum_web_set_canvas_size__deps: ['$KestrumWindow'],
  kestrum_web_set_canvas_size__proxy: 'sync',
  kestrum_web_set_canvas_size__sig: 'vii',
  kestrum_web_set_canvas_size: function(width, height) {
    if (!KestrumWindow.canvas) return;
    KestrumWindow.chosenSize = [width, height];
    if (!document.fullscreenElement) KestrumWindow.styleSize(false);
  },

  kestrum_web_set_title__proxy: 'sync',
  kestrum_web_set_title__sig: 'vi',
  kestrum_web_set_title: function(text) {
    document.title = UTF8ToString(text);
  },
});
