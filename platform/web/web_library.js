// SPDX-License-Identifier: GPL-2.0-or-later
// The web backend's JavaScript half: keyboard and pointer, waiting, handing frames to the presenter
// (present.js, a worker drawing on the canvas) and the show's texts to the page. See web.h.
//
// The page may set Module.onShowText(lines, fresh): called at a blocking call with the texts written
// since the one before (a text drawn in layers once), `fresh` when they start a new card rather than
// add to the one on the screen; with no lines and `fresh` when a picture without words is held (a
// flag). Module.onFinished(): the show has returned.
//
// The page may read `window.flagshowProbe` (read-only): the blocking calls the show has made, each
// run of equal calls as one entry {kind, arg, n, t, end} in performance.now() milliseconds; the
// time the first frame of the dots was presented; how many frames were presented so far, and the
// display's frame period; when the show returned, and a promise for a
// call or the end to come; the palette registers;
// the canvas's pixels as drawn (a promise of RGBA bytes); the codes a key event would give.

mergeInto(LibraryManager.library, {
  $FlagshowWeb: {
    worker: null,
    period: 1000 / 60,  // of the presenter's animation frames, as it measures them
    frames: 0,
    lastPost: -1e9,
    nextYield: 0,
    yieldAt: 0,
    turnCost: 0.1,  // milliseconds a turn of the browser takes, learned
    keyWaiter: null,
    messages: null,
    queued: [],
    free: [],
    reads: {},
    reading: 0,
    dotsFrame: null,
    texts: [],  // written since the last blocking call
    newCard: true,  // the next texts start a new card: a long pause or the key wait came between
    fullscreenAt: -1e9,  // when full screen was last entered or left
    probe: {calls: [], firstDotsAt: null, finishedAt: null, waiters: [], presented: 0},
    kinds: ['delay', 'sleep', 'kbhit', 'getch'],

    // Runs f after the browser has had a turn, without the clamp timers get.
    yieldThen: function(f) {
      var W = FlagshowWeb;
      if (!W.messages) {
        W.messages = new MessageChannel();
        W.messages.port1.onmessage = function() { W.queued.shift()(); };
      }
      W.queued.push(f);
      W.messages.port2.postMessage(0);
    },

    // Calls done() once performance.now() has reached deadline. Spins, but lets the browser in about
    // once per frame, when its turn fits in what is left of the wait (or the page has waited too
    // long for one); a wait longer than kSleep sleeps on a timer until kMargin before its end.
    waitUntil: function(deadline, done) {
      var W = FlagshowWeb, kSleep = 12, kMargin = 4, kOverdue = 100;
      var resume = function() {
        var c = performance.now() - W.yieldAt;
        W.turnCost += (c - W.turnCost) / 8;
        step();
      };
      var step = function() {
        for (;;) {
          var now = performance.now();
          if (now >= deadline) return done();
          if (deadline - now > kSleep) return void setTimeout(step, deadline - now - kMargin);
          if (now >= W.nextYield && (deadline - now >= W.turnCost || now - W.yieldAt > kOverdue)) {
            W.nextYield = now + W.period;
            W.yieldAt = now;
            return W.yieldThen(resume);
          }
          var until = Math.min(deadline, W.nextYield);
          while (performance.now() < until) {}
        }
      };
      step();
    },

    onWorker: function(e) {
      var W = FlagshowWeb, m = e.data;
      if (m.presented !== undefined) {
        var at = m.at - performance.timeOrigin;
        W.period = m.period;
        W.probe.presented++;
        if (W.probe.firstDotsAt === null && W.dotsFrame !== null && m.presented >= W.dotsFrame) {
          W.probe.firstDotsAt = at;
        }
      } else if (m.spare) {
        W.free.push(m.spare);
      } else if (m.id !== undefined) {
        W.reads[m.id](m.rgba);
        delete W.reads[m.id];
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

    // PC key codes for a keydown event, as the desktop program gives them: [], [code] or [0, scan].
    // F11 and Alt+Enter are fullscreen keys (the browser's and the page's), never keys for the show.
    pcCodes: function(e) {
      if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) return [];
      var named = {
        Enter: [13], Escape: [27], Backspace: [8], F12: [0, 134],
        ArrowUp: [0, 72], ArrowLeft: [0, 75], ArrowRight: [0, 77], ArrowDown: [0, 80],
        Home: [0, 71], End: [0, 79], PageUp: [0, 73], PageDown: [0, 81], Insert: [0, 82], Delete: [0, 83]
      };
      if (e.key === 'Tab') return e.shiftKey ? [0, 15] : [9];
      if (named.hasOwnProperty(e.key)) return named[e.key];
      var f = /^F([1-9]|10)$/.exec(e.key);
      if (f) return [0, 58 + Number(f[1])];
      var letter = /^Key([A-Z])$/.exec(e.code || '');
      var alt = e.altKey && !(e.getModifierState && e.getModifierState('AltGraph'));
      if (alt && !e.ctrlKey && letter) {
        // Alt+letter: 0 and the letter key's scan code, by keyboard row.
        var rows = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]];
        for (var r = 0; r < rows.length; r++) {
          var i = rows[r][0].indexOf(letter[1]);
          if (i >= 0) return [0, rows[r][1] + i];
        }
      }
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

    deliver: function(codes) {
      var W = FlagshowWeb;
      _flagshow_web_key(codes[0], codes.length > 1 ? codes[1] : -1);
      if (W.keyWaiter) {
        var wake = W.keyWaiter;
        W.keyWaiter = null;
        W.yieldThen(wake);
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
      W.deliver(codes);
    },

    // A tap or a click is the Enter key: one per press, whatever the pointer; a second finger, other
    // mouse buttons and the page's own controls are not.
    onPointer: function(e) {
      if (!e.isPrimary || e.button !== 0) return;
      if (e.target && e.target.closest && e.target.closest('button, a, input')) return;
      FlagshowWeb.deliver([13]);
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
    // The page has started the presenter and handed it the canvas.
    var W = FlagshowWeb;
    W.worker = Module['presenter'];
    if (!W.worker) return 0;
    W.worker.onmessage = W.onWorker;
    window.addEventListener('keydown', W.onKey);
    window.addEventListener('pointerdown', W.onPointer);
    document.addEventListener('fullscreenchange', function() { W.fullscreenAt = performance.now(); });
    var P = W.probe;
    window.flagshowProbe = {
      calls: function() { return JSON.parse(JSON.stringify(P.calls)); },
      firstDotsAt: function() { return P.firstDotsAt; },
      presented: function() { return {frames: P.presented, period: W.period}; },
      finishedAt: function() { return P.finishedAt; },
      // A promise of calls() once a call of this kind and argument has begun (kind 'end': once the
      // show has returned), so a watcher need not poll the page while the show runs.
      when: function(kind, arg) {
        var self = this;
        return new Promise(function(resolve) {
          var met = function() {
            return kind === 'end' ? P.finishedAt !== null : P.calls.some(function(c) {
              return c.kind === kind && c.arg === arg;
            });
          };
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
      pixels: function() {
        return new Promise(function(resolve) {
          var id = ++W.reading;
          W.reads[id] = function(buf) { resolve(new Uint8Array(buf)); };
          W.worker.postMessage({read: id});
        });
      },
      keyCodes: function(init) { return W.pcCodes(new KeyboardEvent('keydown', init)); }
    };
    return 1;
  },

  // Hands the frame to the presenter: at once for a key wait, a poll or a pause of 4 ms or more,
  // and twice per frame period during a run of shorter pauses, so that each animation frame finds
  // a frame at most half a period old.
  flagshow_web_frame__deps: ['$FlagshowWeb'],
  flagshow_web_frame: function(kind, arg, start, pixels, palette) {
    var W = FlagshowWeb, calls = W.probe.calls, name = W.kinds[kind], last = calls[calls.length - 1];
    var now = performance.now();
    W.tellTexts(name);
    if (last && last.kind === name && last.arg === arg) {
      last.n++;
    } else {
      calls.push({kind: name, arg: arg, n: 1, t: start, end: null});
      W.wakeWatchers();
    }
    var brief = name === 'delay' && arg < 4;
    if (brief && now - W.lastPost < W.period / 2) return;
    W.lastPost = now;
    W.frames++;
    if (brief && W.dotsFrame === null) W.dotsFrame = W.frames;
    // Buffers come back from the presenter once drawn or replaced, so a frame allocates nothing.
    var px = W.free.length ? new Uint8Array(W.free.pop()) : new Uint8Array(640 * 480 + 48);
    px.set(HEAPU8.subarray(pixels, pixels + 640 * 480));
    px.set(HEAPU8.subarray(palette, palette + 48), 640 * 480);
    W.worker.postMessage({frame: W.frames, data: px.buffer}, [px.buffer]);
  },

  flagshow_web_pause_until__deps: ['$FlagshowWeb'],
  flagshow_web_pause_until: function(deadline) {
    Asyncify.handleSleep(function(wakeUp) {
      FlagshowWeb.waitUntil(deadline, function() {
        var calls = FlagshowWeb.probe.calls;
        if (calls.length) calls[calls.length - 1].end = performance.now();
        wakeUp();
      });
    });
  },

  flagshow_web_wait_key__deps: ['$FlagshowWeb'],
  flagshow_web_wait_key: function() {
    Asyncify.handleSleep(function(wakeUp) { FlagshowWeb.keyWaiter = wakeUp; });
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
