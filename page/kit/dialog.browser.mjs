// The kit's dialog in Chromium, through the users screen: it takes the
// focus, keeps Tab inside, leaves Backspace alone (the screen under it must
// not go back), closes on Escape and gives the focus back; on a short
// screen its body scrolls and its buttons stay in reach.
import { check, testAccount } from '../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);

function account(id, name, role, preset, pin) {
  return testAccount({ id, name, role, pin, at: START, preset, pages: preset ? ['sale'] : [] });
}

async function ownerOnUsers(ctx, viewport) {
  const page = await ctx.page();
  await page.setViewportSize(viewport);
  const users = JSON.stringify([account('u-owner', 'هێمن', 'owner', null, '135790'), account('u-c', 'ئاری', 'staff', 'cashier', '2468')]);
  await page.addInitScript((u) => { if (!localStorage.getItem('vorn-users')) localStorage.setItem('vorn-users', u); }, users);
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
  for (const k of '135790') await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached' });
  await page.evaluate(() => { location.hash = '#/settings'; });
  await page.waitForSelector('[data-route="settings"]');
  await page.evaluate(() => { location.hash = '#/settings/users'; });
  await page.waitForSelector('[data-testid="add-user-btn"]');
  return page;
}

const state = (page) => page.evaluate(() => ({
  hash: location.hash,
  mark: document.documentElement.dataset.dialog || null,
  inDialog: Boolean(document.activeElement && document.activeElement.closest('[role="dialog"]')),
  focus: document.activeElement ? (document.activeElement.dataset.testid || document.activeElement.tagName) : null,
}));

export const tests = [
  {
    name: 'an open dialog holds the focus and Backspace; Escape closes it and Backspace goes back again',
    async run(ctx) {
      const page = await ownerOnUsers(ctx, { width: 1024, height: 768 });
      await page.click('[data-testid="add-user-btn"]');
      await page.waitForSelector('[data-testid="add-user"]');
      let s = await state(page);
      check(s.mark === 'open' && s.focus === 'new-name', `on open: ${JSON.stringify(s)}`);

      // Backspace outside a text field, inside the dialog: nothing goes back.
      await page.focus('[data-testid="add-user"] .kit-dialog-actions button:not([type="submit"])');
      await page.keyboard.press('Backspace');
      s = await state(page);
      check(s.hash === '#/settings/users' && s.inDialog, `Backspace in the dialog left the screen: ${JSON.stringify(s)}`);
      check(await page.$('[data-testid="add-user"]'), 'the dialog closed on Backspace');

      // Tab from the last button comes round to the first control, never to the screen behind.
      await page.focus('[data-testid="add-user"] button[type="submit"]');
      for (let i = 0; i < 12; i += 1) {
        await page.keyboard.press('Tab');
        s = await state(page);
        check(s.inDialog, `Tab left the dialog after ${i + 1} presses: ${JSON.stringify(s)}`);
      }

      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="add-user"]', { state: 'detached' });
      s = await state(page);
      check(s.mark === null && s.focus === 'add-user-btn', `after Escape: ${JSON.stringify(s)}`);

      await page.keyboard.press('Backspace');
      await page.waitForFunction(() => location.hash === '#/settings');
    },
  },
  {
    // Keys are sent inside the page, with no pause between them, so the
    // check does not depend on how fast the machine happens to be.
    name: 'a key typed the moment a dialog shows lands in it; one pressed the moment it leaves reaches the screen under it',
    async run(ctx) {
      const page = await ownerOnUsers(ctx, { width: 1024, height: 768 });
      // The moment `sel` comes (or goes), note the mark and the focus and send `key`; `act` starts it.
      const when = (sel, appears, key, act) => page.evaluate(([sel, appears, key, act]) => new Promise((done) => {
        const now = () => ({
          mark: document.documentElement.dataset.dialog || null,
          focus: document.activeElement?.dataset.testid || document.activeElement?.tagName || null,
        });
        const watch = new MutationObserver(() => {
          if (Boolean(document.querySelector(sel)) !== appears) return;
          watch.disconnect();
          const seen = now();
          if (key) (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
          done(seen);
        });
        watch.observe(document.body, { childList: true, subtree: true });
        setTimeout(() => { watch.disconnect(); done({ timedOut: true, ...now() }); }, 5000);
        if (act === 'open') {
          const open = document.querySelector('[data-testid="add-user-btn"]');
          open.focus();
          open.click();
        } else {
          document.querySelector(sel).dispatchEvent(new KeyboardEvent('keydown', { key: act, bubbles: true, cancelable: true }));
        }
      }), [sel, appears, key, act]);

      const shown = await when('[data-testid="add-user"]', true, null, 'open');
      check(shown.mark === 'open' && shown.focus === 'new-name', `as the dialog showed: ${JSON.stringify(shown)}`);

      const gone = await when('[data-testid="add-user"]', false, 'Backspace', 'Escape');
      check(gone.mark === null && gone.focus === 'add-user-btn', `as the dialog left: ${JSON.stringify(gone)}`);
      await page.waitForFunction(() => location.hash === '#/settings', null, { timeout: 5000 })
        .catch(() => check(false, 'Backspace pressed as the dialog left did not go back'));
    },
  },
  {
    name: 'Escape still closes the dialog when the focus fell out of it, and the focus comes back to the screen',
    async run(ctx) {
      const page = await ownerOnUsers(ctx, { width: 1024, height: 768 });
      await page.focus('[data-testid="add-user-btn"]');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="add-user"]');
      // The field holding the focus goes away (as a save button does with the form it sent).
      await page.evaluate(() => document.activeElement.blur());
      check((await state(page)).focus === 'BODY', 'the focus did not fall to the page');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="add-user"]', { state: 'detached', timeout: 5000 });
      const s = await state(page);
      check(s.mark === null && s.focus === 'add-user-btn', `after Escape: ${JSON.stringify(s)}`);
    },
  },
  {
    name: 'on a short screen the dialog body scrolls and its buttons stay in view',
    async run(ctx) {
      const page = await ownerOnUsers(ctx, { width: 1024, height: 480 });
      await page.click('[data-testid="add-user-btn"]');
      await page.waitForSelector('[data-testid="add-user"]');
      const box = await page.evaluate(() => {
        const body = document.querySelector('[data-testid="add-user"] .kit-dialog-body');
        const save = document.querySelector('[data-testid="add-user"] button[type="submit"]').getBoundingClientRect();
        return { scrolls: body.scrollHeight > body.clientHeight, bottom: save.bottom, height: save.height, vh: innerHeight };
      });
      check(box.scrolls, `the body does not scroll at this height: ${JSON.stringify(box)}`);
      check(box.bottom <= box.vh && box.height >= 44, `the save button is out of reach or too small: ${JSON.stringify(box)}`);
      // The button outside the form still submits it.
      await page.click('[data-testid="add-user"] button[type="submit"]');
      await page.waitForSelector('[data-testid="add-user"] [role="alert"]');
    },
  },
];
