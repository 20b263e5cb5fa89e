// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's files in the three browser engines: headless Chromium and Firefox ESR, and
// WebKitGTK on a private Xvfb.
//
// Videos: a <video> of a clip whose closing card comes early reports the show's length as its
// duration; shown 0.1 s before its end it has the closing card's last picture; and a seek to each
// of a table of instants inside the clip's stills shows the picture on the screen then, not the
// next one (each compared with the recorder's lossless .mkv decoded by FFmpeg at a constant
// rate). Chromium and Firefox are read back through a canvas; WebKitGTK, which hands a canvas no
// picture of a video, through a screenshot of its view. WebKitGTK also plays the .mkv (FFV1,
// through GStreamer's libav decoders) to its length.
//
// Animated pictures: in Chromium the frames' lengths as its decoder reads them (ImageDecoder)
// add up to the clip's length for .apng, .gif and .webp; in Chromium and Firefox an <img> of the
// .apng loops in real time in the clip's length, within what screenshots can tell; in WebKitGTK an
// <img> of each animates through the dots.
//
// Usage: node browsers_test.mjs PATH-TO-flagshow-record
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import url from 'node:url';

const root = path.resolve(path.dirname(url.fileURLToPath(import.meta.url)), '..', '..');
if (!fs.existsSync(path.join(root, 'node_modules', 'puppeteer-core'))) {
  // make test installs it: missing, the test cannot say anything, which is a failure, not a skip.
  console.log('FAIL no node_modules/puppeteer-core (make deps-web-test installs it)');
  process.exit(1);
}
const {W, H, launch, close, serve, sleep} = await import('../web/browsers.mjs');
const ENGINES = ['chromium', 'firefox', 'webkit'];

const recorder = process.argv[2];
const LENGTH = 25.3, FPS = 30;  // keys at 11 s and 15 s: the closing card's last picture from 23.2 s
// Instants inside the stills: the title (11.9 s to 13.9 s), India (to 16.9 s), a load of the fade
// (20 s to 20.1 s, three frames) and the closing card's last picture (from 23.2 s); several a
// frame or two before the still ends, where the next picture is closest.
const SEEKS = [12.9, 13.85, 14.5, 16.84, 20.05, 23.5, 24.9, 25.25];
// The animated pictures' clip: the dots, a picture every 1/60 s, then the prompt and the wave.
const LOOP = 10.5;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-record-browsers-'));
let failures = 0;
const check = (ok, what) => {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
};

// The mean difference a channel of two RGB pictures.
function meanError(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

// The pictures of the lossless clip at the instants `at` (seconds), as RGB, from FFmpeg's
// constant-rate conversion: frame floor(t * FPS) for each.
function reference(file, at) {
  const frames = at.map(t => Math.floor(t * FPS + 1e-6));
  const select = frames.map(n => `eq(n\\,${n})`).join('+');
  const all = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `fps=${FPS},select='${select}'`,
                                      '-vsync', 'passthrough', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                           {maxBuffer: 4 * W * H * at.length});
  const size = W * H * 3, out = new Map();
  // Two instants of one frame give it once.
  const distinct = [...new Set(frames)].sort((a, b) => a - b);
  at.forEach((t, i) => {
    const k = distinct.indexOf(frames[i]);
    out.set(t, all.subarray(k * size, (k + 1) * size));
  });
  return out;
}

// In the page: a <video> of src at the top left, full size, loaded from memory (the test server
// answers no ranges, without which there is no seeking).
async function openVideo(page, src) {
  return page.evaluate(async (src, w, h) => {
    document.body.style.margin = '0';
    document.body.style.background = '#000';
    const v = document.createElement('video');
    v.muted = true;
    v.preload = 'auto';
    v.style.cssText = `position: fixed; left: 0; top: 0; width: ${w}px; height: ${h}px`;
    document.body.appendChild(v);
    window.clip = v;
    const loaded = new Promise((resolve, reject) => {
      v.addEventListener('loadeddata', resolve, {once: true});
      v.addEventListener('error', () => reject(new Error('cannot play ' + src)), {once: true});
    });
    v.src = URL.createObjectURL(await (await fetch(src)).blob());
    await loaded;
    return v.duration;
  }, src, W, H);
}

// The picture after a seek to t, as RGB: through a canvas, or a screenshot of the view (WebKit)
// once it has been drawn.
async function seekPicture(page, engine, t) {
  const b64 = await page.evaluate(async (t, w, h, canvas) => {
    const v = window.clip;
    const seeked = new Promise(resolve => v.addEventListener('seeked', resolve, {once: true}));
    v.currentTime = t;
    await seeked;
    if (!canvas) {
      for (let i = 0; i < 3; i++) await new Promise(r => requestAnimationFrame(r));
      return '';
    }
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.drawImage(v, 0, 0, w, h);
    const d = g.getImageData(0, 0, w, h).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  }, t, W, H, engine !== 'webkit');
  if (engine !== 'webkit') return Buffer.from(b64, 'base64');
  await sleep(300);  // the compositor's next frame
  const shot = path.join(dir, 'shot.png');
  await page.screenshot({path: shot});
  return execFileSync('convert', [shot, '-depth', '8', 'rgb:-'], {maxBuffer: 4 * W * H});
}

// An <img> of src at the top left, looping, watched through screenshots of its top left quarter
// (a canvas is given an animated picture's first frame only): the picture falls back to the
// first one, the dedication's text, whose screenshot packs to less than half of the red wave's
// before it. Gives each of the first `loops` such instants as a window [lo, hi] in ms on the
// monotonic clock: after the screenshot before it was asked for, before the one that shows it
// came.
async function loopStarts(page, src, loops, timeout) {
  await page.evaluate(src => {
    const img = document.createElement('img');
    img.style.cssText = 'position: fixed; left: 0; top: 0; width: 640px; height: 480px';
    document.body.appendChild(img);
    img.src = src;
  }, src);
  const starts = [], end = performance.now() + timeout;
  let last = null;
  while (starts.length < loops && performance.now() < end) {
    const asked = performance.now();
    const bytes = (await page.screenshot({clip: {x: 0, y: 0, width: W / 2, height: H / 2}})).length;
    const came = performance.now();
    if (last && bytes < 0.5 * last.bytes) starts.push([last.asked, came]);
    last = {asked, bytes};
  }
  return starts;
}

// In WebKit: the mean brightness of an <img> of src on a black page, read through screenshots,
// at about 1 to 3 s and at about 7 to 9.5 s: the dots build up in between.
async function brightening(page, src) {
  await page.evaluate(src => {
    document.body.style.background = '#000';
    for (const old of document.querySelectorAll('img')) old.remove();
    const img = document.createElement('img');
    img.style.cssText = 'position: fixed; left: 0; top: 0; width: 640px; height: 480px';
    document.body.appendChild(img);
    img.src = src;
  }, src);
  const shot = path.join(dir, 'img.png'), t0 = performance.now(), early = [], late = [];
  // A busy machine can take seconds a screenshot: the first one from 1 s on counts as early even
  // past 3 s, and the shots go on until one from 7 s on is there, or the clip loops.
  for (let t = 0; t < 9500 || (!late.length && t < LOOP * 1000); t = performance.now() - t0) {
    await page.screenshot({path: shot});
    const rgb = execFileSync('convert', [shot, '-resize', '80x60!', '-depth', '8', 'rgb:-']);
    const mean = rgb.reduce((a, b) => a + b, 0) / rgb.length;
    if (t >= 1000 && (t < 3000 || !early.length)) early.push(mean);
    else if (t >= 7000 && t < LOOP * 1000) late.push(mean);
    await sleep(200);
  }
  return [Math.min(...early), Math.max(...late)];
}

// In Chromium: each frame's length as the image decoder reads it, in ms.
async function frameLengths(page, src, type) {
  return page.evaluate(async (src, type) => {
    const d = new ImageDecoder({data: (await fetch(src)).body, type});
    await d.tracks.ready;
    await d.completed;
    const n = d.tracks.selectedTrack.frameCount, out = [];
    for (let i = 0; i < n; i++) out.push((await d.decode({frameIndex: i})).image.duration / 1000);
    d.close();
    return out;
  }, src, type);
}

try {
  for (const ext of ['mp4', 'webm', 'mkv'])
    execFileSync(recorder, ['--keys', '11,15', '--fps', String(FPS), path.join(dir, 'clip.' + ext)]);
  for (const ext of ['apng', 'gif', 'webp'])
    execFileSync(recorder, ['--keys', '10.001', '--until', String(LOOP), path.join(dir, 'loop.' + ext)]);
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>clip</title><body></body>');
  const want = reference(path.join(dir, 'clip.mkv'), [LENGTH - 0.1, ...SEEKS]);
  const server = await serve(dir);

  // Each engine on its own, side by side: the loops take a few passes of real time.
  // A browser that ends or stops answering (seen on a busy machine: a screenshot's target
  // closed, a WebKit command timed out) is the bench, not the file: its engine runs once more,
  // from the start, and says so; the checks of that second run are the ones that count.
  await Promise.all(ENGINES.map(async engine => {
    let lines = [];
    for (let attempt = 1;; ++attempt) {
      lines = [];
      const ended = await runEngine(engine, (ok, what) => lines.push([ok, `${engine} ${what}`]));
      if (!ended || attempt === 2) {
        if (ended) lines.push([false, `${engine} failed: ${ended}`]);
        break;
      }
      console.log(`note ${engine} ended (${ended}): run again`);
    }
    for (const [ok, what] of lines) check(ok, what);
  }));
  server.close();

  // One engine's checks; returns the error that ended its browser, or nothing.
  async function runEngine(engine, note) {
    const browser = await launch(engine);
    try {
      const page = await browser.newPage();
      for (const ext of engine === 'webkit' ? ['mp4', 'webm', 'mkv'] : ['mp4', 'webm']) {
        await page.goto(server.base);
        // Once more after an error, said so: WebKitGTK has once refused the .mkv while another
        // WebKitGTK started beside it, and played it the next time.
        const duration = await openVideo(page, 'clip.' + ext).catch(async e => {
          console.log(`note ${engine} .${ext}: ${e.message}, once more`);
          await page.goto(server.base);
          return openVideo(page, 'clip.' + ext);
        });
        note(Math.abs(duration - LENGTH) <= 1 / FPS,
             `.${ext}: duration ${duration.toFixed(3)} s, the show's ${LENGTH} s within a frame`);
        // WebKitGTK draws the lossless .mkv's pictures (bgr0) all but transparent: it takes the
        // unused fourth byte for alpha. Its seeks are checked in the other two formats.
        if (engine === 'webkit' && ext === 'mkv') continue;
        for (const t of [LENGTH - 0.1, ...SEEKS]) {
          let error = meanError(await seekPicture(page, engine, t), want.get(t));
          if (error >= 7) {
            // The same seek again: a file that is wrong at t is wrong every time, while a busy
            // machine has been seen to hand over the picture before the seek's (Chromium).
            console.log(`note ${engine} .${ext}: a seek to ${t} s gave mean error ${error.toFixed(2)}: seeking again`);
            error = meanError(await seekPicture(page, engine, t), want.get(t));
          }
          note(error < 7, `.${ext}: a seek to ${t} s shows the picture on the screen then (mean error ${
                              error.toFixed(2)} a channel)`);
        }
      }
      if (engine === 'chromium') {
        await page.goto(server.base);
        for (const [ext, type] of [['apng', 'image/apng'], ['gif', 'image/gif'], ['webp', 'image/webp']]) {
          const lengths = await frameLengths(page, 'loop.' + ext, type);
          const sum = lengths.reduce((a, b) => a + b, 0);
          note(Math.abs(sum - LOOP * 1000) <= 0.5,
               `.${ext}: its ${lengths.length} frames last ${sum.toFixed(1)} ms as the decoder reads them, the clip's ${
                   LOOP * 1000} ms`);
        }
      }
      if (engine === 'webkit') {
        // The animated pictures animate: the dots build up over their first 10 s (an <img> that
        // WebKitGTK refuses stays black).
        await page.goto(server.base);
        for (const ext of ['apng', 'gif', 'webp']) {
          const [early, late] = await brightening(page, 'loop.' + ext);
          note(early < 100 && late > 1.5 * early, `.${ext}: an <img> animates through the dots (mean brightness ${
                                                      early.toFixed(1)} at 1 to 3 s, ${late.toFixed(1)} at 7 to 9.5 s)`);
        }
      }
      if (engine !== 'webkit') {
        // Two loops: what the screenshots allow of their length, against the clip's within a
        // refresh (the browsers change the picture at their refreshes).
        await page.goto(server.base);
        const s = await loopStarts(page, 'loop.apng', 3, 4 * LOOP * 1000);
        const [lo, hi] = s.length === 3 ? [(s[2][0] - s[0][1]) / 2, (s[2][1] - s[0][0]) / 2] : [NaN, NaN];
        const slack = 1000 / 60;
        note(lo <= LOOP * 1000 + slack && hi >= LOOP * 1000 - slack,
             `.apng: an <img> loops in ${((lo + hi) / 2).toFixed(1)} ms (${lo.toFixed(1)} to ${
                 hi.toFixed(1)} from the screenshots), the clip's ${LOOP * 1000} ms within a refresh`);
      }
    } catch (e) {
      return e.message || String(e);
    } finally {
      await close(browser);
    }
    return '';
  }
} finally {
  fs.rmSync(dir, {recursive: true, force: true});
}
process.exit(failures ? 1 : 0);
