// A purchase made, received and paid, in Kurdish and in Arabic at 1024x768, in
// the demo shop with a supplier of its own added:
// the reorder suggestion fills the purchase, its devices are received by
// typing IMEIs as a scanner does (one of them already in stock and refused)
// and its accessories counted in, half is paid from the drawer, and the
// company's owing shows what is left. Screenshots of each screen land in
// artifacts/buying-shots (or KESTROVA_SHOTS) for looking at by eye.
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, testAccount, testImei as imei } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);
const DAY = 86_400_000;
const SHOTS = process.env.KESTROVA_SHOTS || join(dirname(fileURLToPath(import.meta.url)), '../../../artifacts/buying-shots');

const USERS = [
  testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START }),
  // A counter clerk who buys used phones up to 300,000 and may not see what the shop owes its suppliers.
  testAccount({
    id: 'u-clerk', name: 'بەختیار سالح', role: 'staff', pin: '5791', at: START, pages: ['buying', 'companies', 'shift'],
    perms: { tradeIn: true, drawerClose: true }, limits: { tradeInMax: 300000 },
  }),
];

async function signedIn(ctx, lang, user = 'u-owner', pin = '135790') {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ shopName: 'Kestrova', printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await page.goto(ctx.url);
  await page.click(`[data-testid="user-${user}"]`, { timeout: 20000 });
  for (const k of pin) await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  await go(page, 'shift', 'shift-screen');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '2000000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

/** The supplier, a model that sold 9 times lately and has none left, a glass sold 2 past none of a level of 10, and a device already in stock. */
async function fixtures(page) {
  return page.evaluate(async ([at, day, held]) => {
    const io = window.kestrovaData.io;
    const company = await io.create('companies', { name: 'کۆمپانیای ئاسیا', phone: '07501234567', note: '', owing: 0 }, 'k');
    const model = await io.create('models', {
      kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: 'Black', tac: '', cost: 400000, price: 500000,
      floor: 0, warrantyMonths: 12, proposedPrice: 0, photo: '',
    }, 'm');
    for (let n = 0; n < 9; n += 1) {
      await io.create('units', {
        imei: '86' + String(n).padStart(13, '0'), modelId: model.id, modelName: 'Samsung Galaxy A56', condition: 'new', grade: 'A', cost: 400000,
        price: 500000, status: 'sold', statusAt: at - day, soldAt: at - day, receivedAt: at - 30 * day, returnedCount: 0,
      }, 'u');
    }
    await io.create('units', {
      imei: held, modelId: 'm-other', modelName: 'Apple iPhone 13', condition: 'used', grade: 'B', cost: 300000, price: 380000,
      status: 'stock', statusAt: at - day, soldAt: null, receivedAt: at - day, returnedCount: 0,
    }, 'u');
    const item = await io.create('items', {
      kind: 'accessory', name: 'شووشەی A56', category: 'glass', brand: '', quality: 'good', sku: '6291041500213', forModel: '',
      qty: -2, cost: 6000, price: 10000, floor: 0, reorderAt: 10, photo: '',
    }, 'i');
    return { company, model, item };
  }, [START, DAY, imei(999)]);
}

/** Nothing to read below the fold, no sideways scroll, every touch target 44 px or more. */
async function fits(page, what) {
  const bad = await page.evaluate(() => {
    const out = [];
    const h = window.innerHeight;
    for (const el of document.querySelectorAll('.page button, .page input, .page select, .kit-dialog button, .kit-dialog input')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || el.type === 'checkbox' || el.hidden) continue;
      const name = el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20);
      if (r.height < 43.5) out.push(`small ${el.tagName} ${name} ${r.height}`);
      if (r.bottom > h + 1 && !el.closest('.kit-scroll, .by-picks, .kit-dialog-body')) out.push(`below the fold ${name} ${r.bottom}`);
    }
    if (document.documentElement.scrollWidth > window.innerWidth + 1) out.push('scrolls sideways');
    return out;
  });
  check(bad.length === 0, `${what}: ${bad.join('; ')}`);
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/** Types text into a field key by key and presses Enter, as a keyboard-wedge scanner does. */
async function scanInto(page, selector, code) {
  await page.focus(selector);
  await page.keyboard.type(code, { delay: 2 });
  await page.keyboard.press('Enter');
}

const digits = (s) => Number(String(s ?? '').replace(/[^0-9]/g, ''));
const text = (page, sel) => page.textContent(sel, { timeout: 5000 }).then((t) => t ?? '');

function flow(lang) {
  return {
    name: `${lang}: a purchase from the reorder suggestion, received by scanning, half paid from the drawer, the company's owing`,
    async run(ctx) {
      const page = await signedIn(ctx, lang);
      const fx = await fixtures(page);
      await go(page, 'buying', 'buying-screen');
      check((await page.getAttribute('html', 'dir')) === 'rtl', 'the page is not right to left');
      await page.click('[data-testid="buy-new"]');
      await page.waitForSelector('[data-testid="purchase-entry"]');
      await page.selectOption('[data-testid="entry-company"]', fx.company.id);
      await page.click('[data-testid="entry-reorder"]');
      await page.waitForSelector('[data-testid="line-1"]');
      // The demo shop has more to reorder; this purchase keeps the two lines of the supplier's goods.
      // 9 sold and none in stock: 5 of the model at its cost; -2 on hand of a level of 10: 20 glasses.
      const lines = await page.$$eval('[data-testid^="line-name-"]', (els) => els.map((e) => e.textContent));
      const mine = [lines.indexOf('Samsung Galaxy A56 256GB'), lines.indexOf('شووشەی A56')];
      check(mine[0] >= 0 && mine[1] >= 0, `the reorder suggestion misses the supplier's goods: ${JSON.stringify(lines)}`);
      const qtys = await page.$$eval('[data-testid^="line-qty-"]', (els) => els.map((e) => e.value));
      check(qtys[mine[0]] === '5' && qtys[mine[1]] === '20', `reorder quantities ${qtys[mine[0]]} and ${qtys[mine[1]]}`);
      for (let k = lines.length - 1; k >= 0; k -= 1) if (!mine.includes(k)) await page.click(`[data-testid="line-remove-${k}"]`);
      check((await page.$$eval('[data-testid^="line-name-"]', (els) => els.map((e) => e.textContent))).join('|') === 'Samsung Galaxy A56 256GB|شووشەی A56', 'the two lines are left');
      // The glass's barcode scanned again adds nothing twice; the cost of the devices is edited in the list.
      await scanInto(page, '[data-testid="entry-item-search"]', '6291041500213');
      check((await page.$$('[data-testid^="line-qty-"]')).length === 2, 'a scanned item already in the purchase was added twice');
      await page.fill('[data-testid="line-qty-0"]', '3');
      await page.fill('[data-testid="line-cost-1"]', '5٬000');
      check(digits(await text(page, '[data-testid="entry-total"] .v')) === 3 * 400000 + 20 * 5000, 'the entry total');
      await fits(page, `entry ${lang}`);
      await shot(page, `entry-${lang}-1024`);
      await page.click('[data-testid="entry-save"]');
      await page.waitForSelector('[data-testid="buying-screen"]');
      const p = await page.evaluate(async (id) => (await window.kestrovaData.io.list('purchases')).find((x) => x.companyId === id), fx.company.id);
      check(p && /^B\d+$/.test(p.no) && p.total === 1300000 && p.remaining === 1300000, `the saved purchase ${JSON.stringify(p)}`);
      check((await text(page, '[data-testid="buy-pending"] .v')).trim().length > 0, 'the pending count');
      await fits(page, `purchases ${lang}`);
      await shot(page, `purchases-${lang}-1024`);

      // Receive: three IMEIs typed as a scanner does, the second one already in stock.
      await page.click(`[data-testid="open-${p.no}"]`);
      await page.waitForSelector('[data-testid="purchase-sheet"]');
      await shot(page, `sheet-${lang}-1024`);
      await page.click('[data-testid="buy-receive"]');
      await page.waitForSelector('[data-testid="receive-view"] [data-testid="recv-line-0"]');
      await scanInto(page, '[data-testid="recv-imei-0"]', imei(1));
      await page.waitForFunction(() => document.querySelector('[data-testid="recv-count-0"]')?.textContent?.match(/1/));
      await scanInto(page, '[data-testid="recv-imei-0"]', imei(999));
      await page.waitForSelector('[data-testid="receive-failed"]');
      await scanInto(page, '[data-testid="recv-imei-0"]', imei(2));
      await page.waitForFunction(() => document.querySelector('[data-testid="recv-count-0"]')?.textContent?.match(/2/));
      await page.fill('[data-testid="recv-qty-1"]', '20');
      await page.click('[data-testid="recv-in-1"]');
      await page.waitForSelector('[data-testid="recv-line-1"].full');
      await fits(page, `receive ${lang}`);
      await shot(page, `receive-${lang}-1024`);
      await page.click('[data-testid="receive-save"]');
      await page.waitForSelector('[data-testid="buying-screen"]');
      const stored = await page.evaluate(async ([id, itemId]) => {
        const io = window.kestrovaData.io;
        return {
          p: await io.get('purchases', id),
          units: (await io.list('units')).filter((u) => u.purchaseId === id).map((u) => u.imei).sort(),
          item: await io.get('items', itemId),
        };
      }, [p.id, fx.item.id]);
      check(stored.p.received === true && stored.p.receipt.received === 22 && stored.p.receipt.complete === false, `receipt ${JSON.stringify(stored.p.receipt)}`);
      check(stored.p.receipt.failed.length === 1 && stored.p.receipt.failed[0].code === 'IMEI_TAKEN', 'the refused IMEI is kept on the purchase');
      check(JSON.stringify(stored.units) === JSON.stringify([imei(1), imei(2)]), `units taken in ${JSON.stringify(stored.units)}`);
      check(stored.item.qty === 18 && stored.item.cost === 5000, `glass after goods in ${stored.item.qty} at ${stored.item.cost}`);

      // Pay half from the drawer, from the purchase's sheet.
      await page.click(`[data-testid="open-${p.no}"]`);
      await page.waitForSelector('[data-testid="sheet-failed"]');
      await page.click('[data-testid="buy-pay"]');
      await page.waitForSelector('[data-testid="pay-dialog"]');
      await page.click('[data-testid="pay-half"]');
      await fits(page, `pay ${lang}`);
      await shot(page, `pay-${lang}-1024`);
      await page.click('[data-testid="pay-save"]');
      await page.waitForSelector('[data-testid="pay-dialog"]', { state: 'detached' });
      await page.waitForFunction(() => /650000/.test(document.querySelector('[data-testid="sheet-owing"] .v')?.textContent?.replace(/[^0-9]/g, '') ?? ''));
      await page.keyboard.press('Escape');

      // The company's owing, on the list and on its card.
      await go(page, 'companies', 'companies-screen');
      check(digits(await text(page, `[data-testid="owing-${fx.company.id}"]`)) === 650000, 'the company owes half');
      await fits(page, `companies ${lang}`);
      await shot(page, `companies-${lang}-1024`);
      await page.click(`[data-testid="company-${fx.company.id}"]`);
      await page.waitForSelector('[data-testid="card-payments"]');
      check(digits(await text(page, '[data-testid="card-owing"] .v')) === 650000, 'the card shows what is owed');
      await fits(page, `company card ${lang}`);
      await shot(page, `card-${lang}-1024`);
      const paid = await page.evaluate(async (id) => (await window.kestrovaData.io.list('money')).filter((m) => m.companyId === id).map((m) => [m.dir, m.amount, m.shiftId ? 'shift' : 'none']), fx.company.id);
      check(JSON.stringify(paid) === '[["out",650000,"shift"]]', `the drawer's money record ${JSON.stringify(paid)}`);
    },
  };
}

function tradein(lang) {
  return {
    name: `${lang}: a clerk buys a used phone over the counter within the trade-in limit, and sees no supplier's money`,
    async run(ctx) {
      const page = await signedIn(ctx, lang, 'u-clerk', '5791');
      await go(page, 'companies', 'companies-screen');
      check((await text(page, '[data-testid="companies-owed"] .v')).includes('•••'), 'the owing is shown to a clerk without the right');
      await go(page, 'buying/tradein', 'tradein-screen');
      await page.fill('[data-testid="ti-imei"]', imei(4242));
      await page.fill('[data-testid="ti-device"]', 'Apple iPhone 13 128GB');
      await page.fill('[data-testid="ti-seller"]', 'کاروان ئەحمەد');
      await page.fill('[data-testid="ti-phone"]', '07701112222');
      await page.fill('[data-testid="ti-id"]', 'A-5511');
      for (const k of ['icloud', 'imei', 'works', 'id']) await page.click(`[data-testid="ti-chk-${k}"]`);
      await page.fill('[data-testid="ti-paid"]', '٣٥٠٬٠٠٠');
      await page.waitForSelector('[data-testid="ti-why"]');
      check(await page.isDisabled('[data-testid="ti-buy"]'), 'a price over the clerk\'s limit can be bought');
      await page.fill('[data-testid="ti-paid"]', '250000');
      await page.waitForSelector('[data-testid="ti-why"]', { state: 'detached' });
      await fits(page, `trade-in ${lang}`);
      await shot(page, `tradein-${lang}-1024`);
      await page.click('[data-testid="ti-buy"]');
      await page.waitForSelector('[data-testid="ti-done"]', { timeout: 10000 });
      const bought = await page.evaluate(async (n) => {
        const io = window.kestrovaData.io;
        const t = (await io.list('tradeins')).find((x) => x.imei === n);
        const u = (await io.list('units')).find((x) => x.imei === n);
        return { t: t && [t.paid, t.settlement, t.sellerName], u: u && [u.status, u.condition, u.cost, u.source] };
      }, imei(4242));
      check(JSON.stringify(bought) === JSON.stringify({ t: [250000, 'cash', 'کاروان ئەحمەد'], u: ['stock', 'used', 250000, 'tradein'] }), `the trade-in ${JSON.stringify(bought)}`);
    },
  };
}

export const tests = [flow('ku'), flow('ar'), tradein('ku'), tradein('ar')];
