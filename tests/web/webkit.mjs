// SPDX-License-Identifier: GPL-2.0-or-later
// WebKit for the page's tests and benchmark: Debian's WebKitGTK MiniBrowser, driven by
// WebKitWebDriver (W3C WebDriver over HTTP), on a private Xvfb, behind the few calls of
// puppeteer's Browser and Page that the tests make (newPage, goto, evaluate, keyboard.press,
// screenshot, bringToFront, close).
//
// The accelerated 2D canvas is off: on a machine without a GPU WebKitGTK draws it through a
// software GL driver, which has crashed the web process while a worker drew on an
// OffscreenCanvas. With it off the canvas is drawn by the CPU and composited as any layer.
//
// There is no window manager: every window sits at the top left of the screen with no frame, so
// the view's place on the screen is known and a screenshot is what the X server shows there. A
// page is hidden by unmapping its window, as a window manager does when it is minimised.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const DRIVER = '/usr/bin/WebKitWebDriver';
const KEYS = {Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Backspace: '\uE003', Shift: '\uE008',
              Alt: '\uE00A', Control: '\uE009', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
              ArrowDown: '\uE015'};

export function available() {
  return fs.existsSync(MINIBROWSER) && fs.existsSync(DRIVER);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// A private X server; the server picks a free display itself and says which (-displayfd).
function startXvfb(width, height) {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
                  {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let err = '';
  x.stderr.on('data', d => { err += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    x.stdio[3].on('data', d => {
      out += d;
      if (out.includes('\n')) resolve({process: x, display: ':' + out.trim()});
    });
    x.on('exit', () => reject(new Error('Xvfb ended: ' + err.slice(0, 300))));
  });
}

const sleep = ms => new Promise(r => setTimeout(r, ms));

const alive = p => p.exitCode === null && p.signalCode === null;

// The servers and browsers started here end with this program, however it ends.
const running = new Set();
process.on('exit', () => {
  for (const p of running) p.kill();
});

class Keyboard {
  constructor(page) { this.page = page; }
  async press(key) {
    const value = KEYS[key] || key;
    await this.page.use();
    await this.page.browser.cmd('POST', '/actions', {actions: [{type: 'key', id: 'keyboard', actions: [
      {type: 'keyDown', value}, {type: 'keyUp', value}]}]});
    await this.page.browser.cmd('DELETE', '/actions');
  }
}

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.keyboard = new Keyboard(this);
  }

  async use() {
    if (this.browser.current === this.handle) return;
    await this.browser.cmd('POST', '/window', {handle: this.handle});
    this.browser.current = this.handle;
  }

  async goto(address) {
    await this.use();
    await this.browser.cmd('POST', '/url', {url: address});
  }

  // Runs f(...args) in the page; a promise it returns is waited for.
  async evaluate(f, ...args) {
    await this.use();
    const source = typeof f === 'function' ? f.toString() : `() => (${f})`;
    const script = `var done = arguments[arguments.length - 1], args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(function () { return (${source}).apply(null, args); }).then(
        function (v) { done({value: v === undefined ? null : v}); },
        function (e) { done({error: String(e && e.message || e)}); });`;
    const r = await this.browser.cmd('POST', '/execute/async', {script, args});
    if (r && r.error !== undefined) throw new Error('in the page: ' + r.error);
    return r.value;
  }

  // The view as the X server shows it, in device pixels (clip in CSS pixels).
  async screenshot({path: file, clip}) {
    await this.use();
    const g = await this.evaluate(() => [outerHeight - innerHeight, devicePixelRatio]);
    const k = g[1], top = g[0] * k;
    const c = clip || {x: 0, y: 0, width: this.browser.width, height: this.browser.height};
    execFileSync('import', ['-display', this.browser.display, '-window', 'root', '-crop',
                            `${c.width * k}x${c.height * k}+${c.x * k}+${top + c.y * k}`, '+repage', file]);
  }

  // In front: shown, its window mapped; every other page's window is unmapped, so those pages are
  // hidden as behind another tab.
  async bringToFront() {
    await this.use();
    for (const p of this.browser.pages) {
      if (p !== this) await this.browser.setMapped(p, false);
    }
    await this.browser.setMapped(this, true);
  }

  async close() {
    if (!this.browser.pages.includes(this)) return;
    await this.use();
    await this.browser.cmd('DELETE', '/window');
    this.browser.current = null;
    await this.browser.blank.use();
    this.browser.pages = this.browser.pages.filter(p => p !== this);
  }
}

class Browser {
  async cmd(method, what, body) {
    const r = await fetch(this.url + what, {method, headers: {'Content-Type': 'application/json'},
                                            body: body === undefined ? undefined : JSON.stringify(body),
                                            signal: AbortSignal.timeout(this.timeout)});
    const j = await r.json();
    if (!r.ok) throw new Error(`WebDriver ${method} ${what}: ${j.value && j.value.error} ${j.value && j.value.message}`);
    return j.value;
  }

  process() { return this.driver; }

  // The X window of a page: the one MiniBrowser window that shows its title, which is set for the
  // moment to a unique one.
  async windowOf(page) {
    if (page.window) return page.window;
    await page.use();
    const mark = 'flagshow-test-' + page.handle;
    const old = await page.evaluate(t => {
      const o = document.title;
      document.title = t;
      return o;
    }, mark);
    const env = {...process.env, DISPLAY: this.display};
    let id = '';
    for (let i = 0; i < 100 && !id; i++) {
      try {
        id = execFileSync('xdotool', ['search', '--name', mark], {env}).toString().trim().split('\n')[0];
      } catch (e) {
        await sleep(20);
      }
    }
    await page.evaluate(t => { document.title = t; }, old);
    if (!id) throw new Error('the window of a page was not found');
    page.window = id;
    return id;
  }

  async setMapped(page, mapped) {
    const id = await this.windowOf(page);
    execFileSync('xdotool', [mapped ? 'windowmap' : 'windowunmap', '--sync', id],
                 {env: {...process.env, DISPLAY: this.display}});
  }

  // A new window at the top left, its view width x height.
  async newPage() {
    const page = new Page(this, (await this.cmd('POST', '/window/new', {type: 'window'})).handle);
    this.pages.push(page);
    await page.use();
    await this.cmd('POST', '/window/rect', {x: 0, y: 0, width: this.width, height: this.height + 200});
    const g = await page.evaluate(() => [outerWidth - innerWidth, outerHeight - innerHeight]);
    await this.cmd('POST', '/window/rect', {x: 0, y: 0, width: this.width + g[0], height: this.height + g[1]});
    return page;
  }

  async close() {
    if (this.url.includes('/session/')) await this.cmd('DELETE', '').catch(() => {});
    for (const p of [this.driver, this.xvfb]) {
      if (p && alive(p)) {
        p.kill();
        await new Promise(r => p.once('exit', r));
      }
    }
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

// WebKit with a view of width x height CSS pixels at the given device pixel ratio.
export async function launch({width, height, scale = 1, timeout = 120000}) {
  const browser = new Browser();
  Object.assign(browser, {width, height, pages: [], current: null, timeout});
  browser.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-webkit-'));
  const x = await startXvfb(Math.max(1280, (width + 100) * scale), Math.max(1024, (height + 200) * scale));
  browser.xvfb = x.process;
  browser.display = x.display;
  running.add(x.process);
  x.process.once('exit', () => running.delete(x.process));
  // The driver's port is free when asked for, but another program may take it before the driver
  // does: then the driver ends, and it is started again on another.
  let session = null;
  for (let attempt = 0; attempt < 3 && !session; attempt++) {
    const port = await freePort();
    browser.driver = spawn(DRIVER, ['--port=' + port], {
      stdio: ['ignore', 'ignore', 'ignore'],
      env: {...process.env, DISPLAY: x.display, GDK_BACKEND: 'x11', GDK_SCALE: String(scale), HOME: browser.profile,
            XDG_CACHE_HOME: path.join(browser.profile, 'cache'), XDG_DATA_HOME: path.join(browser.profile, 'data'),
            XDG_CONFIG_HOME: path.join(browser.profile, 'config'), WAYLAND_DISPLAY: ''}});
    running.add(browser.driver);
    browser.driver.once('exit', () => running.delete(browser.driver));
    browser.url = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100 && !session && alive(browser.driver); i++) {
      try {
        session = await browser.cmd('POST', '/session', {capabilities: {alwaysMatch: {
          'webkitgtk:browserOptions': {binary: MINIBROWSER, args: [
            '--automation', '--enable-accelerated-2d-canvas=false', '--enable-2d-canvas-acceleration=false']}}}});
      } catch (e) {
        await sleep(50);
      }
    }
    if (!session && alive(browser.driver)) browser.driver.kill();
  }
  if (!session) {
    await browser.close();
    throw new Error('WebKitWebDriver did not start a session');
  }
  browser.url += '/session/' + session.sessionId;
  await browser.cmd('POST', '/timeouts', {script: timeout, pageLoad: timeout});
  // The first window stays, blank and unmapped, so that closing every page never ends the browser.
  browser.blank = new Page(browser, await browser.cmd('GET', '/window'));
  browser.current = browser.blank.handle;
  await browser.setMapped(browser.blank, false);
  return browser;
}

// The console of a first visit to address, as a person makes it (the driver keeps the console of
// the pages it drives to itself): MiniBrowser alone, in a fresh profile, writing the messages on its
// output, for ms milliseconds. Returns them as {level, text} (level: LOG, INFO, DEBUG, WARN or ERROR).
export async function visitConsole(address, ms) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flagshow-webkit-'));
  const x = await startXvfb(1280, 1024);
  running.add(x.process);
  const browser = spawn('stdbuf', ['-oL', MINIBROWSER, '--enable-accelerated-2d-canvas=false',
                                   '--enable-2d-canvas-acceleration=false',
                                   '--enable-write-console-messages-to-stdout=true', address], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {...process.env, DISPLAY: x.display, GDK_BACKEND: 'x11', HOME: profile, WAYLAND_DISPLAY: '',
          XDG_CACHE_HOME: path.join(profile, 'cache'), XDG_DATA_HOME: path.join(profile, 'data'),
          XDG_CONFIG_HOME: path.join(profile, 'config')}});
  // The messages come on the standard error of the web process, which outlives the browser by a
  // moment: read until every writer has closed it.
  running.add(browser);
  let out = '';
  const closed = Promise.all([browser.stdout, browser.stderr].map(s => new Promise(r => {
    s.on('data', d => { out += d; });
    s.on('close', r);
  })));
  await sleep(ms);
  browser.kill('SIGTERM');
  const late = setTimeout(() => browser.kill('SIGKILL'), 5000);
  await Promise.race([closed, sleep(10000)]);
  clearTimeout(late);
  running.delete(browser);
  if (alive(x.process)) {
    x.process.kill();
    await new Promise(r => x.process.once('exit', r));
  }
  running.delete(x.process);
  fs.rmSync(profile, {recursive: true, force: true});
  // "[ADDRESS:LINE:COLUMN: ]CONSOLE [SOURCE ]LEVEL text"; a crash of the web process is an error too.
  return out.split('\n').map(l => {
    const m = /CONSOLE (?:(\S+) )?(LOG|INFO|DEBUG|WARN|ERROR) (.*)$/.exec(l);
    if (m) return {level: m[2], text: (m[1] ? m[1].toLowerCase() + ': ' : '') + m[3]};
    return /WebProcess CRASHED/.test(l) ? {level: 'ERROR', text: 'the web process crashed'} : null;
  }).filter(m => m);
}
