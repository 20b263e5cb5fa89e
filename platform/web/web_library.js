// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's JavaScript half: the page's clock, the refreshes, the keyboard and pointer,
// handing frames to the presenter (present.js, drawing on the page's canvas) and the show's texts to
// the page. See web.h.
//
// The clock is performance.now() less the time the page has been hidden, so the show's time stands
// still while nobody can see it. A refresh is an animation frame; its instant is when its picture
// will be on the screen, one frame period after the frame's timestamp.
//
// The page may set Module.onShowText(lines, fresh): called at a blocking call with the texts written
// since the one before (a text drawn in layers once), `fresh` when they start a new card rather than
// add to the one on the screen; with no lines and `fresh` when a picture without words is held (a
// flag). Module.onKey(): a key or a press has been taken for the show (not one the show ignores,
// such as a modifier alone). Module.onFinished(): the show has returned.
//
// The page may read `window.flagshowProbe` (read-only): the blocking calls the show has made, each
// run of equal calls as one entry {kind, arg, n, t, end, real, shown, lastShown} (t and end: the
// show's time in milliseconds from its start; real: the instant on the page's clock that t stands
// for; shown and lastShown: performance.now() when the presenter drew the entry's first and last
// frame); the time the first frame of the dots was drawn; how many frames were drawn so far, the
// display's frame period and the milliseconds spent drawing them; how long the page has been
// hidden; when the show returned, and a promise for a call or the end to come; the palette
// registers; the canvas's pixels as drawn (a promise of RGBA bytes); the codes a key event would
// give.

mergeInto(LibraryManager.library, {
  $FlagshowWeb: {
    presenter: null,
    period: 1000 / 60,  // of the animation frames, as measured
    lastTick: 0,
    held: 0,            // milliseconds the page has been hidden
    hiddenAt: null,
    lastRefresh: -Infinity,
    frameNow: null,     // the refresh being drawn for, while its animation frame runs the show
    waiter: null,       // the show's wait for a refresh: {at, wake}
    timer: 0,
    frameRequest: 0,
    keyWaiter: null,
    keyTable: null,     // the PC key codes of the named keys, from the C++ side
    keys: [],           // key presses not yet given to the show: {codes, at}
    texts: [],          // written since the last blocking call
    newCard: true,      // the next texts start a new card: a long pause or the key wait came between
    fullscreenAt: -1e9, // when full screen was last entered or left
    probe: {calls: [], finishedAt: null, waiters: [], presented: 0, drawing: 0},
    kinds: ['delay', 'sleep', 'kbhit', 'getch'],

    clock: function() {
      var W = FlagshowWeb;
      if (W.hiddenAt !== null && !document.hidden) W.onVisibility();
      return (W.hiddenAt === null ? performance.now() : W.hiddenAt) - W.held;
    },

    // Wakes the show at the first refresh at or after `at` (within half a frame, for the jitter of
    // the timestamps), with the refresh's instant. A long wait sleeps on a timer until a few frames
    // before it ends; nothing runs while the page is hidden.
    waitRefresh: function(at, wake) {
      var W = FlagshowWeb;
      // Still drawing for the refresh asked for: what it sends now makes that refresh.
      if (W.frameNow !== null && W.frameNow >= at - W.period / 2) return wake(W.frameNow);
      W.waiter = {at: at, wake: wake};
      W.schedule();
    },

    schedule: function() {
      var W = FlagshowWeb;
      if (!W.waiter || W.timer || W.frameRequest || document.hidden) return;
      var early = W.waiter.at - W.clock() - 3 * W.period;
      if (early > 4) {
        W.timer = setTimeout(function() {
          W.timer = 0;
          W.schedule();
        }, early);
      } else {
        W.frameRequest = requestAnimationFrame(W.onRefresh);
      }
    },

    onRefresh: function(t) {
      var W = FlagshowWeb;
      W.frameRequest = 0;
      // Shown again, but the event saying so has not come yet: the hidden time ends here.
      if (W.hiddenAt !== null && !document.hidden) W.onVisibility();
      if (W.lastTick) {
        var d = t - W.lastTick;
        if (d > 2 && d < 100) W.period += (d - W.period) / 8;
      }
      W.lastTick = t;
      if (!W.waiter || document.hidden) return;
      // On the page's clock, and never before an instant it has already given.
      var refresh = W.lastRefresh = Math.max(t - W.held, W.lastRefresh);
      if (refresh < W.waiter.at - W.period / 2) return W.schedule();
      var wake = W.waiter.wake;
      W.waiter = null;
      W.frameNow = refresh;
      try {
        wake(refresh);
      } finally {
        W.frameNow = null;
      }
    },

    onVisibility: function() {
      var W = FlagshowWeb;
      if (document.hidden) {
        if (W.hiddenAt === null) W.hiddenAt = performance.now();
        clearTimeout(W.timer);
        cancelAnimationFrame(W.frameRequest);
        W.timer = W.frameRequest = 0;
      } else if (W.hiddenAt !== null) {
        W.held += performance.now() - W.hiddenAt;
        W.hiddenAt = null;
        W.lastTick = 0;
        W.schedule();
      }
    },

    // Settles the probe's promises whose call has come, after the show's next wait begins.
    wakeWatchers: function() {
      var P = FlagshowWeb.probe;
      if (!P.waiters.length) return;
      setTimeout(function() {
        P.waiters = P.waiters.filter(function(w) { return !w(); });
      }, 0);
    },

    // PC key codes for a keydown event, as the desktop program gives them: [], [code] or [0, scan],
    // from the key table of the C++ side (platform/keycodes.h).
    // F11 and Alt+Enter are fullscreen keys (the browser's and the page's), never keys for the show.
    pcCodes: function(e) {
      if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) return [];
      var W = FlagshowWeb;
      if (!W.keyTable) W.keyTable = JSON.parse(UTF8ToString(_flagshow_web_key_table()));
      var name = e.key === 'Tab' && e.shiftKey ? 'Shift+Tab' : e.key;
      if (W.keyTable.keys.hasOwnProperty(name)) return W.keyTable.keys[name];
      var letter = /^Key([A-Z])$/.exec(e.code || '');
      var alt = e.altKey && !(e.getModifierState && e.getModifierState('AltGraph'));
      // Alt+letter: 0 and the letter key's scan code.
      if (alt && !e.ctrlKey && letter) return [0, W.keyTable.letters[letter[1].charCodeAt(0) - 65]];
      if (e.ctrlKey && !alt) {
        var k = e.key.length === 1 ? e.key.toLowerCase() : '';
        return k >= 'a' && k <= 'z' ? [k.charCodeAt(0) - 96] : [];
      }
      if (!alt && !e.metaKey && e.key.length === 1) {
        var c = e.key.charCodeAt(0);
        if (c >= 32 && c <= 126) return [c];
      }
      return [];
    },

    // Holds a key press for the show, with when it came on the page's clock: the event's own time,
    // not when it was handled.
    deliver: function(codes, e) {
      var W = FlagshowWeb;
      var at = Math.min(e.timeStamp > 0 ? e.timeStamp : performance.now(), performance.now()) - W.held;
      // As many as the show's queue holds; a flood beyond that is dropped, as there.
      if (W.keys.length < 32) W.keys.push({codes: codes, at: at});
      if (Module['onKey']) Module['onKey']();
      if (W.keyWaiter) {
        var wake = W.keyWaiter;
        W.keyWaiter = null;
        Promise.resolve().then(function() { wake(at); });
      }
    },

    onKey: function(e) {
      var W = FlagshowWeb;
      // Esc leaves full screen; that is the browser's, never a key for the show.
      if (e.key === 'Escape' && (document.fullscreenElement || performance.now() - W.fullscreenAt < 500)) return;
      var codes = W.pcCodes(e);
      if (!codes.length) return;
      // The browser keeps its own shortcuts (Ctrl or Cmd combinations, F11, F12).
      if (!e.ctrlKey && !e.metaKey && e.key !== 'F11' && e.key !== 'F12') e.preventDefault();
      W.deliver(codes, e);
    },

    // A tap or a click is the Enter key: one per press, whatever the pointer; a second finger, other
    // mouse buttons and the page's own controls are not.
    onPointer: function(e) {
      if (!e.isPrimary || e.button !== 0) return;
      if (e.target && e.target.closest && e.target.closest('button, a, input')) return;
      FlagshowWeb.deliver([13], e);
    },

    // Hands the texts written since the last blocking call to the page (see the top).
    tellTexts: function(name) {
      var W = FlagshowWeb, say = Module['onShowText'];
      if (W.texts.length) {
        if (say) say(W.texts, W.newCard);
        W.texts = [];
        W.newCard = false;
      } else if (name === 'sleep' && W.newCard && say) {
        say([], true);
      }
      if (name === 'sleep' || name === 'getch') W.newCard = true;
    }
  },

  flagshow_web_open__deps: ['$FlagshowWeb'],
  flagshow_web_open: function() {
    // The page has made the presenter for its canvas.
    var W = FlagshowWeb;
    W.presenter = Module['presenter'];
    if (!W.presenter) return 0;
    window.addEventListener('keydown', W.onKey);
    window.addEventListener('pointerdown', W.onPointer);
    document.addEventListener('fullscreenchange', function() { W.fullscreenAt = performance.now(); });
    document.addEventListener('visibilitychange', W.onVisibility);
    W.onVisibility();
    var P = W.probe;
    var first = function(kind, arg) {
      return P.calls.find(function(c) { return c.kind === kind && c.arg === arg; });
    };
    window.flagshowProbe = {
      calls: function() { return JSON.parse(JSON.stringify(P.calls)); },
      firstDotsAt: function() {
        var dots = first('delay', 1);
        return dots ? dots.shown : null;
      },
      presented: function() { return {frames: P.presented, period: W.period, drawing: P.drawing}; },
      held: function() { return W.held + (W.hiddenAt === null ? 0 : performance.now() - W.hiddenAt); },
      finishedAt: function() { return P.finishedAt; },
      // A promise of calls() once a call of this kind and argument has begun (kind 'end': once the
      // show has returned), so a watcher need not poll the page while the show runs.
      when: function(kind, arg) {
        var self = this;
        return new Promise(function(resolve) {
          var met = function() { return kind === 'end' ? P.finishedAt !== null : !!first(kind, arg); };
          if (met()) return resolve(self.calls());
          P.waiters.push(function() {
            if (!met()) return false;
            resolve(self.calls());
            return true;
          });
        });
      },
      register: function(n) {
        var v = _flagshow_web_register(n);
        return v < 0 ? null : [v >> 16 & 63, v >> 8 & 63, v & 63];
      },
      pixels: function() { return Promise.resolve(new Uint8Array(W.presenter.pixels().buffer)); },
      keyCodes: function(init) { return W.pcCodes(new KeyboardEvent('keydown', init)); }
    };
    return 1;
  },

  flagshow_web_clock__deps: ['$FlagshowWeb'],
  flagshow_web_clock: function() { return FlagshowWeb.clock(); },

  flagshow_web_period__deps: ['$FlagshowWeb'],
  flagshow_web_period: function() { return FlagshowWeb.period; },

  flagshow_web_refresh__deps: ['$FlagshowWeb'],
  flagshow_web_refresh: function(at) {
    return Asyncify.handleSleep(function(wakeUp) { FlagshowWeb.waitRefresh(at, wakeUp); });
  },

  // When the first key not yet given to the show came, waiting for one if there is none.
  flagshow_web_wait_key__deps: ['$FlagshowWeb'],
  flagshow_web_wait_key: function() {
    // Always through handleSleep, which returns at once for a key already there: the call is made
    // again when the show resumes, and must then end the resumption whatever has come meanwhile.
    var W = FlagshowWeb;
    return Asyncify.handleSleep(function(wakeUp) {
      if (W.keys.length) wakeUp(W.keys[0].at); else W.keyWaiter = wakeUp;
    });
  },

  // Gives the show the keys that came by `cutoff`.
  flagshow_web_take_keys__deps: ['$FlagshowWeb'],
  flagshow_web_take_keys: function(cutoff) {
    var W = FlagshowWeb;
    while (W.keys.length && W.keys[0].at <= cutoff) {
      var codes = W.keys.shift().codes;
      _flagshow_web_key(codes[0], codes.length > 1 ? codes[1] : -1);
    }
  },

  // The probe's record: each run of equal calls is one entry.
  flagshow_web_call__deps: ['$FlagshowWeb'],
  flagshow_web_call: function(kind, arg, start, real) {
    var W = FlagshowWeb, calls = W.probe.calls, name = W.kinds[kind], last = calls[calls.length - 1];
    W.tellTexts(name);
    if (last && last.kind === name && last.arg === arg) {
      last.n++;
    } else {
      calls.push({kind: name, arg: arg, n: 1, t: start, end: null, real: real, shown: null, lastShown: null});
      W.wakeWatchers();
    }
  },

  flagshow_web_call_end__deps: ['$FlagshowWeb'],
  flagshow_web_call_end: function(end) {
    var calls = FlagshowWeb.probe.calls;
    if (calls.length) calls[calls.length - 1].end = end;
  },

  // Has the presenter draw a frame (colour numbers, the shown colours, the changed tiles) where it
  // lies in the module's memory: nothing is copied, and the picture is drawn in the animation frame
  // it was made for.
  flagshow_web_present__deps: ['$FlagshowWeb'],
  flagshow_web_present: function(frame) {
    var W = FlagshowWeb, P = W.probe, t0 = performance.now();
    W.presenter.frame(HEAPU8.subarray(frame, frame + 640 * 480 + 48 + 1200));
    var at = performance.now(), c = P.calls[P.calls.length - 1];
    P.presented++;
    P.drawing += at - t0;
    if (c) {
      c.lastShown = at;
      if (c.shown === null) c.shown = at;
    }
  },

  flagshow_web_finished__deps: ['$FlagshowWeb'],
  flagshow_web_finished: function() {
    FlagshowWeb.probe.finishedAt = performance.now();
    FlagshowWeb.wakeWatchers();
    if (Module['onFinished']) Module['onFinished']();
  },

  flagshow_web_text__deps: ['$FlagshowWeb'],
  flagshow_web_text: function(text) {
    var texts = FlagshowWeb.texts, t = UTF8ToString(text);
    if (texts[texts.length - 1] !== t) texts.push(t);
  }
});
