// The plain-browser (mock adapter) build boots in Chromium from a static
// server, and what the page keeps with `persist` survives a reload in
// IndexedDB.
import { check } from './harness.mjs';

async function booted(page) {
  await page.waitForFunction(() => window.kestrovaData && window.kestrovaData.lastBoot(), null, { timeout: 20000 });
  return page.evaluate(() => window.kestrovaData.lastBoot());
}

export const tests = [
  {
    name: 'the mock build boots right to left, in Kurdish, with its fonts',
    async run(ctx) {
      const page = await ctx.page();
      await page.goto(ctx.url);
      const info = await booted(page);
      check(info.adapter === 'mock', `adapter ${info.adapter}`);
      check(info.schemaVersion === 3, `schema version ${info.schemaVersion}`);
      const doc = await page.evaluate(() => ({ dir: document.documentElement.dir, lang: document.documentElement.lang }));
      check(doc.dir === 'rtl', `dir ${doc.dir}`);
      check(doc.lang === 'ckb' || doc.lang === 'ar', `lang ${doc.lang}`);
      const fonts = await page.evaluate(async () => {
        await document.fonts.ready;
        await document.fonts.load('16px Vazirmatn', 'کوردی');
        // Loaded from the build's own files, not found on the machine.
        return [...document.fonts].some((f) => f.family.replace(/["']/g, '') === 'Vazirmatn' && f.status === 'loaded');
      });
      check(fonts, 'the bundled Arabic-script face is not loaded');
    },
  },
  {
    name: 'seeds the demo shop in page memory',
    async run(ctx) {
      const page = await ctx.page();
      await page.goto(ctx.url);
      await booted(page);
      const got = await page.evaluate(async () => {
        const d = window.kestrovaData;
        const info = await d.io.seed('demo');
        return { info, units: await d.io.count('units'), first: await d.io.list('invoices', { eq: { no: 'S1001' } }) };
      });
      check(got.info.mode === 'demo' && got.info.seeded > 3000, JSON.stringify(got.info));
      check(got.units === 900, `units ${got.units}`);
      check(got.first.length === 1 && typeof got.first[0].total === 'number', 'invoice S1001');
    },
  },
  {
    name: 'keeps persisted data in IndexedDB across a reload',
    async run(ctx) {
      const page = await ctx.page();
      await page.goto(ctx.url);
      await booted(page);
      const backend = await page.evaluate(async () => {
        await window.kestrovaData.persist.set('parkedTabs', { tabs: [{ id: 't-1', note: 'هەڵگیراو' }], activeId: 't-1' });
        return window.kestrovaData.persist.backend();
      });
      check(backend === 'indexeddb', `backend ${backend}`);
      await page.reload();
      await booted(page);
      const kept = await page.evaluate(async () => ({
        value: await window.kestrovaData.persist.get('parkedTabs'),
        raw: await new Promise((res, rej) => {
          const r = indexedDB.open('vorn', 1);
          r.onerror = () => rej(r.error);
          r.onsuccess = () => {
            const g = r.result.transaction('kv').objectStore('kv').get('parkedTabs');
            g.onsuccess = () => res(g.result);
            g.onerror = () => rej(g.error);
          };
        }),
      }));
      check(kept.value && kept.value.activeId === 't-1' && kept.value.tabs[0].note === 'هەڵگیراو', JSON.stringify(kept.value));
      check(typeof kept.raw === 'string' && JSON.parse(kept.raw).schemaVersion === 3, `stored ${JSON.stringify(kept.raw)}`);
    },
  },
];
