// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's presenter, a worker that owns the page's canvas (an OffscreenCanvas).
//
// The show posts a frame (640 x 480 colour numbers, then the 16 shown colours as 8-bit RGB) at most
// about once per refresh; at each animation frame the newest one is turned into RGBA and drawn, so
// drawing never takes the show's thread and never happens more often than the display refreshes.
// Messages in: {canvas}, {frame, data}, {size}, {read: id}. Out: {spare} handing a frame's buffer
// back once drawn or replaced, {presented, at, period} after each frame drawn (at: milliseconds since
// the page's time origin; period: of the animation frames), {id, rgba, width, height} for a read.
//
// {size: {width, height, x, y, w, h, whole, smooth}}: the canvas's size in device pixels, and where
// the picture goes in it (the rest is black). Not smooth: a whole multiple (`whole`) of 640 x 480,
// drawn nearest-neighbour, every pixel exact. Smooth: any other size; the picture is enlarged
// `whole` times nearest-neighbour (the whole multiple below, or 1) and then filtered once to its
// size, so one-pixel patterns stay an even texture.
'use strict';
var ctx = null, image = null, lut = new Uint32Array(16), latest = null, drawn = 0;
var size = {width: 640, height: 480, x: 0, y: 0, w: 640, h: 480, whole: 1, smooth: false};
var still = null, big = null;
var lastTick = 0, period = 1000 / 60;  // of the animation frames

// Draws the last converted frame (`image`) where the picture goes.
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

function present(t) {
  if (lastTick) {
    var d = t - lastTick;
    if (d > 2 && d < 100) period += (d - period) / 8;
  }
  lastTick = t;
  if (latest) {
    var px = new Uint8Array(latest.data, 0, 640 * 480), p = new Uint8Array(latest.data, 640 * 480, 48);
    var out = new Uint32Array(image.data.buffer);
    for (var c = 0; c < 16; c++) lut[c] = 0xFF000000 | p[3 * c + 2] << 16 | p[3 * c + 1] << 8 | p[3 * c];
    for (var i = 0; i < px.length; i++) out[i] = lut[px[i] & 15];
    paint();
    drawn = latest.frame;
    postMessage({presented: drawn, at: performance.timeOrigin + performance.now(), period: period});
    postMessage({spare: latest.data}, [latest.data]);
    latest = null;
  }
  requestAnimationFrame(present);
}

onmessage = function (e) {
  var m = e.data;
  if (m.canvas) {
    ctx = m.canvas.getContext('2d', {alpha: false});
    image = ctx.createImageData(640, 480);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, 640, 480);
    requestAnimationFrame(present);
  } else if (m.data) {
    if (latest) postMessage({spare: latest.data}, [latest.data]);
    latest = m;
  } else if (m.size) {
    size = m.size;
    ctx.canvas.width = size.width;  // clears it: the last frame is drawn again
    ctx.canvas.height = size.height;
    if (drawn) paint();
  } else if (m.read !== undefined) {
    var c = ctx.canvas;
    postMessage({id: m.read, rgba: ctx.getImageData(0, 0, c.width, c.height).data.buffer, width: c.width,
                 height: c.height});
  }
};
