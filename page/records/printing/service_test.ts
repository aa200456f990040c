import { describe, expect, it } from 'vitest';
import type { Page, PrintState } from '../../print';
import { printNotice } from './notice';
import { createPrintService, labelSummary, sampleInvoice, type PrintDeps, type PrintSettings } from './service';
import type { ActionContext } from '../../data/stamp';
import { can } from '../staff';

const SETTINGS: PrintSettings = {
  shopName: 'Asô', phone: '0750', address: 'Hewlêr', taxNo: '', printer: 'Receipt80', a4Printer: 'unbound',
  paperMm: 80, printAuto: true, previewBeforePrint: false, receiptLang: 'ar', logo: null,
};

/** An action context for a staff account holding `perms`. */
const ctxOf = (perms: string[], id = 'u1'): ActionContext => ({
  user: { id, name: 'Diyar', role: 'staff', perms: Object.fromEntries(perms.map((k) => [k, true])) },
  stamp: { userId: id, userName: 'Diyar', at: 1 }, readOnly: false,
}) as unknown as ActionContext;
/** Holds every right a print can ask for. */
const ctx = ctxOf(['saleReprint', 'unitPrint', 'itemPrint', 'buyPrint']);

const REAL_SHOP = {};

/** A recording fake of every outside step, in the order they happen. */
function fake(o: { settings?: Partial<PrintSettings>; preview?: boolean; answer?: PrintState; training?: boolean; shop?: () => object } = {}) {
  const steps: string[] = [];
  const sent: { html: string; printer: string | undefined; copies: number }[] = [];
  const journal: { type: string; payload: Record<string, unknown> }[] = [];
  const pages: Page[] = [];
  const langs: string[] = [];
  const deps: PrintDeps = {
    settings: () => ({ ...SETTINGS, ...o.settings }),
    tr: (l) => { langs.push(l); return (k) => l + ':' + k; },
    render: async (p) => { steps.push('render'); pages.push(p); return 'data:image/png;base64,QUJD'; },
    send: async (html, printer, copies) => { steps.push('send'); sent.push({ html, printer, copies }); return o.answer ?? { state: 'printed' }; },
    append: async (e) => { steps.push('journal'); journal.push(e); },
    training: () => o.training === true,
    preview: async () => { steps.push('preview'); return o.preview ?? true; },
    fonts: async () => { steps.push('fonts'); },
    can: (user, key) => can(user as Parameters<typeof can>[0], key),
    shop: o.shop ?? (() => REAL_SHOP),
  };
  return { svc: createPrintService(deps), steps, sent, journal, pages, langs };
}

describe('a print, step by step', () => {
  it('draws, previews, journals, then sends; a cancelled preview journals and sends nothing', async () => {
    const f = fake();
    const out = await f.svc.printSaleReceipt({ ...sampleInvoice('2026-12-15'), id: 'inv1' }, { ctx, preview: true, copies: 2 });
    expect(out).toEqual({ state: 'printed' });
    expect(f.steps).toEqual(['fonts', 'render', 'preview', 'journal', 'send']);
    expect(f.journal).toEqual([{ type: 'sale.print', severity: 'info', stamp: ctx.stamp,
      payload: { id: 'inv1', no: 'S0000', copies: 2, deviceName: 'Receipt80' } }]);
    // Copies are pictures in the HTML; the shell is asked for one copy of it.
    expect(f.sent[0]!.copies).toBe(1);
    expect(f.sent[0]!.html.match(/<img /g)).toHaveLength(2);
    expect(f.sent[0]!.printer).toBe('Receipt80');

    const c = fake({ preview: false });
    expect(await c.svc.printSaleReceipt(sampleInvoice('2026-12-15'), { ctx, preview: true })).toEqual({ state: 'cancelled' });
    expect(c.steps).toEqual(['fonts', 'render', 'preview']);
  });

  it('journals by document, only with a stamp and never in training', async () => {
    const inv = { ...sampleInvoice('2026-12-15'), id: 'inv9', no: 'S0009' };
    const plan = { no: 'P-1', schedule: [{ due: '2027-01-15', amount: 100_000 }] };
    const cases: [string, (f: ReturnType<typeof fake>) => Promise<unknown>, string, Record<string, unknown>][] = [
      ['reprint', (f) => f.svc.printSaleReceipt(inv, { ctx, reprint: true }), 'sale.reprint', { id: 'inv9', no: 'S0009', copies: 1 }],
      ['payment', (f) => f.svc.printPaymentReceipt(plan, { id: 'ip1', amount: 100_000 }, { ctx }), 'instalment.print',
        { id: 'ip1', no: 'P-1', amount: 100_000, copies: 1 }],
      ['A4', (f) => f.svc.printInvoiceA4(inv, { ctx }), 'sale.printA4', { id: 'inv9', no: 'S0009', copies: 1, deviceName: null }],
      ['purchase', (f) => f.svc.printPurchaseA4({ id: 'pu1', no: 'B-1', total: 10, lines: [] }, { ctx }), 'purchase.printA4',
        { id: 'pu1', no: 'B-1', deviceName: null }],
      ['report', (f) => f.svc.printReportA4({ title: 'Report', period: '3/2026', sections: [{ title: 'Sales', rows: [{ label: 'Sales', value: '800,000' }] }],
        more: (n) => String(n) }, { ctx, from: '2026-03-01', to: '2026-03-31' }), 'report.printA4', { from: '2026-03-01', to: '2026-03-31', copies: 1 }],
      ['ticket', (f) => f.svc.printRepairTicket({ id: 'r1', no: 'J-1', deviceName: 'iPhone', customerName: 'Shilan', fault: 'screen' }, { ctx }),
        'repair.print', { id: 'r1', no: 'J-1' }],
    ];
    for (const [name, run, type, payload] of cases) {
      const f = fake();
      await run(f);
      expect(f.journal.map((j) => j.type), name).toEqual([type]);
      expect(f.journal[0]!.payload, name).toMatchObject(payload);
    }
    const untracked = fake();
    await untracked.svc.printSaleReceipt(inv, {});
    expect(untracked.journal).toEqual([]);
    const training = fake({ training: true });
    await training.svc.printSaleReceipt(inv, { ctx });
    expect(training.journal).toEqual([]);
    expect(training.sent).toHaveLength(1);
  });

  it('passes on a failure as the outcome, after the journal entry', async () => {
    const f = fake({ answer: { state: 'failed', error: 'NO_PRINTER' } });
    expect(await f.svc.printSaleReceipt(sampleInvoice('2026-12-15'), { ctx })).toEqual({ state: 'failed', error: 'NO_PRINTER' });
    expect(f.steps).toEqual(['fonts', 'render', 'journal', 'send']);
    const broken = fake();
    const bad = { ...sampleInvoice('2026-12-15'), lines: null } as unknown as ReturnType<typeof sampleInvoice>;
    expect((await broken.svc.printSaleReceipt(bad, { ctx })).state).toBe('failed');
    expect(broken.sent).toEqual([]);
  });
});

describe('what a receipt is printed with', () => {
  it('uses the receipt language, not the screen\'s, and the paper setting for the width', async () => {
    const f = fake({ settings: { receiptLang: 'ar', paperMm: 58 } });
    await f.svc.printSaleReceipt(sampleInvoice('2026-12-15'));
    expect(new Set(f.langs)).toEqual(new Set(['ar']));
    expect(f.pages[0]!.width).toBe(384);
    expect(f.sent[0]!.html).toContain('width:48.05mm');
    const texts = f.pages[0]!.ops.flatMap((o) => (o.k === 'text' ? [o.text] : []));
    expect(texts).toContain('ar:print.thanks');
    // The QR code of the invoice number is at the foot.
    expect(f.pages[0]!.ops.some((o) => o.k === 'modules')).toBe(true);
  });

  it('puts the shop logo at the head, scaled into the roll', async () => {
    const logo = { src: 'data:image/png;base64,QUJD', width: 800, height: 200 };
    const f = fake({ settings: { logo } });
    await f.svc.printSaleReceipt(sampleInvoice('2026-12-15'));
    const img = f.pages[0]!.ops.find((o) => o.k === 'image');
    expect(img).toMatchObject({ k: 'image', y: 0, w: 288, h: 72, x: 144 });
  });

  it('test print: the sample sale at the width asked, previewed, not journalled', async () => {
    const f = fake({ settings: { paperMm: 80 } });
    await f.svc.printTest({ day: '2026-12-15', paperMm: 58, ctx });
    expect(f.steps).toEqual(['fonts', 'render', 'preview', 'send']);
    expect(f.pages[0]!.width).toBe(384);
    const texts = f.pages[0]!.ops.flatMap((o) => (o.k === 'text' ? [o.text] : []));
    expect(texts).toContain('iPhone 14 128GB');
  });
});

describe('labels', () => {
  it('answers the counts with the outcome and journals them', async () => {
    const f = fake();
    const rows = Array.from({ length: 30 }, (_, i) => ({ modelName: 'Galaxy A55', storage: '256GB', price: 415_000, imei: '35693803564' + String(1000 + i) }));
    const out = await f.svc.printLabels(rows, { ctx, copies: 25, measure: (t) => t.length * 8 });
    expect(out).toMatchObject({ state: 'printed', labels: 600, wanted: 750, dropped: 150, copies: 25, pages: 29 });
    expect(f.journal[0]).toMatchObject({ type: 'labels.print', payload: { rows: 30, labels: 600, stock: 'md', pages: 29 } });
    expect(f.sent[0]!.html.match(/<img /g)).toHaveLength(29);
    // Copies as typed in the dialog.
    const typed = fake();
    expect(await typed.svc.printLabels(rows.slice(0, 2), { ctx, copies: '3x', measure: (t) => t.length * 8 })).toMatchObject({ labels: 6, copies: 3 });
    const none = fake();
    expect(await none.svc.printLabels([], { ctx })).toMatchObject({ state: 'failed', error: 'NO_LABELS', labels: 0 });
    expect(none.journal).toEqual([]);
  });
});

describe('rights', () => {
  const inv = { ...sampleInvoice('2026-12-15'), id: 'inv7', no: 'S0007' };
  const unitRow = { modelName: 'iPhone 13', price: 900_000, imei: '356938035643809' };
  const itemRow = { name: 'Case', price: 5_000, sku: '123456789012' };

  it('asks each document\'s right of the user, and with no user signed in refuses them all', async () => {
    const ALL = ['saleReprint', 'unitPrint', 'itemPrint', 'buyPrint'];
    const cases: [string, (f: ReturnType<typeof fake>, c: ActionContext | null) => Promise<PrintState>, string[]][] = [
      ['reprint', (f, c) => f.svc.printSaleReceipt(inv, { ctx: c, reprint: true }), ['saleReprint']],
      ['A4 invoice', (f, c) => f.svc.printInvoiceA4(inv, { ctx: c }), ['saleReprint']],
      ['purchase', (f, c) => f.svc.printPurchaseA4({ id: 'pu1', no: 'B-1', total: 10, lines: [] }, { ctx: c }), ['buyPrint']],
      ['unit labels', (f, c) => f.svc.printLabels([unitRow], { ctx: c }), ['unitPrint']],
      ['item labels', (f, c) => f.svc.printLabels([itemRow], { ctx: c }), ['itemPrint']],
      ['both kinds of label', (f, c) => f.svc.printLabels([unitRow, itemRow], { ctx: c }), ['unitPrint', 'itemPrint']],
    ];
    for (const [name, run, needs] of cases) {
      // Every right but one of those needed, then nobody signed in.
      for (const missing of needs) {
        const f = fake();
        expect(await run(f, ctxOf(ALL.filter((k) => k !== missing))), name).toMatchObject({ state: 'failed', error: 'FORBIDDEN:' + missing });
        expect([f.sent, f.journal, f.pages], name).toEqual([[], [], []]);
      }
      const nobody = fake();
      expect((await run(nobody, null)).state, name).toBe('failed');
      expect(nobody.sent, name).toEqual([]);
      expect((await run(fake(), ctxOf(needs))).state, name).toBe('printed');
    }
  });

  it('prints the original once; asked again it comes out marked, and only for saleReprint', async () => {
    const f = fake();
    const cashier = ctxOf([]);
    expect(await f.svc.printSaleReceipt(inv, { ctx: cashier })).toEqual({ state: 'printed' });
    // F8 by a cashier without the right: no second original, no copy.
    expect(await f.svc.printSaleReceipt(inv, { ctx: cashier })).toEqual({ state: 'failed', error: 'FORBIDDEN:saleReprint' });
    expect(await f.svc.printSaleReceipt(inv, {})).toEqual({ state: 'failed', error: 'FORBIDDEN:saleReprint' });
    expect(await f.svc.printSaleReceipt(inv, { ctx: ctxOf(['saleReprint']) })).toEqual({ state: 'printed' });
    const texts = (i: number) => f.pages[i]!.ops.flatMap((o) => (o.k === 'text' ? [o.text] : []));
    expect(texts(0)).not.toContain('ar:print.reprint');
    expect(texts(1)).toContain('ar:print.reprint');
    expect(f.journal.map((j) => j.type)).toEqual(['sale.print', 'sale.reprint']);
  });

  it('still owes the original when none reached paper, and keeps the practice shop\'s originals apart', async () => {
    const cashier = ctxOf([]);
    const misses: [string, Parameters<typeof fake>[0]][] = [
      ['a cancelled preview', { preview: false }], ['a failure', { answer: { state: 'failed', error: 'NO_PRINTER' } }], ['no printer', { answer: { state: 'unbound' } }],
    ];
    for (const [name, miss] of misses) {
      const f = fake(miss);
      await f.svc.printSaleReceipt(inv, { ctx: cashier, preview: true });
      const out = await f.svc.printSaleReceipt(inv, { ctx: cashier });
      expect(out, name).not.toMatchObject({ error: 'FORBIDDEN:saleReprint' });
      expect(f.journal.every((j) => j.type === 'sale.print'), name).toBe(true);
    }
    let shop: object = REAL_SHOP;
    const f = fake({ shop: () => shop });
    await f.svc.printSaleReceipt(inv, { ctx: cashier });
    shop = {};
    expect(await f.svc.printSaleReceipt(inv, { ctx: cashier })).toEqual({ state: 'printed' });
    shop = REAL_SHOP;
    expect(await f.svc.printSaleReceipt(inv, { ctx: cashier })).toMatchObject({ error: 'FORBIDDEN:saleReprint' });
  });
});

describe('the label dialog\'s counts', () => {
  it('counts sheets, drops past 600 and names rows that print without bars', () => {
    const unit = (i: number) => ({ modelName: 'iPhone 13', storage: '128GB', price: 900_000, imei: '35693803564' + String(1000 + i) });
    const cases: [string, Parameters<typeof labelSummary>, Partial<ReturnType<typeof labelSummary>>][] = [
      ['30 x 25 on md', [Array.from({ length: 30 }, (_, i) => unit(i)), 'md', '25'],
        { labels: 600, wanted: 750, dropped: 150, sheets: 29, perSheet: 21, copies: 25 }],
      ['22 on md', [Array.from({ length: 22 }, (_, i) => unit(i)), 'md', '1'], { labels: 22, sheets: 2, dropped: 0 }],
      ['copies "150" is 99', [[unit(1)], 'lg', '150'], { labels: 99, copies: 99, sheets: 13, perSheet: 8 }],
      ['copies "0" is 1', [[unit(1)], 'sm', '0'], { labels: 1, copies: 1, sheets: 1, perSheet: 65 }],
      ['no code', [[{ name: 'Case', price: 5000 }, unit(2)], 'md', ''], { noCode: 1, wontScan: 0 }],
      // A 15-digit IMEI in Code 128 is too dense for the 38 mm label.
      ['dense on sm', [[unit(3)], 'sm', '1'], { noCode: 0, wontScan: 1 }],
      ['nothing', [[], 'md', '1'], { labels: 0, sheets: 0 }],
    ];
    for (const [name, args, want] of cases) expect(labelSummary(...args), name).toMatchObject(want);
  });
});

describe('notices', () => {
  it('after a sale only a failure speaks; elsewhere every outcome but a cancel', () => {
    const cases: [PrintState, boolean, string | null][] = [
      [{ state: 'failed', error: 'NO_PRINTER' }, true, 'print.failed'],
      [{ state: 'printed' }, true, null],
      [{ state: 'unbound' }, true, null],
      [{ state: 'failed', error: 'NO_PRINTER' }, false, 'print.failedWhy'],
      [{ state: 'unbound' }, false, 'shop.printerUnbound'],
      [{ state: 'printed' }, false, 'print.spooled'],
      [{ state: 'cancelled' }, false, null],
    ];
    for (const [out, afterSale, key] of cases) expect(printNotice(out, afterSale)?.key ?? null).toBe(key);
  });
});
