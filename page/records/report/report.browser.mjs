// The report in Chromium at 1024 × 768, in both languages, on the demo shop
// with the accounting module on: the month of the latest trading day, one
// step back, the books export downloaded and read back, and the chart
// screenshotted (also drawn left to right, to see it turn with the page).
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { check, signIn, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0); // the demo shop's "now", 10:00 in Baghdad
const PIN = '135790';
const SHOP = 'shop-report-test';
const SHOTS = process.env.KESTROVA_SHOTS || join(tmpdir(), 'kestrova-report-shots');

async function signedIn(ctx, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  const owner = testAccount({ id: 'u-owner', name: 'ئاراس', role: 'owner', salt: 'salt-owner', pin: PIN, at: START });
  await page.addInitScript(([u, l, shop]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
      localStorage.setItem('vorn-shop-id', shop);
      localStorage.setItem('vorn-settings', JSON.stringify({ seedMode: 'demo', shopName: 'Kestrova Mobile' }));
      localStorage.setItem(`vorn:${shop}:modules`, JSON.stringify({ schemaVersion: 1, modules: { accounting: true } }));
    }
  }, [JSON.stringify([owner]), lang, SHOP]);
  await signIn(page, ctx.url, 'u-owner', PIN);
  return page;
}

const digits = (s) => Number(String(s ?? '').replace(/[^\d-]/g, ''));

/** The period's sales straight from the store, to hold the screen to. */
function storeSales(page, from, to) {
  return page.evaluate(async ([f, t]) => {
    const all = await window.kestrovaData.io.list('invoices');
    const mine = all.filter((r) => r.day >= f && r.day <= t);
    return { sales: mine.reduce((s, r) => s + Math.round(Number(r.total) || 0), 0), count: mine.length };
  }, [from, to]);
}

async function shownPeriod(page) {
  await page.waitForSelector('[data-testid="report-headline"]', { timeout: 20000 });
  await page.waitForSelector('[data-testid="report-progress"]', { state: 'detached', timeout: 20000 });
  const [from, to] = (await page.textContent('[data-testid="period-bounds"]')).split('_');
  return { from, to, label: (await page.textContent('[data-testid="period-label"]')).replace(/[\u2066-\u2069]/g, '') };
}

/** The x of the first and the last day's bar. */
const barEnds = (page) => page.evaluate(() => {
  const rects = [...document.querySelectorAll('[data-testid="chart-days"] g[data-key] rect.chart-bar')];
  return [rects[0].getBoundingClientRect().x, rects.at(-1).getBoundingClientRect().x];
});

export const tests = [
  {
    name: 'the month report of the demo shop, a step back, the books export read back and the chart, in both languages at 1024x768',
    async run(ctx) {
      mkdirSync(SHOTS, { recursive: true });
      for (const lang of ['ku', 'ar']) {
        const page = await signedIn(ctx, lang);
        const latest = await page.evaluate(async () => {
          const all = await window.kestrovaData.io.list('invoices');
          return all.reduce((m, r) => (r.day > m ? r.day : m), '');
        });
        await page.evaluate(() => { location.hash = '#/report'; });
        let p = await shownPeriod(page);
        // It opens on the month of the latest trading day.
        check(p.from === latest.slice(0, 8) + '01' && p.to.slice(0, 7) === latest.slice(0, 7), `${lang}: opened on ${p.from}_${p.to}, latest sale ${latest}`);
        check(p.label === `${Number(latest.slice(5, 7))}/${latest.slice(0, 4)}`, `${lang}: label ${p.label}`);
        let want = await storeSales(page, p.from, p.to);
        check(want.count > 0 && digits(await page.textContent('[data-testid="fig-sales"] .v')) === Number(`${want.sales}${want.count}`),
          `${lang}: month sales ${await page.textContent('[data-testid="fig-sales"]')} against ${JSON.stringify(want)}`);
        // The headline is read without scrolling.
        const box = await page.locator('[data-testid="report-headline"]').boundingBox();
        check(box && box.y + box.height <= 768, `${lang}: headline below the fold at ${box && box.y}`);
        await page.waitForSelector('[data-testid="chart-days"] rect.chart-before', { timeout: 20000 });
        await page.locator('[data-testid="report-chart"]').screenshot({ path: join(SHOTS, `chart-${lang}-rtl.png`) });
        await page.screenshot({ path: join(SHOTS, `report-${lang}-1024.png`) });
        await page.screenshot({ path: join(SHOTS, `report-${lang}-whole.png`), fullPage: true });
        const [first, last] = await barEnds(page);
        check(first > last, `${lang}: in right-to-left the first day is on the right (${first} vs ${last})`);

        // Printed on A4 through the printing module: its preview shows the sheet, cancelling sends nothing.
        await page.click('[data-testid="report-print"]');
        await page.waitForSelector('[data-testid="print-preview"] img', { timeout: 20000 });
        const sheet = await page.$eval('[data-testid="print-preview"] img', (i) => [i.naturalWidth, i.naturalHeight]);
        check(sheet[0] === 1678 && sheet[1] === 2374, `${lang}: the A4 sheet is ${sheet}`);
        await page.screenshot({ path: join(SHOTS, `print-${lang}.png`) });
        await page.click('[data-testid="preview-cancel"]');
        await page.waitForSelector('[data-testid="print-preview"]', { state: 'detached' });

        // One step back: the month before, with its own figures.
        const before = p;
        await page.click('[data-testid="period-prev"]');
        await page.waitForFunction((f) => !document.querySelector('[data-testid="period-bounds"]')?.textContent?.startsWith(f), before.from);
        p = await shownPeriod(page);
        const prevMonth = new Date(Date.UTC(Number(before.from.slice(0, 4)), Number(before.from.slice(5, 7)) - 2, 1)).toISOString().slice(0, 10);
        check(p.from === prevMonth, `${lang}: stepped back to ${p.from}, wanted ${prevMonth}`);
        want = await storeSales(page, p.from, p.to);
        await page.waitForFunction((w) => (document.querySelector('[data-testid="fig-sales"] .v')?.textContent ?? '').replace(/[^\d]/g, '') === w,
          `${want.sales}${want.count}`, { timeout: 10000 });

        // The books export, downloaded and read back.
        await page.waitForSelector('[data-testid="report-books"]');
        const booksSales = digits(await page.textContent('[data-testid="books-sales"]'));
        check(booksSales === want.sales, `${lang}: books sales ${booksSales} against ${want.sales}`);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-testid="books-export"]')]);
        check(download.suggestedFilename() === `Kestrova-Mobile-${p.from}_${p.to}.csv`, `${lang}: file ${download.suggestedFilename()}`);
        const csv = readFileSync(await download.path(), 'utf8');
        check(csv.charCodeAt(0) === 0xfeff && csv.endsWith('\r\n') && !/[^\r]\n/.test(csv), `${lang}: BOM and CR LF`);
        const lines = csv.slice(1).split('\r\n');
        const header = lang === 'ku' ? 'ڕۆژ,جۆر,ژمارە,لایەن,بڕ,نەقد,تێچوو' : 'اليوم,النوع,الرقم,الطرف,المبلغ,نقدي,الكلفة';
        check(lines[0] === header, `${lang}: header ${lines[0]}`);
        const salesRow = lines[1].split(',');
        check(salesRow[0] === p.from && Number(salesRow[4]) === want.sales, `${lang}: summary ${lines[1]}`);
        const docs = lines.slice(11).filter(Boolean);
        check(docs.filter((l) => l.split(',')[1] === (lang === 'ku' ? 'فرۆشتن' : 'بيع')).length === want.count, `${lang}: ${docs.length} document lines`);
        check(docs.every((l, i) => i === 0 || l.slice(0, 10) >= docs[i - 1].slice(0, 10)), `${lang}: documents by day`);

        // Drawn for a left-to-right page, the chart turns with it.
        await page.evaluate(() => { document.documentElement.dir = 'ltr'; });
        await page.click('[data-testid="period-next"]');
        await shownPeriod(page);
        await page.waitForSelector('[data-testid="chart-days"][data-dir="ltr"]');
        const [l1, l2] = await barEnds(page);
        check(l1 < l2, `${lang}: left to right the first day is on the left (${l1} vs ${l2})`);
        await page.locator('[data-testid="report-chart"]').screenshot({ path: join(SHOTS, `chart-${lang}-ltr.png`) });
      }
    },
  },
];
