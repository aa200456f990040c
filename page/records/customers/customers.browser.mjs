// Customers in Chromium: a plan opened from a customer's card, an instalment
// collected (on the card, and in the drawer ledger in the store), and the
// WhatsApp reminder handed to the system browser, which the test fakes.
// Also screenshots of the screens in both languages at the till's sizes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { check, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0); // 10:00 in Baghdad
const SALT = 'salt-owner';
const PIN = '135790';
const SHOTS = process.env.KESTROVA_SHOTS || join(tmpdir(), 'kestrova-customers-shots');

function owner() {
  return testAccount({ id: 'u-owner', name: 'ئاراس', role: 'owner', salt: SALT, pin: PIN, at: START });
}

async function signedIn(ctx, { lang = 'ku', width = 1366, height = 768, mode = 'empty' } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width, height });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l, m]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: m, shopName: 'Kestrova' }));
    }
  }, [JSON.stringify([owner()]), lang, mode]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  await page.click('[data-testid="user-u-owner"]');
  await page.waitForSelector('[data-testid="signin-pad"]');
  for (const d of PIN) await page.keyboard.press(d);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

const text = (page, sel) => page.textContent(sel, { timeout: 5000 }).then((t) => t ?? '');
const digits = (s) => s.replace(/[^\d]/g, '');

export const tests = [
  {
    name: 'a plan opened from the card is collected, booked in the drawer ledger and reminded in the system browser',
    async run(ctx) {
      const page = await signedIn(ctx);
      const id = await page.evaluate(async (at) => {
        const c = await window.kestrovaData.io.create('customers', {
          name: 'ئارام کەریم', phone: '07501234567', debt: 600000, invoices: 1, lastAt: at, note: '',
        }, 'c');
        return c.id;
      }, START);
      await go(page, 'customers', 'customers-screen');

      // Found by its number typed the international way.
      await page.fill('[data-testid="customer-search"]', '+964 750 123');
      await page.click(`[data-testid="open-${id}"]`);
      await page.waitForSelector('[data-testid="customer-card"] [data-testid="card-name"]');

      // Open a plan over the debt: six months, 10 % markup.
      await page.click('[data-testid="card-open-plan"]');
      await page.waitForSelector('[data-testid="open-plan"]');
      check(digits(await page.inputValue('[data-testid="plan-total"]')) === '600000', 'the plan proposes the debt');
      await page.fill('[data-testid="plan-months"]', '6');
      await page.click('[data-testid="markup-percent"]');
      await page.fill('[data-testid="plan-markup"]', '10');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="plan-preview"] li').length === 6);
      await page.click('[data-testid="open-plan-save"]');
      await page.waitForSelector('[data-testid="open-plan"]', { state: 'detached' });
      await page.waitForFunction(() => /660,000/.test(document.querySelector('[data-testid="card-debt"]')?.textContent ?? ''));
      const plan = await page.evaluate(async () => (await window.kestrovaData.io.list('instalments'))[0]);
      check(plan.no === 'Q-1' && plan.schedule.length === 6 && plan.markup === 60000, `plan ${JSON.stringify(plan)}`);

      // Collect the proposed first instalment.
      await page.click(`[data-testid="collect-${plan.id}"]`);
      await page.waitForSelector('[data-testid="collect-form"]');
      const proposed = digits(await page.inputValue('[data-testid="collect-amount"]'));
      check(proposed === String(plan.schedule[0].amount), `collect proposes the first instalment, got ${proposed}`);
      await page.click('[data-testid="collect-save"]');
      await page.waitForSelector('[data-testid="collect-form"]', { state: 'detached' });
      // The payment receipt is offered; taken, it is drawn and shown before it prints, and cancelled here.
      await page.click('[data-testid="collect-print-do"]');
      await page.waitForSelector('[data-testid="print-preview"] img', { timeout: 10000 });
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="collect-print"]', { state: 'detached' });
      await page.waitForFunction(() => /550,000/.test(document.querySelector('[data-testid="card-debt"]')?.textContent ?? ''));
      await page.click('[data-testid="tab-payments"]');
      check(/110,000/.test(await text(page, '[data-testid="card-payments"]')), 'payment on the card');

      // The drawer ledger in the store holds the instalment's cash.
      const moves = await page.evaluate(async () => {
        const p = window.kestrovaData.persist;
        const out = [];
        for (const k of (await p.keys()).filter((k) => k.startsWith('ledger.seg.')).sort()) out.push(...((await p.get(k)) ?? []));
        const pays = await window.kestrovaData.io.list('instalmentPays');
        return { moves: out, payId: pays[0]?.id };
      });
      const booked = moves.moves.filter((m) => m.kind === 'debtIn' && m.refId === moves.payId);
      check(booked.length === 1 && booked[0].amount === 110000, `ledger ${JSON.stringify(moves)}`);

      // The reminder goes to the system browser; here a fake answers wa.me.
      await page.context().route('https://wa.me/**', (r) => r.fulfill({ status: 200, contentType: 'text/html', body: '<title>fake</title>' }));
      await page.click('[data-testid="tab-plans"]');
      await page.click(`[data-testid="remind-${plan.id}"]`);
      const link = await page.inputValue('[data-testid="reminder-link"]');
      check(link.startsWith('https://wa.me/9647501234567?text='), `link ${link}`);
      const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('[data-testid="reminder-open"]')]);
      const opened = popup.url();
      check(opened === link, `opened ${opened}`);
      check(decodeURIComponent(opened).includes('ئارام کەریم'), 'the message names the customer');
      await page.waitForSelector('[role="status"]');
    },
  },
  {
    name: 'screens fit the till in both languages',
    async run(ctx) {
      mkdirSync(SHOTS, { recursive: true });
      for (const lang of ['ku', 'ar']) {
        for (const [width, height] of [[1024, 768], [1366, 768]]) {
          const page = await signedIn(ctx, { lang, width, height, mode: 'demo' });
          for (const [route, testId] of [['customers', 'customers-screen'], ['instalments', 'instalments-screen'], ['money', 'money-screen']]) {
            await go(page, route, testId);
            await page.waitForTimeout(300);
            await page.screenshot({ path: join(SHOTS, `${route}-${lang}-${width}.png`) });
            const over = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
            check(!over, `${route} ${lang} ${width}: wider than the screen`);
            const small = await page.evaluate(() => [...document.querySelectorAll('[data-testid$="-screen"] button')]
              .filter((b) => b.offsetParent && b.getBoundingClientRect().height < 43.5).map((b) => b.textContent));
            check(small.length === 0, `${route} ${lang} ${width}: buttons under 44 px: ${small.join(', ')}`);
            const bottom = await page.evaluate(() => Math.max(...[...document.querySelectorAll('.cu-screen > *')].map((e) => e.getBoundingClientRect().bottom)));
            check(bottom <= height + 1, `${route} ${lang} ${width}: content reaches ${bottom}, below the fold`);
          }
          await go(page, 'customers', 'customers-screen');
          // A customer with a plan, found by name: which debtor heads the list depends on the day.
          const who = await page.evaluate(async () => {
            const io = window.kestrovaData.io;
            const plan = (await io.list('instalments')).find((p) => !p.voidedAt && p.customerId);
            const c = plan ? await io.get('customers', plan.customerId) : null;
            return c ? { id: c.id, name: c.name } : null;
          });
          check(!!who, 'the demo shop has a customer with a plan');
          await page.fill('[data-testid="customer-search"]', who.name);
          await page.click(`[data-testid="open-${who.id}"]`);
          await page.waitForSelector('[data-testid="card-name"]');
          await page.screenshot({ path: join(SHOTS, `card-${lang}-${width}.png`) });
          await page.click('[data-testid^="plan-open-"]');
          await page.waitForSelector('[data-testid="plan-schedule"]');
          await page.screenshot({ path: join(SHOTS, `plan-${lang}-${width}.png`) });
          await page.keyboard.press('Escape');
          await page.waitForSelector('[data-testid="plan-dialog"]', { state: 'detached' });
          if (await page.$('[data-testid="card-open-plan"]')) {
            await page.click('[data-testid="card-open-plan"]');
            await page.waitForSelector('[data-testid="open-plan"]');
            await page.screenshot({ path: join(SHOTS, `open-plan-${lang}-${width}.png`) });
            const box = await page.$eval('[data-testid="open-plan-save"]', (b) => b.getBoundingClientRect().bottom);
            check(box <= height, `open-plan ${lang} ${width}: save button below the fold`);
            await page.keyboard.press('Escape');
            await page.waitForSelector('[data-testid="open-plan"]', { state: 'detached' });
          }
          const dir = await page.evaluate(() => document.documentElement.dir);
          check(dir === 'rtl', `${lang}: direction ${dir}`);
          await page.close();
        }
      }
    },
  },
];
