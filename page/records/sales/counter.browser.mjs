// The counter as a cashier meets it, in Kurdish and in Arabic at 1024x768:
// the PIN typed with the keyboard's own digits; a scanner burst that stalls
// in the middle (in the scan field and with a button focused) still adds its
// device, and an IMEI that finds nothing stays in the field, selected; a
// device priced under its floor is marked on its line, a manager types their
// PIN on the cashier's screen and the sale goes on, journalled with both
// names, and Enter after a quick-cash tap confirms; F7 adds a new customer
// without leaving the sale; the top bar keeps the shop's and the user's
// names whole beside the window's buttons. Screenshots go to KESTROVA_SHOTS (default:
// artifacts/counter-shots at the top of the checkout).
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, checkFits, signIn, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);
const SHOTS = process.env.KESTROVA_SHOTS || join(dirname(fileURLToPath(import.meta.url)), '../../../artifacts/counter-shots');

const CASHIER_PERMS = ['credit', 'custDebt', 'saleCustomer', 'voidOwn', 'returnsAllow', 'unitSell', 'drawerClose', 'warrantyIssue', 'refundIssue'];
const USERS = [
  testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START }),
  testAccount({ id: 'u-m', name: 'هێمن عومەر', role: 'manager', pin: '357913', at: START, perms: { approve: true } }),
  testAccount({
    id: 'u-c', name: 'ژیلا مەحمود', role: 'staff', pin: '2468', at: START, preset: 'cashier',
    pages: ['sale', 'returns', 'invoices', 'customers', 'items', 'units', 'imei', 'shift'],
    perms: Object.fromEntries(CASHIER_PERMS.map((k) => [k, true])),
    limits: { discountMaxPct: 3, discountMaxAmount: 15000, creditMax: 250000, customerDebtCeiling: 1500000, voidWindowMin: 10, refundMax: 50000 },
  }),
];

/** The cashier's PIN as each keyboard types it: Persian digits on the Sorani one, Arabic-Indic on the Arabic one. */
const PIN_KEYS = { ku: '۲۴۶۸', ar: '٢٤٦٨' };
const MANAGER_KEYS = { ku: '۳۵۷۹۱۳', ar: '357913' };

/** A fresh page at 1024x768 in `lang` over the demo shop with the accounts above, not yet opened. */
async function freshPage(ctx, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'demo', shopName: 'مۆبایلی ئاسۆی سلێمانی', printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  return page;
}

async function signedIn(ctx, lang) {
  const page = await freshPage(ctx, lang);
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-c"]', { timeout: 20000 });
  await pressKeys(page, PIN_KEYS[lang]);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 })
    .catch(() => check(false, `${lang}: the PIN pad did not take ${PIN_KEYS[lang]} from the keyboard`));
  await go(page, 'shift', 'shift-screen');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
  await go(page, 'sale', 'sale-screen');
  return page;
}

/**
 * Keys as a Sorani or Arabic keyboard sends them (the key is the digit of
 * that script), sent inside the page: the browser's own keyboard knows only
 * the US layout's keys.
 */
async function pressKeys(page, text) {
  await page.evaluate((t) => {
    for (const key of t) (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, text);
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/**
 * A scanner's burst that stalls: key events sent inside the page a moment
 * apart, then a pause of `pause` ms (the machine busy), then the rest and
 * Enter, to whatever has the focus. Events sent this way do not type into
 * a field; the page's own scan routing is what is tested.
 */
async function stalledScan(page, code, cut, pause) {
  await page.evaluate(async ([c, at, ms]) => {
    const send = (keys) => {
      const el = document.activeElement || document.body;
      for (const key of keys) el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    };
    send([...c.slice(0, at)]);
    await new Promise((r) => setTimeout(r, ms));
    send([...c.slice(at), 'Enter']);
  }, [code, cut, pause]);
}

/** Stock units of the demo shop: two sold at or above their floor, one priced under it. */
async function fixtures(page) {
  return page.evaluate(async () => {
    const io = window.kestrovaData.io;
    const models = new Map((await io.list('models')).map((m) => [m.id, m]));
    const units = (await io.list('units')).filter((u) => u.status === 'stock' && !u.voidedAt && u.imei && models.has(u.modelId));
    const priceOf = (u) => (u.price > 0 ? u.price : models.get(u.modelId).price);
    const floorOf = (u) => Number(models.get(u.modelId).floor) || 0;
    const fine = units.filter((u) => priceOf(u) >= floorOf(u));
    const under = units.find((u) => floorOf(u) > 0 && priceOf(u) < floorOf(u));
    return { a: fine[0], b: fine[1], under };
  });
}

/**
 * The top bar at 1024 wide keeps the shop's and the user's names whole with
 * the window's own three buttons on it. The page draws those only inside the
 * till, so a block of their size stands in for them here.
 */
async function topBarFits(page, lang) {
  const cut = await page.evaluate(() => {
    const bar = document.querySelector('[data-testid="topbar"]');
    const stand = document.createElement('div');
    stand.className = 'win-controls';
    stand.style.cssText = 'width: 132px; height: 44px; flex: none';
    bar.prepend(stand);
    const whole = (sel) => {
      const el = bar.querySelector(sel);
      return !!el && el.getBoundingClientRect().width > 0 && el.scrollWidth <= el.clientWidth + 1;
    };
    const out = [];
    if (!whole('.brand .shop')) out.push('shop name');
    if (!whole('.account > span:last-child')) out.push('user name');
    if (bar.scrollWidth > bar.clientWidth + 1) out.push('the bar overflows');
    stand.remove();
    return out;
  });
  check(cut.length === 0, `${lang}: the top bar at 1024 cuts ${cut.join(', ')}`);
}

const lineCount = (page) => page.$$eval('[data-testid^="line-"]', (l) => l.length);

function flow(lang) {
  return {
    name: `${lang}: a stalled scan is kept, a manager approves under the floor on the spot, F7 adds a new customer`,
    async run(ctx) {
      const page = await signedIn(ctx, lang);
      await topBarFits(page, lang);
      const fx = await fixtures(page);
      check(fx.a && fx.b && fx.under, `the demo shop has devices at and under their floor ${JSON.stringify(Object.keys(fx))}`);

      // Typed for real into the scan field, with a pause in the middle: the whole IMEI is taken.
      await page.focus('[data-testid="sale-scan"]');
      await page.keyboard.type(fx.a.imei.slice(0, 8));
      await page.waitForTimeout(150);
      await page.keyboard.type(fx.a.imei.slice(8));
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="line-0"]', { timeout: 10000 })
        .catch(() => check(false, 'an IMEI typed with a pause in the middle was lost'));
      // A burst into a focused button, stalled for 200 ms: one scan, not two halves.
      await page.focus('[data-testid="tab-park"]');
      await stalledScan(page, fx.b.imei, 7, 200);
      await page.waitForSelector('[data-testid="line-1"]', { timeout: 10000 })
        .catch(() => check(false, 'a stalled burst on a focused button was lost'));
      check((await page.textContent('[data-testid="line-1"]')).includes(fx.b.imei), 'the stalled burst added its own device');

      // An IMEI that is not in the shop stays in the field, selected, with the message.
      const unknown = '990000862471854';
      await page.focus('[data-testid="sale-scan"]');
      await page.keyboard.type(unknown);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="sale-note"]');
      await page.waitForFunction((c) => {
        const f = document.querySelector('[data-testid="sale-scan"]');
        return f && f.value === c && f.selectionStart === 0 && f.selectionEnd === c.length && document.activeElement === f;
      }, unknown, { timeout: 5000 }).catch(() => check(false, 'the unknown IMEI was not left in the field, selected'));
      await shot(page, `counter-notfound-${lang}`);

      // A device under its floor is marked the moment it is added.
      await page.keyboard.type(fx.under.imei);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="underfloor-2"]', { timeout: 10000 })
        .catch(() => check(false, 'the line under its floor is not marked when added'));

      // F7: a customer not on file is added with a name and a phone, and taken for the sale.
      await page.keyboard.press('F7');
      await page.waitForSelector('[data-testid="customer-picker"]');
      await page.fill('[data-testid="customer-search"]', 'دلێر ئازاد');
      await page.waitForSelector('.sl-custlist', { state: 'detached' });
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="sale-new-customer"]');
      check(await page.inputValue('[data-testid="new-customer-name"]') === 'دلێر ئازاد', 'the typed name is carried into the new customer');
      await page.fill('[data-testid="new-customer-phone"]', '0750 444 5566');
      await shot(page, `counter-new-customer-${lang}`);
      await page.click('[data-testid="new-customer-save"]');
      await page.waitForSelector('[data-testid="sale-new-customer"]', { state: 'detached' });
      check((await page.textContent('[data-testid="sale-customer"]')).includes('دلێر ئازاد'), 'the new customer is on the sale');
      check(await lineCount(page) === 3, 'the cart kept its lines while the customer was added');

      // Pay: the floor stops the cashier; a manager types their PIN here.
      await page.keyboard.press('F9');
      await page.waitForSelector('[data-testid="floor-dialog"]');
      await page.click('[data-testid="floor-ask"]');
      await page.waitForSelector('[data-testid="approve-now"]');
      await shot(page, `counter-approve-now-${lang}`);
      // The cashier's own PIN does not approve.
      for (const k of '246800') await page.keyboard.press(k);
      await page.waitForSelector('[data-testid="approve-now"] [data-testid="pin-message"]');
      await pressKeys(page, MANAGER_KEYS[lang]);
      await page.waitForSelector('[data-testid="pay-sheet"]', { timeout: 10000 });
      // Enter after a quick-cash tap confirms, rather than tapping it again.
      const quick = await page.$('[data-testid^="quick-"]');
      check(!!quick, 'quick cash amounts are offered');
      await quick.click();
      const before = await page.evaluate(async () => (await window.kestrovaData.io.list('invoices')).map((i) => i.id));
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="done-approval"]', { timeout: 10000 });
      const inv = await page.evaluate(async (ids) => (await window.kestrovaData.io.list('invoices')).find((i) => !ids.includes(i.id)), before);
      check(inv && inv.approval === 'approved' && inv.flags.includes('priceOverride') && inv.customerName === 'دلێر ئازاد',
        `the sale went on with the manager's approval ${JSON.stringify(inv && { approval: inv.approval, flags: inv.flags, customer: inv.customerName })}`);
      const journal = await page.evaluate(async () => {
        const p = window.kestrovaData.persist;
        const out = [];
        for (const k of (await p.keys()).filter((x) => x.startsWith('journal.seg.')).sort()) out.push(...((await p.get(k)) ?? []));
        return out.filter((e) => String(e.type).startsWith('approval.')).map((e) => [e.type, e.userName, e.payload.state]);
      });
      check(JSON.stringify(journal) === JSON.stringify([['approval.request', 'ژیلا مەحمود', 'pending'], ['approval.decide', 'هێمن عومەر', 'approved']]),
        `the approval is journalled with both names ${JSON.stringify(journal)}`);
      await shot(page, `counter-done-${lang}`);
    },
  };
}

/** The owner sets a 12 % surcharge on credit, rounded up to 1,000, in both languages; the example line shows the credit price. */
const pricing = {
  name: 'the pricing rule is set on its settings screen, its example priced as a sale would be, in both languages at 1024x768',
  async run(ctx) {
    for (const lang of ['ku', 'ar']) {
      const page = await freshPage(ctx, lang);
      await signIn(page, ctx.url, 'u-owner', '135790');
      await go(page, 'settings/pricing', 'pricing-screen');
      await page.click('[data-testid="pricing-credit"]');
      await page.fill('[data-testid="pricing-pct"]', '12x');
      await page.waitForSelector('[data-testid="pricing-error"]');
      check(await page.isDisabled('[data-testid="pricing-save"]'), 'a percent that is not a number cannot be saved');
      await page.fill('[data-testid="pricing-pct"]', lang === 'ku' ? '۱۲' : '١٢');
      await page.click('[data-testid="pricing-round-1000"]');
      const example = await page.textContent('[data-testid="pricing-example"]');
      check(example.includes('1,120,000'), `the example shows the credit price ${example}`);
      await shot(page, `pricing-${lang}`);
      await page.click('[data-testid="pricing-save"]');
      await page.waitForSelector('[data-testid="pricing-msg"]');
      const rule = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-settings')).pricing);
      check(JSON.stringify(rule) === JSON.stringify({ pct: 12, applyTo: 'credit', roundTo: 1000, showOnInvoice: false }), `the rule is stored ${JSON.stringify(rule)}`);
      await checkFits(page, `pricing ${lang}`);
      await page.close();
    }
  },
};

export const tests = [flow('ku'), flow('ar'), pricing];
