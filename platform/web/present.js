// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's presenter: draws the show's frames on the page's canvas, on the page's own
// thread, in the animation frame the show hands each one over in.
//
// flagshowPresenter(canvas) returns null where the canvas cannot be drawn on, otherwise:
//   frame(bytes): draws a frame as the backend keeps it (640 x 480 colour numbers, the 16 shown
//     colours as 8-bit RGB, then one byte per 16 x 16 tile, 1 where it changed since the frame
//     before), read where it lies (the module's memory); only the changed tiles are converted and
//     drawn again (about 50 during the dots, a pixel or so in each; every tile after a palette
//     load).
//   size({width, height, x, y, w, h, whole, smooth}): the canvas's size in device pixels, and where
//     the picture goes in it (the rest is black). Not smooth: a whole multiple (`whole`) of
//     640 x 480, drawn nearest-neighbour, every pixel exact. Smooth: any other size; the picture is
//     enlarged `whole` times nearest-neighbour (the whole multiple below, or 1) and then filtered
//     once to its size, so one-pixel patterns stay an even texture.
//   pixels(): the canvas's RGBA bytes as drawn.
//
// Why here and not in a worker with an OffscreenCanvas: drawing inside the animation frame puts the
// picture on the screen at the refresh it was made for, in every engine, with nothing copied or sent
// between threads (the changed tiles of a frame take well under a millisecond); a worker's canvas is
// missing in some engines (Safari before 16.4), crashed WebKitGTK's web process with its accelerated
// canvas on a machine without a GPU, and left the prompt off the screen in WebKitGTK until the
// pointer moved, since nothing on the page's thread asked for the screen to be updated.
//
// Why one putImageData per changed tile: in headless Chromium it is the cheapest of the ways
// measured (one call for the changed tiles' bounding box takes longer, the whole picture longer
// still, an ImageBitmap through a 'bitmaprenderer' canvas half as much CPU again), and neither
// `desynchronized` nor `willReadFrequently` costs the browser less to show; at 1x a tile goes from
// the whole picture's ImageData (a 16 x 16 ImageData of its own costs more in Chromium and Firefox
// alike). At a whole multiple each tile is enlarged here and put as it shows: drawing the
// enlarged picture through a clip of the changed places made the browser rasterize the canvas's
// whole size at every refresh, and scaling each tile from a 1x canvas with drawImage cost more
// than this in both engines (see DESIGN.md).
'use strict';

function flagshowPresenter(canvas) {
  // Every canvas here is drawn by the CPU (`willReadFrequently`): WebKitGTK's accelerated canvas,
  // on a machine without a GPU drawn through software OpenGL, ends the web process on one of its
  // assertions now and then (SIGILL, in the thread that draws), which its CPU canvas never did.
  var CPU = {willReadFrequently: true};
  var ctx = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
  if (!ctx) return null;
  var TILE = 16, ACROSS = 640 / TILE, DOWN = 480 / TILE, PIXELS = 640 * 480, TILES = PIXELS + 48;
  var image = ctx.createImageData(640, 480), out = new Uint32Array(image.data.buffer);
  var block = null, blockOut = null;  // one tile as put on the canvas, enlarged
  var lut = new Uint32Array(16), drawn = false;
  var size = {width: canvas.width, height: canvas.height, x: 0, y: 0, w: 640, h: 480, whole: 1, smooth: false};
  var still = null, big = null;  // the picture at 1x and at its whole multiple, when it is scaled

  function layer(w, h) {
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  }

  function oneToOne() {
    return size.w === 640 && size.h === 480;
  }

  function blank() {
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }

  // Draws the picture at 1x (`still`, up to date) scaled to where it goes. Given the changed tiles
  // (their indices; at a size that is not a whole multiple), only where they land is drawn again: the whole-multiple layer tile by tile,
  // and the canvas through a clip of those places, each widened by the filter's reach, so that
  // the pixels come out as a whole redraw would make them (bar a rounding of the filter's, one
  // channel off by one, seen once at one size) and the engine rasterizes only those places.
  function scaled(tiles) {
    var z = size, src = still, t, i;
    if (z.smooth && z.whole > 1) {
      var k = z.whole, fresh = !big || big.width !== 640 * k;
      if (fresh) big = layer(640 * k, 480 * k);
      var b = big.getContext('2d', CPU);
      b.imageSmoothingEnabled = false;
      if (fresh || !tiles) b.drawImage(still, 0, 0, big.width, big.height);
      else {
        for (i = 0; i < tiles.length; i++) {
          t = tiles[i];
          var x0 = (t % ACROSS) * TILE, y0 = Math.floor(t / ACROSS) * TILE;
          b.drawImage(still, x0, y0, TILE, TILE, x0 * k, y0 * k, TILE * k, TILE * k);
        }
      }
      src = big;
    }
    ctx.imageSmoothingEnabled = z.smooth;
    ctx.imageSmoothingQuality = 'high';
    if (!tiles) return void ctx.drawImage(src, z.x, z.y, z.w, z.h);
    var sx = z.w / 640, sy = z.h / 480;
    var mx = Math.ceil(3 * Math.max(sx, 1)) + 2, my = Math.ceil(3 * Math.max(sy, 1)) + 2;
    ctx.save();
    ctx.beginPath();
    for (i = 0; i < tiles.length; i++) {
      t = tiles[i];
      var left = Math.floor(z.x + (t % ACROSS) * TILE * sx) - mx;
      var top = Math.floor(z.y + Math.floor(t / ACROSS) * TILE * sy) - my;
      ctx.rect(left, top, Math.ceil(TILE * sx) + 2 * mx + 1, Math.ceil(TILE * sy) + 2 * my + 1);
    }
    ctx.clip();
    ctx.drawImage(src, z.x, z.y, z.w, z.h);
    ctx.restore();
  }

  // Draws the whole converted picture (`image`) where it goes.
  function paint() {
    if (oneToOne()) return void ctx.putImageData(image, size.x, size.y);
    if (!still) still = layer(640, 480);
    still.getContext('2d', CPU).putImageData(image, 0, 0);
    scaled();
  }

  // Puts the tile at (x0, y0) of the converted picture on the canvas where it goes, enlarged k times
  // nearest-neighbour here, from one small ImageData used again for every tile.
  function putTile(x0, y0, k) {
    var n = TILE * k, x, y, i, v;
    if (!block || block.width !== n) {
      block = ctx.createImageData(n, n);
      blockOut = new Uint32Array(block.data.buffer);
    }
    for (y = 0; y < TILE; y++) {
      var from = (y0 + y) * 640 + x0, row = y * k * n;
      for (x = 0; x < TILE; x++) {
        v = out[from + x];
        for (i = row + x * k; i < row + x * k + k; i++) blockOut[i] = v;
      }
      for (i = 1; i < k; i++) blockOut.copyWithin(row + i * n, row, row + n);
    }
    ctx.putImageData(block, size.x + x0 * k, size.y + y0 * k);
  }

  function frame(bytes) {
    var p = bytes.subarray(PIXELS, PIXELS + 48), changed = bytes.subarray(TILES, TILES + ACROSS * DOWN);
    for (var c = 0; c < 16; c++) lut[c] = 0xFF000000 | p[3 * c + 2] << 16 | p[3 * c + 1] << 8 | p[3 * c];
    var n = 0;
    for (var t = 0; t < changed.length; t++) n += changed[t];
    if (n === changed.length || !drawn) {
      for (var i = 0; i < PIXELS; i++) out[i] = lut[bytes[i] & 15];
      drawn = true;
      return paint();
    }
    var tiles = [];
    for (t = 0; t < changed.length; t++) {
      if (!changed[t]) continue;
      tiles.push(t);
      var x0 = (t % ACROSS) * TILE, y0 = Math.floor(t / ACROSS) * TILE;
      for (var y = y0; y < y0 + TILE; y++) {
        for (var k = y * 640 + x0, end = k + TILE; k < end; k++) out[k] = lut[bytes[k] & 15];
      }
      if (size.smooth) continue;
      if (size.whole === 1) ctx.putImageData(image, size.x, size.y, x0, y0, TILE, TILE);
      else putTile(x0, y0, size.whole);
    }
    if (!size.smooth) return;
    if (!still) still = layer(640, 480);
    for (i = 0; i < tiles.length; i++) {
      t = tiles[i];
      still.getContext('2d', CPU).putImageData(image, 0, 0, (t % ACROSS) * TILE, Math.floor(t / ACROSS) * TILE, TILE, TILE);
    }
    scaled(tiles);
  }

  blank();
  return {
    frame: frame,
    size: function (z) {
      size = z;
      canvas.width = z.width;  // clears it: the last frame is drawn again
      canvas.height = z.height;
      blank();
      if (drawn) paint();
    },
    pixels: function () {
      return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    }
  };
}
