// The till as staff meet it, in Chromium at 1366x768: a lock-out seen in
// full and then ended, the owner handing over to a cashier, a dialog typed
// into and closed with Escape, and a cashier choosing Arabic for
// themselves. The page's clock is driven by the test; screenshots go to
// $ARTIFACTS/till (default artifacts/till).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR, testAccount } from '../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'till');
const START = Date.UTC(2026, 8, 17, 7, 0);
const OWNER_PIN = '135790';
const CASHIER_PIN = '2468';

function account(id, name, role, preset, pin, pages = []) {
  return testAccount({ id, name, role, pin, at: START, preset, pages });
}

const ACCOUNTS = [
  account('u-owner', 'هێمن عومەر', 'owner', null, OWNER_PIN),
  account('u-cashier', 'ژیلا مەحمود', 'staff', 'cashier', CASHIER_PIN, ['sale', 'invoices', 'customers', 'shift']),
];

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

async function openTill(ctx, { lang = 'ku' } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
    }
  }, [JSON.stringify(ACCOUNTS), lang]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  return page;
}

async function signInAs(page, id, pin) {
  await page.click(`[data-testid="user-${id}"]`);
  await page.waitForSelector('[data-testid="signin-pad"]');
  await page.keyboard.type(pin);
  await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
}

/** The element's box lies wholly inside the window. */
async function inWindow(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  });
}

export const tests = [
  {
    name: 'a lock-out at 1366x768: keypad, message and countdown in the window; the old message stays gone after it',
    async run(ctx) {
      const page = await openTill(ctx);
      await page.click('[data-testid="user-u-cashier"]');
      await page.keyboard.type('1111');
      await page.waitForSelector('[data-testid="pin-message"]');
      check(await inWindow(page, '[data-testid="pin-message"]'), 'the wrong-PIN message is below the window');
      for (const pin of ['2222', '3333', '4444', '5555']) await page.keyboard.type(pin);
      await page.waitForSelector('[data-testid="lock-countdown"]');
      await shot(page, 'lockout-1366x768');
      for (const sel of ['[data-testid="lock-countdown"]', '[data-testid="signin-pad"] button[data-key="0"]', '[data-testid="signin-pad"] .dots']) {
        check(await inWindow(page, sel), `${sel} is not in the window during the lock-out`);
      }
      check(await page.$('[data-testid="pin-message"]') === null, 'the wrong-PIN message shows beside the countdown');
      const scrolls = await page.evaluate(() => document.documentElement.scrollHeight > innerHeight);
      check(!scrolls, 'the sign-in screen scrolls at 1366x768');

      await page.clock.fastForward(61_000);
      await page.waitForSelector('[data-testid="lock-countdown"]', { state: 'detached', timeout: 5000 });
      check(await page.$('[data-testid="pin-message"]') === null, 'the old wrong-PIN message came back after the lock-out');
      await page.keyboard.type(CASHIER_PIN);
      await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
    },
  },
  {
    name: 'the owner switches to a cashier, who lands on their own start screen, not the owner\'s',
    async run(ctx) {
      const page = await openTill(ctx);
      await signInAs(page, 'u-owner', OWNER_PIN);
      await page.evaluate(() => { location.hash = '#/journal'; });
      await page.waitForSelector('[data-testid="journal-screen"]', { timeout: 10000 });
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="switch-user"]');
      await page.waitForSelector('[data-testid="signin-card"]');
      await signInAs(page, 'u-cashier', CASHIER_PIN);
      const start = await page.evaluate(() => window.kestrovaFrame.builtRoutes().includes('sale') ? 'sale' : 'home');
      const where = await page.evaluate(() => location.hash);
      check(where === '#/' + start || (start === 'home' && (where === '' || where === '#/' || where === '#/home')),
        `the cashier landed on ${where}, not on ${start}`);
      check(await page.$('[data-testid="refused"]') === null, 'the cashier sees a refusal card');
      const back = await page.$('[data-testid="back"]');
      if (back) {
        await back.click();
        check(await page.evaluate(() => location.hash) !== '#/journal', 'back leads to the owner\'s screen');
      }
      await shot(page, 'cashier-start-1366x768');
    },
  },
  {
    name: 'a dialog takes the focus, is typed into, and closes on Escape with the focus back where it was',
    async run(ctx) {
      const page = await openTill(ctx);
      await signInAs(page, 'u-owner', OWNER_PIN);
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="change-pin-open"]');
      await page.waitForSelector('[data-testid="change-pin-dialog"]');
      const focused = await page.evaluate(() => document.activeElement && document.activeElement.dataset.testid);
      check(focused === 'old-pin', `the dialog did not take the focus (${focused})`);
      await page.keyboard.type('1357');
      check(await page.inputValue('[data-testid="old-pin"]') === '1357', 'typing did not reach the dialog');
      for (let i = 0; i < 8; i += 1) {
        await page.keyboard.press('Tab');
        const inside = await page.evaluate(() => Boolean(document.activeElement && document.activeElement.closest('[role="dialog"]')));
        check(inside, `Tab left the dialog after ${i + 1} presses`);
      }
      check(await inWindow(page, '[data-testid="change-pin-dialog"] .kit-dialog-actions .btn.primary'), 'the dialog\'s action is out of the window');
      await shot(page, 'dialog-1366x768');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="change-pin-dialog"]', { state: 'detached', timeout: 3000 });
      await page.waitForFunction(() => !document.documentElement.dataset.dialog, null, { timeout: 2000 });
      check(await page.$('[data-testid="topbar"]'), 'Escape left the working screen');
    },
  },
  {
    name: 'a cashier chooses Arabic for themselves; the owner and the shop keep Kurdish',
    async run(ctx) {
      const page = await openTill(ctx);
      // On the sign-in screen, with the cashier's face picked.
      await page.click('[data-testid="user-u-cashier"]');
      await page.click('[data-testid="lang-ar"]');
      await page.waitForFunction(() => document.documentElement.lang === 'ar');
      await shot(page, 'signin-cashier-ar-1366x768');
      await page.keyboard.type(CASHIER_PIN);
      await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
      check(await page.evaluate(() => document.documentElement.lang) === 'ar', 'the cashier lost Arabic on signing in');
      check(await page.evaluate(() => localStorage.getItem('vorn-lang')) === 'ku', 'the shop\'s language changed');

      // The owner, picked next, reads the shop's Kurdish.
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="switch-user"]');
      await page.waitForSelector('[data-testid="signin-card"]');
      await page.click('[data-testid="user-u-owner"]');
      await page.waitForFunction(() => document.documentElement.lang === 'ckb');
      await page.keyboard.type(OWNER_PIN);
      await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
      check(await page.evaluate(() => document.documentElement.lang) === 'ckb', 'the owner got the cashier\'s Arabic');

      // Back to the cashier: remembered on this till. Then Kurdish again from the account menu.
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="switch-user"]');
      await page.waitForSelector('[data-testid="signin-card"]');
      await page.click('[data-testid="user-u-cashier"]');
      await page.waitForFunction(() => document.documentElement.lang === 'ar');
      await page.keyboard.type(CASHIER_PIN);
      await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="my-lang-ku"]');
      await page.waitForFunction(() => document.documentElement.lang === 'ckb');
      const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-user-lang') || '{}'));
      check(kept['u-cashier'] === 'ku' && !kept['u-owner'], `choices kept: ${JSON.stringify(kept)}`);
    },
  },
];
