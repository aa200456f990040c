// The setup screens in Chromium against a stand-in for the setup program's
// App object: every screen, the language rules, the progress animation's
// shortest and longest run (on Playwright's clock), reduced motion, and
// error texts shown as text. Run: node --test setup/page/tests/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const PAGE = resolve(HERE, '..');
const ROOT = resolve(PAGE, '../..');
// The shop page's own copy of the browser driver and fonts.
const require = createRequire(join(ROOT, 'page/package.json'));
const { chromium } = require('playwright-core');
const FONTS = join(ROOT, 'page/node_modules/@fontsource');
const FONT_FILES = {
  'vazirmatn-400': 'vazirmatn/files/vazirmatn-arabic-400-normal.woff2',
  'vazirmatn-700': 'vazirmatn/files/vazirmatn-arabic-700-normal.woff2',
  'manrope-400': 'manrope/files/manrope-latin-400-normal.woff2',
  'manrope-700': 'manrope/files/manrope-latin-700-normal.woff2',
  'gloock-400': 'gloock/files/gloock-latin-400-normal.woff2',
};
const SHOTS = process.env.SETUP_SHOTS; // a folder: screenshots of each screen are written there

const TYPES = { html: 'text/html', js: 'text/javascript', css: 'text/css', png: 'image/png', woff2: 'font/woff2' };
let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});
after(async () => { await browser?.close(); });

const STEPS = [{ id: 'copy', from: 0, to: 85 }, { id: 'shortcuts', from: 85, to: 93 }, { id: 'register', from: 93, to: 100 }];
const USTEPS = [{ id: 'files', from: 0, to: 70 }, { id: 'shortcuts', from: 70, to: 85 }, { id: 'register', from: 85, to: 100 }];
const baseState = (over = {}) => ({
  mode: 'install', version: '1.0.3', installedVersion: '', dir: '/home/shop1/.local/share/kestrova',
  dataDir: '/home/shop1/.config/kestrova-ui', sandbox: false, desktopShortcut: true, appRunning: false,
  steps: STEPS, fatal: '', ...over,
});

// A page with the stand-in App: window.__calls records the calls, and
// window.__emit(name, record) plays an event of the setup program.
async function open(state, { query = '', storage = {}, reducedMotion = 'no-preference', clock = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 960, height: 600 }, reducedMotion });
  const page = await context.newPage();
  if (clock) await page.clock.install({ time: 0 });
  await page.route('http://setup.test/**', (route) => {
    const name = new URL(route.request().url()).pathname.slice(1) || 'index.html';
    const font = name.match(/^fonts\/(.+)\.woff2$/);
    const file = font ? join(FONTS, FONT_FILES[font[1]] ?? 'missing') : join(PAGE, name);
    if (!existsSync(file)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: TYPES[name.split('.').pop()] ?? 'application/octet-stream', body: readFileSync(file) });
  });
  await page.addInitScript(([st, store]) => {
    for (const [k, v] of Object.entries(store)) window.localStorage.setItem(k, v);
    const listeners = {};
    window.__calls = [];
    const rec = (name) => (...args) => { window.__calls.push([name, ...args]); return Promise.resolve(name === 'State' ? st : null); };
    window.App = { State: rec('State'), Install: rec('Install'), Uninstall: rec('Uninstall'), CloseApp: rec('CloseApp'),
      Launch: rec('Launch'), Quit: rec('Quit'), Minimise: rec('Minimise'), Drag: rec('Drag') };
    window.setupEvents = { on: (n, fn) => { (listeners[n] ||= []).push(fn); } };
    window.__emit = (n, r) => { for (const fn of listeners[n] || []) fn(r); };
  }, [state, storage]);
  await page.goto('http://setup.test/index.html' + query);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  // From here the page's time moves only when the test moves it.
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  return { page, context };
}

const screen = (page) => page.evaluate(() => document.getElementById('frame').dataset.screen);
const textOf = (page, sel) => page.locator(sel).innerText();
const calls = (page) => page.evaluate(() => window.__calls.map((c) => c[0]));
const shot = async (page, name) => { if (SHOTS) { mkdirSync(SHOTS, { recursive: true }); await page.screenshot({ path: join(SHOTS, name + '.png') }); } };

test('welcome screen: the main button and version line by mode', async () => {
  const cases = [
    { st: {}, button: 'دامەزراندنی Kestrova', line: null, dataNote: false },
    { st: { mode: 'upgrade', installedVersion: '' }, button: 'نوێکردنەوەی Kestrova', line: 'نوێکردنەوە لە ? بۆ 1.0.3', dataNote: true },
    { st: { mode: 'upgrade', installedVersion: '1.0.2' }, button: 'نوێکردنەوەی Kestrova', line: 'نوێکردنەوە لە 1.0.2 بۆ 1.0.3', dataNote: true },
    { st: { mode: 'reinstall', installedVersion: '1.0.3' }, button: 'دووبارە دامەزراندنی Kestrova', line: 'وەشانی 1.0.3 پێشتر', dataNote: true },
  ];
  for (const c of cases) {
    const { page, context } = await open(baseState(c.st));
    assert.equal(await screen(page), 'welcome');
    assert.equal(await textOf(page, '#mainBtn'), c.button);
    if (c.line) assert.ok((await textOf(page, '#versionLine')).startsWith(c.line), await textOf(page, '#versionLine'));
    else assert.equal(await page.locator('#versionLine').isVisible(), false);
    assert.equal(await page.locator('#dataStays').isVisible(), c.dataNote);
    await shot(page, `welcome-${c.st.mode ?? 'install'}-ku`);
    await context.close();
  }
  // A damaged setup file: the reason shown, the button disabled.
  const { page, context } = await open(baseState({ fatal: 'the setup file is damaged: bad meta.json' }));
  assert.equal(await page.locator('#mainBtn').isDisabled(), true);
  assert.match(await textOf(page, '#versionLine'), /bad meta\.json$/);
  await context.close();
});

test('languages: query over remembered, remembered over default, buttons remember', async () => {
  let { page, context } = await open(baseState(), { query: '?lang=en', storage: { 'kv-lang': 'ar' } });
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.evaluate(() => document.documentElement.dir), 'ltr');
  assert.equal(await textOf(page, '#mainBtn'), 'Install Kestrova');
  assert.equal(await page.evaluate(() => localStorage.getItem('kv-lang')), 'ar');
  await page.click('.lang[data-lang="ku"]');
  assert.equal(await page.evaluate(() => localStorage.getItem('kv-lang')), 'ku');
  assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
  assert.equal(await page.getAttribute('.lang[data-lang="ku"]', 'aria-pressed'), 'true');
  await context.close();

  ({ page, context } = await open(baseState(), { storage: { 'kv-lang': 'ar' } }));
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ar');
  assert.equal(await textOf(page, '#mainBtn'), 'تثبيت Kestrova');
  await shot(page, 'welcome-install-ar');
  await context.close();

  ({ page, context } = await open(baseState(), { query: '?lang=xx' }));
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ckb');
  // Options: the folder left to right, the switch sent with Install, Escape closes.
  await page.click('#optionsLink');
  assert.equal(await page.locator('#optionsPanel').isVisible(), true);
  assert.equal(await textOf(page, '#installDir'), '/home/shop1/.local/share/kestrova');
  await shot(page, 'welcome-options-ku');
  await page.click('#desktopSwitch');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#optionsPanel').isVisible(), false);
  await page.click('#mainBtn');
  assert.deepEqual(await page.evaluate(() => window.__calls.find((c) => c[0] === 'Install')), ['Install', false]);
  await context.close();
});

test('progress: at least about 3.3 s and at most about 4.5 s from a sudden 100% to the done screen', async () => {
  const { page, context } = await open(baseState({ mode: 'upgrade', installedVersion: '1.0.2' }), { clock: true, query: '?lang=en' });
  await page.click('#mainBtn');
  assert.equal(await screen(page), 'progress');
  assert.equal(await textOf(page, '#progTitle'), 'Updating Kestrova');
  await page.evaluate(() => {
    window.__emit('setup:progress', { step: 'register', percent: 100, waiting: false });
    window.__emit('setup:done', { mode: 'install', version: '1.0.3', previousVersion: '1.0.2', upgraded: true, dir: '/d', dataDir: '/data', dataExists: true });
  });
  await page.clock.runFor(1000);
  const at1 = await page.evaluate(() => parseFloat(document.getElementById('fill').style.width));
  assert.ok(at1 > 25 && at1 <= 30.5, `never more than 3 points per 100 ms: ${at1}`);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#steps li')].map((l) => l.className)), ['current', 'pending', 'pending']);
  await page.clock.runFor(2200);
  assert.equal(await screen(page), 'progress');
  await page.clock.runFor(1300);
  assert.equal(await screen(page), 'done');
  assert.equal(await textOf(page, '#doneLine'), 'Updated to version 1.0.3. Your data is as you left it.');
  await page.click('#openBtn');
  assert.ok((await calls(page)).includes('Launch'));
  await context.close();
});

test('progress: the waiting panel, then the bar goes on from where it was', async () => {
  const { page, context } = await open(baseState(), { clock: true });
  await page.click('#mainBtn');
  await page.evaluate(() => window.__emit('setup:progress', { step: 'copy', percent: 30, waiting: false }));
  await page.clock.runFor(3000);
  const before = await page.evaluate(() => parseFloat(document.getElementById('fill').style.width));
  assert.ok(before > 29 && before <= 30, String(before));
  await page.evaluate(() => window.__emit('setup:progress', { step: 'copy', percent: 0, waiting: true }));
  assert.equal(await page.locator('#waitPanel').isVisible(), true);
  assert.equal(await page.locator('#bar').isVisible(), false);
  await shot(page, 'progress-waiting-ku');
  await page.click('#closeAppBtn');
  assert.ok((await calls(page)).includes('CloseApp'));
  await page.evaluate(() => window.__emit('setup:progress', { step: 'copy', percent: 40, waiting: false }));
  assert.equal(await page.locator('#waitPanel').isVisible(), false);
  await page.clock.runFor(100);
  const after = await page.evaluate(() => parseFloat(document.getElementById('fill').style.width));
  assert.ok(after >= before && after < 40, `${before} -> ${after}`);
  await shot(page, 'progress-ku');
  await context.close();
});

test('reduced motion: the bar follows at once', async () => {
  const { page, context } = await open(baseState(), { clock: true, reducedMotion: 'reduce' });
  await page.click('#mainBtn');
  await page.evaluate(() => {
    window.__emit('setup:progress', { step: 'copy', percent: 100, waiting: false });
    window.__emit('setup:done', { mode: 'install', version: '1.0.3', previousVersion: '', upgraded: false, dir: '/d', dataDir: '/data', dataExists: false });
  });
  await page.clock.runFor(800);
  assert.equal(await screen(page), 'done');
  assert.equal(await page.locator('#doneLine').isVisible(), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.ring')).animationName), 'none');
  await shot(page, 'done-ku');
  await context.close();
});

test('errors: shown as text by code, unknown codes as a write failure, cancelled ignored, try again', async () => {
  const { page, context } = await open(baseState(), { query: '?lang=ar' });
  await page.click('#mainBtn');
  await page.evaluate(() => window.__emit('setup:error', { code: 'cancelled', detail: 'cancelled' }));
  assert.equal(await screen(page), 'progress');
  const detail = 'write kestrova: <img src=x onerror="window.__pwned=1">';
  await page.evaluate((d) => window.__emit('setup:error', { code: 'disk_on_fire', detail: d }), detail);
  assert.equal(await screen(page), 'error');
  assert.equal(await textOf(page, '#errorText'), 'ما گدرنا نكتب الملفات.');
  await page.click('#errorDetails summary');
  assert.equal(await textOf(page, '#errorDetail'), detail);
  assert.equal(await page.locator('#errorDetail img').count(), 0);
  await shot(page, 'error-ar');
  await page.evaluate(() => window.__emit('setup:error', { code: 'payload', detail: 'x' }));
  assert.equal(await textOf(page, '#errorText'), 'ملف التثبيت خربان. نزّله مرة ثانية.');
  await page.click('#retryBtn');
  assert.equal(await screen(page), 'progress');
  assert.equal((await calls(page)).filter((c) => c === 'Install').length, 2);
  await context.close();
});

test('uninstall: the data folder shown before and after, cancel quits', async () => {
  const st = baseState({ mode: 'uninstall', steps: USTEPS });
  let { page, context } = await open(st, { clock: true });
  assert.equal(await screen(page), 'uninstall');
  assert.equal(await textOf(page, '#keepDir'), '/home/shop1/.config/kestrova-ui');
  await shot(page, 'uninstall-ku');
  await page.click('#removeBtn');
  assert.ok((await calls(page)).includes('Uninstall'));
  assert.equal(await textOf(page, '#progTitle'), 'Kestrova لادەبرێت');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#steps li')].map((l) => l.textContent)),
    ['سڕینەوەی فایلەکانی بەرنامە', 'لابردنی کورتەڕێکان', 'لابردن لە لیستی بەرنامەکان']);
  await page.evaluate(() => window.__emit('setup:done', { mode: 'uninstall', dir: '/d', dataDir: '/home/shop1/.config/kestrova-ui', dataExists: true }));
  await page.clock.runFor(5000);
  assert.equal(await screen(page), 'removed');
  assert.equal(await textOf(page, '#removedDir'), '/home/shop1/.config/kestrova-ui');
  await shot(page, 'removed-ku');
  await context.close();

  ({ page, context } = await open(st));
  await page.click('#cancelBtn');
  assert.ok((await calls(page)).includes('Quit'));
  await page.click('#minBtn');
  assert.ok((await calls(page)).includes('Minimise'));
  await context.close();
});
