// Printing in Chromium: receipts drawn by the page in both languages and on
// both rolls, checked on their pixels (labels at the right edge, amounts
// lined up at the left edge, numbers kept in their order inside right-to-left
// lines) and kept as pictures; then the printers section of the shop
// settings with the test print's preview, in both languages at the till's
// sizes. Last, receipts drawn here printed through the till's own call entry
// (kestrova-call) to a private scheduler with an 80 mm queue writing PDF.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { check, PAGE_DIR, testAccount } from '../../tests/browser/harness.mjs';
import { cupsAvailable, startPrivateCups } from './private_cups.mjs';

const START = Date.UTC(2026, 11, 15, 9, 0);
const SALT = 'salt-owner';
const PIN = '135790';
const OUT = process.env.ARTIFACTS ? join(process.env.ARTIFACTS, 'receipts') : join(tmpdir(), 'kestrova-receipts');

function owner() {
  return testAccount({ id: 'u-owner', name: 'ئاراس', role: 'owner', salt: SALT, pin: PIN, at: START });
}

const SHOP = { seedMode: 'empty', shopName: 'مۆبایلی ئاسۆ', phone: '0750 123 4567', address: 'هەولێر، شەقامی ٦٠ مەتری' };

async function opened(ctx, { lang = 'ku', width = 1366, height = 768, signIn = false } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width, height });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l, s]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
      localStorage.setItem('vorn-settings', s);
    }
  }, [JSON.stringify([owner()]), lang, JSON.stringify(SHOP)]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  if (signIn) {
    await page.click('[data-testid="user-u-owner"]');
    await page.waitForSelector('[data-testid="signin-pad"]');
    for (const d of PIN) await page.keyboard.press(d);
    await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  }
  await page.waitForFunction(() => !!window.kestrovaPrint);
  return page;
}

const INVOICE = {
  no: 'S0042', day: '2026-12-15', customerId: 'c1', customerName: 'ئارام کەریم',
  lines: [
    { kind: 'unit', name: 'iPhone 14 Pro 256GB', qty: 1, price: 1_450_000, total: 1_450_000, imei: '356938035643809', warrantyMonths: 12 },
    { kind: 'item', name: 'پارێزەری شاشە', quality: 'Original', qty: 2, price: 7_000, total: 14_000 },
    { kind: 'item', name: 'شاحنی خێرا 20W', qty: 1, price: 25_000, total: 25_000 },
  ],
  subtotal: 1_489_000, discount: { applied: 9_000 }, rounding: 0, total: 1_480_000, paid: 1_500_000, change: 20_000,
  tenders: [{ method: 'cash', amount: 1_000_000 }, { method: 'card', amount: 500_000 }],
};
const PLAN = { no: 'P-0007', down: 300_000, total: 1_480_000, markup: 141_600, markupKind: 'pct', markupValue: 12,
  schedule: [{ due: Date.UTC(2027, 0, 15), amount: 110_133 }] };

/**
 * In the page: the receipt drawn as it prints, and what its pixels say.
 * Each pair row: the label's rightmost dark column and the amount's leftmost.
 * Each text that is one isolated number: whether it looks exactly as the
 * number drawn left to right, and whether it would without the isolates.
 */
async function drawAndMeasure(page, lang, paperMm) {
  return page.evaluate(async ([inv, plan, lang, paperMm]) => {
    const s = JSON.parse(localStorage.getItem('vorn-settings') || '{}');
    // A logo: a dark disc and a bar, as a shop's mark would be.
    const lc = document.createElement('canvas');
    lc.width = 300; lc.height = 100;
    const lx = lc.getContext('2d');
    lx.fillStyle = '#fff'; lx.fillRect(0, 0, 300, 100);
    lx.fillStyle = '#000'; lx.beginPath(); lx.arc(50, 50, 40, 0, Math.PI * 2); lx.fill(); lx.fillRect(110, 40, 170, 20);
    s.receiptLang = lang;
    s.paperMm = paperMm;
    s.receiptLogo = { src: lc.toDataURL('image/png'), width: 300, height: 100 };
    localStorage.setItem('vorn-settings', JSON.stringify(s));
    const svc = window.kestrovaPrint.service();
    const pic = await svc.receiptPicture(inv, { plan, cashier: 'دیار حەسەن' });
    const img = new Image();
    await new Promise((r) => { img.onload = r; img.src = pic.src; });
    const c = document.createElement('canvas');
    c.width = pic.width; c.height = pic.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    const dark = (x, y) => data[(y * c.width + x) * 4] < 128;
    const band = (y0, y1, x0, x1) => {
      let lo = -1, hi = -1;
      for (let y = Math.max(0, y0); y < Math.min(c.height, y1); y++) {
        for (let x = x0; x < x1; x++) if (dark(x, y)) { if (lo < 0 || x < lo) lo = x; if (x > hi) hi = x; }
      }
      return [lo, hi];
    };
    const ops = pic.page.ops.filter((o) => o.k === 'text');
    const half = Math.floor(c.width / 2);
    const pairs = [];
    for (const v of ops.filter((o) => o.align === 'left' && o.dir === 'ltr' && o.text)) {
      const label = ops.find((o) => o.align === 'right' && o.y === v.y);
      if (!label) continue;
      const right = band(v.y, v.y + v.size + 4, half, c.width)[1];
      const left = band(v.y, v.y + v.size + 4, 0, half)[0];
      pairs.push({ y: v.y, label: label.text, value: v.text, right, left });
    }
    // One isolated number in a right-to-left line, against the same number drawn left to right.
    const strip = (t) => t.replace(/[\u2066\u2069]/g, '');
    const drawn = (text, op, dir) => {
      const k = document.createElement('canvas');
      k.width = c.width; k.height = op.size + 8;
      const x = k.getContext('2d');
      x.fillStyle = '#fff'; x.fillRect(0, 0, k.width, k.height);
      x.textBaseline = 'top'; x.direction = dir; x.textAlign = op.align; x.fillStyle = '#000';
      x.font = `${op.weight} ${op.size}px ${op.font}`;
      x.fillText(text, op.x, 0, op.maxWidth);
      return x.getImageData(0, 0, k.width, k.height).data;
    };
    const same = (a, b) => {
      let diff = 0;
      for (let i = 0; i < a.length; i += 4) if ((a[i] < 128) !== (b[i] < 128)) diff++;
      return diff;
    };
    const isolated = [];
    for (const op of ops.filter((o) => o.dir !== 'ltr' && /^\u2066[^\u2066\u2069]+\u2069$/.test(o.text))) {
      const asPrinted = drawn(op.text, op, 'rtl');
      isolated.push({
        text: strip(op.text),
        diffFromLtr: same(asPrinted, drawn(strip(op.text), op, 'ltr')),
        diffWithoutIsolates: same(drawn(strip(op.text), op, 'rtl'), drawn(strip(op.text), op, 'ltr')),
      });
    }
    const rightTexts = ops.filter((o) => o.align === 'right' && o.dir !== 'ltr')
      .map((o) => ({ text: o.text, right: band(o.y, o.y + o.size + 4, 0, c.width)[1] }));
    return {
      src: pic.src, width: pic.width, height: pic.height, pairs, isolated, rightTexts,
      fontsReady: document.fonts.check(`400 22px Vazirmatn`),
    };
  }, [INVOICE, PLAN, lang, paperMm]);
}

export const tests = [
  {
    name: 'receipts in Kurdish and Arabic on 80 and 58 mm: right to left, numbers isolated, totals aligned',
    async run(ctx) {
      mkdirSync(OUT, { recursive: true });
      const page = await opened(ctx);
      for (const lang of ['ku', 'ar']) {
        for (const paperMm of [80, 58]) {
          const where = `${lang} ${paperMm} mm`;
          const r = await drawAndMeasure(page, lang, paperMm);
          writeFileSync(join(OUT, `receipt-${lang}-${paperMm}mm.png`), Buffer.from(r.src.split(',')[1], 'base64'));
          check(r.fontsReady, `${where}: the bundled face is loaded`);
          check(r.width === (paperMm === 58 ? 384 : 576), `${where}: width ${r.width}`);
          check(r.height % 8 === 0 && r.height > 900, `${where}: height ${r.height}`);
          // Totals: every amount starts at the left margin and every label ends at the right one.
          check(r.pairs.length >= 14, `${where}: ${r.pairs.length} pair rows`);
          for (const p of r.pairs) {
            check(p.left >= 15 && p.left <= 20, `${where}: amount ${JSON.stringify(p.value)} starts at ${p.left}`);
            check(p.right >= r.width - 21 && p.right <= r.width - 15, `${where}: label ${JSON.stringify(p.label)} ends at ${p.right}`);
          }
          for (const t of r.rightTexts) {
            check(t.right >= r.width - 21 && t.right <= r.width - 15, `${where}: ${JSON.stringify(t.text)} ends at ${t.right}`);
          }
          // Isolated numbers read as written; the phone number would not without the marks.
          check(r.isolated.length >= 1, `${where}: ${r.isolated.length} isolated numbers`);
          for (const n of r.isolated) check(n.diffFromLtr === 0, `${where}: ${n.text} differs from its left-to-right form by ${n.diffFromLtr} px`);
          const phone = r.isolated.find((n) => n.text === '0750 123 4567');
          check(phone && phone.diffWithoutIsolates > 100, `${where}: the check would catch a reordered phone number`);
        }
      }
    },
  },
  {
    name: 'printers section and the test print preview in both languages at 1024x768 and 1366x768',
    async run(ctx) {
      mkdirSync(OUT, { recursive: true });
      for (const [lang, width] of [['ku', 1024], ['ar', 1366], ['ar', 1024], ['ku', 1366]]) {
        const page = await opened(ctx, { lang, width, signIn: true });
        await page.evaluate(() => { location.hash = '#/settings/shop'; });
        await page.waitForSelector('[data-testid="printer-settings"]', { timeout: 10000 });
        // Without the shell the list of printers is not offered, and the page says why.
        await page.waitForSelector('[data-testid="printers-unbound"]');
        await page.click(`[data-testid="receipt-lang-${lang === 'ku' ? 'ar' : 'ku'}"]`);
        await page.click('[data-testid="paper-58"]');
        const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vorn-settings')));
        check(stored.paperMm === 58 && stored.receiptLang === (lang === 'ku' ? 'ar' : 'ku'), 'the choices are kept in the shop settings');
        check(stored.shopName === SHOP.shopName, 'the rest of the shop settings is kept');
        await page.locator('[data-testid="printer-settings"]').scrollIntoViewIfNeeded();
        await page.screenshot({ path: join(OUT, `settings-printers-${lang}-${width}.png`) });
        // Controls are big enough for a thumb.
        const small = await page.$$eval('[data-testid="printer-settings"] button, [data-testid="printer-settings"] select',
          (els) => els.filter((e) => e.getBoundingClientRect().height < 44).map((e) => e.textContent));
        check(small.length === 0, `controls under 44 px: ${small.join(', ')}`);

        // The test print shows its preview first; cancelling sends nothing and says nothing.
        await page.click('[data-testid="test-print"]');
        await page.waitForSelector('[data-testid="print-preview"] img');
        const shown = await page.$eval('[data-testid="print-preview"] img', (i) => [i.naturalWidth, i.getBoundingClientRect().width]);
        check(shown[0] === 384, `the preview is the 58 mm receipt: ${shown[0]}`);
        const fits = await page.$eval('[data-testid="print-preview"]', (d) => {
          const r = d.getBoundingClientRect();
          return r.bottom <= innerHeight && r.right <= innerWidth && r.left >= 0;
        });
        check(fits, 'the preview fits the window');
        await page.screenshot({ path: join(OUT, `preview-${lang}-${width}.png`) });
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-testid="print-preview"]', { state: 'detached' });
        check((await page.$$('[data-testid="print-notice"]')).length === 0, 'a cancelled print says nothing');

        // The label dialog: 30 units at 25 copies is more than one print takes; a case has no code.
        await page.evaluate(() => window.kestrovaPrint.labels([
          ...Array.from({ length: 30 }, (_, i) => ({ modelName: 'Galaxy A55', storage: '256GB', price: 415000, imei: String(356938035641000 + i) })),
          { name: 'قاپی سیلیکۆن', quality: 'Original', price: 10000 },
        ]));
        await page.waitForSelector('[data-testid="label-dialog"]');
        await page.fill('[data-testid="label-copies"]', '25x');
        await page.waitForSelector('[data-testid="label-over"]');
        await page.waitForSelector('[data-testid="label-nocode"]');
        const button = await page.textContent('[data-testid="label-print"]');
        check(button.includes('600'), `the print button counts what will print: ${button}`);
        const inView = await page.$eval('[data-testid="label-dialog"]', (d) => d.getBoundingClientRect().bottom <= innerHeight);
        check(inView, 'the label dialog fits the window');
        await page.screenshot({ path: join(OUT, `labels-${lang}-${width}.png`) });
        await page.keyboard.press('Escape');
        await page.waitForSelector('[data-testid="label-dialog"]', { state: 'detached' });
      }
    },
  },
  {
    name: 'receipts drawn by the page print through kestrova-call as one PDF page the roll wide, longer with more lines',
    async run(ctx) {
      const client = process.env.KESTROVA_CALL || join(PAGE_DIR, '..', 'build', 'tools', 'kestrova-call');
      if (!existsSync(client) || !cupsAvailable()) {
        // The C++ suite builds the client before this suite runs; alone, there is nothing to print through.
        console.log(`     skipped: no ${existsSync(client) ? 'cupsd' : client}`);
        return;
      }
      const page = await opened(ctx);
      const cups = await startPrivateCups();
      try {
        cups.addRollQueue('Receipt80', join(PAGE_DIR, '..', 'print', 'testdata', 'receipt80.ppd'));
        const sizes = [];
        for (const lines of [2, 14]) {
          const { html, height } = await page.evaluate(async ([inv, n]) => {
            const s = JSON.parse(localStorage.getItem('vorn-settings') || '{}');
            localStorage.setItem('vorn-settings', JSON.stringify({ ...s, paperMm: 80, receiptLang: 'ku', receiptLogo: null }));
            const many = { ...inv, plan: undefined, lines: Array.from({ length: n }, (_, i) => ({ ...inv.lines[i % inv.lines.length] })) };
            const pic = await window.kestrovaPrint.service().receiptPicture(many, { cashier: 'دیار' });
            return { html: window.kestrovaPrint.receiptHtml(pic.src, pic.width, 80, 1), height: pic.height };
          }, [INVOICE, lines]);
          const calls = join(cups.dir, `calls-${lines}.txt`);
          writeFileSync(calls, 'printHtml\t' + JSON.stringify([html, { deviceName: 'Receipt80', copies: 1 }]) + '\n');
          const r = spawnSync('sh', ['-c', `'${client}' --data-dir '${join(cups.dir, 'data')}' < '${calls}'`], { env: cups.env, encoding: 'utf8' });
          check(r.stdout.trim() === '{"ok":true,"reason":null}', `kestrova-call answered ${r.stdout} ${r.stderr}`);
          await cups.waitForJobs();
          const pdf = cups.out('Receipt80');
          const info = spawnSync('pdfinfo', [pdf], { encoding: 'utf8' }).stdout;
          const m = /Pages:\s+(\d+)[\s\S]*Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
          check(m && m[1] === '1', `one page: ${info}`);
          const [w, h] = [Number(m[2]), Number(m[3])];
          check(Math.abs(w - 226.8) < 0.2, `the page is the 80 mm roll wide: ${w} pt`);
          check(Math.abs(h - height * 72 / 203) < 0.5, `the page is as long as the receipt: ${h} pt for ${height} dots`);
          // The pixels at 203 dpi: the roll's width, the receipt centred on it, and not blank.
          const pgm = spawnSync('pdftoppm', ['-r', '203', '-gray', '-singlefile', pdf], { maxBuffer: 1 << 26 }).stdout;
          const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'));
          check(head, 'pdftoppm gave a grey picture');
          const [pw, ph] = [Number(head[1]), Number(head[2])];
          const px = pgm.subarray(head[0].length);
          let darkPx = 0, lo = pw, hi = -1;
          for (let y = 0; y < ph; y++) for (let x = 0; x < pw; x++) {
            if (px[y * pw + x] < 128) { darkPx++; if (x < lo) lo = x; if (x > hi) hi = x; }
          }
          check(pw === 640, `640 dots across: ${pw}`);
          check(darkPx > 5000, `the receipt is printed, not blank: ${darkPx} dark dots`);
          // The rules run from 16 to 560 dots of the 576-dot picture, centred with 31 dots each side.
          check(Math.abs(lo - 47) <= 2 && Math.abs(hi - 591) <= 2, `dark columns ${lo}..${hi}`);
          sizes.push(ph);
          spawnSync('rm', ['-f', pdf]);
        }
        console.log('     heights', sizes.join(' '));
        check(sizes[1] > sizes[0] + 12 * 60, `longer with more lines: ${sizes.join(' < ')}`);
      } finally {
        await cups.stop();
      }
    },
  },
];
