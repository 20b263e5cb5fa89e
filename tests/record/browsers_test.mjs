// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's .mp4 and .webm in headless Chromium and Firefox ESR: a <video> of a clip whose
// closing card comes early reports the show's length as its duration, and shown 0.1 s before its
// end it has the closing card's last picture (read back through a canvas, compared with the
// recorder's lossless .mkv decoded by FFmpeg).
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
const {W, H, launch, close, serve} = await import('../web/browsers.mjs');
// The two engines that decode both formats here. WebKitGTK (the page's third engine in the tests)
// plays the .mp4 through GStreamer and reports its length, but hands a canvas no picture of it.
const ENGINES = ['chromium', 'firefox'];

const recorder = process.argv[2];
const LENGTH = 25.3, FPS = 30;  // keys at 11 s and 15 s: the closing card's last picture from 23.2 s
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-record-browsers-'));
let failures = 0;
const check = (ok, what) => {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
};

try {
  for (const ext of ['mp4', 'webm', 'mkv'])
    execFileSync(recorder, ['--keys', '11,15', '--fps', String(FPS), path.join(dir, 'clip.' + ext)]);
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>clip</title>');
  // The closing card's last picture, as RGB.
  const want = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(LENGTH - 0.1), '-i', path.join(dir, 'clip.mkv'),
                                       '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                            {maxBuffer: 4 * W * H});
  const server = await serve(dir);
  for (const engine of ENGINES) {
    const browser = await launch(engine);
    try {
      const page = await browser.newPage();
      await page.goto(server.base);
      for (const ext of ['mp4', 'webm']) {
        const got = await page.evaluate(async (src, w, h) => {
          const v = document.createElement('video');
          v.muted = true;
          v.preload = 'auto';
          const event = name => new Promise((resolve, reject) => {
            v.addEventListener(name, resolve, {once: true});
            v.addEventListener('error', () => reject(new Error('cannot play ' + src)), {once: true});
          });
          // From memory, since the test server answers no ranges, without which there is no seeking.
          v.src = URL.createObjectURL(await (await fetch(src)).blob());
          await event('loadeddata');
          const duration = v.duration;
          v.currentTime = duration - 0.1;
          await event('seeked');
          const c = document.createElement('canvas');
          c.width = w;
          c.height = h;
          const g = c.getContext('2d');
          g.drawImage(v, 0, 0, w, h);
          const d = g.getImageData(0, 0, w, h).data;
          let s = '';
          for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
          return {duration, rgb: btoa(s)};
        }, 'clip.' + ext, W, H);
        const rgb = Buffer.from(got.rgb, 'base64');
        let sum = 0;
        for (let i = 0; i < rgb.length; i++) sum += Math.abs(rgb[i] - want[i]);
        const error = sum / rgb.length;
        check(Math.abs(got.duration - LENGTH) <= 1 / FPS,
              `${engine} .${ext}: duration ${got.duration.toFixed(3)} s, the show's ${LENGTH} s within a frame`);
        check(error < 6, `${engine} .${ext}: at duration - 0.1 the closing card's last picture (mean error ${
                             error.toFixed(2)} a channel)`);
      }
    } finally {
      await close(browser);
    }
  }
  server.close();
} finally {
  fs.rmSync(dir, {recursive: true, force: true});
}
process.exit(failures ? 1 : 0);
