// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the show: fitting the canvas to the screen, full screen, what screen readers
// hear, keeping the screen awake, the offline copy, and a sentence for every way it can fail.
// The show itself (flagshow.js and flagshow.wasm) is loaded by loadShow(), and drawn on the canvas by
// its presenter (flagshow-present.js, loaded before this script).
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var stage = document.getElementById('stage');
  var loading = document.getElementById('loading');

  // One sentence instead of the show; parts are text or elements. The canvas is named by it too, and
  // nothing the show said or may still say behind it stays on the page.
  var failed = false;
  function fail() {
    var m = document.getElementById('message');
    m.replaceChildren.apply(m, arguments);
    m.setAttribute('role', 'alert');
    m.hidden = false;
    loading.hidden = true;
    canvas.setAttribute('aria-label', m.textContent);
    canvas.hidden = true;
    document.getElementById('said').replaceChildren();
    failed = true;
  }

  function code(text) {
    var c = document.createElement('code');
    c.textContent = text;
    return c;
  }

  if (location.protocol === 'file:') {
    fail('This page must be served over http to run: run ', code('make web-serve'),
         ' in the source folder and open the address it prints.');
    return;
  }

  // Fit: the canvas covers the whole stage, its backing store in the stage's device pixels, and the
  // presenter draws the picture in it at 4:3, as large as fits and centred (see flagshow-present.js):
  // at a whole multiple of 640 x 480 nearest-neighbour and exact, at any other size through the whole
  // multiple below and one filtered step. A fill at most one CSS pixel wider than a whole multiple is
  // drawn at that multiple, exact, rather than filtered. The canvas itself never moves or scales, so
  // the browser never resamples it, whatever the pixel ratio.
  var presenter = null, placed = null, sent = null;

  // Device pixels per CSS pixel. WebKit (Safari, WebKitGTK) keeps devicePixelRatio under the
  // browser's zoom and shrinks the CSS viewport instead, so there the zoom is the window's outer
  // width over its inner width. The outer height over the inner height is then at least as much (it
  // adds the toolbars), which a sidebar, wider outside but not zoomed, is not. Other engines put the
  // zoom in the ratio.
  function pixelRatio() {
    var dpr = window.devicePixelRatio || 1;
    if (navigator.vendor !== 'Apple Computer, Inc.' || !window.innerWidth || !window.innerHeight) return dpr;
    var zw = window.outerWidth / window.innerWidth, zh = window.outerHeight / window.innerHeight;
    return zw > 1.02 && zw < 10 && zh >= zw - 0.02 ? dpr * zw : dpr;
  }

  function place(W, H) {
    var dpr = pixelRatio(), w, h;
    if (W * 3 <= H * 4) {
      w = W, h = Math.round(W * 3 / 4);
    } else {
      h = H, w = Math.round(H * 4 / 3);
    }
    var whole = Math.max(1, Math.floor(w / 640)), smooth = true;
    if (w >= 640 && w - 640 * whole <= Math.max(1, dpr)) {
      w = 640 * whole, h = 480 * whole, smooth = false;
    }
    return {width: W, height: H, x: Math.floor((W - w) / 2), y: Math.floor((H - h) / 2), w: w, h: h,
            whole: whole, smooth: smooth};
  }

  // The stage's size in device pixels: the observer's device-pixel box, which rounds a fractional
  // size as the browser does, unless it disagrees with the CSS size times the ratio (a change of
  // ratio alone is not always observed, and emulated ratios are not in the box).
  function refit(devicePixels) {
    var dpr = pixelRatio(), r = stage.getBoundingClientRect();
    var size = [Math.round(r.width * dpr), Math.round(r.height * dpr)];
    if (devicePixels && Math.abs(devicePixels[0] - r.width * dpr) < 1 &&
        Math.abs(devicePixels[1] - r.height * dpr) < 1) {
      size = devicePixels;
    }
    if (!size[0] || !size[1]) return;  // hidden: nothing to fit
    placed = place(size[0], size[1]);
    canvas.dataset.picture = [placed.x, placed.y, placed.w, placed.h].join(' ');
    sendSize();
  }

  function sendSize() {
    if (!presenter || !placed) return;
    if (sent && ['width', 'height', 'x', 'y', 'w', 'h'].every(function (k) { return sent[k] === placed[k]; })) return;
    sent = placed;
    presenter.size(placed);
  }

  if (typeof ResizeObserver === 'function') {
    var ro = new ResizeObserver(function (entries) {
      var e = entries[entries.length - 1], b = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
      refit(b ? [b.inlineSize, b.blockSize] : null);
    });
    try {
      ro.observe(stage, {box: 'device-pixel-content-box'});
    } catch (e) {  // a browser without device-pixel boxes
      ro.observe(stage);
    }
  } else {
    window.addEventListener('resize', function () { refit(null); });
  }
  // A change of pixel ratio alone: another screen, the browser's zoom.
  (function watchRatio() {
    var q = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    q.addEventListener('change', function () {
      refit(null);
      watchRatio();
    }, {once: true});
  })();
  refit(null);

  // Full screen: the control in the corner, or Alt+Enter (F11 is the browser's). Neither is a key
  // for the show (web_library.js leaves the page's buttons and Alt+Enter alone).
  function toggleFullscreen() {
    var d = document, el = d.documentElement;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    } else if (el.requestFullscreen) {
      el.requestFullscreen().catch(function () {});
    } else if (el.webkitRequestFullscreen) {
      el.webkitRequestFullscreen();
    }
  }
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && e.altKey && !e.repeat) {
      e.preventDefault();
      toggleFullscreen();
    }
  });

  var control = document.getElementById('fullscreen'), fade = 0, wasShown = false;
  function reveal() {
    control.classList.add('shown');
    clearTimeout(fade);
    fade = setTimeout(function () { control.classList.remove('shown'); }, 2000);
  }
  if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
    control.hidden = false;
    control.addEventListener('pointerdown', function () { wasShown = control.classList.contains('shown'); });
    control.addEventListener('click', function (e) {
      // A press on the faded control only brings it back; a keyboard press always counts.
      if (wasShown || e.detail === 0) toggleFullscreen();
      wasShown = false;
      canvas.focus();
    });
    document.addEventListener('pointermove', reveal);
    document.addEventListener('pointerdown', reveal);
    document.addEventListener('fullscreenchange', reveal);
    reveal();
  }
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('gesturestart', function (e) { e.preventDefault(); });  // Safari's pinch

  // What screen readers hear: the show's texts as they appear, in a polite live region; the canvas,
  // an image, is labelled with what is on it now.
  var said = document.getElementById('said'), label = [];
  function onShowText(lines, fresh) {
    if (failed) return;
    if (!lines.length) {
      label = null;
      canvas.setAttribute('aria-label', 'A flag');
      return;
    }
    var onFlag = label === null;
    label = fresh || !label ? lines.slice() : label.concat(lines);
    canvas.setAttribute('aria-label', (onFlag ? 'A flag, veiled, under its name: ' : '') + label.join(' '));
    // Each group its own element, after a space: the region's text never runs the last word of one
    // group into the first of the next.
    var line = document.createElement('div');
    line.textContent = lines.join(' ');
    if (fresh) {
      said.replaceChildren(line);
    } else {
      said.append(' ', line);
    }
  }

  // The screen stays awake from the first key or tap the show takes until the show ends (the browser
  // lets go of the lock while the page is hidden; it is taken again when the page is shown). A key
  // the show ignores (a modifier alone, Alt's own press in Alt+Enter, F11) or a press on the page's
  // controls does not count: web_library.js tells which it took (Module.onKey).
  var lock = null, asked = false, started = false, ended = false;
  function keepAwake() {
    if (!started || ended || lock || asked || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    asked = true;
    navigator.wakeLock.request('screen').then(function (l) {
      asked = false;
      lock = l;
      l.addEventListener('release', function () { lock = null; });
      if (ended) l.release();
    }, function () { asked = false; });
  }
  function showStarted() {
    started = true;
    keepAwake();
  }
  document.addEventListener('visibilitychange', keepAwake);
  function onFinished() {
    ended = true;
    if (lock) lock.release();
  }

  // The offline copy: a service worker keeps the page's files after the first visit. It is
  // registered once the page has loaded and the show runs: every file the page loads, the wasm
  // included, is whole in the browser's HTTP cache by then, and the worker takes it from there
  // (sw.js) instead of downloading it again.
  var loaded = false, running = false;
  function keepOffline() {
    if (loaded && running && 'serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function () {});
  }
  window.addEventListener('load', function () {
    loaded = true;
    keepOffline();
  });

  window.addEventListener('load', function () { canvas.focus(); });

  // Loads the presenter and the show. Every failure gets its sentence.
  function loadShow() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('The show needs a browser with WebAssembly, and this one does not have it.');
      return;
    }
    function stop(what, afterStart) {
      if (failed) return;
      failed = true;
      console.error('flagshow:', what);
      fail(afterStart ? 'The show stopped with an error. Reload the page to try again.'
                      : 'The show could not be loaded. Reload the page to try again.');
    }

    // The presenter draws on the canvas, on this thread, from the first frame on.
    if (typeof flagshowPresenter !== 'function') {
      stop('flagshow-present.js did not load', false);
      return;
    }
    presenter = flagshowPresenter(canvas);
    if (!presenter) {
      fail('The show cannot draw in this browser: its canvas cannot be drawn on.');
      return;
    }
    sendSize();

    window.Module = {
      presenter: presenter,
      onShowText: onShowText,
      onKey: showStarted,
      onFinished: onFinished,
      onRuntimeInitialized: function () {
        running = true;
        keepOffline();
        // The loading line, the page's first content, fades out as the show starts.
        loading.addEventListener('transitionend', function () { loading.hidden = true; });
        loading.classList.add('gone');
      },
      onAbort: function (what) { stop(what, running); }
    };
    if (typeof flagshowLoad !== 'function') {
      stop('flagshow-load.js did not load', false);
      return;
    }
    flagshowLoad(window.Module, function (what) { stop(what, false); });
  }
  loadShow();
})();
