// SPDX-License-Identifier: GPL-2.0-or-later
// What the page's tests and benchmark share: the two browser engines through puppeteer-core, a
// static server for the page, and reading the page's probe.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import url from 'node:url';

const root = path.resolve(path.dirname(url.fileURLToPath(import.meta.url)), '..', '..');
const {default: puppeteer} = await import(path.join(root, 'node_modules', 'puppeteer-core', 'lib', 'esm',
                                                    'puppeteer', 'puppeteer-core.js'));

export const W = 640, H = 480;
export const ENGINES = ['chromium', 'firefox'];

// Debian's Chromium over the DevTools protocol, or Debian's Firefox ESR over WebDriver BiDi, in a
// fresh profile; neither downloads anything.
export async function launch(engine) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-' + engine + '-'));
  const options = engine === 'firefox'
    ? {browser: 'firefox', executablePath: '/usr/lib/firefox-esr/firefox-esr', headless: true, userDataDir: profile}
    : {executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
       args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
              '--disable-sync'].concat(process.geteuid() === 0 ? ['--no-sandbox'] : [])};
  const browser = await puppeteer.launch({...options, defaultViewport: {width: W, height: H}, protocolTimeout: 60000});
  browser.profile = profile;
  return browser;
}

export async function close(browser) {
  await browser.close().catch(() => {});
  fs.rmSync(browser.profile, {recursive: true, force: true});
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.txt': 'text/plain'};

// Serves folder on 127.0.0.1 at a free port. Beside the folder itself: /without/NAME/... is the
// folder without the file NAME, /plain/... sends flagshow.wasm without its media type. Counts the
// page's requests for each path; options.delay: milliseconds before each answer.
export function serve(folder, options = {}) {
  const requests = {};
  const server = http.createServer((req, res) => {
    let p = new URL(req.url, 'http://x').pathname;
    // The page's own requests: the service worker's copy of the files, made once it is installed,
    // is not the page loading them.
    if (!(req.headers.referer || '').endsWith('/sw.js')) requests[p] = (requests[p] || 0) + 1;
    let plain = false, missing = null;
    let m = /^\/without\/([^/]+)(\/.*)$/.exec(p);
    if (m) [missing, p] = [m[1], m[2]];
    m = /^\/plain(\/.*)$/.exec(p);
    if (m) [plain, p] = [true, m[1]];
    if (p.endsWith('/')) p += 'index.html';
    const name = path.basename(p);
    const file = path.join(folder, name);
    const answer = () => {
      if (name === missing || path.dirname(p) !== '/' || !fs.existsSync(file)) {
        res.writeHead(404, {'Content-Type': 'text/plain'});
        return res.end('not found');
      }
      const ext = path.extname(name);
      const type = plain && ext === '.wasm' ? 'application/octet-stream' : types[ext] || 'application/octet-stream';
      res.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-store'});
      res.end(fs.readFileSync(file));
    };
    if (options.delay) setTimeout(answer, options.delay); else answer();
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => {
    server.base = 'http://127.0.0.1:' + server.address().port + '/';
    server.requests = requests;
    resolve(server);
  }));
}

export const sleep = ms => new Promise(r => setTimeout(r, ms));

export function calls(page) {
  return page.evaluate(() => flagshowProbe.calls());
}

// calls() once a call of this kind and argument has begun ('end': the show returned).
export function when(page, kind, arg = 0) {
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

export function pngRgb(file) {
  return execFileSync('convert', [file, '-depth', '8', 'rgb:-'], {maxBuffer: 4 * W * H});
}

// Load averages, for printing beside a figure.
export function load() {
  return os.loadavg().map(v => v.toFixed(2)).join(' ');
}
