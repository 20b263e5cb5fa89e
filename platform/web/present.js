// The web backend's presenter, a worker that owns the page's canvas (an OffscreenCanvas).
//
// The show posts a frame (640 x 480 colour numbers, then the 16 shown colours as 8-bit RGB) at most
// about once per refresh; at each animation frame the newest one is turned into RGBA and drawn, so
// drawing never takes the show's thread and never happens more often than the display refreshes.
// Messages in: {canvas}, {frame, data}, {read: id}. Out: {spare} handing a frame's buffer back once
// drawn or replaced, {presented, at, period} after each frame drawn (at: milliseconds since the
// page's time origin; period: of the animation frames), {id, rgba} for a read.
'use strict';
var ctx = null, image = null, lut = new Uint32Array(16), latest = null, drawn = 0;
var lastTick = 0, period = 1000 / 60;  // of the animation frames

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
    ctx.putImageData(image, 0, 0);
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
  } else if (m.read !== undefined) {
    postMessage({id: m.read, rgba: ctx.getImageData(0, 0, 640, 480).data.buffer});
  }
};
