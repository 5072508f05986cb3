// The page's side of browser_decode.cpp: decodes image bytes with the browser's own
// decoders on the page's main thread and hands back straight-alpha RGBA bytes.
//
// A 2D canvas keeps its pixels premultiplied by alpha, which loses the colour of
// translucent pixels; so the decoded image is read back through WebGL, which uploads and
// reads it unchanged. Without WebGL, a 2D canvas reads it: exact for opaque pixels only.
mergeInto(LibraryManager.library, {
  $KestrumImages: {
    gl: null,
    texture: null,
    framebuffer: null,

    // No premultiplication, colour management or turning by an orientation tag: the bytes
    // as they are stored, as libpng and libjpeg give them.
    bitmapOptions: {premultiplyAlpha: 'none', colorSpaceConversion: 'none', imageOrientation: 'none'},

    readerGl: function() {
      if (KestrumImages.gl) return KestrumImages.gl;
      var canvas = typeof OffscreenCanvas != 'undefined' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
      var gl = canvas.getContext('webgl', {premultipliedAlpha: false, antialias: false, depth: false});
      if (!gl) return null;
      KestrumImages.texture = gl.createTexture();
      KestrumImages.framebuffer = gl.createFramebuffer();
      gl.bindTexture(gl.TEXTURE_2D, KestrumImages.texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
      KestrumImages.gl = gl;
      return gl;
    },

    // The pixels of one bitmap no larger than the largest texture, top row first.
    readTile: function(gl, bitmap) {
      gl.bindTexture(gl.TEXTURE_2D, KestrumImages.texture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      gl.bindFramebuffer(gl.FRAMEBUFFER, KestrumImages.framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, KestrumImages.texture, 0);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) != gl.FRAMEBUFFER_COMPLETE) throw new Error('no framebuffer');
      var pixels = new Uint8Array(bitmap.width * bitmap.height * 4);
      gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      return pixels;
    },

    read2d: function(bitmap) {
      var canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      var context = canvas.getContext('2d', {willReadFrequently: true});
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    },

    // Copies the bitmap into `rgba` (width x height x 4 bytes of the program's memory),
    // in tiles that fit a texture.
    copyPixels: async function(bitmap, rgba) {
      var gl = KestrumImages.readerGl();
      var width = bitmap.width;
      if (!gl) {
        HEAPU8.set(KestrumImages.read2d(bitmap), rgba);
        return;
      }
      var side = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), 4096);
      for (var top = 0; top < bitmap.height; top += side) {
        for (var left = 0; left < width; left += side) {
          var w = Math.min(side, width - left), h = Math.min(side, bitmap.height - top);
          var tile = await createImageBitmap(bitmap, left, top, w, h, KestrumImages.bitmapOptions);
          var pixels = KestrumImages.readTile(gl, tile);
          tile.close();
          for (var y = 0; y < h; ++y) {
            HEAPU8.set(pixels.subarray(y * w * 4, (y + 1) * w * 4), rgba + ((top + y) * width + left) * 4);
          }
        }
      }
    },

    decode: async function(bytes, maxSide, maxPixels) {
      var bitmap = await createImageBitmap(new Blob([bytes]), KestrumImages.bitmapOptions);
      try {
        var width = bitmap.width, height = bitmap.height;
        if (width < 1 || height < 1 || width > maxSide || height > maxSide || width * height > maxPixels) return null;
        var rgba = _malloc(width * height * 4);
        if (!rgba) return null;
        try {
          await KestrumImages.copyPixels(bitmap, rgba);
        } catch (error) {
          _free(rgba);
          return null;
        }
        return [width, height, rgba];
      } finally {
        bitmap.close();
      }
    },
  },

  // Starts decoding the BrowserDecodeJob at `job` (nine 32-bit words: bytes, size, maxSide,
  // maxPixels, state, ok, width, height, rgba) and returns; sets state to 1, and wakes the
  // thread waiting on it, once ok and the rest are written.
  kestrum_browser_decode__deps: ['$KestrumImages', 'malloc', 'free'],
  kestrum_browser_decode__proxy: 'async',
  kestrum_browser_decode__sig: 'vi',
  kestrum_browser_decode: function(job) {
    var word = job >> 2;
    var bytes = HEAPU32[word], size = HEAPU32[word + 1];
    var finish = function(result) {
      HEAP32[word + 5] = result ? 1 : 0;
      HEAPU32[word + 6] = result ? result[0] : 0;
      HEAPU32[word + 7] = result ? result[1] : 0;
      HEAPU32[word + 8] = result ? result[2] : 0;
      Atomics.store(HEAPU32, word + 4, 1);
      Atomics.notify(HEAP32, word + 4);
    };
    // A Blob copies out of the shared memory, which it cannot hold itself.
    var copy = HEAPU8.slice(bytes, bytes + size);
    KestrumImages.decode(copy, HEAPU32[word + 2], HEAPU32[word + 3]).then(finish, function() { finish(null); });
  },
});
