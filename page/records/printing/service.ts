/*
 * Every print of the shop: draw the document's pages, show them first when
 * asked, journal the print, hand the HTML to the shell and answer the
 * outcome. Drawing is in page/print; here is only the order of the steps
 * and what each document is printed from.
 *
 * Order, the same for every document: draw, preview (a cancel ends here
 * with nothing journalled or sent), journal (only with a stamp, and never
 * in a training session), send.
 */
import {
  A4_WIDTH, type DrawerCloseInput, type LabelRowInput, type LabelStock, type Page, type PaymentInput, type PlanInput,
  type PrintState, type PurchaseInput, type RepairJobInput, type SaleInvoiceInput, type ShopHeader, type TransferPaperInput, type Tr, Column,
  type A4Report, drawDrawerClose, drawInvoiceA4, drawReportA4, drawPaymentReceipt, drawReceipt, drawRepairTicket, invoiceA4Data, labelsHtml, money,
  iso, paymentReceiptData, printerName, parseCopies, expandLabels, labelOf, sheetCount, perSheet, barcodeFit, LABEL_STOCKS, planLabels, purchaseA4Data, transferA4Data, receiptData, receiptHtml, receiptWidth, MAX_LABELS,
} from '../../print';
import type { ActionContext } from '../../data/stamp';

export type ReceiptLang = 'ku' | 'ar';

/** The print settings, read afresh for every print. */
export interface PrintSettings extends ShopHeader {
  printer: string;
  a4Printer: string;
  paperMm: number;
  printAuto: boolean;
  previewBeforePrint: boolean;
  receiptLang: ReceiptLang;
  /** The shop's logo as a PNG data address with its size, or null. */
  logo: { src: string; width: number; height: number } | null;
}

export type PreviewKind = 'receipt' | 'a4';

export interface PrintDeps {
  settings(): PrintSettings;
  /** The texts of a language, for paper. */
  tr(lang: ReceiptLang): Tr;
  /** A laid-out page to a PNG data address. */
  render(page: Page): Promise<string>;
  send(html: string, printer: string | undefined, copies: number): Promise<PrintState>;
  append(entry: { type: string; severity: string; payload: Record<string, unknown>; stamp: ActionContext['stamp'] }): Promise<unknown>;
  training(): boolean;
  /** Shows the pictures; true prints, false cancels. */
  preview(pictures: string[], kind: PreviewKind, widthDots: number): Promise<boolean>;
  /** Loads the print faces before the first drawing. */
  fonts(): Promise<void>;
  /** Whether the user holds a right (the staff module's rule). */
  can(user: unknown, key: string): boolean;
  /**
   * The shop the print belongs to (the active adapter): an original printed
   * in a trainee's practice shop says nothing about the real shop's invoice
   * with the same number, and the other way round.
   */
  shop(): object;
}

/** A print the user may not make: the outcome names the missing right. */
function refused(key: string): PrintState {
  return { state: 'failed', error: 'FORBIDDEN:' + key };
}

interface Common {
  ctx?: ActionContext | null;
  copies?: number;
  /** Show the preview first. */
  preview?: boolean;
}

export interface SaleReceiptOptions extends Common {
  cashier?: string;
  reprint?: boolean;
  /** Receipt width in dots; else from the paper setting. */
  width?: number;
  plan?: PlanInput | null;
  /** The trade-in that paid part of the sale. */
  tradein?: { deviceName?: string | null; imei?: string | null } | null;
  /** The invoice's time as printed; else its own calendar time. */
  at?: string;
}

export interface LabelOptions extends Omit<Common, 'copies'> {
  /** As typed: digits only count. */
  copies?: unknown;
  stock?: LabelStock['id'];
  showPrice?: boolean;
}

export interface LabelOutcome extends PrintState {
  labels: number;
  wanted: number;
  dropped: number;
  copies: number;
  pages: number;
}

/** "unbound" (or empty) names no printer: the print system's default is used. */
export function printerOf(setting: unknown): string | undefined {
  return printerName(setting);
}

const copiesOf = (n: unknown): number => Math.max(1, Math.min(99, Math.floor(Number(n)) || 1));

/** The sample sale of the test print: a device with its IMEI and two screen protectors. */
export function sampleInvoice(day: string, protector = 'Screen protector'): SaleInvoiceInput {
  return {
    no: 'S0000', day, customerId: null, customerName: null,
    lines: [
      { kind: 'unit', name: 'iPhone 14 128GB', qty: 1, price: 1_285_000, total: 1_285_000, imei: '356938035643809', warrantyMonths: 12 },
      { kind: 'item', name: protector, qty: 2, price: 7_000, total: 14_000 },
    ],
    subtotal: 1_299_000, total: 1_299_000, paid: 1_299_000, tenders: [], change: 0,
  };
}

/** Which right each label row needs: a device carries its IMEI, anything else is an accessory. */
export function labelRight(row: LabelRowInput): 'unitPrint' | 'itemPrint' {
  return row.imei ? 'unitPrint' : 'itemPrint';
}

export function createPrintService(deps: PrintDeps) {
  /**
   * Invoices whose unmarked original has gone out, per shop. The original is
   * the customer's paper for the sale; every later copy is marked as a
   * reprint and needs `saleReprint`, so a second "original" cannot be made
   * to hand out or to pass off a sale twice.
   */
  const originals = new WeakMap<object, Set<string>>();
  const originalsOf = (): Set<string> => {
    const shop = deps.shop();
    let set = originals.get(shop);
    if (!set) originals.set(shop, (set = new Set()));
    return set;
  };
  const allowed = (o: { ctx?: ActionContext | null }, key: string): boolean => !!o.ctx && deps.can(o.ctx.user, key);

  async function draw(pages: Page[]): Promise<string[]> {
    await deps.fonts();
    const out: string[] = [];
    for (const p of pages) out.push(await deps.render(p));
    return out;
  }

  /** Preview, journal, send: the common tail of every print. */
  async function finish(
    pictures: string[], html: string, o: Common & { kind: PreviewKind; width: number; printer: string | undefined },
    journal: { type: string; payload: Record<string, unknown> } | null,
  ): Promise<PrintState> {
    if (o.preview && !(await deps.preview(pictures, o.kind, o.width))) return { state: 'cancelled' };
    if (journal && o.ctx?.stamp && !deps.training()) {
      await deps.append({ type: journal.type, severity: 'info', payload: journal.payload, stamp: o.ctx.stamp });
    }
    return deps.send(html, o.printer, 1);
  }

  function header(s: PrintSettings): ShopHeader {
    return { shopName: s.shopName, phone: s.phone, address: s.address, taxNo: s.taxNo };
  }

  async function roll(
    page: Page, o: Common, type: string | null, payload: Record<string, unknown>,
  ): Promise<PrintState> {
    try {
      const s = deps.settings();
      const copies = copiesOf(o.copies);
      const printer = printerOf(s.printer);
      const [png] = await draw([page]);
      const html = receiptHtml(png!, page.width, s.paperMm === 58 ? 58 : 80, copies);
      return await finish([png!], html, { ...o, kind: 'receipt', width: page.width, printer },
        type ? { type, payload: { ...payload, copies, deviceName: printer ?? null } } : null);
    } catch (e) {
      return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
    }
  }

  async function a4(page: Page, o: Common, type: string, payload: Record<string, unknown>): Promise<PrintState> {
    try {
      const s = deps.settings();
      const copies = copiesOf(o.copies);
      const printer = printerOf(s.a4Printer);
      const [png] = await draw([page]);
      const html = receiptHtml(png!, A4_WIDTH, 210, copies);
      return await finish([png!], html, { ...o, kind: 'a4', width: A4_WIDTH, printer },
        { type, payload: { ...payload, copies, deviceName: printer ?? null } });
    } catch (e) {
      return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
    }
  }

  const trOf = (s: PrintSettings) => deps.tr(s.receiptLang);

  /** A sale receipt's page and picture as it would print (the settings screen's sample, layout checks). */
  async function receiptPicture(inv: SaleInvoiceInput, o: { paperMm?: number; plan?: PlanInput | null; cashier?: string; tradein?: SaleReceiptOptions['tradein'] } = {}):
    Promise<{ src: string; width: number; height: number; page: Page }> {
    const s = deps.settings();
    const width = receiptWidth(o.paperMm ?? s.paperMm);
    const page = drawReceipt(receiptData(inv, header(s), { cashier: o.cashier ?? '', plan: o.plan ?? null, tradein: o.tradein ?? null }), width, trOf(s),
      { logo: s.logo, qr: true });
    const [src] = await draw([page]);
    return { src: src!, width: page.width, height: page.height, page };
  }

  return {
    /** The sale receipt (journal "sale.print", or "sale.reprint"). */
    async printSaleReceipt(inv: SaleInvoiceInput & { id?: string }, o: SaleReceiptOptions = {}): Promise<PrintState> {
      const s = deps.settings();
      const width = o.width ?? receiptWidth(s.paperMm);
      // An original asked for again (F8 after the automatic receipt) comes out marked as a reprint.
      const done = originalsOf();
      const key = inv.id ?? inv.no;
      const reprint = !!o.reprint || done.has(key);
      if (reprint && !allowed(o, 'saleReprint')) return refused('saleReprint');
      let page: Page;
      try {
        const rec = receiptData(inv, header(s), { at: o.at, cashier: o.cashier, plan: o.plan ?? null, tradein: o.tradein ?? null, reprint });
        page = drawReceipt(rec, width, trOf(s), { logo: s.logo, qr: true });
      } catch (e) {
        return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
      }
      if (!reprint) done.add(key);
      const out = await roll(page, o, reprint ? 'sale.reprint' : 'sale.print', { id: inv.id ?? null, no: inv.no });
      // Nothing reached paper (a cancelled preview, no printer, a failure): the original is still owed.
      if (!reprint && out.state !== 'printed') done.delete(key);
      return out;
    },

    /** The instalment payment receipt (journal "instalment.print"). */
    printPaymentReceipt(plan: PlanInput & { id?: string }, pay: PaymentInput & { id?: string }, o: Common & { cashier?: string } = {}): Promise<PrintState> {
      const s = deps.settings();
      const rec = paymentReceiptData(plan, pay, header(s), o.cashier ?? o.ctx?.stamp.userName ?? '');
      const page = drawPaymentReceipt(rec, receiptWidth(s.paperMm), trOf(s), { logo: s.logo });
      return roll(page, o, 'instalment.print', { id: pay.id ?? null, no: rec.no, amount: rec.payment.amount });
    },

    /** The repair intake ticket (journal "repair.print"). */
    printRepairTicket(job: RepairJobInput & { id?: string }, o: Common = {}): Promise<PrintState> {
      const s = deps.settings();
      const page = drawRepairTicket(job, header(s), receiptWidth(s.paperMm), trOf(s), { logo: s.logo });
      return roll(page, o, 'repair.print', { id: job.id ?? null, no: job.no });
    },

    /** One drawer close's slip (journal "drawer.closePrint"). */
    printDrawerClose(close: DrawerCloseInput & { id?: string }, o: Common = {}): Promise<PrintState> {
      const s = deps.settings();
      const page = drawDrawerClose(close, header(s), receiptWidth(s.paperMm), trOf(s));
      return roll(page, o, 'drawer.closePrint', { id: close.id ?? null, no: close.shiftId });
    },

    /** A ready-made report of rows (the drawer-close report): a title, totals, then one pair per row. */
    printReport(doc: ReportDocument, o: Common = {}): Promise<PrintState> {
      const s = deps.settings();
      return roll(drawReport(doc, header(s), receiptWidth(s.paperMm)), o, null, {});
    },

    /** A report on one A4 sheet (journal "report.printA4"), previewed when asked. */
    printReportA4(doc: A4Report, o: Common & { from?: string; to?: string } = {}): Promise<PrintState> {
      const s = deps.settings();
      return a4(drawReportA4(doc, header(s)), o, 'report.printA4', { title: doc.title, from: o.from ?? null, to: o.to ?? null });
    },

    /** The A4 sale invoice (journal "sale.printA4"). */
    async printInvoiceA4(inv: SaleInvoiceInput & { id?: string }, o: Common & { customerTaxNo?: string | null } = {}): Promise<PrintState> {
      if (!allowed(o, 'saleReprint')) return refused('saleReprint');
      const s = deps.settings();
      const page = drawInvoiceA4(invoiceA4Data(inv, header(s), o.customerTaxNo ?? null), trOf(s));
      return a4(page, o, 'sale.printA4', { id: inv.id ?? null, no: inv.no });
    },

    /** The A4 purchase invoice (journal "purchase.printA4"); never previewed. */
    async printPurchaseA4(p: PurchaseInput & { id?: string }, o: Omit<Common, 'preview'> = {}): Promise<PrintState> {
      if (!allowed(o, 'buyPrint')) return refused('buyPrint');
      const s = deps.settings();
      const tr = trOf(s);
      const page = drawInvoiceA4(purchaseA4Data(p, header(s), tr), tr);
      return a4(page, { ...o, preview: false }, 'purchase.printA4', { id: p.id ?? null, no: p.no });
    },

    /** The A4 delivery paper of a transfer (journal "transfer.printA4"); never previewed. */
    async printTransferA4(p: TransferPaperInput, o: Omit<Common, 'preview'> = {}): Promise<PrintState> {
      if (!allowed(o, 'transferSend')) return refused('transferSend');
      const s = deps.settings();
      const tr = trOf(s);
      const page = drawInvoiceA4(transferA4Data(p, header(s), tr), tr);
      return a4(page, { ...o, preview: false }, 'transfer.printA4', { id: p.id ?? null, no: p.no });
    },

    /** Label sheets (journal "labels.print"); copies are drawn into the sheets, so one copy is sent. */
    async printLabels(rows: LabelRowInput[], o: LabelOptions & { measure?: (t: string, f: string) => number } = {}): Promise<LabelOutcome> {
      const s = deps.settings();
      // As typed in the dialog: "3x" is 3, "0" or nothing 1, "150" 99.
      const copies = parseCopies(o.copies);
      const empty = { labels: 0, wanted: 0, dropped: 0, copies, pages: 0 };
      for (const key of new Set(rows.map(labelRight))) {
        if (!allowed(o, key)) return { ...refused(key), ...empty };
      }
      try {
        const plan = planLabels(rows, { stock: o.stock ?? 'md', copies, showPrice: o.showPrice !== false,
          unit: trOf(s)('print.unit'), measure: o.measure });
        const counts = { labels: plan.labels.length, wanted: plan.wanted, dropped: plan.dropped, copies, pages: plan.sheets.length };
        const pictures = await draw(plan.sheets);
        const printer = printerOf(s.a4Printer);
        const out = await finish(pictures, labelsHtml(pictures), { ctx: o.ctx, preview: false, kind: 'a4', width: A4_WIDTH, printer },
          { type: 'labels.print', payload: { rows: rows.length, ...counts, stock: plan.stock.id, deviceName: printer ?? null } });
        return { ...out, ...counts };
      } catch (e) {
        return { state: 'failed', error: e instanceof Error ? e.message : String(e), ...empty };
      }
    },

    /** The test print: the sample sale at `paperMm` (else the setting), always previewed unless told. */
    printTest(o: { paperMm?: number; day: string; preview?: boolean; ctx?: ActionContext | null }): Promise<PrintState> {
      const s = deps.settings();
      const width = receiptWidth(o.paperMm ?? s.paperMm);
      const page = drawReceipt(receiptData(sampleInvoice(o.day, trOf(s)('print.sampleProtector')), header(s), { cashier: o.ctx?.stamp.userName ?? '' }),
        width, trOf(s), { logo: s.logo, qr: true });
      return roll(page, { preview: o.preview ?? true, ctx: o.ctx }, null, {});
    },

    receiptPicture,

    /** The sample receipt's picture, for the settings screen. */
    sample(day: string, paperMm?: number): Promise<{ src: string; width: number; height: number; page: Page }> {
      return receiptPicture(sampleInvoice(day, trOf(deps.settings())('print.sampleProtector')), { paperMm });
    },
  };
}

export type PrintService = ReturnType<typeof createPrintService>;

/** A report already in words: what the drawer-close report hands over. */
export interface ReportDocument {
  title: string;
  period: string;
  from: string;
  to: string;
  totals: { label: string; value: number; money: boolean }[];
  rows: { day: string; who: string; diff: number; status: string }[];
  unit: string;
}

/** The report on the roll: title and period, the totals, then each close's day, who and difference. */
export function drawReport(doc: ReportDocument, shop: ShopHeader, width: number): Page {
  const c = new Column(width);
  c.text(shop.shopName, { size: 30, weight: 700, align: 'center', gap: 4 });
  c.text(doc.title, { size: 26, weight: 700, align: 'center', gap: 4 });
  c.text(doc.period + ' ' + iso(doc.from === doc.to ? doc.from : doc.from + ' – ' + doc.to), { size: 18, align: 'center', gap: 8 });
  c.rule(false);
  for (const t of doc.totals) {
    c.pair(t.label + (t.money ? ' (' + doc.unit + ')' : ''), t.money ? money(t.value) : iso(t.value), { size: 20, weight: 600 });
  }
  c.rule(true);
  for (const r of doc.rows) {
    c.pair(iso(r.day) + ' · ' + r.who, money(r.diff, null, r.diff > 0 ? '+' : r.diff < 0 ? '-' : ''), { size: 19 });
    c.text(r.status, { size: 16, gap: 4 });
  }
  c.rule(false);
  c.y += 12;
  return c.finish();
}

export { MAX_LABELS };

export interface LabelSummary {
  rows: number;
  labels: number;
  wanted: number;
  dropped: number;
  copies: number;
  sheets: number;
  perSheet: number;
  /** Rows with no code: printed without bars. */
  noCode: number;
  /** Codes too dense for the stock: printed without bars. */
  wontScan: number;
}

/** What the label dialog tells before printing, without drawing a sheet. */
export function labelSummary(rows: LabelRowInput[], stockId: LabelStock['id'], copiesInput: unknown): LabelSummary {
  const stock = LABEL_STOCKS[stockId] ?? LABEL_STOCKS.md;
  const ex = expandLabels(rows, copiesInput);
  const labels = rows.map(labelOf);
  return {
    rows: rows.length, labels: ex.labels.length, wanted: ex.wanted, dropped: ex.dropped, copies: ex.copies,
    sheets: ex.labels.length ? sheetCount(ex.labels.length, stock) : 0, perSheet: perSheet(stock),
    noCode: labels.filter((l) => !l.code).length,
    wontScan: labels.filter((l) => l.code && !barcodeFit(l.code, stock.w).fit).length,
  };
}
