// SPDX-License-Identifier: GPL-2.0-or-later
// What the page's tests and benchmark share: the three browser engines (Chromium and Firefox
// through puppeteer-core, WebKit through webkit.mjs, which gives the same calls), a static server
// for the page, and reading the page's probe.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import url from 'node:url';
import * as webkit from './webkit.mjs';

const root = path.resolve(path.dirname(url.fileURLToPath(import.meta.url)), '..', '..');
const {default: puppeteer} = await import(path.join(root, 'node_modules', 'puppeteer-core', 'lib', 'esm',
                                                    'puppeteer', 'puppeteer-core.js'));

export const W = 640, H = 480;
export const ENGINES = ['chromium', 'firefox', 'webkit'];

// Debian's Chromium over the DevTools protocol, Debian's Firefox ESR over WebDriver BiDi, or
// Debian's WebKitGTK over WebDriver on an X server of its own, in a fresh profile; none downloads
// anything. width x height: the viewport, in CSS pixels; scale: WebKit's device pixel ratio.
export async function launch(engine, {scale = 1, width = W, height = H} = {}) {
  if (engine === 'webkit') return webkit.launch({width, height, scale});
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-' + engine + '-'));
  const options = engine === 'firefox'
    ? {browser: 'firefox', executablePath: '/usr/lib/firefox-esr/firefox-esr', headless: true, userDataDir: profile}
    : {executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
       args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
              '--disable-sync'].concat(process.geteuid() === 0 ? ['--no-sandbox'] : [])};
  const browser = await puppeteer.launch({...options, defaultViewport: {width, height}, protocolTimeout: 60000});
  browser.profile = profile;
  return browser;
}

export async function close(browser) {
  if (browser.xvfb) return browser.close();
  await browser.close().catch(() => {});
  fs.rmSync(browser.profile, {recursive: true, force: true});
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.txt': 'text/plain'};

// What /lacking/NAME/ takes away from the browser before the page's own scripts run.
const LACKING = {WebAssembly: 'delete window.WebAssembly;',
                 offscreen: 'delete HTMLCanvasElement.prototype.transferControlToOffscreen; delete window.OffscreenCanvas;'};

// Serves folder on 127.0.0.1 at a free port. Beside the folder itself: /without/NAME/... is the
// folder without the file NAME, /plain/... sends flagshow.wasm without its media type,
// /lacking/NAME/... is the page in a browser without something (LACKING: a script of the same
// origin, first in the page, removes it), in every engine alike. Counts the requests for each
// path (requests: answered in full or not found, the service worker's included; worker: those of
// them the service worker made; revalidated: answered "not modified", which downloads nothing);
// options.delay: milliseconds before each answer.
export function serve(folder, options = {}) {
  const requests = {}, worker = {}, revalidated = {};
  const server = http.createServer((req, res) => {
    let p = new URL(req.url, 'http://x').pathname;
    const byWorker = (req.headers.referer || '').endsWith('/sw.js'), path0 = p;
    const add = (table) => { table[path0] = (table[path0] || 0) + 1; };
    const count = (table) => {
      add(table);
      if (byWorker && table === requests) add(worker);
    };
    let plain = false, missing = null, lacking = null;
    let m = /^\/without\/([^/]+)(\/.*)$/.exec(p);
    if (m) [missing, p] = [m[1], m[2]];
    m = /^\/lacking\/([^/]+)(\/.*)$/.exec(p);
    if (m && LACKING[m[1]]) [lacking, p] = [m[1], m[2]];
    m = /^\/plain(\/.*)$/.exec(p);
    if (m) [plain, p] = [true, m[1]];
    if (p.endsWith('/')) p += 'index.html';
    const name = path.basename(p);
    const file = path.join(folder, name);
    const answer = () => {
      if (lacking && name === 'lacking.js') {
        count(requests);
        res.writeHead(200, {'Content-Type': types['.js'], 'Cache-Control': 'no-store'});
        return res.end(LACKING[lacking]);
      }
      if (name === missing || path.dirname(p) !== '/' || !fs.existsSync(file)) {
        count(requests);
        res.writeHead(404, {'Content-Type': 'text/plain'});
        return res.end('not found');
      }
      // As web/serve.py answers: stored, but asked again each time (no-cache), by its ETag.
      const st = fs.statSync(file), etag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`;
      if (req.headers['if-none-match'] === etag) {
        count(revalidated);
        res.writeHead(304, {'ETag': etag, 'Cache-Control': 'no-cache'});
        return res.end();
      }
      const ext = path.extname(name);
      if (lacking && name === 'index.html') {
        count(requests);
        const page = fs.readFileSync(file, 'utf8').replace(/<meta charset[^>]*>/, '$&\n<script src="lacking.js"></script>');
        res.writeHead(200, {'Content-Type': types[ext], 'Cache-Control': 'no-store'});
        return res.end(page);
      }
      const type = plain && ext === '.wasm' ? 'application/octet-stream' : types[ext] || 'application/octet-stream';
      count(requests);
      res.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-cache', 'ETag': etag});
      res.end(fs.readFileSync(file));
    };
    if (options.delay) setTimeout(answer, options.delay); else answer();
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => {
    server.base = 'http://127.0.0.1:' + server.address().port + '/';
    server.requests = requests;
    server.worker = worker;
    server.revalidated = revalidated;
    resolve(server);
  }));
}

export const sleep = ms => new Promise(r => setTimeout(r, ms));

export function calls(page) {
  return page.evaluate(() => flagshowProbe.calls());
}

// calls() once a call of this kind and argument has begun ('end': the show returned). The probe
// comes with the show's module, which may start well after the load event on a busy machine.
export async function when(page, kind, arg = 0) {
  await waitFor(() => page.evaluate(() => typeof flagshowProbe !== 'undefined'), 60000);
  return page.evaluate((k, a) => flagshowProbe.when(k, a), kind, arg);
}

export function entry(cs, kind, arg) {
  return cs.find(c => c.kind === kind && c.arg === arg) || null;
}

export async function waitFor(f, timeout, step = 50) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await f();
    if (v || Date.now() >= end) return v;
    await sleep(step);
  }
}

// The canvas as drawn, as RGB bytes.
export async function canvasRgb(page) {
  const b64 = await page.evaluate(async () => {
    const b = await flagshowProbe.pixels();
    let s = '';
    for (let i = 0; i < b.length; i += 4) s += String.fromCharCode(b[i], b[i + 1], b[i + 2]);
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// A picture of 640 x 480 (k times that at a scale of k) as RGB bytes.
export function pngRgb(file, k = 1) {
  return execFileSync('convert', [file, '-depth', '8', 'rgb:-'], {maxBuffer: 4 * W * H * k * k});
}

// Load averages, for printing beside a figure.
export function load() {
  return os.loadavg().map(v => v.toFixed(2)).join(' ');
}
