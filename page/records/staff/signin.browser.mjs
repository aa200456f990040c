// Signing in at the till in Chromium: wrong PINs lock the account with a
// countdown, and the right PIN after the wait gets in. The page's clock is
// driven by the test, so nothing waits out the real minute.
import { createHash } from 'node:crypto';
import { check, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);
const SALT = 'salt-cashier';
const PIN = '2468';

function account() {
  return testAccount({
    id: 'u-cashier', name: 'ئاری', role: 'staff', preset: 'cashier', pages: ['sale', 'invoices'], perms: { credit: true },
    salt: SALT, pin: PIN, at: START,
  });
}

async function openAt(ctx, lang) {
  const page = await ctx.page();
  await page.clock.install({ time: START });
  const users = JSON.stringify([account()]);
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
    }
  }, [users, lang]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  await page.click('[data-testid="user-u-cashier"]');
  await page.waitForSelector('[data-testid="signin-pad"]');
  return page;
}

// A Kurdish or Arabic keyboard layout sends keydown events whose key is the
// Arabic-Indic or Persian digit itself; Playwright's keyboard knows only the
// US layout, so those are dispatched as the layout would send them.
async function typeKeys(page, text) {
  for (const ch of text) {
    if (/[0-9]/.test(ch)) await page.keyboard.press(ch);
    else await page.evaluate((key) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })), ch);
  }
}

async function message(page) {
  return (await page.textContent('[data-testid="pin-message"]', { timeout: 5000 })) ?? '';
}

async function countdown(page) {
  return (await page.textContent('[data-testid="lock-countdown"]', { timeout: 5000 })) ?? '';
}

const secondsIn = (text) => Number((text.match(/\d+/) ?? ['NaN'])[0]);

export const tests = [
  {
    name: 'wrong PINs lock with a countdown, then the right PIN in other digits signs in',
    async run(ctx) {
      const page = await openAt(ctx, 'ku');
      // The journal's hooks are in place by boot: the chain was checked.
      const chain = await page.evaluate(() => window.kestrovaData && window.kestrovaData.lastBoot().chain);
      check(chain && chain.ok === true && chain.head === '0'.repeat(64), `boot chain ${JSON.stringify(chain)}`);
      // Four wrong tries, by keypad, Latin, Arabic-Indic and Persian digits.
      for (const k of ['1', '1', '1', '1']) await page.click(`[data-testid="signin-pad"] button[data-key="${k}"]`);
      check((await message(page)).length > 0, 'no wrong-PIN message');
      await typeKeys(page, '9999');
      await typeKeys(page, '١٢٣٤');
      await typeKeys(page, '۱۲۳۵');
      const fails = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users'))[0].pinFails);
      check(fails === 4, `4 wrong PINs counted, got ${fails}`);

      // The fifth wrong PIN locks for a minute.
      await typeKeys(page, '0000');
      const first = secondsIn(await countdown(page));
      check(first === 60, `countdown starts at 60 s, shows ${first}`);
      const disabled = await page.$eval('[data-testid="signin-pad"] button[data-key="5"]', (b) => b.disabled);
      check(disabled, 'keypad still usable while locked');

      // The right PIN typed while locked is not even looked at.
      await typeKeys(page, PIN);
      const still = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users'))[0]);
      check(still.pinFails === 5 && !still.lastSignInAt, 'a PIN was checked while locked');

      await page.clock.fastForward(20_000);
      const later = secondsIn(await countdown(page));
      check(later <= 40 && later >= 38, `countdown after 20 s shows ${later}`);

      await page.clock.fastForward(41_000);
      await page.waitForSelector('[data-testid="lock-countdown"]', { state: 'detached', timeout: 5000 });
      await typeKeys(page, '۲۴۶۸');
      await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 5000 });
      const after = await page.evaluate(() => ({
        user: JSON.parse(localStorage.getItem('vorn-users'))[0],
        last: localStorage.getItem('vorn-current-user-id'),
      }));
      check(after.user.pinFails === 0 && after.user.lastSignInAt > 0, `counters not reset: ${JSON.stringify(after.user)}`);
      check(after.last === 'u-cashier', 'last user not remembered');

      // A reload asks for the PIN again: the remembered user is only preselected.
      await page.reload();
      await page.waitForSelector('[data-testid="signin-pad"]', { timeout: 20000 });
    },
  },
  {
    name: 'an account without a PIN gets one with an approver\'s PIN, twice typed, and is signed in',
    async run(ctx) {
      const page = await ctx.page();
      const manager = { ...account(), id: 'u-m', name: 'سارا', role: 'manager', preset: null, perms: { approve: true },
        pinHash: createHash('sha256').update(`vorn:${SALT}:777777`).digest('hex') };
      const fresh = { ...account(), id: 'u-new', name: 'دلێر', pinHash: null, pinSalt: null };
      await page.addInitScript((u) => { if (!localStorage.getItem('vorn-users')) localStorage.setItem('vorn-users', u); },
        JSON.stringify([manager, fresh]));
      await page.goto(ctx.url);
      await page.click('[data-testid="user-u-new"]', { timeout: 20000 });
      await page.waitForSelector('[data-testid="approver-pad"]');
      await typeKeys(page, '123456');
      check((await message(page)).length > 0, 'a wrong approver PIN said nothing');
      await typeKeys(page, '777777');
      await page.waitForSelector('[data-testid="new-pin-pad"]');
      await typeKeys(page, '1357');
      await page.waitForSelector('[data-testid="new-pin-again-pad"]');
      await typeKeys(page, '1358');
      check((await message(page)).length > 0, 'mismatched PINs said nothing');
      // A refused claim starts the new PIN over on a fresh pad.
      await page.waitForSelector('[data-testid="new-pin-pad"]');
      await typeKeys(page, '1357');
      await page.waitForSelector('[data-testid="new-pin-again-pad"]');
      await typeKeys(page, '1357');
      await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 5000 });
      const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users')).find((u) => u.id === 'u-new'));
      check(/^[0-9a-f]{64}$/.test(saved.pinHash) && saved.pinFails === 0, `claimed account ${JSON.stringify(saved)}`);
    },
  },
  {
    name: 'the sign-in card speaks Arabic right to left when Arabic is chosen',
    async run(ctx) {
      const ku = await openAt(ctx, 'ku');
      await typeKeys(ku, '0000');
      const kuText = await message(ku);
      const ar = await openAt(ctx, 'ar');
      await typeKeys(ar, '0000');
      const arText = await message(ar);
      const dir = await ar.evaluate(() => getComputedStyle(document.querySelector('[data-testid="signin-card"]')).direction);
      check(dir === 'rtl', `direction ${dir}`);
      check(/[\u0600-\u06FF]/.test(arText) && arText !== kuText, `Arabic text "${arText}" vs Kurdish "${kuText}"`);
    },
  },
];
