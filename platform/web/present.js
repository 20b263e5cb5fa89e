// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's presenter, a worker that owns the page's canvas (an OffscreenCanvas).
//
// When: the show posts a frame (640 x 480 colour numbers, the 16 shown colours as 8-bit RGB, then
// one byte per 32 x 32 tile, 1 where it changed since the frame before) only when its picture has
// changed, at most once per refresh. The worker draws it as it comes, so drawing never takes the
// show's thread, and only the changed tiles are drawn again (a few dozen during the dots); with
// nothing new, the worker does nothing at all.
//
// Where: {size: {width, height, x, y, w, h, whole, smooth}} gives the canvas's size in device
// pixels, and where the picture goes in it (the rest is black). Not smooth: a whole multiple
// (`whole`) of 640 x 480, drawn nearest-neighbour, every pixel exact. Smooth: any other size; the
// picture is enlarged `whole` times nearest-neighbour (the whole multiple below, or 1) and then
// filtered once to its size, so one-pixel patterns stay an even texture.
//
// Messages in: {canvas}, {frame, data}, {size}, {read: id}. Out: {spare} handing a frame's buffer
// back once drawn, {presented, at} after each frame drawn (presented: the frame's number; at:
// milliseconds since the page's time origin), {id, rgba, width, height} for a read of the canvas.
'use strict';
var ctx = null, image = null, lut = new Uint32Array(16), early = null, drawn = false;
var TILE = 32, ACROSS = 640 / TILE, DOWN = 480 / TILE, TILES = 640 * 480 + 48;
var size = {width: 640, height: 480, x: 0, y: 0, w: 640, h: 480, whole: 1, smooth: false};
var still = null, big = null;

// Draws the whole converted picture (`image`) where it goes.
function paint() {
  var z = size;
  if (z.w === 640 && z.h === 480) return void ctx.putImageData(image, z.x, z.y);
  if (!still) still = new OffscreenCanvas(640, 480);
  still.getContext('2d').putImageData(image, 0, 0);
  var src = still;
  if (z.smooth && z.whole > 1) {
    if (!big || big.width !== 640 * z.whole) big = new OffscreenCanvas(640 * z.whole, 480 * z.whole);
    var b = big.getContext('2d');
    b.imageSmoothingEnabled = false;
    b.drawImage(still, 0, 0, big.width, big.height);
    src = big;
  }
  ctx.imageSmoothingEnabled = z.smooth;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(src, z.x, z.y, z.w, z.h);
}

// Turns a frame's changed tiles into RGBA and draws them: tile by tile at 1x, the whole picture
// at any other size (one scaled draw costs less than many).
function draw(data) {
  var px = new Uint8Array(data, 0, 640 * 480), p = new Uint8Array(data, 640 * 480, 48);
  var changed = new Uint8Array(data, TILES, ACROSS * DOWN), out = new Uint32Array(image.data.buffer);
  for (var c = 0; c < 16; c++) lut[c] = 0xFF000000 | p[3 * c + 2] << 16 | p[3 * c + 1] << 8 | p[3 * c];
  var n = 0;
  for (var t = 0; t < changed.length; t++) n += changed[t];
  if (n === changed.length) {
    for (var i = 0; i < px.length; i++) out[i] = lut[px[i] & 15];
    paint();
    return;
  }
  var one = size.w === 640 && size.h === 480;
  for (t = 0; t < changed.length; t++) {
    if (!changed[t]) continue;
    var x0 = (t % ACROSS) * TILE, y0 = Math.floor(t / ACROSS) * TILE;
    for (var y = y0; y < y0 + TILE; y++) {
      for (var k = y * 640 + x0, end = k + TILE; k < end; k++) out[k] = lut[px[k] & 15];
    }
    if (one) ctx.putImageData(image, size.x, size.y, x0, y0, TILE, TILE);
  }
  if (!one) paint();
}

// When to draw: as soon as a frame comes. The show sends at most one per refresh, timed by the
// page's animation frames, and the canvas reaches the screen at the display's next refresh; waiting
// for the worker's own animation frame as well would add a frame of delay and, whenever the two
// drift against each other, drop one frame and draw the next twice.
function present(frame) {
  draw(frame.data);
  drawn = true;
  postMessage({presented: frame.frame, at: performance.timeOrigin + performance.now()});
  postMessage({spare: frame.data}, [frame.data]);
}

onmessage = function (e) {
  var m = e.data;
  if (m.canvas) {
    ctx = m.canvas.getContext('2d', {alpha: false});
    ctx.canvas.width = size.width;
    ctx.canvas.height = size.height;
    image = ctx.createImageData(640, 480);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    if (early) present(early);
    early = null;
  } else if (m.data) {
    if (ctx) present(m); else early = m;
  } else if (m.size) {
    size = m.size;
    if (!ctx) return;
    ctx.canvas.width = size.width;  // clears it: the last frame is drawn again
    ctx.canvas.height = size.height;
    if (drawn) paint();
  } else if (m.read !== undefined) {
    var cv = ctx.canvas;
    postMessage({id: m.read, rgba: ctx.getImageData(0, 0, cv.width, cv.height).data.buffer, width: cv.width,
                 height: cv.height});
  }
};
