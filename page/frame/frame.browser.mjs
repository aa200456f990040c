// The application frame in Chromium on the mock adapter: first run to a
// working home screen in both languages, the module gate, the alias notice,
// theme and language switching, the locked state, and the window controls
// with a stand-in shell. Screenshots of first run and home, in each
// language and in light and dark, go to $ARTIFACTS (default artifacts/).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'frame');
const OWNER_PIN = '482916';

async function open(ctx, hash = '', { width = 1366, height = 800 } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width, height });
  await page.goto(ctx.url + hash);
  return page;
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/** Right to left: the element that comes first in the document sits further right. */
async function rtlOrder(page, firstSel, secondSel) {
  const a = await page.locator(firstSel).first().boundingBox();
  const b = await page.locator(secondSel).first().boundingBox();
  return a && b && a.x > b.x;
}

async function docInfo(page) {
  return page.evaluate(() => ({
    dir: document.documentElement.dir,
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    bg: getComputedStyle(document.body).backgroundColor,
    direction: getComputedStyle(document.body).direction,
  }));
}

/** Fills and finishes the first-run form; the PIN is typed in Arabic-Indic digits once. */
async function firstRun(page, { profile = 'phoneShop', data = 'demo', language = 'ku' } = {}) {
  await page.waitForSelector('[data-testid=first-run]');
  if (language === 'ar') await page.click('[data-testid=lang-ar]');
  await page.fill('input[name=shopName]', language === 'ar' ? 'موبايلات الرافدين' : 'مۆبایلی ئاسۆ');
  await page.fill('input[name=phone]', '0750 123 4567');
  await page.fill('input[name=ownerName]', language === 'ar' ? 'علي حسن' : 'ئاراس کەریم');
  await page.fill('input[name=pin]', '٤٨٢٩١٦');
  await page.fill('input[name=pin2]', OWNER_PIN);
  await page.click('[data-testid=recovery-secondOwner]');
  await page.click(`[data-testid=profile-${profile}]`);
  await page.click(`[data-testid=data-${data}]`);
  await page.click('[data-testid=finish]');
}

/** A till past its first run with empty data, on the models screen. */
async function openShop(ctx, opts = {}) {
  const page = await open(ctx);
  await firstRun(page, { data: 'empty', ...opts });
  await page.waitForSelector('[data-route=models]');
  return page;
}

async function tiles(page) {
  await page.waitForSelector('[data-testid=tiles]');
  return page.$$eval('[data-testid=home] .tile', (els) => els.map((e) => e.getAttribute('data-route')));
}

export const tests = [
  {
    name: 'first run in Kurdish reaches a working home screen with the profile\'s tiles, right to left',
    async run(ctx) {
      const page = await open(ctx);
      await page.waitForSelector('[data-testid=first-run]');
      const fresh = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users') || '[]').length);
      check(fresh === 0, 'a fresh till already has accounts');
      await shot(page, 'first-run-ku-light');
      // The finish button refuses an empty form with the first problem beside it.
      await page.click('[data-testid=finish]');
      const msg = await page.textContent('[data-testid=first-run-msg]');
      check(msg.includes('ناوی دوکان'), `message: ${msg}`);
      await firstRun(page, { profile: 'phoneShop' });
      const got = await tiles(page);
      for (const want of ['sale', 'invoices', 'repairs', 'debt', 'shift', 'settings']) {
        check(got.includes(want), `no ${want} tile in ${got}`);
      }
      check(!got.includes('instalments') && !got.includes('bank') && !got.includes('transfers'), `tiles of switched-off modules: ${got}`);
      const doc = await docInfo(page);
      check(doc.dir === 'rtl' && doc.lang === 'ckb' && doc.direction === 'rtl', JSON.stringify(doc));
      check(await rtlOrder(page, '[data-group=sell]', '[data-group=stock]'), 'the first group of tiles is not on the right');
      check(await rtlOrder(page, '[data-testid=home]', '[data-testid=search]'), 'the top bar is not right to left');
      check((await page.textContent('[data-testid=home] h1')).includes('ئاراس'), 'no greeting');
      await shot(page, 'home-ku-light');
      // The tiles work: a screen opens with its title, Backspace comes back home.
      await page.click('[data-route=report]');
      await page.waitForSelector('[data-testid=report-period]');
      check((await page.textContent('[data-testid=announce]')) === 'ڕاپۆرتەکان', 'route title not announced');
      check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'main'), 'main area did not take the focus');
      await page.keyboard.press('Backspace');
      await page.waitForSelector('[data-testid=tiles]');
      // Dark theme for the screenshots.
      await page.click('[data-testid=theme-toggle]');
      check((await docInfo(page)).theme === 'dark', 'theme toggle did not switch to dark');
      await shot(page, 'home-ku-dark');
    },
  },
  {
    name: 'first run in Arabic with empty data lands on the models screen; dark first run',
    async run(ctx) {
      const page = await open(ctx);
      await page.waitForSelector('[data-testid=first-run]');
      await page.click('[data-testid=lang-ar]');
      const title = await page.textContent('.fr-head h1');
      check(title.includes('أهلاً'), `title ${title}`);
      check((await docInfo(page)).lang === 'ar', 'document language not Arabic');
      await shot(page, 'first-run-ar-light');
      await page.evaluate(() => localStorage.setItem('vorn-theme', 'dark'));
      await page.reload();
      await page.waitForSelector('[data-testid=first-run]');
      check((await docInfo(page)).theme === 'dark', 'stored dark theme not applied');
      check((await docInfo(page)).lang === 'ar', 'language not kept across a reload');
      await shot(page, 'first-run-ar-dark');
      await page.click('[data-testid=lang-ku]');
      await shot(page, 'first-run-ku-dark');
      await page.click('[data-testid=lang-ar]');
      await firstRun(page, { profile: 'kiosk', data: 'empty', language: 'ar' });
      await page.waitForSelector('[data-route=models]');
      check(page.url().endsWith('#/models'), `url ${page.url()}`);
      check((await page.textContent('[data-route=models] h1')).includes('الموديلات'), 'models title not Arabic');
      const users = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users')).map((u) => u.role));
      check(users.length === 1 && users[0] === 'owner', `accounts after an empty first run: ${users}`);
      await page.click('[data-testid=home]');
      const got = await tiles(page);
      check(!got.includes('repairs') && got.includes('returns') && got.includes('money'), `kiosk tiles ${got}`);
      await shot(page, 'home-ar-dark');
      await page.click('[data-testid=theme-toggle]');
      await shot(page, 'home-ar-light');
    },
  },
  {
    name: 'module gate: switching credit off hides instalments and refuses its screen',
    async run(ctx) {
      const page = await openShop(ctx, { profile: 'everything' });
      await page.click('[data-testid=home]');
      check((await tiles(page)).includes('instalments'), 'everything profile without instalments');
      await page.evaluate(() => { location.hash = '#/settings/modules'; });
      await page.click('[data-testid=module-credit]');
      await page.waitForSelector('[data-testid=module-preview]');
      const preview = await page.textContent('[data-testid=module-preview]');
      check(preview.includes('قیست'), `preview does not name instalments: ${preview}`);
      await page.click('[data-testid=module-confirm]');
      await page.waitForSelector('[data-testid=module-instalments][aria-checked=true]');
      await page.click('[data-testid=home]');
      const got = await tiles(page);
      check(!got.includes('instalments') && !got.includes('debt'), `tiles after credit off: ${got}`);
      await page.evaluate(() => { location.hash = '#/instalments'; });
      await page.waitForSelector('[data-testid=refused]');
      const journal = await page.evaluate(async () => {
        const p = window.kestrovaData.persist;
        const keys = (await p.keys()).filter((k) => k.startsWith('journal.seg.')).sort();
        const j = [];
        for (const k of keys) j.push(...((await p.get(k)) || []));
        return j.map((e) => e.type);
      });
      check(journal.includes('module.change'), `journal ${journal}`);
    },
  },
  {
    name: 'the old name of a screen opens the new one with a notice, in Kurdish and Arabic',
    async run(ctx) {
      const page = await openShop(ctx);
      await page.evaluate(() => { location.hash = '#/products'; });
      await page.waitForSelector('[data-testid=alias-notice]');
      let notice = await page.textContent('[data-testid=alias-notice]');
      check(notice.includes('products') && notice.includes('هەموو کاڵاکان'), `notice ${notice}`);
      check(await page.isVisible('.tabs'), 'the stock tabs are missing');
      await page.evaluate(() => { location.hash = '#/settings/shop'; });
      await page.click('[data-testid=lang-ar]');
      check(await page.isVisible('[data-testid=lang-fallback]'), 'no fallback note in Arabic');
      await page.evaluate(() => { location.hash = '#/products'; });
      await page.waitForSelector('[data-testid=alias-notice]');
      notice = await page.textContent('[data-testid=alias-notice]');
      check(notice.includes('كل البضاعة'), `Arabic notice ${notice}`);
      check((await docInfo(page)).dir === 'rtl', 'Arabic is not right to left');
      await page.evaluate(() => { location.hash = '#/nowhere'; });
      await page.waitForSelector('[data-testid=tiles]');
      // The top bar's search opens a screen by its name.
      await page.fill('[data-testid=search]', 'الزبا');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-route=customers]');
    },
  },
  {
    name: 'theme and language switching redraw every screen and are kept',
    async run(ctx) {
      const page = await openShop(ctx);
      await page.evaluate(() => { location.hash = '#/settings/shop'; });
      await page.click('[data-testid=theme-warm]');
      let doc = await docInfo(page);
      check(doc.theme === 'warm' && doc.bg === 'rgb(244, 238, 227)', JSON.stringify(doc));
      await page.click('[data-testid=glare]');
      check((await docInfo(page)).theme === 'glare', 'glare not active');
      check(!(await page.isVisible('[data-testid=theme-toggle]')), 'theme toggle shown under glare');
      await page.click('[data-testid=theme-dark]');
      check((await docInfo(page)).theme === 'glare', 'a choice under glare replaced it');
      await page.click('[data-testid=glare]');
      check((await docInfo(page)).theme === 'dark', 'glare off did not give the choice back');
      await page.click('[data-testid=lang-ar]');
      check((await page.textContent('[data-testid=topbar]')).includes('بدون برنامج المحل'), 'top bar not redrawn in Arabic');
      await page.click('[data-testid=display-office]');
      const rowH = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--row-h').trim());
      check(rowH === '34px', `office density row ${rowH}`);
      await page.reload();
      await page.waitForSelector('[data-testid=signin]');
      doc = await docInfo(page);
      check(doc.theme === 'dark' && doc.lang === 'ar', `not kept: ${JSON.stringify(doc)}`);
    },
  },
  {
    name: 'Ctrl+L locks; a reload keeps the till locked until the PIN is typed',
    async run(ctx) {
      const page = await openShop(ctx);
      await page.click('[data-testid=home]');
      await page.waitForSelector('[data-testid=tiles]');
      await page.keyboard.press('Control+l');
      await page.waitForSelector('[data-testid=locked]');
      check(!(await page.isVisible('[data-testid=topbar]')), 'the working screens show while locked');
      await page.reload();
      await page.waitForSelector('[data-testid=signin]');
      check(!(await page.isVisible('[data-testid=topbar]')), 'a reload signed the user in without a PIN');
      await shot(page, 'signin-ku-light');
      // The remembered owner is only preselected: the PIN is still asked, from the keyboard too.
      await page.waitForSelector('[aria-pressed=true]');
      await page.keyboard.type('000000');
      await page.waitForFunction(() => /هەڵە/.test(document.querySelector('[data-testid=signin]').textContent));
      check(!(await page.isVisible('[data-testid=topbar]')), 'a wrong PIN opened the till');
      await page.keyboard.type(OWNER_PIN);
      await page.waitForSelector('[data-testid=topbar]');
      await page.waitForSelector('[data-testid=tiles]');
    },
  },
  {
    name: 'a failing screen shows the crash card and the rest of the till keeps working',
    async run(ctx) {
      const page = await openShop(ctx);
      await page.evaluate(() => { location.hash = '#/dev/crash'; });
      await page.waitForSelector('[data-testid=crash]');
      const card = await page.textContent('[data-testid=crash]');
      check(card.includes('DEV_CRASH') && card.includes('داتاکانت پارێزراون'), `card ${card}`);
      check(await page.isVisible('[data-testid=topbar]'), 'the top bar went with the screen');
      await page.click('[data-testid=crash] .btn.primary');
      await page.waitForSelector('[data-testid=tiles]');
    },
  },
  {
    name: 'on the till: window controls, F11, the opening animation ends with windowOpaque',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1366, height: 800 });
      await page.addInitScript(() => {
        const calls = [];
        const kv = new Map();
        let full = true;
        window.__calls = calls;
        const rec = (name, answer) => (...args) => { calls.push(name); return Promise.resolve(typeof answer === 'function' ? answer(...args) : answer); };
        window.vorn = {
          windowMinimise: rec('windowMinimise', { ok: true }),
          windowToggleMaximise: rec('windowToggleMaximise', () => { full = !full; return { ok: true }; }),
          windowIsMaximised: rec('windowIsMaximised', () => full),
          windowClose: rec('windowClose', { ok: true }),
          windowOpaque: rec('windowOpaque', { ok: true }),
          windowReady: rec('windowReady', { ok: true }),
          appInfo: rec('appInfo', { durable: true, backend: 'sqlite', file: 'C:/kestrova-ui/shop.sqlite', platform: 'win32' }),
          dataRead: rec('dataRead', (k) => (kv.has(k) ? JSON.parse(kv.get(k)) : null)),
          dataWrite: rec('dataWrite', (k, v) => { kv.set(k, JSON.stringify(v)); return true; }),
          dataKeys: rec('dataKeys', () => [...kv.keys()]),
          dataDel: rec('dataDel', (k) => kv.delete(k)),
        };
      });
      await page.goto(ctx.url);
      await page.waitForSelector('[data-testid=opening]');
      check(await page.evaluate(() => document.documentElement.dataset.webapp === 'yes'), 'root not marked as the till');
      await page.waitForSelector('[data-testid=opening]', { state: 'detached', timeout: 10000 });
      const calls = await page.evaluate(() => window.__calls);
      check(calls.includes('windowReady') && calls.includes('windowOpaque'), `calls ${calls}`);
      check(calls.indexOf('windowOpaque') > calls.indexOf('windowReady'), 'opaque before ready');
      await firstRun(page, { data: 'empty' });
      await page.waitForSelector('[data-route=models]');
      check(await page.isVisible('.win-controls'), 'no window controls with the shell present');
      check(await rtlOrder(page, '.win-controls', '[data-testid=home]'), 'window controls not first in the bar');
      const label = await page.getAttribute('[data-testid=win-max]', 'aria-label');
      check(label === 'دەرچوون لە پڕ بە شاشە', `full-screen button says ${label}`);
      await page.keyboard.press('F11');
      await page.click('[data-testid=win-max]');
      const after = await page.evaluate(() => window.__calls.filter((c) => c === 'windowToggleMaximise').length);
      check(after === 2, `toggles ${after}`);
      await page.evaluate(() => { location.hash = '#/settings/about'; });
      await page.waitForSelector('[data-testid=app-info] dl');
      check((await page.textContent('[data-testid=app-info]')).includes('shop.sqlite'), 'appInfo not shown');
    },
  },
  {
    name: 'the account menu opens the change-PIN form; the new PIN signs in after a lock',
    async run(ctx) {
      const page = await openShop(ctx);
      await page.click('[data-testid=account]');
      await page.click('[data-testid=change-pin-open]');
      await page.waitForSelector('[data-testid=change-pin]');
      await shot(page, 'change-pin-ku-light');
      const inputs = page.locator('[data-testid=change-pin] input');
      check((await inputs.count()) === 3, 'change-PIN form should ask the old PIN and the new one twice');
      await inputs.nth(0).fill(OWNER_PIN);
      await inputs.nth(1).fill('917264');
      await inputs.nth(2).fill('917264');
      await page.locator('[data-testid=change-pin-dialog] button[type=submit]').click();
      await page.waitForSelector('[data-testid=change-pin]', { state: 'detached', timeout: 5000 });
      await page.click('[data-testid=home]');
      await page.keyboard.press('Control+l');
      await page.waitForSelector('[data-testid=locked]');
      await page.reload();
      await page.waitForSelector('[data-testid=signin]');
      await page.waitForSelector('[aria-pressed=true]');
      await page.keyboard.type(OWNER_PIN);
      await page.waitForFunction(() => /هەڵە/.test(document.querySelector('[data-testid=signin]').textContent));
      check(!(await page.isVisible('[data-testid=topbar]')), 'the old PIN still opens the till');
      await page.keyboard.type('917264');
      await page.waitForSelector('[data-testid=topbar]');
    },
  },
];
