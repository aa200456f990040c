// The sealed shop archive in Chromium on the mock adapter, in both languages:
// an owner saves the demo shop to a file with a password (a short one is
// refused first); a fresh till set up empty restores it (a wrong password is
// refused, the confirmation says the till takes the file's shop and its
// PINs), restarts, and the first till's owner signs in with the PIN the file
// carried. Screenshots go to $ARTIFACTS/frame.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'frame');
const OWNER_PIN = '482916';
const FRESH_PIN = '731864';
const PASSWORD = 'قاسەی-ئاسۆ-2026';

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

async function typePin(page, pin) {
  for (const k of pin) await page.keyboard.press(k);
}

const liveRecords = (page) => page.evaluate(async () => {
  const d = window.kestrovaData;
  let n = 0;
  for (const c of d.activeAdapter()._collections()) n += await d.io.count(c);
  return n;
});

async function firstRun(page, ctx, { language, owner, pin, data }) {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid=first-run]');
  if (language === 'ar') await page.click('[data-testid=lang-ar]');
  await page.fill('input[name=shopName]', 'مۆبایلی ئاسۆ');
  await page.fill('input[name=ownerName]', owner);
  await page.fill('input[name=pin]', pin);
  await page.fill('input[name=pin2]', pin);
  await page.click('[data-testid=recovery-secondOwner]');
  await page.click('[data-testid=profile-phoneShop]');
  await page.click('[data-testid=data-' + data + ']');
  await page.click('[data-testid=finish]');
  await page.waitForSelector('[data-testid=home]', { timeout: 30000 });
}

export const tests = [
  {
    name: 'an owner saves the shop to a sealed file; a fresh till restores it and the owner signs in with the PIN it carried',
    async run(ctx) {
      const dir = mkdtempSync(join(tmpdir(), 'kv-archive-'));
      try {
        for (const language of ['ku', 'ar']) {
          // The first till: a demo shop and its real owner.
          const a = await ctx.page();
          await firstRun(a, ctx, { language, owner: language === 'ar' ? 'علي حسن' : 'ئاراس کەریم', pin: OWNER_PIN, data: 'demo' });
          const owner = await a.evaluate(() => JSON.parse(localStorage.getItem('vorn-users')).find((u) => !u.demo));
          const shopA = await a.evaluate(() => localStorage.getItem('vorn-shop-id'));
          const records = await liveRecords(a);
          check(records > 1000, `demo shop records ${records}`);

          await a.goto(ctx.url + '#/settings/data');
          await a.waitForSelector('[data-testid=archive-card]');
          await a.click('[data-testid=archive-export]');
          await a.waitForSelector('[data-testid=archive-export-dialog]');
          // The form says the file holds the staff's PIN codes.
          const warned = await a.$eval('[data-testid=archive-export-dialog]', (el) => el.textContent);
          check(warned.includes(language === 'ar' ? 'الرموز السرية' : 'کۆدە نهێنی'), 'the export form does not say the file holds the PINs');
          await a.fill('[data-testid=archive-password]', '1234567');
          await a.fill('[data-testid=archive-password2]', '1234567');
          await a.click('[data-testid=archive-save]');
          await a.waitForSelector('[data-testid=archive-export-dialog] [role=alert]');
          await a.fill('[data-testid=archive-password]', PASSWORD);
          await a.fill('[data-testid=archive-password2]', PASSWORD);
          await shot(a, 'archive-export-' + language);
          const [download] = await Promise.all([
            a.waitForEvent('download', { timeout: 120000 }),
            a.click('[data-testid=archive-save]'),
          ]);
          const file = join(dir, language + '-' + download.suggestedFilename());
          await download.saveAs(file);
          check(/^مۆبایلی-ئاسۆ-\d{4}-\d\d-\d\d-\d{4}\.vorn\.json$/.test(download.suggestedFilename()), `file name ${download.suggestedFilename()}`);
          await a.waitForSelector('[data-testid=archive-note]', { timeout: 30000 });
          const last = await a.evaluate(() => JSON.parse(localStorage.getItem('vorn-last-backup')));
          check(last && last.kind === 'archive' && last.ok === true, `last backup ${JSON.stringify(last)}`);
          const header = JSON.parse(readFileSync(file, 'utf8'));
          check(header.kind === 'kestrovadesk-archive' && header.shop.id === shopA && header.enc.iterations === 600000, 'file header');
          check(statSync(file).size > 100000, 'the file is too small to hold the shop');
          await a.close();

          // A fresh till, set up empty by someone else: it adopts the file's shop.
          const b = await ctx.page();
          await firstRun(b, ctx, { language, owner: language === 'ar' ? 'سارة جلال' : 'ڤیان جەلال', pin: FRESH_PIN, data: 'empty' });
          check(await b.evaluate(() => localStorage.getItem('vorn-shop-id')) !== shopA, 'the fresh till already had the shop');
          await b.goto(ctx.url + '#/settings/data');
          await b.waitForSelector('[data-testid=archive-card]');
          await b.setInputFiles('[data-testid=archive-file]', file);
          await b.waitForSelector('[data-testid=archive-open-dialog]');
          await b.fill('[data-testid=archive-open-password]', 'not-the-password');
          await b.click('[data-testid=archive-open]');
          await b.waitForSelector('[data-testid=archive-open-dialog] [data-testid=archive-error]', { timeout: 60000 });
          await b.fill('[data-testid=archive-open-password]', PASSWORD);
          await b.click('[data-testid=archive-open]');
          await b.waitForSelector('[data-testid=archive-confirm]', { timeout: 60000 });
          const says = await b.$eval('[data-testid=archive-consequences]', (el) => [...el.querySelectorAll('li')].map((li) => li.textContent));
          check(says.length === 4, `consequences ${JSON.stringify(says)}`);
          check(says.some((s) => s.includes('مۆبایلی ئاسۆ')), 'the confirmation does not say the till takes the file\'s shop');
          await shot(b, 'archive-confirm-' + language);
          await b.click('[data-testid=archive-restore-confirm]');
          await b.waitForSelector('[data-testid=archive-restored]', { timeout: 60000 });

          // The page restarts by itself; the first till's owner signs in with the file's PIN.
          await b.waitForSelector('[data-testid=signin]', { timeout: 30000 });
          check(await b.evaluate(() => localStorage.getItem('vorn-shop-id')) === shopA, 'the fresh till did not take the file\'s shop');
          await b.click(`[data-testid=user-${owner.id}]`);
          await typePin(b, OWNER_PIN);
          await b.waitForSelector('[data-testid=home]', { timeout: 30000 });
          check(await liveRecords(b) === records, 'the restored shop holds another number of records');
          await b.close();
        }
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
  },
];
