// A cashier's day at the drawer in Kurdish, in Chromium: open a shift with a
// float, pay an expense from the drawer, move cash to the cash box, close
// with a blind count that comes up short, and see the approval request, the
// journal entry and the drawer-close report. With SHOT_DIR set it also
// leaves screenshots of each screen at 1024x768 and 1366x768, in Kurdish
// and Arabic, for looking at by eye.
import { check, testAccount } from '../../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);
const SHOTS = process.env.SHOT_DIR || '';

function account(id, name, role, extra, pin) {
  return testAccount({ id, name, role, pin, at: START, ...extra });
}

const USERS = [
  account('u-owner', 'ئاراس کەریم', 'owner', {}, '135790'),
  // A cashier who also pays small expenses and takes cash to the box; the
  // drawer tolerance is 0, so any shortfall asks a manager.
  account('u-c', 'دیار حەسەن', 'staff', {
    pages: ['shift', 'cost', 'bank'],
    perms: { drawerClose: true, costAdd: true, bankDeposit: true, journalRead: true, drawerOpenNoSale: true },
    limits: { drawerVarianceTolerance: 0 },
  }, '1357'),
  account('u-c2', 'ژیلا مەحمود', 'staff', { preset: 'cashier', pages: ['shift'], perms: { drawerClose: true } }, '2468'),
];

async function signIn(page, url, lang) {
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) localStorage.setItem('vorn-users', u);
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await page.goto(url);
  await page.click('[data-testid="user-u-c"]', { timeout: 20000 });
  for (const k of '1357') await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached' });
}

async function go(page, route) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
}

const digits = (s) => Number(String(s).replace(/[^0-9-]/g, ''));

async function shot(page, name) {
  if (!SHOTS) return;
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

/** Nothing the user must read may sit below the fold, and touch targets are 44 px or more. */
async function fits(page, what) {
  const bad = await page.evaluate(() => {
    const out = [];
    const h = window.innerHeight;
    for (const el of document.querySelectorAll('.page button, .page input, .page select, .kit-dialog button, .kit-dialog input')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.height < 43.5) out.push(`small ${el.tagName} ${el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20)} ${r.height}`);
      if (r.bottom > h + 1 && !el.closest('.kit-scroll')) out.push(`below the fold ${el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20)} ${r.bottom}`);
    }
    if (document.documentElement.scrollWidth > window.innerWidth + 1) out.push('scrolls sideways');
    return out;
  });
  check(bad.length === 0, `${what}: ${bad.join('; ')}`);
}

/**
 * After the receiver's PIN: they are signed in and stay on the shift screen,
 * which shows the count of the shift they take over and the shift opened in
 * their name; Continue then takes them to their start screen.
 */
async function handedOver(page, lang, counted) {
  await page.waitForSelector('[data-testid="close-result"]', { timeout: 15000 });
  await page.waitForSelector('[data-testid="handover-dialog"]', { state: 'detached' });
  const seen = await page.evaluate(() => {
    const v = (id) => Number((document.querySelector(`[data-testid="${id}"] .v`)?.textContent ?? '').replace(/[^0-9-]/g, ''));
    return {
      hash: location.hash, title: document.querySelector('[data-testid="close-result"] h2')?.textContent ?? '',
      expected: v('result-expected'), counted: v('result-counted'), variance: v('result-variance'),
      next: document.querySelector('[data-testid="result-next"]')?.textContent ?? '',
      float: Number((document.querySelector('[data-testid="result-next-float"]')?.textContent ?? '').replace(/[^0-9]/g, '')),
      focus: document.activeElement?.dataset.testid ?? null,
    };
  });
  check(seen.hash === '#/shift', `the receiver was taken off the shift screen: ${JSON.stringify(seen)}`);
  check(seen.title.includes('ژیلا') && seen.next.includes('ژیلا'), `the result does not name the receiver: ${JSON.stringify(seen)}`);
  check(seen.expected === counted && seen.counted === counted && seen.variance === 0, `the handover count: ${JSON.stringify(seen)}`);
  check(seen.float === counted, `the new shift's float is not the counted cash: ${JSON.stringify(seen)}`);
  check(seen.focus === 'result-done', `Continue does not have the focus: ${JSON.stringify(seen)}`);
  const stored = await page.evaluate(async () => (await window.kestrovaData.io.list('shifts')).filter((s) => !s.voidedAt));
  const open = stored.filter((s) => s.state === 'open');
  check(open.length === 1 && open[0].openedBy === 'u-c2', `the open shift is not the receiver's: ${JSON.stringify(open)}`);
  check(stored.some((s) => s.state === 'closed' && s.counted === counted && s.variance === 0), 'the closed shift keeps the count');
  await fits(page, `handover result ${lang}`);
  await shot(page, `${lang}-1024-handed`);
  // Continue: the receiver goes where their sign-in would have taken them, and their shift is open there.
  await page.click('[data-testid="result-done"]');
  await page.waitForFunction(() => !location.hash.startsWith('#/shift'), null, { timeout: 10000 });
  await go(page, 'shift');
  await page.waitForSelector('[data-testid="shift-open"]');
  check((await page.textContent('[data-testid="shift-open"] h2')).includes('ژیلا'), 'the new shift is not the receiver\'s');
}

export const tests = [
  {
    name: 'Kurdish: float, expense, cash box, a short blind close asks for approval, journals it and reports it',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1024, height: 768 });
      await signIn(page, ctx.url, 'ku');

      await go(page, 'shift');
      await page.waitForSelector('[data-testid="shift-open-form"]');
      check((await page.getAttribute('html', 'dir')) === 'rtl', 'the page is not right to left');
      await fits(page, 'open form');
      await shot(page, 'ku-1024-open');
      await page.fill('[data-testid="open-float"]', '١٠٠٬٠٠٠');
      await page.click('[data-testid="open-submit"]');
      await page.waitForSelector('[data-testid="shift-open"]');
      await fits(page, 'open shift');
      await shot(page, 'ku-1024-shift');

      await go(page, 'cost');
      await page.click('[data-testid="cost-cat-power"]');
      await page.fill('[data-testid="cost-amount"]', '20000');
      await page.fill('[data-testid="cost-note"]', 'مۆلیدە');
      await page.click('[data-testid="cost-save"]');
      await page.waitForSelector('[data-testid="cost-form"] [role="status"]');
      check(digits(await page.textContent('[data-testid="cost-today"] .v')) === 20000, 'today\'s expenses');
      await fits(page, 'expenses');
      await shot(page, 'ku-1024-cost');

      await go(page, 'bank');
      await page.waitForSelector('[data-testid="bank-form"]');
      await page.waitForTimeout(200);
      const before = digits(await page.textContent('[data-testid="bank-balance"] .v'));
      await page.fill('[data-testid="bank-amount"]', '50000');
      await page.click('[data-testid="bank-save"]');
      await page.waitForSelector('[data-testid="bank-form"] [role="status"]');
      await page.waitForFunction((b) => Number((document.querySelector('[data-testid="bank-balance"] .v')?.textContent ?? '').replace(/[^0-9-]/g, '')) === b + 50000, before);
      await fits(page, 'cash box');
      await shot(page, 'ku-1024-bank');

      // Expected: 100,000 − 20,000 − 50,000 = 30,000. Counted: 25,000 + 4 × 1,000 = 29,000.
      await go(page, 'shift');
      await page.click('[data-testid="shift-close"]');
      await page.waitForSelector('[data-testid="close-dialog"]');
      await page.fill('[data-testid="note-25000"]', '1');
      await page.fill('[data-testid="note-1000"]', '٤');
      check(digits(await page.textContent('[data-testid="count-total"] b')) === 29000, 'counted total');
      const dialogText = await page.textContent('[data-testid="close-dialog"]');
      check(!/30,000/.test(dialogText), 'the expected amount shows before the count is submitted');
      await fits(page, 'close dialog');
      await shot(page, 'ku-1024-count');
      await page.click('[data-testid="close-submit"]');
      await page.waitForSelector('[data-testid="close-result"]');
      check((await page.getAttribute('[data-testid="close-result"]', 'data-variance')) === 'short', 'the close is not short');
      check(digits(await page.textContent('[data-testid="result-expected"] .v')) === 30000, 'expected');
      check(digits(await page.textContent('[data-testid="result-variance"] .v')) === -1000, 'variance');
      await page.waitForSelector('[data-testid="result-approval"][role="alert"]');
      await fits(page, 'close result');
      await shot(page, 'ku-1024-result');

      await page.click('[data-testid="result-report"]');
      await page.waitForSelector('[data-testid="report-table"] tbody tr');
      check(digits(await page.textContent('[data-testid="report-totals"] .sh-figure.bad .v')) === 1000, 'report shortfall');
      check((await page.$$eval('[data-testid="report-table"] .sh-status.short', (n) => n.length)) === 1, 'the short close in the report');
      await shot(page, 'ku-1024-report');

      await page.click('[data-testid="shift-tab-ledger"]');
      await page.waitForSelector('[data-testid="ledger-table"] tbody tr');
      const kinds = await page.$$eval('[data-testid="ledger-table"] tbody tr', (trs) => trs.length);
      check(kinds === 4, `ledger rows ${kinds}`);
      check(digits(await page.textContent('[data-testid="ledger-total"] b')) === 29000, 'ledger total agrees with the count');
      await page.selectOption('[data-testid="ledger-kind"]', 'expense');
      check((await page.$$eval('[data-testid="ledger-table"] tbody tr', (trs) => trs.length)) === 1, 'kind filter');
      await fits(page, 'ledger');
      await shot(page, 'ku-1024-ledger');

      await go(page, 'journal');
      await page.click('[data-testid="tab-all"]');
      await page.waitForSelector('[data-testid="chain-ok"]');
      const journal = await page.textContent('[data-testid="journal-table"]');
      // The close is the newest entry, so it is on the first page; the open may
      // have been pushed further down by other work in the same browser.
      check(journal.includes('شەفت داخرا'), 'shift close in the journal');
      const types = await page.evaluate(async () => {
        const p = window.kestrovaData.persist;
        const out = [];
        for (const k of (await p.keys()).filter((k) => k.startsWith('journal.seg.')).sort()) out.push(...((await p.get(k)) ?? []).map((e) => e.type));
        return out;
      });
      check(types.includes('shift.open') && types.includes('shift.close'), 'shift open and close in the stored journal');
      await page.click('[data-testid="tab-approvals"]');
      await page.waitForSelector('[data-testid="approvals"] tr[data-testid^="approval-a-"]');
      const req = await page.textContent('[data-testid="approvals"] tr[data-testid^="approval-a-"]');
      check(req.includes('1,000') && req.includes('دیار'), `approval request row: ${req}`);
      await shot(page, 'ku-1024-approvals');

      if (SHOTS) {
        await page.setViewportSize({ width: 1366, height: 768 });
        for (const r of ['shift', 'cost', 'bank']) {
          await go(page, r);
          await page.waitForTimeout(150);
          await fits(page, r + ' at 1366');
          await shot(page, 'ku-1366-' + r);
        }
      }
    },
  },
  {
    name: 'Arabic: the screens read right to left and fit; a handover needs the receiver\'s PIN',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1024, height: 768 });
      await signIn(page, ctx.url, 'ar');
      for (const r of ['cost', 'bank']) {
        await go(page, r);
        await page.waitForSelector(`[data-testid="${r}-form"]`);
        await fits(page, r + ' in Arabic');
        await shot(page, `ar-1024-${r}`);
      }
      await go(page, 'shift');
      await page.fill('[data-testid="open-float"]', '250000');
      await page.click('[data-testid="open-submit"]');
      await page.waitForSelector('[data-testid="shift-open"]');
      await page.click('[data-testid="shift-handover"]');
      await page.waitForSelector('[data-testid="handover-dialog"]');
      await page.click('[data-testid="handover-to-u-c2"]');
      await page.fill('[data-testid="note-50000"]', '5');
      await page.fill('[data-testid="handover-pin"]', '9999');
      await fits(page, 'handover dialog');
      await shot(page, 'ar-1024-handover');
      await page.click('[data-testid="handover-submit"]');
      await page.waitForSelector('[data-testid="handover-error"]');
      check(await page.isVisible('[data-testid="handover-dialog"]'), 'a wrong PIN closed the dialog');
      await page.fill('[data-testid="handover-pin"]', '2468');
      await page.click('[data-testid="handover-submit"]');
      await handedOver(page, 'ar', 250000);
      if (SHOTS) {
        await shot(page, 'ar-1024-shift');
        await page.setViewportSize({ width: 1366, height: 768 });
        await shot(page, 'ar-1366-shift');
      }
    },
  },
  {
    name: 'Kurdish: the receiver of a handover reads the count on the shift screen before going on',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1024, height: 768 });
      await signIn(page, ctx.url, 'ku');
      await go(page, 'shift');
      await page.fill('[data-testid="open-float"]', '150000');
      await page.click('[data-testid="open-submit"]');
      await page.waitForSelector('[data-testid="shift-open"]');
      await page.click('[data-testid="shift-handover"]');
      await page.waitForSelector('[data-testid="handover-dialog"]');
      await page.click('[data-testid="handover-to-u-c2"]');
      await page.fill('[data-testid="note-50000"]', '3');
      await page.fill('[data-testid="handover-pin"]', '2468');
      await page.click('[data-testid="handover-submit"]');
      await handedOver(page, 'ku', 150000);
    },
  },
];
