// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's timing and cost in Chromium, Firefox ESR and WebKit (WebKitGTK's MiniBrowser, its
// accelerated 2D canvas off, on an X server of its own, as the tests run it):
//   node web_bench.mjs [--runs N] [--engines chromium,firefox,webkit] [--conditions quiet,busy]
//                      [--sizes 640x480,1920x1440] [--dots] WEBFOLDER [OTHERFOLDER...]
//
// Serves each folder with web/serve.py (as `make web-serve` does) and plays the show N times (default
// 3) in each engine, at each viewport size (CSS pixels at a ratio of 1; default 640 x 480 and
// 1920 x 1440, the picture three times its size), on the machine as it is and again with one busy
// thread per core; several folders (another build of the page, to compare) take turns within each
// run. --dots: only the dots, their CPU against the floors (no phases, no start-up). Per run: each
// phase's length on the screen against its nominal time (the dots: the first dots' frame to the
// prompt's, against 10.001 s; the wave and the fade: their first step's frame to their last's,
// against 0.88 s and 6.3 s), the frames drawn during the dots against the display's refreshes, the
// CPU of all the browser's processes (in cores) during the dots, at the still prompt and while the
// page is hidden (during the fade), beside an empty page's and two pages that show the floor under
// any page drawn at every refresh: a bare animation-frame loop, and a canvas of the page's size with
// one pixel changed at every refresh (in WebKit with its X server; where the time of the dots and
// of those pages went, by process and thread), and how long after the load event (and
// after the navigation began) the first dots were drawn; in Chromium also with the network
// throttled to 1.6 Mbit/s and 150 ms latency. Then the median and the worst of each. The load
// average is printed beside every run. Goals: phases within one refresh of nominal, CPU during the
// dots <= 0.15 cores, at the prompt and hidden within 0.02 of an empty page, frames >= 95 % of the
// refreshes, first dots <= 300 ms locally and <= 1.3 s throttled. Prints figures, never a verdict.
// The page's own share of the dots is their CPU less that of a third floor: a canvas of the page's
// size with the dots' 47 tiles of 16 x 16 put at every refresh by plain JavaScript (goal: <= 0.05
// cores in Chromium and Firefox, at every size).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import url from 'node:url';
import * as b from '../tests/web/browsers.mjs';

const root = path.resolve(path.dirname(url.fileURLToPath(import.meta.url)), '..');
const TICK = 100;  // clock ticks per second in /proc/PID/stat (CLK_TCK on Linux)

// CPU ticks of a process and all its descendants, by pid.
function treeTicks(rootPid) {
  const parent = {}, ticks = {};
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = fs.readFileSync('/proc/' + d + '/stat', 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      parent[d] = f[1];
      ticks[d] = Number(f[11]) + Number(f[12]);
    } catch (e) { /* gone */ }
  }
  const out = {};
  for (const p of Object.keys(ticks)) {
    for (let q = p; q && q !== '0'; q = parent[q]) {
      if (q === String(rootPid)) {
        out[p] = ticks[p];
        break;
      }
    }
  }
  return out;
}

// CPU ticks of each thread of the given processes, by "process name/thread name". Chromium's
// processes all have one name: theirs is their --type (renderer, gpu-process, utility...), or
// browser.
function threadTicks(pids) {
  const out = {};
  const name = s => s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'));
  for (const pid of pids) {
    try {
      let proc = name(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
      if (proc === 'chromium') {
        const type = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
        proc = type ? type[1] : 'browser';
      }
      for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
        const s = fs.readFileSync(`/proc/${pid}/task/${t}/stat`, 'utf8');
        const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
        const key = proc + '/' + name(s).replace(/[0-9]+$/, '');
        out[key] = (out[key] || 0) + Number(f[11]) + Number(f[12]);
      }
    } catch (e) { /* gone */ }
  }
  return out;
}

// Cores the browser used over ms (processes that ended in between are not counted). For WebKit,
// which draws on an X server of its own, that server is counted as well, and where the time went
// is kept in cpu.parts: cores by process and thread name, the largest first.
async function cpu(browser, ms) {
  const pid = browser.process().pid, extra = browser.xvfb ? [browser.xvfb.pid] : [];
  const pids = () => Object.keys(treeTicks(pid)).concat(extra.map(String));
  const a = treeTicks(pid), ta = threadTicks(pids()), t0 = performance.now();
  for (const x of extra) a[x] = treeTicks(x)[x] || 0;
  await b.sleep(ms);
  const z = treeTicks(pid), tz = threadTicks(pids()), t1 = performance.now();
  for (const x of extra) z[x] = treeTicks(x)[x] || 0;
  const seconds = (t1 - t0) / 1000;
  let used = 0;
  for (const [p, v] of Object.entries(z)) used += v - (a[p] || 0);
  cpu.parts = Object.entries(tz).map(([k, v]) => [k, (v - (ta[k] || 0)) / TICK / seconds]).filter(([, v]) => v > 0)
                    .sort((x, y) => y[1] - x[1]);
  return used / TICK / seconds;
}

function startServer(folder) {
  const server = spawn('/usr/bin/python3', [path.join(root, 'web', 'serve.py'), folder], {stdio: ['ignore', 'pipe', 'ignore']});
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', d => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (m) resolve({base: m[0], close: () => server.kill()});
    });
    server.on('exit', () => reject(new Error('web/serve.py ended: ' + out)));
  });
}

const ready = page => b.waitFor(() => page.evaluate(() => window.flagshowProbe && flagshowProbe.firstDotsAt()), 20000);

// When an entry's pictures were drawn; an older page without them gives its call's times.
const first = c => (c.shown !== undefined ? c.shown : c.t);
const last = (c, next) => (c.lastShown !== undefined ? c.lastShown : next.t - (c.end - c.t) / c.n);

async function oneRun(browser, base, dotsOnly) {
  const page = await browser.newPage();
  const r = {};
  try {
    await page.goto(base);
    const firstDots = await ready(page);
    const nav = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
    r.startup = firstDots - nav;
    r.startupNav = firstDots;
    await b.sleep(500);
    const drawn = await page.evaluate(() => flagshowProbe.presented());
    r.cpuDots = await cpu(browser, 8000);
    r.partsDots = cpu.parts;
    const drawnEnd = await page.evaluate(() => flagshowProbe.presented());
    r.drawing = (drawnEnd.drawing - drawn.drawing) / Math.max(1, drawnEnd.frames - drawn.frames);
    if (dotsOnly) return r;
    let cs = await b.when(page, 'getch');
    await b.sleep(300);
    cs = await b.calls(page);
    const shown = await page.evaluate(() => flagshowProbe.presented());
    const dots = b.entry(cs, 'delay', 1), prompt = b.entry(cs, 'getch', 0);
    r.dots = (first(prompt) - first(dots)) / 10001;
    r.frames = (shown.frames - 1) / ((first(prompt) - first(dots)) / shown.period);
    r.period = shown.period;
    r.cpuPrompt = await cpu(browser, 3000);
    await page.keyboard.press('x');
    cs = await b.when(page, 'sleep', 3);
    await page.keyboard.press('x');
    await b.when(page, 'delay', 100);
    await b.sleep(1000);
    const other = await browser.newPage();
    await other.bringToFront();
    await b.sleep(300);
    r.cpuHidden = await cpu(browser, 3000);
    await page.bringToFront();
    await other.close();
    cs = await b.when(page, 'end');
    const held = await page.evaluate(() => flagshowProbe.held ? flagshowProbe.held() : 0);
    const wave = b.entry(cs, 'delay', 10), title = b.entry(cs, 'sleep', 2);
    const fade = b.entry(cs, 'delay', 100), closing = cs.at(-1);
    r.wave = (last(wave, title) - first(wave)) / 880;
    r.fade = (last(fade, closing) - first(fade) - held) / 6300;
  } finally {
    await page.close().catch(() => {});
  }
  return r;
}

// The floor under a page that draws at every refresh: an animation-frame loop that does nothing,
// one that changes a single pixel of a canvas as large as the page's at every refresh, and one
// that puts as many tiles of 16 x 16 as the dots change (47) on that canvas at every refresh, a
// pixel of each changed, from one 640 x 480 ImageData, by plain JavaScript.
const LOOP = 'data:text/html,<!doctype html><title>loop</title><script>' +
             'requestAnimationFrame(function f() { requestAnimationFrame(f); });</script>';
const canvasPage = (title, width, height, script) =>
  'data:text/html,' + encodeURIComponent(`<!doctype html><title>${title}</title>` +
                                         '<style>body { margin: 0; overflow: hidden; background: #000; }</style>' +
                                         `<canvas width="${width}" height="${height}" style="display: block">` +
                                         '</canvas><script>var c = document.querySelector("canvas").getContext(' +
                                         `"2d", {alpha: false}), n = 0;${script}</script>`);
const CANVAS = (width, height) => canvasPage('canvas', width, height,
  'requestAnimationFrame(function f() { c.fillStyle = ++n % 2 ? "#fff" : "#000";' +
  'c.fillRect(n % 640, 200, 1, 1); requestAnimationFrame(f); });');
const TILES = (width, height) => canvasPage('tiles', width, height,
  'var img = c.createImageData(640, 480), px = new Uint32Array(img.data.buffer).fill(0xff000000);' +
  'requestAnimationFrame(function f() { n++;' +
  '  for (var i = 0; i < 47; i++) {' +
  '    var x = (i * 7 + n) % 40 * 16, y = (i * 13) % 30 * 16;' +
  '    px[(y + n % 16) * 640 + x + i % 16] ^= 0xffffff;' +
  `    c.putImageData(img, Math.round(x * ${width} / 640) - x, Math.round(y * ${height} / 480) - y, x, y, 16, 16);` +
  '  }' +
  '  requestAnimationFrame(f); });');

async function emptyPage(browser, size) {
  const page = await browser.newPage();
  await page.goto('data:text/html,<!doctype html><title>empty</title>');
  await b.sleep(1000);
  const visible = await cpu(browser, 3000);
  const other = await browser.newPage();
  await other.bringToFront();
  await b.sleep(300);
  const hidden = await cpu(browser, 3000);
  await page.bringToFront();
  await other.close();
  const r = {visible, hidden};
  for (const [key, address] of [['loop', LOOP], ['canvas', CANVAS(...size)], ['tiles', TILES(...size)]]) {
    await page.goto(address);
    await b.sleep(1000);
    r[key] = await cpu(browser, 3000);
    r[key + 'Parts'] = cpu.parts;
  }
  await page.close();
  return r;
}

const parts = ps => ps.filter(([, v]) => v >= 0.01).map(([k, v]) => `${k} ${fmt(v)}`).join(', ');

async function throttledStartup(browser, base) {
  const page = await browser.newPage();
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    // A first visit: past the service worker's copy of the page that earlier runs left.
    await cdp.send('Network.setBypassServiceWorker', {bypass: true});
    await cdp.send('Network.emulateNetworkConditions',
                   {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8});
    await page.goto(base, {timeout: 60000});
    const firstDots = await ready(page);
    const load = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
    return {afterLoad: firstDots - load, afterNav: firstDots};
  } finally {
    await page.close().catch(() => {});
  }
}

function busy() {
  return Array.from({length: os.cpus().length}, () => spawn(process.execPath, ['-e', 'for (;;) {}'], {stdio: 'ignore'}));
}

const fmt = (v, d = 3) => (v === undefined || v === null || Number.isNaN(v) ? '-' : v.toFixed(d));
const median = v => v.slice().sort((x, y) => x - y)[Math.floor((v.length - 1) / 2)];

async function main() {
  const args = process.argv.slice(2), folders = [];
  let runs = 3, engines = b.ENGINES, conditions = ['quiet', 'busy'], sizes = [[640, 480], [1920, 1440]];
  let dotsOnly = false;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--runs') runs = Number(args[++i]);
    else if (args[i] === '--engines') engines = args[++i].split(',');
    else if (args[i] === '--conditions') conditions = args[++i].split(',');
    else if (args[i] === '--sizes') sizes = args[++i].split(',').map(z => z.split('x').map(Number));
    else if (args[i] === '--dots') dotsOnly = true;
    else folders.push(args[i]);
  }
  if (!folders.length || !(runs > 0) || engines.some(e => !b.ENGINES.includes(e)) ||
      conditions.some(c => !['quiet', 'busy'].includes(c)) ||
      sizes.some(z => z.length !== 2 || !z.every(v => v >= 64 && v <= 4096))) {
    console.error('usage: node web_bench.mjs [--runs N] [--engines chromium,firefox,webkit] [--conditions quiet,busy] ' +
                  '[--sizes 640x480,1920x1440] [--dots] WEBFOLDER [OTHERFOLDER...]');
    process.exit(2);
  }
  const servers = [];
  for (const f of folders) servers.push(await startServer(f));
  const table = [];
  try {
    for (const engine of engines) {
      for (const size of sizes) {
        for (const condition of conditions) {
          const load = condition === 'busy' ? busy() : [];
          const browser = await b.launch(engine, {width: size[0], height: size[1]});
          const what = `${engine} ${size.join('x')} ${condition}`;
          try {
            await b.sleep(1000);
            const empty = await emptyPage(browser, size);
            console.log(`${what}: empty page ${fmt(empty.visible)} cores, hidden ${fmt(empty.hidden)}; ` +
                        `animation-frame loop ${fmt(empty.loop)}, a canvas changed at every refresh ` +
                        `${fmt(empty.canvas)}, 47 tiles put at every refresh ${fmt(empty.tiles)} (load ${b.load()})`);
            for (const key of ['loop', 'canvas', 'tiles']) {
              console.log(`  CPU ${key} by process/thread: ` + parts(empty[key + 'Parts']));
            }
            const results = folders.map(() => []);
            for (let i = 0; i < runs; i++) {
              for (let k = 0; k < folders.length; k++) {
                const r = await oneRun(browser, servers[k].base, dotsOnly);
                if (engine === 'chromium' && !dotsOnly) r.throttled = await throttledStartup(browser, servers[k].base);
                r.own = r.cpuDots - empty.tiles;
                results[k].push(r);
                console.log(`${what} ${folders[k]} run ${i + 1}: ` +
                            (dotsOnly ? '' : `dots ${fmt(r.dots, 5)} x, wave ${fmt(r.wave, 4)} x, fade ` +
                                             `${fmt(r.fade, 5)} x (refresh ${fmt(r.period, 2)} ms); frames/refreshes ` +
                                             `${fmt(r.frames)}; `) +
                            `CPU dots ${fmt(r.cpuDots)} (own share ${fmt(r.own)}; drawing ${fmt(r.drawing)} ms a ` +
                            'frame)' + (dotsOnly ? '' : `, prompt ${fmt(r.cpuPrompt)}, hidden ${fmt(r.cpuHidden)} cores; ` +
                                                        `first dots ${fmt(r.startup, 0)} ms after load ` +
                                                        `(${fmt(r.startupNav, 0)} after navigation)`) +
                            (r.throttled ? `, throttled ${fmt(r.throttled.afterLoad, 0)} ms ` +
                                           `(${fmt(r.throttled.afterNav, 0)})` : '') + ` (load ${b.load()})`);
                console.log('  CPU dots by process/thread: ' + parts(r.partsDots));
              }
            }
            table.push({what, empty, results, load: b.load()});
          } finally {
            await b.close(browser);
            for (const p of load) p.kill();
          }
        }
      }
    }
  } finally {
    for (const s of servers) s.close();
  }
  console.log('\nmedian (worst) of ' + runs + ' runs' + (folders.length > 1 ? ', ' + folders.join(' | ') : ''));
  const rows = [['dots / 10.001 s', r => r.dots, 5, Math.max], ['wave / 0.88 s', r => r.wave, 4, Math.max],
                ['fade / 6.3 s', r => r.fade, 5, Math.max], ['frames / refreshes', r => r.frames, 3, Math.min],
                ['CPU dots (cores)', r => r.cpuDots, 3, Math.max],
                ['own share (dots - 47 tiles)', r => r.own, 3, Math.max],
                ['drawing a frame (ms)', r => r.drawing, 3, Math.max], ['CPU prompt', r => r.cpuPrompt, 3, Math.max],
                ['CPU hidden', r => r.cpuHidden, 3, Math.max], ['first dots after load (ms)', r => r.startup, 0, Math.max],
                ['throttled, after load (ms)', r => r.throttled && r.throttled.afterLoad, 0, Math.max],
                ['throttled, after navigation', r => r.throttled && r.throttled.afterNav, 0, Math.max]];
  for (const t of table) {
    console.log(`${t.what} (empty page: ${fmt(t.empty.visible)} visible, ${fmt(t.empty.hidden)} ` +
                `hidden; animation-frame loop ${fmt(t.empty.loop)}, canvas changed at every refresh ` +
                `${fmt(t.empty.canvas)}, 47 tiles at every refresh ${fmt(t.empty.tiles)}; load at the end ${t.load})`);
    for (const [name, f, d, worst] of rows) {
      const cells = t.results.map(rs => {
        const v = rs.map(f).filter(x => typeof x === 'number');
        return v.length ? `${fmt(median(v), d)} (${fmt(worst(...v), d)})` : '-';
      });
      console.log(`  ${name.padEnd(30)} ${cells.map(c => c.padEnd(20)).join(' | ')}`);
    }
  }
}

await main();
