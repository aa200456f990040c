// No English on the till, and nothing read out of order: every built screen (and each of its tabs) of the
// sample shop, in Kurdish and in Arabic, and the receipt of a sample sale,
// are read for words in Latin letters. What may stay Latin is short: IMEI,
// FIB, FastPay, the product's name, and the brand and model names the shop's
// own records carry (a phone is "Galaxy A56" in any language); a record's
// number ("S1466", "J-664") is the shop's own code, and the names printed on
// the keyboard's keys ("Enter", "Esc", "F9") are what the cashier presses, so
// they may stand too. An English word ("void", "float", "accessory") or an
// internal id ("s-1734…", "u-owner") fails the test, with where it was seen.
// Before the walk the drawer gets the movements whose notes the postings
// write in code (a shift's float, a voided sale), so the ledger shows them.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR } from '../tests/browser/harness.mjs';
import { firstRunDemo } from './layout.browser.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');

/** Latin words that are the till's own on every screen. */
const ALLOWED = ['IMEI', 'FIB', 'FastPay', 'Kestrova'];
/** The names printed on the keys the screens name. */
const KEYS = ['Enter', 'Esc', 'Del', 'Tab', 'Ctrl', 'Shift', 'Alt', 'Backspace', 'Space', 'Home', 'End'];

/** Every Latin word the shop's records name things by: brands, models, storage, colours, accessories. */
async function shopNames(page) {
  return page.evaluate(async () => {
    const io = window.kestrovaData.io;
    const out = new Set();
    const add = (v) => { if (typeof v === 'string') for (const w of v.match(/[A-Za-z][A-Za-z0-9+]*/g) ?? []) out.add(w.toLowerCase()); };
    for (const m of await io.list('models')) ['brand', 'name', 'storage', 'colour'].forEach((k) => add(m[k]));
    for (const u of await io.list('units')) ['modelName', 'storage', 'colour', 'deviceName'].forEach((k) => add(u[k]));
    for (const i of await io.list('items')) ['name', 'brand', 'forModel'].forEach((k) => add(i[k]));
    for (const c of await io.list('companies')) add(c.name);
    for (const r of await io.list('repairs')) add(r.deviceName);
    for (const t of await io.list('tradeins')) add(t.deviceName);
    for (const w of await io.list('warranties')) add(w.deviceName);
    return [...out];
  });
}

/**
 * The screen now, read as a person reads it. `seen`: its Latin words, from
 * the visible text and the placeholders, titles and labels. `out`: what
 * reads out of order: a negative number or a code such as "J-664" that no
 * direction isolate holds (right to left it shows as "1-" or "664-J"), a
 * right-to-left hint laid out left to right in an empty field, and
 * Arabic-Indic digits on a screen that writes Western ones.
 */
async function readScreen(page) {
  return page.evaluate(() => {
    const seen = [];
    const out = [];
    const visible = (el) => {
      if (!el || el.closest('[aria-hidden="true"], [hidden], script, style')) return false;
      const s = getComputedStyle(el);
      if (s.display === 'none' || s.visibility === 'hidden') return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    const take = (text, where) => {
      for (const w of text.match(/[A-Za-z][A-Za-z0-9'’_-]*/g) ?? []) seen.push([w, where.replace(/\s+/g, ' ').trim().slice(0, 80)]);
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (/[A-Za-z]/.test(n.textContent) && visible(n.parentElement)) take(n.textContent, n.parentElement.textContent);
    }
    for (const el of document.querySelectorAll('[placeholder], [title], [aria-label], input[type=button], input[type=submit]')) {
      if (!visible(el)) continue;
      for (const a of ['placeholder', 'title', 'aria-label']) {
        const v = el.getAttribute(a);
        if (v && /[A-Za-z]/.test(v)) take(v, `${a}="${v}"`);
      }
    }
    // The nearest element that starts a direction run of its own decides.
    const ownLtr = (el) => {
      for (let e = el; e && e !== document.body; e = e.parentElement) {
        const s = getComputedStyle(e);
        if (s.unicodeBidi !== 'normal' || e.tagName === 'INPUT') return s.direction === 'ltr';
      }
      return false;
    };
    const risky = /(^|[^\w\u2066])(-\d[\d,.]*|[A-Za-z]{1,3}-\d+)/g;
    let latin = 0;
    const indic = [];
    const numbers = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = numbers.nextNode(); n; n = numbers.nextNode()) {
      const t = n.textContent;
      if (!/\d/.test(t) || !visible(n.parentElement)) continue;
      if (/[0-9]/.test(t)) latin++;
      if (/[\u0660-\u0669\u06F0-\u06F9]/.test(t)) indic.push(t.trim().slice(0, 40));
      if (ownLtr(n.parentElement)) continue;
      for (const m of t.matchAll(risky)) {
        // Inside a left-to-right isolate in the text itself?
        let depth = 0;
        for (const ch of t.slice(0, m.index + m[1].length)) {
          if (ch === '\u2066' || ch === '\u2067' || ch === '\u2068') depth++;
          else if (ch === '\u2069') depth = Math.max(0, depth - 1);
        }
        if (depth === 0) out.push(`not isolated "${m[2]}" in «${t.trim().slice(0, 60)}»`);
      }
    }
    if (latin > 0 && indic.length > 0) out.push(`two digit styles: ${indic.slice(0, 3).map((x) => '«' + x + '»').join(' ')}`);
    for (const el of document.querySelectorAll('input[placeholder], textarea[placeholder]')) {
      const ph = el.getAttribute('placeholder') || '';
      if (!visible(el) || el.value !== '' || !/[\u0600-\u06FF]/.test(ph)) continue;
      if (getComputedStyle(el).direction === 'ltr') out.push(`hint laid out left to right: «${ph}»`);
    }
    return { seen, out };
  });
}

/** A word that may stand: allowed, a brand or model name of the shop, a record number, a unit of a size. */
function allowed(word, names) {
  // A single letter is a grade (A, B, C) or a size's unit, never a word.
  if (word.length < 2) return true;
  if (ALLOWED.includes(word) || KEYS.includes(word) || /^F([1-9]|1[0-2])$/.test(word)) return true;
  if (names.has(word.toLowerCase())) return true;
  // A record's number as the shop writes it: S1466, J-664, P-12, R-3.
  if (/^[A-Z]{1,2}-?\d+$/.test(word)) return true;
  // Sizes and ratings in a name or a spec: 256GB, 20W, 5000mAh, 5G.
  if (/^\d*(GB|TB|MB|W|mAh|G|mm|Hz|USB|C)$/.test(word)) return true;
  return false;
}

/** Today's drawer gets a shift's float and a voided cash sale, whose ledger notes the postings write in code. */
async function drawerMovements(page) {
  await goTo(page, 'shift');
  if (await page.$('[data-testid="shift-open-form"]')) {
    await page.fill('[data-testid="open-float"]', '100000');
    await page.click('[data-testid="open-submit"]');
    await page.waitForSelector('[data-testid="shift-open"]', { timeout: 10000 });
  }
  const no = await page.evaluate(async () => (await window.kestrovaData.io.list('invoices', { sort: ['at', 'desc'] }))
    .find((i) => !i.voidedAt && i.mode === 'cash' && (i.tenders ?? []).some((t) => t.method === 'cash'))?.no);
  check(!!no, 'the sample shop has no cash sale to void');
  await goTo(page, 'invoices');
  await page.click('[data-testid="span-all"]');
  await page.fill('[data-testid="invoice-search"]', no);
  await page.click(`[data-testid="inv-${no}"]`, { timeout: 10000 });
  await page.click('[data-testid="inv-void"]');
  await page.fill('[data-testid="void-reason"]', 'هەڵە');
  await page.click('[data-testid="void-confirm"]');
  await page.waitForSelector('[data-testid="inv-voided"]', { timeout: 10000 });
  await page.keyboard.press('Escape');
}

async function goTo(page, id) {
  await page.evaluate((h) => { location.hash = h; }, '#/' + id);
  await page.waitForSelector(id === 'home' ? '[data-testid=home]' : `.page[data-route="${id}"]`, { timeout: 10000 });
  await page.waitForTimeout(300);
}

export const tests = [
  {
    name: 'no English word or internal id, and nothing read out of order, on any screen, tab or receipt of the sample shop, in Kurdish and Arabic',
    async run(ctx) {
      const page = await ctx.page();
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.goto(ctx.url);
      await firstRunDemo(page);
      const routes = await page.evaluate(() => window.kestrovaFrame.builtRoutes());
      const names = new Set(await shopNames(page));
      await drawerMovements(page);
      const found = new Map();
      const turned = new Set();
      const note = (where, words) => {
        for (const [w, context] of words) {
          if (allowed(w, names)) continue;
          const key = `${where}: ${w}`;
          if (!found.has(key)) found.set(key, context);
        }
      };
      for (const l of ['ku', 'ar']) {
        await page.click('[data-testid=account]');
        await page.click(`[data-testid=my-lang-${l}]`);
        await page.waitForFunction((tag) => document.documentElement.lang === tag, l === 'ku' ? 'ckb' : 'ar');
        for (const id of ['home', ...routes]) {
          await goTo(page, id);
          const now = await readScreen(page);
          note(`${id}@${l}`, now.seen);
          for (const f of now.out) turned.add(`${id}@${l}: ${f}`);
          // The screen's own tabs: each shows other records (the drawer's ledger, a customer's plans).
          const tabs = await page.$$eval('.page nav.tabs a, .page [role=tab]', (els) => els.length);
          for (let i = 0; i < tabs; i++) {
            const tab = (await page.$$('.page nav.tabs a, .page [role=tab]'))[i];
            if (!tab || !(await tab.isVisible())) continue;
            const label = ((await tab.textContent()) ?? '').trim();
            await tab.click();
            await page.waitForTimeout(250);
            const inTab = await readScreen(page);
            note(`${id}@${l} tab "${label}"`, inTab.seen);
            for (const f of inTab.out) turned.add(`${id}@${l} tab "${label}": ${f}`);
          }
        }
        // The receipt of the latest sample sale, drawn as the printer gets it, in this language.
        const texts = await page.evaluate(async () => {
          const inv = (await window.kestrovaData.io.list('invoices', { sort: ['at', 'desc'], limit: 1 }))[0];
          const pic = await window.kestrovaPrint.service().receiptPicture(inv, {});
          return pic.page.ops.filter((o) => o.k === 'text').map((o) => o.text);
        });
        note(`receipt@${l}`, texts.flatMap((t) => (t.match(/[A-Za-z][A-Za-z0-9'’_-]*/g) ?? []).map((w) => [w, t])));
      }
      const lines = [...found].map(([k, v]) => `${k}   «${v}»`);
      mkdirSync(ARTIFACTS, { recursive: true });
      writeFileSync(join(ARTIFACTS, 'latin-words.txt'), lines.join('\n') + '\n');
      writeFileSync(join(ARTIFACTS, 'direction-faults.txt'), [...turned].join('\n') + '\n');
      check(lines.length === 0, `${lines.length} Latin words on the till:\n  ${lines.slice(0, 60).join('\n  ')}`);
      check(turned.size === 0, `${turned.size} direction faults:\n  ${[...turned].slice(0, 60).join('\n  ')}`);
    },
  },
];
