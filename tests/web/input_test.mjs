// SPDX-License-Identifier: GPL-2.0-or-later
// What the page does with keys the show ignores, and what a screen reader is given to read, in
// Chromium and Firefox ESR (side by side): node input_test.mjs WEBFOLDER [ENGINE...]
//
// At the prompt, modifiers alone (Shift, Alt, Control, Meta) and Alt+Enter neither start the show
// nor take the screen wake lock; the first key the show takes does both, once. The live region's
// text keeps the show's texts apart ("... inspiration Press any key to start"), never run
// together. The wake lock is a stand-in of the test's (an engine may have none, or refuse it
// headless), so what is checked is when the page asks for it. Exit status 0 when every check passed.
import * as b from './browsers.mjs';

const failures = [];

// Counts the page's requests for the wake lock, on a stand-in that always grants it.
const LOCKS = `window.lockRequests = 0;
Object.defineProperty(navigator, 'wakeLock', {configurable: true, value: {request: function () {
  lockRequests++;
  var l = new EventTarget();
  l.release = function () { l.dispatchEvent(new Event('release')); return Promise.resolve(); };
  return Promise.resolve(l);
}}});`;

async function engineRun(engine, folder) {
  const check = (ok, what) => {
    console.log((ok ? 'ok   ' : 'FAIL ') + '[' + engine + '] ' + what);
    if (!ok) failures.push(engine + ': ' + what);
  };
  const server = await b.serve(folder);
  let browser = null;
  try {
    browser = await b.launch(engine);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(LOCKS);
    await page.goto(server.base);
    await b.when(page, 'getch');
    await b.sleep(300);
    const said = await page.evaluate(() => document.getElementById('said').textContent);
    check(said.includes('Which is my inspiration Press any key to start'),
          `the live region keeps the texts apart: "${said}"`);

    for (const key of ['Shift', 'Alt', 'Control', 'Meta']) await page.keyboard.press(key);
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
    await b.sleep(300);
    const ignored = await page.evaluate(() => [lockRequests, flagshowProbe.calls().at(-1).kind]);
    check(ignored[0] === 0 && ignored[1] === 'getch',
          `Shift, Alt, Control, Meta alone and Alt+Enter at the prompt: ${ignored[0]} wake lock requests, ` +
          `the show at ${ignored[1]}`);

    await page.keyboard.press('x');
    await b.when(page, 'delay', 10);
    await page.keyboard.press('Shift');
    await b.sleep(200);
    const taken = await page.evaluate(() => lockRequests);
    check(taken === 1, `a key the show takes starts it and takes the wake lock: ${taken} request(s)`);
  } catch (e) {
    check(false, 'stopped: ' + String(e && e.message || e).split('\n')[0]);
  } finally {
    if (browser) await b.close(browser);
    server.close();
  }
}

const [folder, ...engines] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node input_test.mjs WEBFOLDER [chromium|firefox...]');
  process.exit(2);
}
// Chromium and Firefox: the WebKit driver's page (webkit.mjs) holds no key down and runs no script
// before the page's own, which the wake lock's stand-in needs.
await Promise.all((engines.length ? engines : ['chromium', 'firefox']).map(e => engineRun(e, folder)));
if (failures.length) {
  console.log(`${failures.length} check(s) of the page's input and words failed`);
  process.exit(1);
}
