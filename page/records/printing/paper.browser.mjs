// Training and the customer's paper in Chromium, in Kurdish and in Arabic at
// 1024x768: a trainee parks, sells and opens the bench in the practice shop,
// and afterwards the real shop's records, key-value data and local storage are
// as they were; an owner sells a phone on instalments with a percentage
// markup, and the receipt the sale prints shows the first due date and the
// markup; the owner prints a label sheet from the units list, sent to a
// private CUPS queue through the till's own call entry when it is built.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, PAGE_DIR, testAccount } from '../../tests/browser/harness.mjs';
import { cupsAvailable, startPrivateCups } from './private_cups.mjs';

const START = Date.UTC(2026, 11, 15, 8, 0); // 11:00 in Baghdad
const COLLECTIONS = [...readFileSync(join(PAGE_DIR, 'data', 'collections.ts'), 'utf8')
  .match(/export const COLLECTIONS = \[([\s\S]*?)\]/)[1].matchAll(/'([a-zA-Z]+)'/g)].map((m) => m[1]);

const USERS = [
  testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START }),
  testAccount({
    id: 'u-tr', name: 'شاگرد', role: 'staff', pin: '2468', at: START, preset: 'trainee', adapter: 'training',
    pages: ['sale', 'imei', 'repairs'], perms: { credit: true, custDebt: true, saleCustomer: true, voidOwn: true },
    limits: { discountMaxPct: 3, voidWindowMin: 10 },
  }),
];

async function opened(ctx, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'demo', shopName: 'Kestrova', printAuto: true, previewBeforePrint: true, a4Printer: 'Labels' }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  return page;
}

async function signIn(page, id, pin) {
  await page.click(`[data-testid="user-${id}"]`, { timeout: 20000 });
  for (const k of pin) await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
}

async function signOut(page) {
  await page.click('[data-testid="account"]');
  await page.click('[data-testid="switch-user"]');
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 10000 });
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

async function openShift(page) {
  await go(page, 'shift', 'shift-screen');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
}

/** Scans a code into the sale screen as a wedge scanner does, and waits for the line. */
async function scanLine(page, code) {
  await page.focus('[data-testid="sale-scan"]');
  await page.evaluate((c) => {
    const el = document.activeElement || document.body;
    for (const key of [...c, 'Enter']) el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, code);
  await page.waitForSelector('[data-testid="line-0"]', { timeout: 10000 });
}

/** The real shop as bytes: every record, every key-value entry, every local key. */
function snapshot(page) {
  return page.evaluate(async (names) => {
    const d = window.kestrovaData;
    const store = {};
    for (const c of names) store[c] = await d.io.list(c, { includeVoided: true });
    const kv = {};
    for (const k of (await d.persist.keys()).sort()) kv[k] = await d.persist.getBlob(k);
    const local = {};
    for (const k of Object.keys(localStorage).sort()) local[k] = localStorage.getItem(k);
    return { store: JSON.stringify(store), kv: JSON.stringify(kv), local };
  }, COLLECTIONS);
}

/** Local keys with the trainee's own sign-in taken out (when and how the PIN was typed is the till's record). */
function withoutSignIn(local) {
  const users = JSON.parse(local['vorn-users']).map((u) => (u.id === 'u-tr' ? { ...u, lastSignInAt: null, pinFails: 0, pinLastFailAt: 0 } : u));
  return JSON.stringify({ ...local, 'vorn-users': JSON.stringify(users) });
}

const trainee = (lang) => ({
  name: `${lang}: a trainee parks, sells and opens the bench in practice; the real shop is byte for byte as it was`,
  async run(ctx) {
    const page = await opened(ctx, lang);
    await signIn(page, 'u-owner', '135790');
    await openShift(page);
    // The real shop's work in progress: a cart parked at the till.
    const item = await page.evaluate(async () => (await window.kestrovaData.io.list('items')).find((i) => i.kind !== 'part' && !i.voidedAt && i.qty > 3 && i.sku));
    check(item, 'the demo shop has an accessory with a barcode');
    await go(page, 'sale', 'sale-screen');
    await scanLine(page, item.sku);
    await page.keyboard.press('F2');
    await page.waitForSelector('[data-testid="line-0"]', { state: 'detached', timeout: 10000 });
    await signOut(page);
    const before = await snapshot(page);
    check(before.kv.includes(item.id), 'the real parked cart is in the key-value data');

    await signIn(page, 'u-tr', '2468');
    await page.waitForFunction(() => window.kestrovaData.activeAdapter().training && window.kestrovaData.activeAdapter().seedInfo(), null, { timeout: 20000 });
    await go(page, 'sale', 'sale-screen');
    const practice = await page.evaluate(async () => (await window.kestrovaData.io.list('items')).find((i) => i.kind !== 'part' && !i.voidedAt && i.qty > 3 && i.sku));
    const seen = await page.evaluate(async () => JSON.stringify(await window.kestrovaData.persist.get('parkedTabs')));
    check(!seen?.includes(item.id), `the trainee sees the real parked cart: ${seen}`);
    await scanLine(page, practice.sku);
    await page.keyboard.press('F2');
    await page.waitForSelector('[data-testid="line-0"]', { state: 'detached', timeout: 10000 });
    await scanLine(page, practice.sku);
    await page.keyboard.press('F9');
    await page.waitForSelector('[data-testid="pay-sheet"]');
    await page.click('[data-testid="pay-confirm"]');
    await page.waitForSelector('[data-testid="sale-done"]', { timeout: 15000 });
    // The automatic receipt is previewed (this build has no shell); the trainee lets it go.
    const preview = await page.waitForSelector('[data-testid="print-preview"]', { timeout: 5000 }).catch(() => null);
    if (preview) await page.keyboard.press('Escape');
    await go(page, 'repairs', 'repairs-screen');
    await page.screenshot({ path: join(ctx.shots ?? '/tmp', `trainee-repairs-${lang}-1024.png`) }).catch(() => {});
    await signOut(page);

    const after = await snapshot(page);
    check(after.store === before.store, 'the real shop\'s records changed');
    check(after.kv === before.kv, 'the real shop\'s key-value data changed');
    check(withoutSignIn(after.local) === withoutSignIn(before.local), `local storage changed: ${
      Object.keys(after.local).filter((k) => after.local[k] !== before.local[k]).join(', ')}`);
  },
});

const instalmentReceipt = (lang) => ({
  name: `${lang}: an instalment sale's receipt shows the first due date and the markup with its percentage`,
  async run(ctx) {
    const page = await opened(ctx, lang);
    await signIn(page, 'u-owner', '135790');
    await openShift(page);
    const fx = await page.evaluate(async (at) => {
      const io = window.kestrovaData.io;
      const unit = (await io.list('units')).find((u) => u.status === 'stock' && !u.voidedAt && u.imei);
      const c = await io.create('customers', { name: 'هێمن سەلیم', phone: '07701112233', debt: 0, invoices: 0, lastAt: at, note: '' }, 'c');
      // What the sale hands to the printer, kept to be read back.
      const svc = window.kestrovaPrint.service();
      window.__receipts = [];
      svc.printSaleReceipt = async (inv, o) => { window.__receipts.push({ inv, plan: o.plan ?? null }); return { state: 'cancelled' }; };
      return { unit, customer: c };
    }, START);
    await go(page, 'sale', 'sale-screen');
    await scanLine(page, fx.unit.imei);
    await page.keyboard.press('F7');
    await page.waitForSelector('[data-testid="customer-picker"]');
    await page.keyboard.type('هێمن سەلیم');
    await page.click(`[data-testid="pick-${fx.customer.id}"]`);
    await page.waitForSelector('[data-testid="customer-picker"]', { state: 'detached' });
    await page.keyboard.press('F9');
    await page.waitForSelector('[data-testid="pay-sheet"]');
    await page.click('[data-testid="mode-instalment"]');
    await page.fill('[data-testid="instal-months"]', '6');
    await page.click('[data-testid="pay-sheet"] button:text-is("%")');
    await page.fill('[data-testid="instal-markup"]', '12');
    await page.waitForSelector('[data-testid="instal-preview"]');
    await page.click('[data-testid="pay-confirm"]');
    await page.waitForSelector('[data-testid="sale-done"]', { timeout: 15000 });
    const drawn = await page.waitForFunction(async () => {
      const r = window.__receipts?.[0];
      if (!r) return null;
      const pic = await window.kestrovaPrint.service().receiptPicture(r.inv, { plan: r.plan });
      return { plan: r.plan, texts: pic.page.ops.filter((o) => o.k === 'text').map((o) => o.text) };
    }, null, { timeout: 15000 }).then((h) => h.jsonValue());
    check(drawn.plan && drawn.plan.markupKind === 'percent' && drawn.plan.markupValue === 12, `the sale's plan ${JSON.stringify(drawn.plan)}`);
    const first = new Date(drawn.plan.schedule[0].dueAt);
    const day = `${first.getFullYear()}-${String(first.getMonth() + 1).padStart(2, '0')}-${String(first.getDate()).padStart(2, '0')}`;
    check(drawn.texts.some((t) => t.includes(day)), `the receipt has no first due date ${day}: ${drawn.texts.join(' | ')}`);
    check(drawn.texts.some((t) => t.includes('12%')), `the receipt has no markup percentage: ${drawn.texts.join(' | ')}`);
    // The A4 invoice is offered right after the sale to the owner.
    check(!!(await page.$('[data-testid="done-a4"]')), 'no A4 offer after the sale');
  },
});

const labelSheet = {
  name: 'ku: a label sheet printed from the units list reaches the CUPS queue',
  async run(ctx) {
    const page = await opened(ctx, 'ku');
    await signIn(page, 'u-owner', '135790');
    // The label sheets go through the shell's print channel; this build has none, so the call is kept for kestrova-call.
    // The owner switches the label sheets on, as a shop does in its module settings.
    await page.evaluate(() => { location.hash = '#/settings/modules'; });
    await page.click('[data-testid=module-labels]');
    const confirm = await page.waitForSelector('[data-testid=module-confirm]', { timeout: 3000 }).catch(() => null);
    if (confirm) await confirm.click();
    await page.waitForSelector('[data-testid=module-labels][aria-checked=true]');
    await page.evaluate(() => {
      window.__printed = [];
      const real = window.kestrovaPrint.withShell(async (html, opts) => { window.__printed.push({ html, opts }); return { ok: true }; });
      window.kestrovaPrint.service().printLabels = real.printLabels;
    });
    await go(page, 'units', 'units');
    await page.waitForSelector('[data-testid="units-list"] .cat-unit-row', { timeout: 15000 });
    await page.click('[data-testid="units-label"]');
    await page.waitForSelector('[data-testid="label-dialog"]');
    await page.screenshot({ path: join(ctx.shots ?? '/tmp', 'labels-units-ku-1024.png') }).catch(() => {});
    await page.click('[data-testid="label-print"]');
    await page.waitForSelector('[data-testid="label-outcome"]', { timeout: 20000 });
    const outcome = await page.textContent('[data-testid="label-outcome"]');
    const sent = await page.evaluate(() => window.__printed);
    check(sent.length === 1 && sent[0].opts.deviceName === 'Labels', `sent ${JSON.stringify(sent.map((s) => s.opts))} (${outcome})`);
    const client = process.env.KESTROVA_CALL || join(PAGE_DIR, '..', 'build', 'tools', 'kestrova-call');
    if (!existsSync(client) || !cupsAvailable()) {
      console.log(`     skipped the queue: no ${existsSync(client) ? 'cupsd' : client}`);
      return;
    }
    const cups = await startPrivateCups();
    try {
      cups.addRollQueue('Labels', join(PAGE_DIR, '..', 'print', 'testdata', 'receipt80.ppd'));
      const calls = join(cups.dir, 'labels.txt');
      writeFileSync(calls, 'printHtml\t' + JSON.stringify([sent[0].html, sent[0].opts]) + '\n');
      const r = spawnSync('sh', ['-c', `'${client}' --data-dir '${join(cups.dir, 'data')}' < '${calls}'`], { env: cups.env, encoding: 'utf8' });
      check(r.stdout.trim() === '{"ok":true,"reason":null}', `kestrova-call answered ${r.stdout} ${r.stderr}`);
      await cups.waitForJobs();
      const info = spawnSync('pdfinfo', [cups.out('Labels')], { encoding: 'utf8' }).stdout;
      check(/Pages:\s+[1-9]/.test(info), `the queue wrote no page: ${info}`);
    } finally {
      await cups.stop();
    }
  },
};

export const tests = [trainee('ku'), trainee('ar'), instalmentReceipt('ku'), instalmentReceipt('ar'), labelSheet];
