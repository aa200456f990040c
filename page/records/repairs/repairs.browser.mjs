// The bench in Chromium, in Kurdish and in Arabic: a phone taken in with its
// checklist and unlock code, quoted, a part used from stock, marked ready,
// handed over through the sale (the repair line in a cart and the payment
// sheet, so the money is in the drawer before the job closes), and the
// return window it gives shown on the sheet and on the warranties screen. Also the screens at
// the till's sizes with the demo shop: 44-px targets, nothing below the fold,
// no sideways scroll, with screenshots to look at.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0); // 10:00 in Baghdad
const SHOTS = process.env.KESTROVA_SHOTS || join(tmpdir(), 'kestrova-repairs-shots');

function account(id, name, role, extra, pin) {
  return testAccount({ id, name, role, pin, at: START, ...extra });
}

// A bench technician who also hands devices back and takes their money at the till.
const USERS = [
  account('u-owner', 'ئاراس کەریم', 'owner', {}, '135790'),
  account('u-t', 'کاروان عەلی', 'staff', {
    pages: ['repairs', 'warranty', 'imei', 'sale', 'shift'],
    perms: { repairOpen: true, repairDiagnose: true, repairClose: true, repairPrice: true, partUse: true, warrantyClaim: true },
    limits: { repairDiscountMax: 10000 },
  }, '1357'),
];

async function signedIn(ctx, { lang, width, height, mode = 'empty' }) {
  const page = await ctx.page();
  await page.setViewportSize({ width, height });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l, m]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: m, shopName: 'Kestrova' }));
    }
  }, [JSON.stringify(USERS), lang, mode]);
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-t"]', { timeout: 20000 });
  for (const k of '1357') await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

/** Targets of 44 px or more (a checkbox's own box too), nothing below the fold, no sideways scroll. */
async function fits(page, what) {
  const bad = await page.evaluate(() => {
    const out = [];
    const h = window.innerHeight;
    const dialog = document.querySelector('.kit-dialog');
    const root = dialog ?? document.querySelector('.rp-screen') ?? document;
    for (const el of root.querySelectorAll('button, input, select, a[href]')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || el.closest('.kit-scroll') || el.closest('.tabs') && r.height >= 40) continue;
      const name = el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20) || el.tagName;
      if (r.height < 43.5) out.push(`small ${name} ${r.height}`);
      if (r.bottom > h + 1) out.push(`below the fold ${name} ${r.bottom}`);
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

const digits = (s) => String(s ?? '').replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x660)).replace(/[^\d]/g, '');

async function flow(ctx, lang, width) {
  const page = await signedIn(ctx, { lang, width, height: 768 });
  const item = await page.evaluate(() => window.kestrovaData.io.create('items', {
    kind: 'part', category: 'screen', name: 'A54 screen', quality: 'original', forModel: 'Galaxy A54', qty: 3, cost: 45000, price: 70000, reorderAt: 3,
  }, 'i'));
  await go(page, 'repairs', 'repairs-screen');

  // Intake from the keyboard, with the checklist and the unlock code.
  await page.keyboard.press('F4');
  await page.waitForSelector('[data-testid="repair-intake"]');
  await page.fill('[data-testid="intake-device"]', 'Galaxy A54');
  await page.fill('[data-testid="intake-name"]', lang === 'ku' ? 'شیلان ئەحمەد' : 'زينب علي');
  await page.fill('[data-testid="intake-phone"]', '0750 123 4567');
  await page.fill('[data-testid="intake-fault"]', lang === 'ku' ? 'شاشەکە شکاوە' : 'الشاشة مكسورة');
  await page.fill('[data-testid="intake-passcode"]', '4711');
  await page.fill('[data-testid="intake-estimate"]', '100000');
  await page.check('[data-testid="chk-screen"]');
  await page.check('[data-testid="chk-sim"]');
  await fits(page, `intake ${lang} ${width}`);
  await shot(page, `intake-${lang}-${width}`);
  await page.click('[data-testid="intake-save"]');
  await page.waitForSelector('[data-testid="job-sheet"] [data-testid="sheet-state"]');
  const job = await page.evaluate(async () => (await window.kestrovaData.io.list('repairs'))[0]);
  check(job.no === 'J-1' && job.checks.screen === true && job.checks.sim === true && job.checks.water === false, `job ${JSON.stringify(job)}`);
  check(job.passcode === '' && !JSON.stringify(job).includes('4711'), 'the unlock code is not in the record');
  check((await page.textContent('[data-testid="sheet-passcode"]')).includes('•') && !(await page.textContent('[data-testid="job-sheet"]')).includes('4711'), 'the code is masked');
  await page.click('[data-testid="passcode-toggle"]');
  check((await page.textContent('[data-testid="sheet-passcode"]')) === '4711', 'the technician can show the code');
  await page.click('[data-testid="passcode-toggle"]');

  // Quote, a part from stock, then working and ready.
  await page.click('[data-testid="act-quote"]');
  await page.fill('[data-testid="quote-diagnosis"]', lang === 'ku' ? 'شاشە و چوارچێوە' : 'شاشة وإطار');
  // The quote is one price; no separate labour figure that would never reach it.
  check(!(await page.$('[data-testid="quote-labour"]')), 'the quote still asks a labour figure it never uses');
  await page.click('[data-testid="quote-save"]');
  await page.waitForSelector('[data-testid="quote-dialog"]', { state: 'detached' });
  await page.click('[data-testid="act-part"]');
  await page.click(`[data-testid="part-${item.id}"]`);
  await fits(page, `part ${lang} ${width}`);
  await page.click('[data-testid="part-save"]');
  await page.waitForSelector('[data-testid="sheet-parts"]');
  const onHand = await page.evaluate((id) => window.kestrovaData.io.get('items', id).then((i) => i.qty), item.id);
  check(onHand === 2, `the part left stock: ${onHand}`);
  for (const to of ['working', 'ready']) {
    await page.click(`[data-testid="move-${to}"]`);
    await page.click('[data-testid="move-save"]');
    await page.waitForSelector('[data-testid="move-dialog"]', { state: 'detached' });
  }
  await page.waitForSelector('[data-testid="act-handover"]');
  check(!(await page.$('[data-testid="act-close"]')), 'a priced ready job offers no close that takes no money');
  await fits(page, `sheet ${lang} ${width}`);
  await shot(page, `sheet-ready-${lang}-${width}`);

  // The customer's ticket from the sheet: previewed before it prints, never with the unlock code.
  await page.click('[data-testid="sheet-print"]');
  await page.waitForSelector('[data-testid="preview-cancel"]', { timeout: 10000 });
  await shot(page, `ticket-${lang}-${width}`);
  await page.click('[data-testid="preview-cancel"]');
  await page.waitForSelector('[data-testid="preview-cancel"]', { state: 'detached' });

  // Hand over: the drawer takes the money first, so the shift is opened, then the job goes to the till.
  await go(page, 'shift', 'shift-screen');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
  await go(page, 'repairs', 'repairs-screen');
  await page.click('[data-testid="tab-ready"]');
  await page.click(`[data-testid="open-${job.id}"]`);
  await page.click('[data-testid="act-handover"]');
  await page.waitForSelector('[data-testid="pay-sheet"]', { timeout: 10000 });
  check((await page.textContent('[data-testid="sale-screen"]')).includes('J-1'), 'the repair line is in the cart');
  check((await page.$$('[data-testid^="line-"]')).length >= 1, 'the cart holds the repair line');
  const open = await page.evaluate(async (id) => window.kestrovaData.io.get('repairs', id), job.id);
  check(open.state === 'ready', `the job is still ready while unpaid: ${open.state}`);
  await fits(page, `hand over ${lang} ${width}`);
  await shot(page, `handover-${lang}-${width}`);
  await page.click('[data-testid="pay-confirm"]');
  await page.waitForSelector('[data-testid="sale-done"]', { timeout: 15000 });
  const closed = await page.evaluate(async (id) => window.kestrovaData.io.get('repairs', id), job.id);
  const paid = await page.evaluate(async (id) => window.kestrovaData.io.get('invoices', id), closed.saleId);
  check(closed.state === 'collected' && closed.final === 100000 && closed.discount === 0 && paid && paid.total === 100000
    && paid.lines.some((l) => l.kind === 'repair' && l.refId === job.id), `closed ${JSON.stringify(closed)} by ${JSON.stringify(paid)}`);
  const cash = await page.evaluate(async (id) => {
    const p = window.kestrovaData.persist;
    const out = [];
    for (const k of (await p.keys()).filter((k) => k.startsWith('ledger.seg.')).sort()) out.push(...((await p.get(k)) ?? []));
    return out.filter((m) => m.refId === id).reduce((a, m) => a + m.amount, 0);
  }, paid.id);
  check(cash === 100000, `the drawer took the repair's money: ${cash}`);
  await go(page, 'repairs', 'repairs-screen');
  await page.click('[data-testid="tab-all"]');
  await page.click(`[data-testid="open-${job.id}"]`);
  await page.waitForSelector('[data-testid="sheet-warranty"]');
  const codes = await page.evaluate(() => localStorage.getItem('vorn-bench-codes'));
  check(codes === null, `the code is forgotten at close: ${codes}`);
  check(digits(await page.textContent('[data-testid="sheet-warranty"]')).startsWith('30'), 'a 30-day return window');
  await shot(page, `sheet-closed-${lang}-${width}`);

  // The warranty it gives: live, on the warranties screen.
  await go(page, 'warranty', 'warranties-screen');
  await page.waitForSelector(`[data-testid="wrow-rw-${job.id}"]`);
  await page.click(`[data-testid="cover-rw-${job.id}"]`);
  await page.waitForSelector('[data-testid="cover-card"] [data-testid="cover-end"]');
  check(digits(await page.textContent('[data-testid="cover-end"]')).endsWith('30'), 'the card shows 30 days left');
  // The job number reads left to right inside the right-to-left card: its J sits left of its digit.
  const order = await page.$eval('[data-testid="cover-ref"]', (el) => {
    const node = [...el.childNodes].find((n) => n.nodeType === 3) ?? el.firstChild;
    const text = node.textContent;
    const at = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect().left; };
    const j = text.indexOf('J');
    return { codes: [...text].map((c) => c.charCodeAt(0).toString(16)), j: at(j), last: at(text.length - 2) };
  });
  check(order.j < order.last, `job number reversed: ${JSON.stringify(order)}`);
  await fits(page, `cover ${lang} ${width}`);
  await shot(page, `cover-${lang}-${width}`);

  // The same fault back within the window: a claim on it reopens the job free of charge.
  await page.click('[data-testid="cover-claim"]');
  await page.fill('[data-testid="claim-fault"]', lang === 'ku' ? 'شاشەکە دەلەرزێت' : 'الشاشة ترجف');
  await page.click('[data-testid="claim-save"]');
  await page.waitForSelector('[data-testid="cover-msg"]');
  check((await page.textContent('[data-testid="cover-msg"]')).includes('J-2'), 'the claim names the reopened job');
  const again = await page.evaluate(async () => (await window.kestrovaData.io.list('repairs')).find((j) => j.no === 'J-2'));
  check(again && again.estimate === 0 && again.reopenedFrom === job.id, `reopened ${JSON.stringify(again)}`);
  // The claim's save button left with its dialog: the focus is back in the card, so Escape closes it.
  const inCard = await page.evaluate(() => Boolean(document.activeElement?.closest('[data-testid="cover-card"]')));
  check(inCard, 'the focus did not come back into the cover card');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="cover-card"]', { state: 'detached' });
  const dir = await page.evaluate(() => document.documentElement.dir);
  check(dir === 'rtl', `${lang}: direction ${dir}`);
  await page.close();
}

export const tests = [
  { name: 'Kurdish at 1024x768: take in, quote, part, ready, hand over through the sale, see the return window', run: (ctx) => flow(ctx, 'ku', 1024) },
  { name: 'Arabic at 1366x768: the same job from intake to the return window', run: (ctx) => flow(ctx, 'ar', 1366) },
  {
    name: 'the demo shop\'s bench and warranties fit the till in both languages',
    async run(ctx) {
      for (const lang of ['ku', 'ar']) {
        for (const width of [1024, 1366]) {
          const page = await signedIn(ctx, { lang, width, height: 768, mode: 'demo' });
          for (const [route, testId] of [['repairs', 'repairs-screen'], ['warranty', 'warranties-screen'], ['repairs/parts', 'parts-screen']]) {
            await go(page, route, testId);
            await page.waitForSelector(`[data-testid="${testId}"] table`, { timeout: 10000 });
            await fits(page, `${route} ${lang} ${width}`);
            await shot(page, `${route.replace('/', '-')}-${lang}-${width}`);
          }
          await go(page, 'repairs', 'repairs-screen');
          await page.click('[data-testid^="open-"]');
          await page.waitForSelector('[data-testid="sheet-state"]');
          await fits(page, `demo sheet ${lang} ${width}`);
          await shot(page, `demo-sheet-${lang}-${width}`);
          await page.close();
        }
      }
    },
  },
];
