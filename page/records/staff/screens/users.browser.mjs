// The owner adds an account in Chromium: a PIN someone else holds is
// refused (and counted against the owner), a fresh one is accepted, and the
// journal screen shows the change on a sound chain.
import { check, testAccount } from '../../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);

function account(id, name, role, preset, pin) {
  return testAccount({ id, name, role, pin, at: START, preset, pages: preset ? ['sale'] : [] });
}

export const tests = [
  {
    name: 'the owner adds a cashier: a taken PIN is refused and counted, the journal records the account',
    async run(ctx) {
      const page = await ctx.page();
      const users = JSON.stringify([account('u-owner', 'هێمن', 'owner', null, '135790'), account('u-c', 'ئاری', 'staff', 'cashier', '2468')]);
      await page.addInitScript((u) => { if (!localStorage.getItem('vorn-users')) localStorage.setItem('vorn-users', u); }, users);
      await page.goto(ctx.url);
      await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
      for (const k of '135790') await page.keyboard.press(k);
      await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached' });

      await page.evaluate(() => { location.hash = '#/settings/users'; });
      await page.click('[data-testid="add-user-btn"]');
      await page.fill('[data-testid="new-name"]', 'دلێر');
      await page.fill('[data-testid="new-pin"]', '2468');
      await page.fill('[data-testid="new-pin2"]', '2468');
      await page.click('[data-testid="add-user"] button[type="submit"]');
      await page.waitForSelector('[data-testid="add-user"] [role="alert"]');
      const counted = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users')).find((u) => u.id === 'u-owner').pinFails);
      check(counted === 1, `the taken PIN was not counted against the owner (${counted})`);

      // Arabic-Indic digits are read as the PIN they stand for.
      await page.fill('[data-testid="new-pin"]', '٣٥٧٩');
      await page.fill('[data-testid="new-pin2"]', '3579');
      await page.click('[data-testid="add-user"] button[type="submit"]');
      await page.waitForSelector('[data-testid="add-user"]', { state: 'detached' });
      const made = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users')).find((u) => u.name === 'دلێر'));
      check(made && made.preset === 'cashier' && /^[0-9a-f]{64}$/.test(made.pinHash), `account ${JSON.stringify(made)}`);
      check(!JSON.stringify(made).includes('3579'), 'the PIN is stored in clear');

      await page.evaluate(() => { location.hash = '#/journal'; });
      await page.click('[data-testid="tab-all"]');
      await page.waitForSelector('[data-testid="chain-ok"]');
      // The account's entry is appended after the account is saved; the screen
      // shows it when the append lands, which may be just after it opens.
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="journal-table"] tbody tr').length > 0, null, { timeout: 10000 }).catch(() => {});
      const rows = await page.$$eval('[data-testid="journal-table"] tbody tr', (trs) => trs.length);
      check(rows === 1, `journal rows ${rows}`);
    },
  },
];
