// SPDX-License-Identifier: GPL-2.0-or-later
// The show in the web page, in Chromium, Firefox ESR and WebKit (WebKitGTK's MiniBrowser, its
// accelerated 2D canvas off: see webkit.mjs): node show_test.mjs WEBFOLDER FLAGSHOW-CARDS [ENGINE...]
//
// Serves the folder on 127.0.0.1 and plays the show at a 640 x 480 viewport in each engine (side by
// side): the dots within a second of the load event, the prompt after the dots' 10,001 pauses, the
// cards the page shows equal to the headless export pixel for pixel, a key at India's pause ending
// the show on the closing card, and no pause shorter than stated, in the show's time and on the
// screen. A key pressed during the dots is held until the prompt; while the page is hidden the
// show holds (no call, no frame) and shown again it goes on with the rest of its pause. On a first
// visit each file downloads once, the wasm also when served without its media type, and the console
// stays clean (no error, no warning); a failed load or a browser without WebAssembly gets a sentence
// in the page, and one without a canvas for workers plays the show. In WebKit also a first visit as
// a person makes it (for its console) and the prompt and the title at a pixel ratio of 2, on the
// screen in device pixels; in Chromium and Firefox the prompt after the dots at three times its
// size. Prints the measured figures. Exit status 0 when every check passed.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as b from './browsers.mjs';
import * as webkit from './webkit.mjs';

const SAFFRON = [251, 89, 0];  // register 5 at (62, 22, 0)
const failures = [], known = [];

function checker(engine) {
  const check = (ok, what) => {
    console.log((ok ? 'ok   ' : 'FAIL ') + '[' + engine + '] ' + what);
    if (!ok) failures.push(engine + ': ' + what);
    return ok;
  };
  check.engine = engine;
  return check;
}

async function samePicture(page, check, png, scratch, name) {
  const got = await b.canvasRgb(page), want = b.pngRgb(png);
  if (got.equals(want)) return check(true, name + ': canvas equals ' + path.basename(png));
  let bad = 0, first = null;
  for (let i = 0; i < Math.min(got.length, want.length); i += 3) {
    if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
      if (first === null) first = [(i / 3) % b.W, Math.floor(i / 3 / b.W)];
      bad++;
    }
  }
  const out = path.join(scratch, name + '-canvas.png');
  execFileSync('convert', ['-size', b.W + 'x' + b.H, '-depth', '8', 'rgb:-', out], {input: got});
  return check(false, `${name}: canvas differs from ${path.basename(png)} in ${bad} pixels, first at ${first} ` +
                      `(canvas kept as ${out})`);
}

function saffronInTopThird(page) {
  return page.evaluate(async (s) => {
    const px = await flagshowProbe.pixels();
    let n = 0;
    for (let i = 0; i < 640 * 159 * 4; i += 4) if (px[i] === s[0] && px[i + 1] === s[1] && px[i + 2] === s[2]) n++;
    return n;
  }, SAFFRON);
}

const lengthOf = c => (c.kind === 'delay' ? c.arg : c.kind === 'sleep' ? 1000 * c.arg : 0) * c.n;

// No pause shorter than stated: in the show's time, each run of pauses lasts its length; on the
// screen, no entry's first picture is drawn before the instant its show time stands for (less half
// a refresh, the jitter of the frames' timestamps), so the pauses before it were over. (A picture
// may come late on a busy machine; that only delays it.) For a page never hidden.
function pausesHold(check, cs, period) {
  const short = cs.filter(c => c.end !== null && lengthOf(c) > 0 && c.end - c.t < lengthOf(c) - 1e-6);
  check(!short.length, 'every run of pauses lasts its stated time in the show\'s time' +
                       (short.length ? ': not ' + JSON.stringify(short) : ''));
  const early = cs.filter(c => c.shown !== null && c.shown < c.real - period / 2 - 1)
                  .map(c => [c.kind, c.arg, +(c.shown - c.real).toFixed(1)]);
  const shown = cs.filter(c => c.shown !== null).length;
  check(!early.length, `on the screen, no picture comes before its time (${shown} entries' pictures checked)` +
                       (early.length ? ': early ' + JSON.stringify(early) : ''));
}

async function mainRun(page, check, server, cards, scratch, figures) {
  await page.goto(server.base);
  const loadAt = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
  const first = await b.waitFor(() => page.evaluate(() => window.flagshowProbe && flagshowProbe.firstDotsAt()), 5000);
  figures['start-up (first dots drawn after the load event, ms)'] = first && +(first - loadAt).toFixed(1);
  // The start-up's speed is the benchmark's (make web-bench); this catches one that stalls, with
  // three engines starting side by side on a machine of two cores too.
  check(first !== null && first - loadAt < 3000 && await saffronInTopThird(page) > 0,
        `saffron dots in the top third, drawn ${first && Math.round(first - loadAt)} ms after the load event`);
  // The service worker takes its copy from what the page downloaded: once it is in, each file was
  // downloaded once. (WebKit's automation session keeps no HTTP cache, so its worker downloads
  // them again: there the first visit as a person makes it, webkitVisit, counts the worker's.)
  const worker = await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(r => r.active.state),
                                                           new Promise(r => setTimeout(() => r(null), 10000))]));
  check(worker === 'activated' || worker === 'activating', `the service worker is in (${worker})`);
  await b.sleep(300);
  const automated = check.engine === 'webkit';
  fetchedOnce(check, automated ? less(server.requests, server.worker) : server.requests,
              'the first visit' + (automated ? ', the worker\'s downloads aside' : ''));

  let cs = await b.when(page, 'getch');
  const shown = await page.evaluate(() => flagshowProbe.presented());
  const dots = b.entry(cs, 'delay', 1), getch = b.entry(cs, 'getch', 0);
  check(dots.n === 10001 && getch.t - dots.t >= 10001, `dots: ${dots.n} pauses of 1 ms, ${getch.t - dots.t} ms`);
  await b.sleep(300);
  const prompt = (await b.calls(page)).find(c => c.kind === 'getch');
  const onScreen = prompt.shown - dots.shown;
  figures['dots phase on the screen / 10.001 s'] = +(onScreen / 10001).toFixed(5);
  figures['frames drawn during the dots / refreshes'] = +(shown.frames / (onScreen / shown.period)).toFixed(3);
  check((await b.calls(page)).at(-1).kind === 'getch', 'the prompt waits for a key');
  await samePicture(page, check, path.join(cards, 'dedication.png'), scratch, 'prompt');
  // What reaches the screen, not only the canvas: the page as the browser composites it.
  const shot = path.join(scratch, 'prompt-screen.png');
  await page.screenshot({path: shot, clip: {x: 0, y: 0, width: b.W, height: b.H}});
  const same = b.pngRgb(shot).equals(b.pngRgb(path.join(cards, 'dedication.png')));
  check(same, 'the screen shows the prompt exactly' + (same ? '' : ' (screen kept as ' + shot + ')'));

  await page.keyboard.press('x');
  cs = await b.when(page, 'sleep', 2);
  if (!check(b.entry(cs, 'delay', 10) && b.entry(cs, 'delay', 10).n === 89,
             'a key at the prompt: the wave of 89 steps, then the title')) return;
  await b.sleep(200);
  await samePicture(page, check, path.join(cards, 'title.png'), scratch, 'title');

  cs = await b.when(page, 'sleep', 3);
  await b.sleep(300);
  cs = await b.calls(page);
  const wave = b.entry(cs, 'delay', 10), title = b.entry(cs, 'sleep', 2), india = b.entry(cs, 'sleep', 3);
  figures['wave on the screen (first to last step) / 0.88 s'] = +((wave.lastShown - wave.shown) / 880).toFixed(4);
  figures['2-s pause on the screen / 2 s'] = +((india.shown - title.shown) / 2000).toFixed(5);
  await samePicture(page, check, path.join(cards, 'flag-01-india.png'), scratch, 'India');
  check((await b.calls(page)).at(-1).kind === 'sleep', 'still in India\'s pause when the key is pressed');
  await page.keyboard.press('x');

  cs = await b.when(page, 'end');
  const kinds = cs.map(c => [c.kind, c.arg, c.n]);
  const i = kinds.findIndex(k => k.join() === 'sleep,3,1');
  check(JSON.stringify(kinds.slice(i + 1)) === JSON.stringify([['kbhit', 0, 1], ['delay', 100, 64], ['sleep', 2, 1]]),
        'the closing card follows India at once: ' + JSON.stringify(kinds.slice(i + 1)));
  const reg = await page.evaluate(() => flagshowProbe.register(1));
  check(JSON.stringify(reg) === '[63,63,1]', 'register 1 ends at (63, 63, 1): ' + JSON.stringify(reg));
  await b.sleep(100);
  await samePicture(page, check, path.join(cards, 'closing.png'), scratch, 'closing');
  cs = await b.calls(page);
  const fade = b.entry(cs, 'delay', 100);
  figures['fade on the screen (first to last step) / 6.3 s'] = +((fade.lastShown - fade.shown) / 6300).toFixed(5);
  pausesHold(check, cs, shown.period);

  // PC key codes, as the desktop program gives them.
  const table = [[{key: 'a', code: 'KeyA'}, [97]], [{key: 'A', code: 'KeyA', shiftKey: true}, [65]],
                 [{key: ' ', code: 'Space'}, [32]], [{key: 'Enter', code: 'NumpadEnter'}, [13]],
                 [{key: 'Escape'}, [27]], [{key: 'Backspace'}, [8]], [{key: 'Tab'}, [9]],
                 [{key: 'Tab', shiftKey: true}, [0, 15]], [{key: 'F1'}, [0, 59]], [{key: 'F10'}, [0, 68]],
                 [{key: 'F11'}, []], [{key: 'Enter', altKey: true}, []], [{key: 'F12'}, [0, 134]],
                 [{key: 'ArrowUp'}, [0, 72]], [{key: 'ArrowDown'}, [0, 80]], [{key: 'ArrowLeft'}, [0, 75]],
                 [{key: 'ArrowRight'}, [0, 77]], [{key: 'Home'}, [0, 71]], [{key: 'End'}, [0, 79]],
                 [{key: 'PageUp'}, [0, 73]], [{key: 'PageDown'}, [0, 81]], [{key: 'Insert'}, [0, 82]],
                 [{key: 'Delete'}, [0, 83]], [{key: 'c', code: 'KeyC', ctrlKey: true}, [3]],
                 [{key: 'q', code: 'KeyQ', altKey: true}, [0, 16]], [{key: 'a', code: 'KeyA', altKey: true}, [0, 30]],
                 [{key: 'm', code: 'KeyM', altKey: true}, [0, 50]], [{key: 'é', code: 'Digit2'}, []],
                 [{key: 'Shift', code: 'ShiftLeft'}, []], [{key: 'F13'}, []]];
  const got = await page.evaluate(t => t.map(x => flagshowProbe.keyCodes(x[0])), table);
  const wrong = table.filter((t, k) => JSON.stringify(got[k]) !== JSON.stringify(t[1]))
                     .map(t => [t[0], got[table.indexOf(t)], t[1]]);
  check(!wrong.length, `key codes for ${table.length} keys` + (wrong.length ? ': wrong ' + JSON.stringify(wrong) : ''));
}

// Hides the page behind another tab, then brings it back; returns what the probe said at the start
// and at the end of ms hidden, and how long the page was hidden by its own account.
async function hidden(browser, page, ms) {
  const held = await page.evaluate(() => flagshowProbe.held());
  const other = await browser.newPage();
  await other.bringToFront();
  await b.sleep(200);  // for a frame on its way when the page was hidden
  const state = await page.evaluate(() => document.visibilityState);
  const before = await page.evaluate(() => [flagshowProbe.calls(), flagshowProbe.presented().frames]);
  await b.sleep(ms);
  const during = await page.evaluate(() => [flagshowProbe.calls(), flagshowProbe.presented().frames]);
  await page.bringToFront();
  await other.close();
  return {state, before, during, held: await page.evaluate(() => flagshowProbe.held()) - held};
}

function sameCalls(a, b) {
  return JSON.stringify(a.map(c => [c.kind, c.arg, c.n])) === JSON.stringify(b.map(c => [c.kind, c.arg, c.n]));
}

async function heldRun(browser, page, check, server, cards, scratch) {
  await page.goto(server.base);
  await b.waitFor(() => page.evaluate(() => window.flagshowProbe && flagshowProbe.firstDotsAt()), 2000);
  await page.keyboard.press('x');
  await b.sleep(500);
  check((await b.calls(page)).map(c => c.kind).join() === 'delay', 'a key during the dots: the dots go on');

  // Hidden during the dots: not one more dot, not one frame.
  let h = await hidden(browser, page, 1000);
  check(h.state === 'hidden' && sameCalls(h.before[0], h.during[0]) && h.before[1] === h.during[1] && h.held >= 1000,
        `hidden for ${Math.round(h.held)} ms during the dots: the show holds at ${h.during[0][0].n} pauses, ` +
        `${h.during[1] - h.before[1]} frames drawn`);

  await b.when(page, 'delay', 10);
  await b.sleep(200);
  let cs = await b.calls(page);
  const dots = b.entry(cs, 'delay', 1), getch = b.entry(cs, 'getch', 0), wave = b.entry(cs, 'delay', 10);
  // On the screen from the dots' instant, not from when their first picture was drawn, which a busy
  // machine may draw late. The page was not hidden before the dots, so the page's clock and
  // performance.now() still agreed at their instant.
  check(dots.n === 10001 && getch.t - dots.t >= 10001 && wave.shown - dots.real >= 10001 + h.held - 50,
        `the held key is taken at the prompt, after the whole dots (${dots.n} pauses, ${getch.t - dots.t} ms of ` +
        `the show's time, ${Math.round(wave.shown - dots.real)} ms on the screen with ${Math.round(h.held)} ms ` +
        'hidden), and the wave starts');

  // Hidden during the title's 2-s pause, as soon as the title is on the screen (what is left of
  // the pause after it is shown again is the time there is to read the canvas, and a busy
  // machine's driver needs it): shown again, the same card for the rest of the pause.
  cs = await b.when(page, 'sleep', 2);
  await b.waitFor(() => page.evaluate(() => flagshowProbe.calls().at(-1).shown !== null), 2000, 10);
  h = await hidden(browser, page, 1500);
  check(h.state === 'hidden' && sameCalls(h.before[0], h.during[0]) && h.before[1] === h.during[1] &&
        h.during[0].at(-1).kind === 'sleep', `hidden for ${Math.round(h.held)} ms in the title's pause: no call, ` +
        `no frame (${h.during[1] - h.before[1]})`);
  await samePicture(page, check, path.join(cards, 'title.png'), scratch, 'title after hidden');
  cs = await b.when(page, 'sleep', 3);
  const title = b.entry(cs, 'sleep', 2), india = b.entry(cs, 'sleep', 3);
  await b.sleep(200);
  const indiaShown = (await b.calls(page)).find(c => c.kind === 'sleep' && c.arg === 3).shown;
  const rest = indiaShown - title.shown - h.held;
  check(title.end - title.t === 2000 && india.t - title.t >= 2000 && rest >= 2000 - 50 && rest < 2500,
        `then the rest of the pause: 2 s of the show's time, ${Math.round(rest)} ms on the screen besides the ` +
        'hidden time');
}

async function failureRuns(page, check, server) {
  // The sentence, once it shows; and a second later, what a screen reader finds: the canvas named
  // by the sentence, whatever the show may still do behind it, and nothing in the live region.
  const failure = async (address) => {
    await page.goto(address);
    const s = await b.waitFor(() => page.evaluate(() => {
      const m = document.getElementById('message');
      return !m.hidden && m.textContent;
    }), 5000);
    if (s) await b.sleep(1000);
    const [label, said] = await page.evaluate(() => [document.getElementById('canvas').getAttribute('aria-label'),
                                                      document.getElementById('said').textContent]);
    return [s, label === s && !said ? '' : `, but the canvas is labelled "${label}" and the live region says "${said}"`];
  };
  for (const name of ['flagshow.js', 'flagshow.wasm', 'flagshow-load.js', 'flagshow-present.js']) {
    const [s, heard] = await failure(server.base + `without/${name}/`);
    check(!!s && s.includes('could not be loaded') && !heard, `without ${name}: "${s}"${heard}; the canvas says so`);
  }
  const [s, heard] = await failure(server.base + 'lacking/WebAssembly/');
  check(!!s && s.includes('WebAssembly') && !heard, `no WebAssembly: "${s}"${heard}; the canvas says so`);
  // An engine without a canvas for workers (Safari before 16.4) plays the show all the same.
  await page.goto(server.base + 'lacking/offscreen/');
  const drawn = await b.waitFor(() => page.evaluate(() => window.flagshowProbe && flagshowProbe.firstDotsAt()), 5000);
  const dots = drawn !== null && await saffronInTopThird(page);
  check(dots > 0, `no OffscreenCanvas nor transferControlToOffscreen: the dots are drawn (${dots} saffron pixels)`);
  // A server that sends the wasm as anything but application/wasm: one download all the same.
  const wasm = () => (server.requests['/plain/flagshow.wasm'] || 0) - (server.worker['/plain/flagshow.wasm'] || 0);
  const before = wasm();
  await page.goto(server.base + 'plain/');
  const first = await b.waitFor(() => page.evaluate(() => window.flagshowProbe && flagshowProbe.firstDotsAt()), 5000);
  check(first !== null && wasm() - before === 1,
        `flagshow.wasm without its media type: fetched once by the page (${wasm() - before}) and the dots start`);
}

// The counts of a less those of b.
function less(a, b) {
  return Object.fromEntries(Object.entries(a).map(([k, n]) => [k, n - (b[k] || 0)]).filter(([, n]) => n));
}

// Each file asked for, asked for once.
function fetchedOnce(check, requests, what) {
  const twice = Object.entries(requests).filter(([, n]) => n !== 1);
  check(Object.keys(requests).length >= 8 && !twice.length,
        `${what}: each of ${Object.keys(requests).length} files fetched once` +
        (twice.length ? ', not ' + JSON.stringify(Object.fromEntries(twice)) : ''));
}

// What a page writes on the console that is not a plain log line.
function watchConsole(page, said) {
  page.on('console', m => {
    // Chromium's advice on reading a canvas back often is about this test's own reads of the
    // page's pixels (the probe), which a visitor's page never makes.
    if (m.text().startsWith('Canvas2D: Multiple readback operations using getImageData')) return;
    if (!['log', 'info', 'debug', 'trace', 'verbose', 'startGroup', 'endGroup'].includes(m.type())) {
      said.push(m.type() + ': ' + m.text());
    }
  });
  page.on('pageerror', e => said.push('error: ' + String(e && e.message || e)));
}

// WebKit on a first visit as a person makes it: no console error or warning, each file once, the
// service worker's copy included (the app icons are its: the page itself never asks for them).
async function webkitVisit(check, server) {
  const before = {...server.requests}, beforeWorker = {...server.worker};
  const said = await webkit.visitConsole(server.base, 8000);
  const requests = less(server.requests, before), worker = less(server.worker, beforeWorker);
  check(worker['/icon-maskable-512.png'] === 1, 'MiniBrowser: the service worker took its copy ' +
                                                JSON.stringify(Object.keys(worker)));
  fetchedOnce(check, requests, 'a first visit in MiniBrowser');
  const bad = said.filter(m => m.level === 'ERROR' || m.level === 'WARN');
  check(!bad.length, 'the console of a first visit in MiniBrowser stays clean' +
                     (bad.length ? ': ' + JSON.stringify(bad) : ''));
}

// WebKit at a device pixel ratio of 2: the prompt and the title on the screen, in device pixels,
// equal to the cards at twice their size.
async function scaledRun(check, server, cards, scratch) {
  const browser = await b.launch('webkit', {scale: 2});
  try {
    const page = await browser.newPage();
    await page.goto(server.base);
    check(await page.evaluate(() => devicePixelRatio) === 2, 'WebKit at a pixel ratio of 2');
    for (const [card, next] of [['dedication', 'getch'], ['title', 'sleep']]) {
      if (card === 'title') await page.keyboard.press('x');
      await b.when(page, next, card === 'title' ? 2 : 0);
      await b.sleep(300);
      const shot = path.join(scratch, card + '-screen-2x.png'), want = path.join(scratch, card + '-2x.png');
      execFileSync('convert', [path.join(cards, card + '.png'), '-scale', '200%', want]);
      await page.screenshot({path: shot});
      check((await b.canvasRgb(page)).equals(b.pngRgb(want, 2)), `at 2x the canvas holds the ${card} card exactly`);
      const same = b.pngRgb(shot, 2).equals(b.pngRgb(want, 2));
      check(same, `at 2x the screen shows the ${card} card exactly` + (same ? '' : ` (screen kept as ${shot})`));
    }
  } finally {
    await b.close(browser);
  }
}

// At 1920 x 1440 (the picture three times its size, nearest-neighbour), where the dots' changed
// tiles are enlarged one by one: the prompt after them on the canvas is the card at 3x exactly.
async function tripleRun(check, server, cards, scratch) {
  const browser = await b.launch(check.engine, {width: 3 * b.W, height: 3 * b.H});
  try {
    const page = await browser.newPage();
    await page.goto(server.base);
    await b.when(page, 'getch');
    await b.sleep(300);
    const want = path.join(scratch, check.engine + '-dedication-3x.png');
    execFileSync('convert', [path.join(cards, 'dedication.png'), '-scale', '300%', want]);
    check((await b.canvasRgb(page)).equals(b.pngRgb(want, 3)), 'at 3x, after the dots, the canvas holds the card exactly');
  } finally {
    await b.close(browser);
  }
}

async function engineRun(engine, folder, cards, scratch) {
  const check = checker(engine), figures = {};
  const server = await b.serve(folder);
  let browser = null;
  try {
    browser = await b.launch(engine);
    for (const run of [mainRun, heldRun, failureRuns]) {
      const page = await browser.newPage(), said = [];
      if (engine !== 'webkit') watchConsole(page, said);
      try {
        await (run === heldRun ? run(browser, page, check, server, cards, scratch)
                               : run(page, check, server, cards, scratch, figures));
      } catch (e) {  // a wait that timed out, a page that stopped answering
        check(false, `stopped in ${run.name}: ${String(e && e.message || e).split('\n')[0]}`);
      } finally {
        await page.close().catch(() => {});
      }
      // The failures' runs are made to fail; WebKit's console is seen on a visit of its own.
      if (engine !== 'webkit' && run !== failureRuns) {
        check(!said.length, `the console stays clean in ${run.name}` + (said.length ? ': ' + JSON.stringify(said) : ''));
      }
    }
    await b.close(browser);
    browser = null;
    for (const run of engine === 'webkit' ? [webkitVisit, scaledRun] : [tripleRun]) {
      try {
        await run(check, server, cards, scratch);
      } catch (e) {
        check(false, `stopped in ${run.name}: ${String(e && e.message || e).split('\n')[0]}`);
      }
    }
  } catch (e) {
    check(false, 'the browser did not start: ' + String(e && e.message || e).split('\n')[0]);
  } finally {
    if (browser) await b.close(browser);
    server.close();
  }
  for (const [k, v] of Object.entries(figures)) console.log(`figure: [${engine}] ${k}: ${v} (load ${b.load()})`);
}

async function main() {
  const [folder, tool, ...engines] = process.argv.slice(2);
  if (!folder || !tool) {
    console.error('usage: node show_test.mjs WEBFOLDER FLAGSHOW-CARDS [chromium|firefox|webkit...]');
    process.exit(2);
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-web-'));
  const cards = path.join(scratch, 'cards');
  fs.mkdirSync(cards);
  execFileSync(tool, [cards], {stdio: ['ignore', 'ignore', 'inherit']});
  await Promise.all((engines.length ? engines : b.ENGINES).map(e => engineRun(e, folder, cards, scratch)));
  if (failures.length) {
    console.log(`${failures.length} check(s) of the show in the page failed (pictures kept in ${scratch})`);
    process.exit(1);
  }
  if (known.length) {
    console.log(`${known.length} known fault(s) seen on the screen (pictures kept in ${scratch})`);
    return;
  }
  fs.rmSync(scratch, {recursive: true, force: true});
}

await main();
