// A till set up with the demo shop becomes a real one, in Chromium on the mock
// adapter: the first run asks for the data (nothing chosen for the owner) and
// says the demo PINs are public; the real owner disables a demo owner and
// clears the demo data on the data screen; after a restart the shop is
// empty, the real owner signs in and no demo account is left to sign in
// with. Screenshots of the data screen in both languages go to $ARTIFACTS.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'frame');
const OWNER_PIN = '482916';
const DEMO_OWNER_PIN = '135790';

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

const users = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('vorn-users') || '[]'));

/** Live records in every collection, through the plain-browser build's data handle. */
const liveRecords = (page) => page.evaluate(async () => {
  const d = window.kestrovaData;
  let n = 0;
  for (const c of d.activeAdapter()._collections()) n += await d.io.count(c);
  return n;
});

async function typePin(page, pin) {
  for (const k of pin) await page.keyboard.press(k);
}

export const tests = [
  {
    name: 'demo data on a real shop: chosen on purpose, a demo owner disabled, the demo cleared; after a restart only the real owner signs in',
    async run(ctx) {
      for (const language of ['ku', 'ar']) {
        const page = await ctx.page();
        await page.setViewportSize({ width: 1366, height: 768 });
        await page.goto(ctx.url);
        await page.waitForSelector('[data-testid=first-run]');
        if (language === 'ar') await page.click('[data-testid=lang-ar]');

        // Nothing is chosen for the owner, and finishing without a choice is refused.
        const pressed = await page.$$eval('[data-testid^=data-]', (els) => els.filter((e) => e.getAttribute('aria-pressed') === 'true').length);
        check(pressed === 0, 'a data choice is preselected');
        await page.fill('input[name=shopName]', 'مۆبایلی ئاسۆ');
        await page.fill('input[name=ownerName]', language === 'ar' ? 'علي حسن' : 'ئاراس کەریم');
        await page.fill('input[name=pin]', OWNER_PIN);
        await page.fill('input[name=pin2]', OWNER_PIN);
        await page.click('[data-testid=recovery-secondOwner]');
        await page.click('[data-testid=profile-phoneShop]');
        await page.click('[data-testid=finish]');
        check(await page.$('[data-testid=first-run]'), 'the first run finished without a data choice');
        check(!(await page.$('[data-testid=demo-pins-public]')), 'the public-PIN warning shows before demo is chosen');
        await page.click('[data-testid=data-demo]');
        await page.waitForSelector('[data-testid=demo-pins-public]');
        if (language === 'ku') await shot(page, 'first-run-demo-warning-ku');
        await page.click('[data-testid=finish]');
        await page.waitForSelector('[data-testid=home]', { timeout: 20000 });
        const owner = (await users(page)).find((u) => !u.demo);
        check(owner, 'no real owner after the first run');
        check((await users(page)).filter((u) => u.demo).length === 13, 'the demo accounts are not marked');

        // The real owner disables a demo owner on the users screen, where demo accounts carry a mark.
        await page.goto(ctx.url + '#/settings/users');
        await page.waitForSelector('[data-testid=row-demo-owner-1] [data-testid=demo-mark]');
        check(!(await page.$(`[data-testid=row-${owner.id}] [data-testid=demo-mark]`)), 'the real owner is marked as a demo account');
        await page.click('[data-testid=actions-demo-owner-1]');
        await page.click('[data-testid=disable-demo-owner-1]');
        await page.click('[data-testid=disable-confirm]');
        await page.waitForFunction(() => JSON.parse(localStorage.getItem('vorn-users')).find((u) => u.id === 'demo-owner-1').disabled === true);

        // The data screen clears the demo data.
        await page.goto(ctx.url + '#/settings/data');
        await page.waitForSelector('[data-testid=demo-card]');
        await page.waitForSelector('[data-testid=backup-card]');
        await page.waitForSelector('[data-testid=ledger-check]');
        await shot(page, 'settings-data-' + language);
        check(await liveRecords(page) > 1000, 'the demo shop has no records to clear');
        await page.click('[data-testid=clear-demo]');
        await page.waitForSelector('[data-testid=clear-demo-dialog]');
        if (language === 'ar') await shot(page, 'settings-data-clear-ar');
        await page.click('[data-testid=clear-demo-confirm]');
        await page.waitForSelector('[data-testid=demo-cleared]', { timeout: 30000 });
        check(await liveRecords(page) === 0, 'records left after clearing');
        const left = await users(page);
        check(left.length === 1 && left[0].id === owner.id, `accounts left: ${left.map((u) => u.id)}`);

        // Restart: the shop is empty, the real owner signs in, the demo owner's PIN gets nobody in.
        await page.click('[data-testid=restart]');
        await page.waitForSelector('[data-testid=signin]', { timeout: 20000 });
        check(await liveRecords(page) === 0, 'the demo shop came back after a restart');
        const listed = await page.$$eval('[data-testid^=user-]', (els) => els.map((e) => e.getAttribute('data-testid')));
        check(listed.every((id) => !id.startsWith('user-demo-')), `demo accounts offered at sign-in: ${listed}`);
        await page.click(`[data-testid=user-${owner.id}]`);
        await typePin(page, DEMO_OWNER_PIN);
        await page.waitForTimeout(300);
        check(await page.$('[data-testid=signin]'), 'the demo owner\'s PIN opened the real owner\'s account');
        await page.reload();
        await page.waitForSelector('[data-testid=signin]', { timeout: 20000 });
        await page.click(`[data-testid=user-${owner.id}]`);
        await typePin(page, OWNER_PIN);
        await page.waitForSelector('[data-testid=home]', { timeout: 20000 });
        await page.close();
      }
    },
  },
];
