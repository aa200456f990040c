// The storefront end to end against the vendor-service stand-in on loopback
// (build/tools/vendor-standin): the till program's market channel is played
// by the test, forwarding each call to the stand-in with the device's token
// and refusing any path the real program refuses. The owner publishes a
// store page with a logo, lists a phone from stock, accepts a customer's
// order, and after a sale the stock push sends the new quantity. Every tab is
// screenshotted in both languages at 1024x768 ($ARTIFACTS/online).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, checkFits, PAGE_DIR, signIn, testAccount } from '../../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'online');
const STANDIN = resolve(PAGE_DIR, '..', 'build', 'tools', 'vendor-standin');
const START = Date.UTC(2026, 11, 16, 8, 0);
const PIN = '135790';
const TOKEN = 'dev-1.secret-1';
// What the till program lets through to the market (its request check).
const SHELL_PATH = /^\/api\/market\/store\/[A-Za-z0-9/_.-]*(\?[A-Za-z0-9=&_.%-]*)?$/;
// A 1x1 PNG, as a shop's logo.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

async function startStandIn() {
  check(existsSync(STANDIN), `the stand-in is not built: ${STANDIN}`);
  const proc = spawn(STANDIN, ['--port', '0', '--device', TOKEN.replace('.', ':')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((done, fail) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /KESTROVA_SERVER=(\S+)/.exec(out);
      if (m) done(m[1]);
    });
    proc.on('exit', (code) => fail(new Error(`the stand-in stopped (${code})`)));
    setTimeout(() => fail(new Error('the stand-in did not start')), 10000);
  });
  return { url, stop: () => proc.kill('SIGTERM') };
}

async function call(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { Authorization: 'Bearer ' + TOKEN, 'Content-Type': 'application/json' },
    body: body === null || body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch { data = null; }
  return { status: res.status, data };
}

function status(server) {
  return {
    bridge: true, off: false, enrolled: true, configError: '', server, appVersion: '1.0.3', deviceName: 'KASA-1',
    store: { id: 's-1', name: 'مۆبایلی زانا' }, title: '', message: '', notice: null, update: null, contact: null,
    serverTime: START, checking: false, commands: [], wipedAt: 0,
    sync: { pending: 0, offline: false, stopped: false, lastPushAt: START, dropped: 0 },
  };
}

async function openTill(ctx, standin, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  const asked = [];
  await page.exposeFunction('__market', async (method, path, body) => {
    asked.push(method + ' ' + path);
    if (!SHELL_PATH.test(path)) return { status: 0, data: null, error: 'bad_request' };
    return call(standin.url, method, path, body);
  });
  const user = testAccount({ id: 'u-owner', name: 'هێمن عومەر', role: 'owner', pin: PIN, at: START });
  await page.addInitScript(([u, l, s]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'demo', shopName: 'Kestrova', printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
    const kv = new Map();
    const ok = (v) => Promise.resolve(v);
    window.vorn = {
      dataRead: (k) => ok(kv.has(k) ? JSON.parse(kv.get(k)) : null),
      dataWrite: (k, v) => { kv.set(k, JSON.stringify(v)); return ok(true); },
      dataKeys: () => ok([...kv.keys()]),
      dataDel: (k) => ok(kv.delete(k)),
      controlStatus: () => ok(JSON.parse(s)),
      controlOn: () => () => {},
      marketCall: (m, p, b) => window.__market(m, p, b),
    };
  }, [JSON.stringify([user]), lang, JSON.stringify(status(standin.url))]);
  await signIn(page, ctx.url, 'u-owner', PIN);
  return { page, asked };
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

// The store page is a long form that scrolls in its own box; dialogs scroll in theirs.
const SCROLLERS = '.on-store, .on-cards, .kit-scroll, .kit-dialog-body';
const fits = (page, what) => checkFits(page, what, SCROLLERS);

async function tab(page, id, testId) {
  await page.click(`[data-testid="tab-${id}"]`);
  await page.waitForSelector(`[data-testid="${testId}"]`);
}

/** One unit in stock and its model, from the demo shop. */
async function stockUnit(page) {
  return page.evaluate(async () => {
    const io = window.kestrovaData.io;
    const units = (await io.list('units')).filter((u) => u.status === 'stock' && !u.voidedAt && u.imei);
    const models = new Map((await io.list('models')).map((m) => [m.id, m]));
    const u = units[0];
    return { unit: u, model: models.get(u.modelId), inStock: units.filter((x) => x.modelId === u.modelId).length };
  });
}

/** Sells `imei` for cash at the counter, opening a shift first when none is open. */
async function sell(page, imei) {
  await go(page, 'sale', 'sale-screen');
  if (await page.$('[data-testid="sale-noshift"]')) {
    await page.click('[data-testid="sale-open-shift"]');
    await page.waitForSelector('[data-testid="shift-open-form"]');
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
    await go(page, 'sale', 'sale-screen');
  }
  await page.focus('[data-testid="sale-scan"]');
  await page.evaluate((c) => {
    const el = document.activeElement || document.body;
    for (const key of [...c, 'Enter']) el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, imei);
  await page.waitForSelector('[data-testid="line-0"]');
  await page.keyboard.press('F9');
  await page.waitForSelector('[data-testid="pay-sheet"]');
  await page.click('[data-testid="pay-confirm"]');
  await page.waitForSelector('[data-testid="sale-done"]', { timeout: 15000 });
}

const endToEnd = {
  name: 'ku: a store page with a logo published, a phone listed from stock, an order accepted, and the stock push after a sale',
  async run(ctx) {
    const standin = await startStandIn();
    try {
      const { page, asked } = await openTill(ctx, standin, 'ku');
      const fx = await stockUnit(page);
      await go(page, 'online', 'online-screen');

      // The store page: name, suggested handle, a local number, a pasted position, a logo; then publish.
      await tab(page, 'store', 'online-store');
      await page.fill('[data-testid="sp-name"]', 'Phone Shop');
      await page.click('[data-testid="sp-suggest"]');
      check(await page.inputValue('[data-testid="sp-handle"]') === 'phone.shop', 'the handle was not suggested from the name');
      await page.fill('[data-testid="sp-phone"]', '0750 123 4567');
      await page.fill('[data-testid="sp-map"]', '44.01, 36.19');
      await page.click('[data-testid="sp-map-set"]');
      await page.waitForSelector('[data-testid="sp-position"]');
      await page.setInputFiles('[data-testid="sp-logo"]', { name: 'logo.png', mimeType: 'image/png', buffer: PNG });
      await page.waitForSelector('.on-logo');
      await page.click('[data-testid="sp-publish"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="sp-notice"]')?.textContent.length > 0);
      const profile = (await call(standin.url, 'GET', '/api/market/store/profile')).data;
      check(profile.public === true, `the store is not public: ${JSON.stringify(profile)}`);
      check(profile.profile.phone === '+9647501234567' && profile.profile.lat === 36.19 && profile.profile.lng === 44.01,
        `the page was not cleaned before saving: ${JSON.stringify(profile.profile)}`);
      check(typeof profile.profile.logo === 'string' && profile.logoUrl, 'the logo was not uploaded');
      await fits(page, 'store page');
      await shot(page, 'store-ku');

      // A phone from stock: prefilled from its model with the units in stock, then saved.
      await tab(page, 'listings', 'online-listings');
      await page.click('[data-testid="listings-from-stock"]');
      await page.waitForSelector('[data-testid="stock-picker"]');
      await page.click(`[data-testid="pick-${fx.model.id}"]`);
      await page.waitForSelector('[data-testid="listing-editor"]');
      check(await page.inputValue('[data-testid="lf-qty"]') === String(fx.inStock), 'the quantity is not the units in stock');
      check(await page.isDisabled('[data-testid="lf-qty"]'), 'a linked listing\'s quantity can be typed over');
      await shot(page, 'editor-ku');
      await page.click('[data-testid="listing-save"]');
      await page.waitForSelector('[data-testid="listing-editor"]', { state: 'detached', timeout: 10000 });
      const listed = (await call(standin.url, 'GET', '/api/market/store/listings')).data.items;
      check(listed.length === 1 && listed[0].source?.id === fx.model.id && listed[0].qty === fx.inStock,
        `listing ${JSON.stringify(listed)}`);
      check(listed[0].photos.length === 1, `the model's picture was not uploaded: ${JSON.stringify(listed[0].photos)}`);
      const listing = listed[0];
      await page.waitForSelector(`[data-testid="listing-${listing.id}"]`);
      await shot(page, 'listings-ku');

      // A customer orders it on the storefront; the shop accepts.
      const placed = await fetch(`${standin.url}/standin/market/order?device=dev-1`, {
        method: 'POST',
        body: JSON.stringify({ customer: { name: 'ئاراس <b>x</b>', phone: '07701234567' }, note: 'ئێوارە دێم', items: [{ listingId: listing.id, qty: 1 }] }),
      }).then((r) => r.json());
      await tab(page, 'orders', 'online-orders');
      await page.click(`[data-testid="order-${placed.id}"]`);
      await page.waitForSelector('[data-testid="order-detail"]');
      check((await page.textContent('[data-testid="order-detail"]')).includes('ئاراس <b>x</b>'), 'the customer\'s name was not shown as typed');
      await shot(page, 'order-ku');
      await page.click('[data-testid="order-act-accepted"]');
      await page.waitForSelector('[data-testid="order-detail"]', { state: 'detached' });
      const accepted = (await call(standin.url, 'GET', '/api/market/store/orders?status=accepted')).data.items;
      check(accepted.length === 1 && accepted[0].id === placed.id, `accepted ${JSON.stringify(accepted)}`);

      // A sale at the counter; opening the storefront pushes the quantity left.
      await sell(page, fx.unit.imei);
      await go(page, 'online', 'online-screen');
      const want = fx.inStock - 1;
      let qty = null;
      for (let i = 0; i < 60 && qty !== want; i++) {
        await new Promise((r) => setTimeout(r, 250));
        qty = (await call(standin.url, 'GET', '/api/market/store/listings')).data.items.find((x) => x.id === listing.id)?.qty;
      }
      check(qty === want, `after the sale the storefront holds ${qty}, not ${want}`);
      const bad = asked.filter((a) => !SHELL_PATH.test(a.split(' ')[1]));
      check(bad.length === 0, `paths the till program would refuse: ${bad.join(', ')}`);
    } finally {
      standin.stop();
    }
  },
};

/** Every tab in Arabic, for the eye, over a stand-in shop with one listing and one order. */
const arabicTabs = {
  name: 'ar: every tab of the storefront at 1024x768',
  async run(ctx) {
    const standin = await startStandIn();
    try {
      const l = (await call(standin.url, 'POST', '/api/market/store/listings', {
        category: 'phone', title: 'Samsung Galaxy A15 128GB', price: 250000, qty: 3, status: 'published', photos: [],
      })).data;
      await fetch(`${standin.url}/standin/market/order?device=dev-1`, {
        method: 'POST', body: JSON.stringify({ customer: { name: 'علي حسين', phone: '07801234567' }, items: [{ listingId: l.id, qty: 1 }] }),
      });
      const { page } = await openTill(ctx, standin, 'ar');
      await go(page, 'online', 'online-screen');
      await page.waitForSelector('[data-testid="online-stats"]');
      check(await page.getAttribute('html', 'dir') === 'rtl', 'the page is not right to left');
      await shot(page, 'overview-ar');
      await tab(page, 'orders', 'orders-list');
      check((await page.textContent('[data-testid="tab-orders"]')).includes('1'), 'the orders tab does not count the pending order');
      await shot(page, 'orders-ar');
      await tab(page, 'listings', 'listings-list');
      await fits(page, 'listings');
      await shot(page, 'listings-ar');
      await tab(page, 'store', 'online-store');
      await fits(page, 'store page');
      await shot(page, 'store-ar');
      // The visitor's view, and a position set with a tap on the map drawing.
      await page.click('[data-testid="sp-preview"]');
      await page.waitForSelector('[data-testid="preview-listings"] li');
      await shot(page, 'preview-ar');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="store-preview"]', { state: 'detached' });
      await page.click('[data-testid="sp-map-pick"]');
      const map = await page.$('[data-testid="sp-map-picker"]');
      const b = await map.boundingBox();
      await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
      await page.waitForSelector('[data-testid="sp-map-pin"]');
      await shot(page, 'map-ar');
      await page.click('[data-testid="map-picker-done"]');
      check((await page.textContent('[data-testid="sp-position"]')).includes('33'), 'the tap did not set a position in the middle of Iraq');
      await page.fill('[data-testid="sp-map"]', '51.5, -0.12');
      await page.click('[data-testid="sp-map-set"]');
      check((await page.textContent('[data-testid="sp-map-error"]')).length > 0, 'a position outside Iraq was taken');
    } finally {
      standin.stop();
    }
  },
};

/** Outside the till, and under training, the screen says why instead of showing the tabs. */
const notices = {
  name: 'ku: outside the till program the storefront explains itself',
  async run(ctx) {
    const page = await ctx.page();
    await page.setViewportSize({ width: 1024, height: 768 });
    const user = testAccount({ id: 'u-owner', name: 'هێمن عومەر', role: 'owner', pin: PIN, at: START });
    await page.addInitScript((u) => {
      if (!localStorage.getItem('vorn-users')) localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', 'ku');
    }, JSON.stringify([user]));
    await page.goto(ctx.url);
    await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
    await page.waitForSelector('[data-testid="signin-pad"]');
    await page.keyboard.type(PIN);
    await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
    await go(page, 'online', 'online-notice');
    check(await page.getAttribute('[data-testid="online-notice"]', 'data-state') === 'browser', 'the notice is not the browser one');
  },
};

export const tests = [endToEnd, arabicTabs, notices];
