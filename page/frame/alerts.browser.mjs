// The alerts screen in Chromium on the mock adapter with the demo shop: the
// unread count on the top bar and the home tile, the list with its reference
// time, and the read mark set by opening it. Screenshots in both languages
// go to $ARTIFACTS.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';

const SHOTS = join(process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts'), 'frame');
const PIN = '482916';

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

export const tests = [
  {
    name: 'alerts: a count on the bar and the tile, the list with its reference time, read once opened',
    async run(ctx) {
      for (const [language, width] of [['ku', 1366], ['ar', 1024]]) {
        const page = await ctx.page();
        await page.setViewportSize({ width, height: 768 });
        await page.goto(ctx.url);
        await page.waitForSelector('[data-testid=first-run]');
        if (language === 'ar') await page.click('[data-testid=lang-ar]');
        await page.fill('input[name=shopName]', 'مۆبایلی ئاسۆ');
        await page.fill('input[name=ownerName]', 'ئاراس');
        await page.fill('input[name=pin]', PIN);
        await page.fill('input[name=pin2]', PIN);
        await page.click('[data-testid=recovery-secondOwner]');
        await page.click('[data-testid=profile-everything]');
        await page.click('[data-testid=data-demo]');
        await page.click('[data-testid=finish]');
        await page.waitForSelector('[data-testid=home]', { timeout: 20000 });

        await page.waitForSelector('[data-testid=unread-count]', { timeout: 15000 });
        // The badge stops at 99+; the button's label says the whole number.
        const label = await page.getAttribute('[data-testid=unread]', 'aria-label');
        const badge = Number((label.match(/[\d,]+/) ?? ['NaN'])[0].replace(/,/g, ''));
        check(badge > 0, `no unread count on the bar: ${label}`);
        const tile = await page.textContent('[data-route=notifications] [data-testid=tile-figure]', { timeout: 15000 });
        check(tile && /\d/.test(tile), `no count on the alerts tile: ${tile}`);

        await page.click('[data-testid=unread]');
        await page.waitForSelector('[data-testid=alerts-list]', { timeout: 15000 });
        const ref = await page.textContent('[data-testid=alerts-reference]');
        check(ref && ref.length > 5, 'no reference time');
        const rows = await page.$$eval('[data-testid=alerts-list] li', (els) => els.length);
        check(rows >= badge, `the list shows ${rows} alerts, the bar counted ${badge}`);
        const fresh = await page.$$eval('.alert-row.fresh', (els) => els.length);
        check(fresh === badge, `${fresh} rows marked new, the bar counted ${badge}`);
        await shot(page, 'alerts-' + language + '-' + width);
        const small = await page.$$eval('.alert-row', (els) => els.filter((e) => e.getBoundingClientRect().height < 44).length);
        check(small === 0, `${small} rows are below 44 px`);

        // Opening marked them read: the bar's count is gone, on this screen and after going home.
        await page.waitForSelector('[data-testid=unread-count]', { state: 'detached', timeout: 10000 });
        await page.click('[data-testid=home]');
        await page.waitForSelector('[data-testid=home]');
        await page.waitForTimeout(300);
        check(!(await page.$('[data-testid=unread-count]')), 'the count came back after going home');
        check(!(await page.$('[data-route=notifications] [data-testid=tile-figure]')), 'the tile still shows a count');
        await page.close();
      }
    },
  },
];
