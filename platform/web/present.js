// The web backend's presenter, a worker that owns the page's canvas (an OffscreenCanvas).
//
// The show posts a frame (640 x 480 colour numbers, the 16 shown colours as 8-bit RGB, then one
// byte per 32 x 32 tile, 1 where it changed since the frame before) only when its picture has
// changed, at most once per refresh. The worker draws it as it comes, so drawing never takes the
// show's thread, and only the changed tiles are drawn again (a few dozen during the dots); with
// nothing new, the worker does nothing at all.
// Messages in: {canvas}, {frame, data}, {read: id}. Out: {spare} handing a frame's buffer back once
// drawn, {presented, at} after each frame drawn (presented: the frame's number; at:
// milliseconds since the page's time origin), {id, rgba} for a read.
'use strict';
var ctx = null, image = null, lut = new Uint32Array(16), early = null;
var TILE = 32, ACROSS = 640 / TILE, DOWN = 480 / TILE, TILES = 640 * 480 + 48;

// Turns a frame's changed tiles into RGBA on the canvas.
function draw(data) {
  var px = new Uint8Array(data, 0, 640 * 480), p = new Uint8Array(data, 640 * 480, 48);
  var changed = new Uint8Array(data, TILES, ACROSS * DOWN), out = new Uint32Array(image.data.buffer);
  for (var c = 0; c < 16; c++) lut[c] = 0xFF000000 | p[3 * c + 2] << 16 | p[3 * c + 1] << 8 | p[3 * c];
  var n = 0;
  for (var t = 0; t < changed.length; t++) n += changed[t];
  if (n === changed.length) {
    for (var i = 0; i < px.length; i++) out[i] = lut[px[i] & 15];
    ctx.putImageData(image, 0, 0);
    return;
  }
  for (t = 0; t < changed.length; t++) {
    if (!changed[t]) continue;
    var x0 = (t % ACROSS) * TILE, y0 = Math.floor(t / ACROSS) * TILE;
    for (var y = y0; y < y0 + TILE; y++) {
      for (var k = y * 640 + x0, end = k + TILE; k < end; k++) out[k] = lut[px[k] & 15];
    }
    ctx.putImageData(image, 0, 0, x0, y0, TILE, TILE);
  }
}

// When to draw: as soon as a frame comes. The show sends at most one per refresh, timed by the
// page's animation frames, and the canvas reaches the screen at the display's next refresh; waiting
// for the worker's own animation frame as well would add a frame of delay and, whenever the two
// drift against each other, drop one frame and draw the next twice.
function present(frame) {
  draw(frame.data);
  postMessage({presented: frame.frame, at: performance.timeOrigin + performance.now()});
  postMessage({spare: frame.data}, [frame.data]);
}

onmessage = function (e) {
  var m = e.data;
  if (m.canvas) {
    ctx = m.canvas.getContext('2d', {alpha: false});
    image = ctx.createImageData(640, 480);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, 640, 480);
    if (early) present(early);
    early = null;
  } else if (m.data) {
    if (ctx) present(m); else early = m;
  } else if (m.read !== undefined) {
    postMessage({id: m.read, rgba: ctx.getImageData(0, 0, 640, 480).data.buffer});
  }
};
