// Selling in Chromium, in Kurdish and in Arabic: a cashier sells on credit to
// a customer whose debt goes over the cashier's credit limit (the sale goes
// through and an approval request is filed), takes one line of it back, and
// then sells with the keyboard alone (scan from a button, search, quantity,
// pay with change, print) and voids that sale; an owner sells a phone on
// instalments and collects its first payment from the customer's card. Screens are checked for 44-px
// targets, nothing below the fold and no sideways scroll, and screenshots
// are left in KESTROVA_SHOTS (default: artifacts/sales-shots at the top of the checkout).
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0); // 10:00 in Baghdad
const SHOTS = process.env.KESTROVA_SHOTS || join(dirname(fileURLToPath(import.meta.url)), '../../../artifacts/sales-shots');

function account(id, name, role, extra, pin) {
  return testAccount({ id, name, role, pin, at: START, ...extra });
}

const CASHIER_PERMS = ['credit', 'custDebt', 'saleCustomer', 'voidOwn', 'returnsAllow', 'unitSell', 'recvCustomerDebt', 'drawerClose',
  'warrantyIssue', 'repairOpen', 'repairClose', 'saleReprint', 'instalmentOpen', 'refundIssue'];

const USERS = [
  account('u-owner', 'ئاراس کەریم', 'owner', {}, '135790'),
  // The shop's cashier: credit up to 250,000 on their own say, customers up to 1,500,000.
  account('u-c', 'ژیلا مەحمود', 'staff', {
    preset: 'cashier',
    pages: ['sale', 'returns', 'invoices', 'customers', 'items', 'units', 'imei', 'shift'],
    perms: Object.fromEntries(CASHIER_PERMS.map((k) => [k, true])),
    limits: { discountMaxPct: 3, discountMaxAmount: 15000, creditMax: 250000, customerDebtCeiling: 1500000, voidWindowMin: 10, refundMax: 50000, instalmentMax: 1500000 },
  }, '2468'),
];

async function signedIn(ctx, { lang = 'ku', width = 1366, height = 768, user = 'u-c', pin = '2468' } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width, height });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'demo', shopName: 'Kestrova', printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await page.goto(ctx.url);
  await page.click(`[data-testid="user-${user}"]`, { timeout: 20000 });
  for (const k of pin) await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  // The drawer takes the sale's cash: the sale screen says so, and the cashier opens a shift first.
  await go(page, 'sale', 'sale-screen');
  if (await page.$('[data-testid="sale-noshift"]')) await page.click('[data-testid="sale-open-shift"]');
  else await go(page, 'shift', 'shift-screen');
  await page.waitForSelector('[data-testid="shift-screen"]');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

/**
 * A keyboard-wedge scanner's burst: key events a millisecond apart, then
 * Enter, sent inside the page to whatever has the focus (typed through the
 * browser's input pipeline, a busy machine spaces the keys further apart
 * than any scanner does).
 */
async function scan(page, code) {
  await page.evaluate((c) => {
    const el = document.activeElement || document.body;
    for (const key of [...c, 'Enter']) el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, code);
}

/** F9 opens the payment sheet, at once, whatever dialog closed just before. */
async function openPay(page) {
  await page.keyboard.press('F9');
  await page.waitForSelector('[data-testid="pay-sheet"]');
}

/**
 * Enter takes the customer the picker highlights, and F9 follows the moment
 * the picker leaves the screen, as a quick cashier's hands do. Both keys are
 * sent inside the page, so the check holds however slow the machine is.
 */
async function pickThenPay(page) {
  const seen = await page.evaluate(() => new Promise((done) => {
    const key = (k) => (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
    const watch = new MutationObserver(() => {
      if (document.querySelector('[data-testid="customer-picker"]')) return;
      watch.disconnect();
      key('F9');
      done('gone');
    });
    watch.observe(document.body, { childList: true, subtree: true });
    setTimeout(() => { watch.disconnect(); done('still open'); }, 5000);
    key('Enter');
  }));
  check(seen === 'gone', `the picker did not take the customer on Enter (${seen})`);
  await page.waitForSelector('[data-testid="pay-sheet"]', { timeout: 5000 })
    .catch(() => check(false, 'F9 pressed as the customer picker left opened nothing'));
}

/** The invoice written since `before` (a list of ids). */
async function newInvoice(page, before) {
  return page.evaluate(async (ids) => (await window.kestrovaData.io.list('invoices')).find((i) => !ids.includes(i.id)), before);
}
const invoiceIds = (page) => page.evaluate(async () => (await window.kestrovaData.io.list('invoices')).map((i) => i.id));

const digits = (s) => Number(String(s ?? '').replace(/[^0-9-]/g, ''));
const text = (page, sel) => page.textContent(sel, { timeout: 5000 }).then((t) => t ?? '');

/** Nothing the user must read below the fold, every target 44 px or more, no sideways scroll. */
async function fits(page, what) {
  const bad = await page.evaluate(() => {
    const out = [];
    const h = window.innerHeight;
    for (const el of document.querySelectorAll('.page button, .page input, .page a.btn, .kit-dialog button, .kit-dialog input')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || el.hidden) continue;
      const name = el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20);
      if (r.height < 43.5) out.push(`small ${el.tagName} ${name} ${r.height}`);
      if (r.bottom > h + 1 && !el.closest('.kit-scroll, .sl-cart, .sl-recent, .kit-dialog-body')) out.push(`below the fold ${name} ${r.bottom}`);
    }
    if (document.documentElement.scrollWidth > window.innerWidth + 1) out.push('scrolls sideways');
    if (document.documentElement.scrollHeight > window.innerHeight + 1 && document.querySelector('[data-testid="sale-screen"]')) out.push('the sale screen scrolls');
    return out;
  });
  check(bad.length === 0, `${what}: ${bad.join('; ')}`);
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/** A unit in stock, an accessory in stock, and a customer who owes 200,000, from the demo shop. */
async function fixtures(page) {
  return page.evaluate(async (at) => {
    const io = window.kestrovaData.io;
    const units = (await io.list('units')).filter((u) => u.status === 'stock' && !u.voidedAt && u.imei);
    const items = (await io.list('items')).filter((i) => i.kind !== 'part' && !i.voidedAt && i.qty > 2 && i.price > 0);
    const c = await io.create('customers', { name: 'هێمن سەلیم', phone: '07701112233', debt: 200000, invoices: 1, lastAt: at, note: '' }, 'c');
    return { unit: units[0], unit2: units[1], item: items[0], item2: items[1], customer: c };
  }, START);
}

function flow(lang) {
  return {
    name: `${lang}: a credit sale over the cashier's limit files an approval, one line comes back, a keyboard-only sale is voided`,
    async run(ctx) {
      const page = await signedIn(ctx, { lang, width: 1024, height: 768 });
      const fx = await fixtures(page);
      check(fx.unit && fx.item && fx.item2, `demo shop has stock ${JSON.stringify(Object.keys(fx))}`);
      await go(page, 'sale', 'sale-screen');

      // The scanner's burst lands while a button has the focus: the line is added all the same.
      await page.focus('[data-testid="tab-park"]');
      await scan(page, fx.unit.imei);
      await page.waitForSelector('[data-testid="line-0"]');
      check((await text(page, '[data-testid="line-0"]')).includes(fx.unit.imei), 'the unit line shows its IMEI');
      // The same IMEI again is refused, with the line's name.
      await page.focus('[data-testid="sale-scan"]');
      await scan(page, fx.unit.imei);
      await page.waitForSelector('[data-testid="sale-note"]');
      check(await page.$$eval('[data-testid^="line-"]', (l) => l.length) === 1, 'a unit is in the cart once');

      // The accessory by name, searched as it is typed; Enter takes the first hit.
      await page.fill('[data-testid="sale-scan"]', fx.item.name);
      await page.waitForSelector('[data-testid="sale-hits"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="line-1"]');

      // The customer with F7.
      await page.keyboard.press('F7');
      await page.waitForSelector('[data-testid="customer-picker"]');
      await page.keyboard.type('هێمن سەلیم');
      await page.waitForSelector(`[data-testid="pick-${fx.customer.id}"]`);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="customer-picker"]', { state: 'detached' });
      check((await text(page, '[data-testid="sale-customer"]')).includes('هێمن'), 'the customer is on the sale');
      await fits(page, `sale ${lang}`);
      await shot(page, `sale-${lang}-1024`);

      // Pay on credit: 200,000 owed plus this sale is over the 250,000 the cashier may give.
      const before = await invoiceIds(page);
      await openPay(page);
      await page.click('[data-testid="mode-credit"]');
      await page.waitForSelector('[data-testid="credit-escalation"]');
      await fits(page, `pay sheet credit ${lang}`);
      await shot(page, `pay-credit-${lang}-1024`);
      await page.click('[data-testid="pay-confirm"]');
      await page.waitForSelector('[data-testid="sale-done"]', { timeout: 10000 });
      check((await text(page, '[data-testid="done-approval"]')).length > 0, 'the approval request is shown');
      const sold = await newInvoice(page, before);
      check(sold.mode === 'credit' && sold.approval === 'pending', `invoice ${JSON.stringify({ mode: sold.mode, approval: sold.approval })}`);
      check(sold.approvals.some((a) => a.key === 'creditMax' && a.state === 'pending'), `approvals ${JSON.stringify(sold.approvals)}`);
      const debt = await page.evaluate(async (id) => (await window.kestrovaData.io.get('customers', id)).debt, fx.customer.id);
      check(debt === 200000 + sold.total - sold.paid, `debt ${debt} after a sale of ${sold.total}`);

      // F6: the accessory comes back, taken off the debt.
      await page.keyboard.press('F6');
      await page.waitForSelector('[data-testid="returns-screen"]');
      await page.fill('[data-testid="return-find"]', sold.no);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="return-form"]');
      await page.click('[data-testid="ret-line-1"]');
      await page.waitForFunction(() => Number((document.querySelector('[data-testid="return-amount"]')?.value ?? '').replace(/\D/g, '')) > 0);
      await page.fill('[data-testid="return-reason"]', lang === 'ku' ? 'کڕیار نەیویست' : 'الزبون ما رادها');
      await fits(page, `returns ${lang}`);
      await shot(page, `returns-${lang}-1024`);
      await page.click('[data-testid="return-confirm"]');
      await page.waitForSelector('[data-testid="return-done"]');
      const ret = await page.evaluate(async (id) => (await window.kestrovaData.io.list('returns')).find((r) => r.originId === id), sold.id);
      check(ret.originId === sold.id && ret.lines.length === 1 && ret.debtAmount === ret.amount && ret.cashAmount === 0,
        `return ${JSON.stringify(ret)}`);

      // The keyboard alone: search, quantity, pay with change, print.
      await go(page, 'sale', 'sale-screen');
      await page.keyboard.press('F1');
      await page.keyboard.type(fx.item2.name.slice(0, 6), { delay: 60 });
      await page.waitForSelector('[data-testid="sale-hits"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="line-0"]');
      await page.keyboard.press('F3');
      await page.waitForSelector('[data-testid="line-dialog"]');
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="line-dialog"]', { state: 'detached' });
      check((await text(page, '[data-testid="qty-0"]')).includes('2'), 'quantity 2 from the keyboard');
      const before2 = await invoiceIds(page);
      await openPay(page);
      const payable = digits(await text(page, '[data-testid="pay-payable"] .v'));
      const handed = Math.ceil((payable + 1) / 50000) * 50000;
      await page.keyboard.type(String(handed));
      check(digits(await text(page, '[data-testid="pay-change"] .v')) === handed - payable, 'change shown before confirming');
      await fits(page, `pay sheet cash ${lang}`);
      await shot(page, `pay-cash-${lang}-1024`);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="sale-done"]', { timeout: 10000 });
      check(digits(await text(page, '[data-testid="done-change"]')) === handed - payable, 'change on the done panel');
      await page.keyboard.press('F8');
      await page.waitForSelector('[data-testid="print-notice"]', { timeout: 15000 });
      const cash = await newInvoice(page, before2);
      check(cash.mode === 'cash' && cash.change === handed - payable && cash.lines[0].qty === 2, `cash sale ${JSON.stringify(cash)}`);

      // Void it from the invoices screen.
      await go(page, 'invoices', 'invoices-screen');
      await page.click(`[data-testid="inv-${cash.no}"]`);
      await page.waitForSelector('[data-testid="invoice-detail"]');
      await page.click('[data-testid="inv-void"]');
      await page.waitForSelector('[data-testid="void-dialog"]');
      await page.keyboard.type(lang === 'ku' ? 'هەڵە لە نرخ' : 'غلط بالسعر');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="inv-voided"]');
      const voided = await page.evaluate(async (id) => window.kestrovaData.io.get('invoices', id), cash.id);
      check(!!voided.voidedAt, 'the invoice is voided in the store');
      await page.keyboard.press('Escape');
      await fits(page, `invoices ${lang}`);
      await shot(page, `invoices-${lang}-1024`);
    },
  };
}

/**
 * A customer buys on instalments at the sale screen: the plan is opened by
 * the sale, shows on the customer's card, and its first payment goes into
 * the drawer ledger.
 */
const instalmentSale = {
  name: 'ku: a phone sold on instalments opens the plan on the customer\'s card, and its first payment reaches the drawer',
  async run(ctx) {
    const page = await signedIn(ctx, { lang: 'ku', width: 1366, height: 768, user: 'u-owner', pin: '135790' });
    const fx = await fixtures(page);
    check(fx.unit, 'demo shop has a unit in stock');
    await go(page, 'sale', 'sale-screen');
    await page.focus('[data-testid="sale-scan"]');
    await scan(page, fx.unit.imei);
    await page.waitForSelector('[data-testid="line-0"]');
    await page.keyboard.press('F7');
    await page.waitForSelector('[data-testid="customer-picker"]');
    await page.keyboard.type('هێمن سەلیم');
    await page.waitForSelector(`[data-testid="pick-${fx.customer.id}"]`);
    const before = await invoiceIds(page);
    await pickThenPay(page);
    check((await text(page, '[data-testid="sale-customer"]')).includes('هێمن'), 'the customer is on the sale');
    await page.click('[data-testid="mode-instalment"]');
    await page.fill('[data-testid="instal-months"]', '6');
    // A Kurdish keyboard types the markup in Arabic-Indic digits: ١٠ is ten percent, never none.
    await page.click('[data-testid="markup-percent"]');
    await page.fill('[data-testid="instal-markup"]', '١٠');
    await page.waitForSelector('[data-testid="instal-preview"]');
    await fits(page, 'instalment sheet');
    await page.click('[data-testid="pay-confirm"]');
    await page.waitForSelector('[data-testid="sale-done"]', { timeout: 15000 });
    const sold = await newInvoice(page, before);
    check(sold && sold.customerId === fx.customer.id, `invoice ${JSON.stringify(sold)}`);
    const plan = await page.waitForFunction(async (id) => {
      const plans = await window.kestrovaData.io.list('instalments');
      return plans.find((p) => p.invoiceId === id && !p.voidedAt) ?? null;
    }, sold.id, { timeout: 15000 }).then((h) => h.jsonValue());
    const owed = plan.schedule.reduce((a, r) => a + r.amount, 0);
    check(plan.customerId === fx.customer.id && plan.schedule.length === 6 && owed === plan.financed + plan.markup,
      `plan ${JSON.stringify(plan)}`);
    const financed = sold.total - sold.paid;
    check(plan.markupKind === 'percent' && plan.markupValue === 10 && plan.markup === Math.round(financed / 10 / 250) * 250 && plan.markup > 0,
      `the plan keeps its 10 % markup: ${JSON.stringify({ financed, kind: plan.markupKind, value: plan.markupValue, markup: plan.markup })}`);

    // The customer's card lists the plan, and its first instalment is collected there.
    await go(page, 'customers', 'customers-screen');
    await page.fill('[data-testid="customer-search"]', '0770 111 2233');
    await page.click(`[data-testid="open-${fx.customer.id}"]`);
    await page.waitForSelector('[data-testid="customer-card"] [data-testid="card-name"]');
    await page.waitForSelector(`[data-testid="plan-open-${plan.id}"]`);
    await page.click(`[data-testid="collect-${plan.id}"]`);
    await page.waitForSelector('[data-testid="collect-form"]');
    const proposed = digits(await page.inputValue('[data-testid="collect-amount"]'));
    check(proposed === plan.schedule[0].amount, `collect proposes the first instalment, got ${proposed}`);
    await page.click('[data-testid="collect-save"]');
    await page.waitForSelector('[data-testid="collect-form"]', { state: 'detached' });
    // The payment is in; its receipt is offered, and declined here.
    await page.click('[data-testid="collect-print-skip"]');
    await page.waitForSelector('[data-testid="collect-print"]', { state: 'detached' });
    const booked = await page.evaluate(async () => {
      const p = window.kestrovaData.persist;
      const out = [];
      for (const k of (await p.keys()).filter((k) => k.startsWith('ledger.seg.')).sort()) out.push(...((await p.get(k)) ?? []));
      const pays = await window.kestrovaData.io.list('instalmentPays');
      return out.filter((m) => m.kind === 'debtIn' && pays.some((x) => x.id === m.refId));
    });
    check(booked.length === 1 && booked[0].amount === plan.schedule[0].amount, `ledger ${JSON.stringify(booked)}`);
    await shot(page, 'instalment-card-ku-1366');
  },
};

/**
 * Numbers typed on the shop's keyboards: a Sorani keyboard types Extended
 * digits ("۱۰"), an Arabic one Arabic-Indic ("١٠"). Both must give the same
 * discount as "10", and a price typed with separators must be read whole.
 */
const keyboards = {
  name: 'ku: a discount of "۱۰" typed on a Sorani keyboard takes 10 %, and the invoice keeps it',
  async run(ctx) {
    const page = await signedIn(ctx, { lang: 'ku', user: 'u-owner', pin: '135790' });
    const fx = await fixtures(page);
    await go(page, 'sale', 'sale-screen');
    await page.focus('[data-testid="sale-scan"]');
    await scan(page, fx.unit.imei);
    await page.waitForSelector('[data-testid="line-0"]');

    // The line's price typed in Arabic-Indic digits with the Arabic thousands sign.
    await page.click('[data-testid="price-0"]');
    await page.waitForSelector('[data-testid="line-dialog"]');
    await page.fill('[data-testid="line-price"]', '٥٠٠٬٠٠٠');
    check(await page.inputValue('[data-testid="line-price"]') === '500,000', 'the typed price is shown grouped in Western digits');
    await page.click('[data-testid="line-save"]');
    await page.waitForSelector('[data-testid="line-dialog"]', { state: 'detached' });
    check(digits(await text(page, '[data-testid="price-0"]')) === 500000, 'the price typed in Arabic-Indic digits is 500,000');

    await page.keyboard.press('F4');
    await page.waitForSelector('[data-testid="discount-dialog"]');
    for (const [typed, taken] of [['10', 50000], ['١٠', 50000], ['۱۰', 50000], ['۱۲٫۵', 62500]]) {
      await page.fill('[data-testid="discount-pct"]', typed);
      await page.waitForFunction(([want]) => {
        const el = document.querySelector('[data-testid="discount-taken"]');
        return el && Number(el.textContent.replace(/[^0-9]/g, '').replace(/^0+/, '') || 0) === want;
      }, [taken], { timeout: 5000 }).catch(() => {});
      check(digits(await text(page, '[data-testid="discount-taken"]')) === taken, `"${typed}" takes ${taken}`);
    }
    // Text that is not a number is marked and cannot be saved; it is never a 0 % discount.
    await page.fill('[data-testid="discount-pct"]', '۱x');
    check(await page.getAttribute('[data-testid="discount-pct"]', 'aria-invalid') === 'true', 'a wrong percent is marked');
    check(await page.isDisabled('[data-testid="discount-save"]'), 'a wrong percent cannot be saved');
    await page.fill('[data-testid="discount-pct"]', '۱۰');
    await page.click('[data-testid="discount-save"]');
    await page.waitForSelector('[data-testid="discount-dialog"]', { state: 'detached' });
    check(Math.abs(digits(await text(page, '[data-testid="sale-discount"]'))) === 50000, 'the cart shows the 10 % discount');
    check(digits(await text(page, '[data-testid="sale-total"]')) === 450000, 'the total is 450,000');

    const before = await invoiceIds(page);
    // 450,000 may be under the device's floor price: the owner sells anyway.
    await page.keyboard.press('F9');
    await page.waitForSelector('[data-testid="pay-sheet"], [data-testid="floor-dialog"]');
    if (await page.$('[data-testid="floor-dialog"]')) await page.click('[data-testid="floor-yes"]');
    await page.waitForSelector('[data-testid="pay-sheet"]');
    await page.fill('[data-testid="pay-handed"]', '۵۰۰٬۰۰۰');
    await page.waitForFunction(() => /50/.test(document.querySelector('[data-testid="pay-change"]')?.textContent ?? ''));
    check(digits(await text(page, '[data-testid="pay-change"]')) === 50000, 'the change from 500,000 typed in Extended digits is 50,000');
    await page.click('[data-testid="pay-confirm"]');
    await page.waitForSelector('[data-testid="sale-done"]', { timeout: 10000 });
    const inv = await newInvoice(page, before);
    check(inv && inv.discount.pct === 10 && inv.discount.applied === 50000 && inv.total === 450000,
      `the invoice keeps the 10 % discount ${JSON.stringify(inv && { d: inv.discount, total: inv.total })}`);
  },
};

export const tests = [
  flow('ku'),
  flow('ar'),
  instalmentSale,
  keyboards,
  {
    name: 'the screens fit 1366x768 and 1024x768 in both languages',
    async run(ctx) {
      for (const lang of ['ku', 'ar']) {
        for (const [width, height] of [[1366, 768], [1024, 768]]) {
          // The owner sees every tender, the trade-in among them.
          const page = await signedIn(ctx, { lang, width, height, user: 'u-owner', pin: '135790' });
          const fx = await fixtures(page);
          await go(page, 'sale', 'sale-screen');
          await page.focus('[data-testid="sale-scan"]');
          for (const u of [fx.unit, fx.unit2].filter(Boolean)) await scan(page, u.imei);
          await page.fill('[data-testid="sale-scan"]', fx.item.name);
          await page.waitForSelector('[data-testid="sale-hits"]');
          await shot(page, `sale-search-${lang}-${width}`);
          await page.keyboard.press('Enter');
          await page.waitForSelector('[data-testid="line-2"]');
          await fits(page, `sale ${lang} ${width}`);
          await shot(page, `sale-lines-${lang}-${width}`);
          // F2 parks the cart and starts an empty one; its tab brings it back.
          await page.keyboard.press('F2');
          await page.waitForFunction(() => !document.querySelector('[data-testid="line-0"]'));
          const parked = await page.$$('[data-testid^="tab-t-"]');
          check(parked.length === 1, `one parked tab, saw ${parked.length}`);
          await parked[0].click();
          await page.waitForSelector('[data-testid="line-2"]');
          await page.keyboard.press('F9');
          await page.waitForSelector('[data-testid="pay-sheet"]');
          await fits(page, `pay ${lang} ${width}`);
          await shot(page, `pay-${lang}-${width}`);
          await page.click('[data-testid="tender-usd"]');
          await page.waitForSelector('[data-testid="tender-dialog"]');
          await shot(page, `usd-${lang}-${width}`);
          await page.keyboard.press('Escape');
          await page.click('[data-testid="mode-instalment"]');
          await page.waitForSelector('[data-testid="need-customer"]');
          await fits(page, `instalment ${lang} ${width}`);
          await shot(page, `pay-instalment-${lang}-${width}`);
          await page.click('[data-testid="mode-cash"]');
          await page.click('[data-testid="tender-tradein"]');
          await page.waitForSelector('[data-testid="tradein-dialog"]');
          await fits(page, `trade-in ${lang} ${width}`);
          await shot(page, `tradein-${lang}-${width}`);
          await page.keyboard.press('Escape');
          await page.keyboard.press('Escape');
          await go(page, 'invoices', 'invoices-screen');
          await fits(page, `invoices ${lang} ${width}`);
          await go(page, 'returns', 'returns-screen');
          await fits(page, `returns ${lang} ${width}`);
          await shot(page, `returns-pick-${lang}-${width}`);
          await page.close();
        }
      }
    },
  },
];
