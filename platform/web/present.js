// The web backend's presenter, a worker that owns the page's canvas (an OffscreenCanvas).
//
// The show posts a frame (640 x 480 colour numbers, then the 16 shown colours as 8-bit RGB) only
// when its picture has changed, at most once per refresh. The newest one is drawn at the worker's
// next animation frame, so drawing never takes the show's thread; with nothing new to draw the
// worker asks for no animation frames at all.
// Messages in: {canvas}, {frame, data}, {read: id}. Out: {spare} handing a frame's buffer back once
// drawn or replaced, {presented, at} after each frame drawn (presented: the frame's number; at:
// milliseconds since the page's time origin), {id, rgba} for a read.
'use strict';
var ctx = null, image = null, lut = new Uint32Array(16), latest = null, requested = false;

// Turns a frame into RGBA on the canvas.
function draw(data) {
  var px = new Uint8Array(data, 0, 640 * 480), p = new Uint8Array(data, 640 * 480, 48);
  var out = new Uint32Array(image.data.buffer);
  for (var c = 0; c < 16; c++) lut[c] = 0xFF000000 | p[3 * c + 2] << 16 | p[3 * c + 1] << 8 | p[3 * c];
  for (var i = 0; i < px.length; i++) out[i] = lut[px[i] & 15];
  ctx.putImageData(image, 0, 0);
}

// When to draw: at the animation frame after a frame comes, the newest one.
function onAnimationFrame() {
  requested = false;
  if (!latest || !ctx) return;
  draw(latest.data);
  postMessage({presented: latest.frame, at: performance.timeOrigin + performance.now()});
  postMessage({spare: latest.data}, [latest.data]);
  latest = null;
}

function want(frame) {
  if (latest) postMessage({spare: latest.data}, [latest.data]);
  latest = frame;
  if (!requested) {
    requested = true;
    requestAnimationFrame(onAnimationFrame);
  }
}

onmessage = function (e) {
  var m = e.data;
  if (m.canvas) {
    ctx = m.canvas.getContext('2d', {alpha: false});
    image = ctx.createImageData(640, 480);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, 640, 480);
    if (latest && !requested) {
      requested = true;
      requestAnimationFrame(onAnimationFrame);
    }
  } else if (m.data) {
    want(m);
  } else if (m.read !== undefined) {
    postMessage({id: m.read, rgba: ctx.getImageData(0, 0, 640, 480).data.buffer});
  }
};
