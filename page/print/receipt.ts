/*
 * The roll documents: sale receipt, instalment payment receipt, repair
 * intake ticket and drawer-close report. Right to left: labels at the right
 * edge, amounts at the left edge so that they line up down the roll.
 */
import { Column, type Page } from './layout';
import { qrModules } from './qr';
import type {
  DrawerCloseInput, PaymentInput, PlanInput, RepairJobInput, SaleInvoiceInput, ShopHeader, TenderInput, Tr,
} from './types';
import { dayText, iso, money, timeText } from './units';

export const TENDER_METHODS = ['cash', 'card', 'fib', 'fastpay', 'zaincash', 'qicard', 'tradein'] as const;

export interface ReceiptLine {
  name: string;
  quality: string;
  imei: string | null;
  warrantyMonths: number;
  qty: number;
  price: number;
  total: number;
}

export interface PlanSummary {
  no: string;
  down: number;
  financed: number;
  markup: number;
  markupKind: string;
  markupValue: number;
  payable: number;
  months: number;
  monthly: number;
  firstDue: string;
}

export interface ReceiptRecord extends ShopHeader {
  no: string;
  at: string;
  cashier: string;
  customer: string | null;
  lines: ReceiptLine[];
  subtotal: number;
  discount: number;
  rounding: number;
  total: number;
  paid: number | null;
  tenders: TenderInput[] | null;
  /** Cash handed over, printed with the change it gave; null when no change was given. */
  handed: number | null;
  change: number | null;
  /** The device taken in part payment. */
  tradein: { device: string; imei: string } | null;
  plan: PlanSummary | null;
  reprint: boolean;
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The day an instalment falls due, on the till's calendar (a due time is local midnight or later that day). */
function dueDay(s: { dueAt?: number; due?: number | string } | undefined): string {
  const due = s?.dueAt ?? s?.due;
  if (typeof due === 'string') return due.slice(0, 10);
  if (typeof due !== 'number' || !Number.isFinite(due) || due <= 0) return '';
  return dayText(due);
}

const isPercent = (kind: unknown): boolean => kind === 'percent' || kind === 'pct';

export function planSummary(plan: PlanInput): PlanSummary {
  const down = num(plan.down);
  const financed = plan.financed !== undefined ? num(plan.financed) : Math.max(0, num(plan.total) - down);
  const markup = num(plan.markup);
  const first = plan.schedule?.[0];
  return {
    no: plan.no,
    down,
    financed,
    markup,
    markupKind: isPercent(plan.markupKind) ? 'percent' : 'amount',
    markupValue: num(plan.markupValue),
    payable: financed + markup,
    months: plan.months ?? plan.schedule?.length ?? 0,
    monthly: first ? num(first.amount) : 0,
    firstDue: dueDay(first) || dueDay({ dueAt: plan.firstDueAt }),
  };
}

export interface ReceiptOptions {
  at?: string;
  cashier?: string;
  /** The customer's name when the invoice has a customer. */
  walkIn?: boolean;
  plan?: PlanInput | null;
  reprint?: boolean;
  /** The trade-in that paid part of the sale (its device name and IMEI are printed). */
  tradein?: { deviceName?: string | null; imei?: string | null } | null;
}

/** The receipt record of a sale invoice. */
export function receiptData(inv: SaleInvoiceInput, shop: ShopHeader, o: ReceiptOptions = {}): ReceiptRecord {
  const discount = typeof inv.discount === 'number' ? inv.discount : num(inv.discount?.applied);
  const tenders = inv.tenders ?? [];
  const showTenders = tenders.length > 1 || tenders.some((t) => t.method !== 'cash');
  const change = num(inv.change);
  const trade = o.tradein && (o.tradein.deviceName || o.tradein.imei)
    ? { device: String(o.tradein.deviceName ?? ''), imei: String(o.tradein.imei ?? '') } : null;
  return {
    shopName: shop.shopName,
    phone: shop.phone ?? '',
    address: shop.address ?? '',
    taxNo: shop.taxNo ? shop.taxNo : null,
    no: inv.no,
    // The customer reads the calendar date and time of the sale; the business day (which can be
    // yesterday's date after midnight) is the shop's own bookkeeping.
    at: o.at ?? (typeof inv.at === 'number' && inv.at > 0 ? timeText(inv.at) : inv.day ?? ''),
    cashier: o.cashier ?? inv.userName ?? '',
    customer: inv.customerId && inv.customerName ? inv.customerName : null,
    lines: inv.lines.map((l) => ({
      name: l.name,
      quality: l.quality ?? '',
      imei: l.imei ? String(l.imei) : null,
      warrantyMonths: l.imei ? num(l.warrantyMonths) : 0,
      qty: num(l.qty),
      price: num(l.price),
      total: num(l.total),
    })),
    subtotal: inv.subtotal !== undefined ? num(inv.subtotal) : num(inv.total),
    discount,
    rounding: num(inv.rounding),
    total: num(inv.total),
    paid: inv.paid === undefined ? null : num(inv.paid),
    tenders: showTenders ? tenders : null,
    handed: change > 0 && num(inv.tendered) > 0 ? num(inv.tendered) : null,
    change: change === 0 ? null : change,
    tradein: trade,
    plan: o.plan ? planSummary(o.plan) : null,
    reprint: !!o.reprint,
  };
}

export interface DrawOptions {
  /** The shop's logo as a data address with its size in pixels. */
  logo?: { src: string; width: number; height: number } | null;
  /** Draw the invoice number as a QR code at the foot (sale receipts). */
  qr?: boolean;
}

function header(c: Column, r: ShopHeader, o: DrawOptions): void {
  if (o.logo && o.logo.width > 0 && o.logo.height > 0) {
    // At most a quarter of the width across and 120 dots down.
    const scale = Math.min(c.width / 2 / o.logo.width, 120 / o.logo.height);
    const w = Math.round(o.logo.width * scale);
    const h = Math.round(o.logo.height * scale);
    const src = o.logo.src;
    c.block((_x, y) => ({ k: 'image', src, x: Math.round((c.width - w) / 2), y, w, h }), h, 8);
  }
  c.text(r.shopName, { size: 34, weight: 700, align: 'center', gap: 4 });
  if (r.phone) c.text(iso(r.phone), { size: 18, align: 'center' });
  if (r.address) c.text(r.address, { size: 18, align: 'center', gap: 10 });
  c.rule(false);
}

/** Dinars a tender was taken for: its stored value, else the amount (dinars) or amount × rate. */
function tenderAmount(t: TenderInput): number {
  if (typeof t.value === 'number' && Number.isFinite(t.value)) return Math.round(t.value);
  if (!t.currency || t.currency === 'IQD') return num(t.amount);
  return Math.round(num(t.amount) * num(t.rate));
}

function tenderLabel(tr: Tr, method: string): string {
  return (TENDER_METHODS as readonly string[]).includes(method) || method === 'usd' ? tr('print.tender.' + method) : method;
}

function footer(c: Column, tr: Tr): void {
  c.rule(false);
  c.text(tr('print.thanks'), { size: 22, align: 'center', gap: 4 });
  c.y += 12;
}

/** The sale receipt. */
export function drawReceipt(r: ReceiptRecord, width: number, tr: Tr, o: DrawOptions = {}): Page {
  const c = new Column(width);
  header(c, r, o);
  if (r.reprint) c.text(tr('print.reprint'), { size: 20, weight: 700, align: 'center' });
  c.pair(tr('print.invoiceNo'), iso(r.no), { weight: 600 });
  c.pair(tr('print.date'), iso(r.at));
  c.pair(tr('print.cashier'), r.cashier);
  if (r.customer) c.pair(tr('print.customer'), r.customer);
  c.rule(true);
  for (const l of r.lines) {
    c.text(l.name, { size: 22, weight: 600, gap: 2 });
    if (l.quality) c.text(tr('print.quality') + ': ' + l.quality, { size: 18, gap: 2 });
    if (l.imei) c.text('IMEI: ' + iso(l.imei), { size: 18, gap: 2 });
    if (l.warrantyMonths > 0) c.text(tr('print.warrantyMonths', { n: iso(l.warrantyMonths) }), { size: 18, gap: 2 });
    c.pair(iso(l.qty) + ' × ' + money(l.price), money(l.total), { size: 19 });
  }
  c.rule(true);
  c.pair(tr('print.subtotal'), money(r.subtotal), { size: 21 });
  if (r.discount !== 0) c.pair(tr('print.discount'), money(r.discount, null, '-'), { size: 21 });
  if (r.rounding !== 0) c.pair(tr('print.rounding'), money(r.rounding, null, r.rounding > 0 ? '+' : '-'), { size: 21 });
  c.pair(tr('print.total') + ' (' + tr('print.unit') + ')', money(r.total), { size: 28, weight: 700 });
  if (r.paid !== null) c.pair(tr('print.paid'), money(r.paid), { size: 20 });
  for (const t of r.tenders ?? []) {
    c.pair(tenderLabel(tr, t.method), money(tenderAmount(t)), { size: 19 });
    if (t.method === 'tradein' && r.tradein) {
      if (r.tradein.device) c.text(tr('print.device') + ': ' + r.tradein.device, { size: 18, gap: 2 });
      if (r.tradein.imei) c.text('IMEI: ' + iso(r.tradein.imei), { size: 18, gap: 2 });
    }
  }
  if (r.handed !== null) c.pair(tr('print.handed'), money(r.handed), { size: 20 });
  if (r.change !== null) c.pair(tr('print.change'), money(r.change), { size: 20 });
  if (r.plan) {
    const p = r.plan;
    c.rule(true);
    c.text(tr('print.plan') + ' ' + iso(p.no), { size: 22, weight: 700, gap: 4 });
    c.pair(tr('print.down'), money(p.down), { size: 19 });
    c.pair(tr('print.financed'), money(p.financed), { size: 19 });
    if (p.markup > 0) {
      const label = tr('print.markup') + (p.markupKind === 'percent' ? ' ' + iso(p.markupValue + '%') : '');
      c.pair(label, money(p.markup, null, '+'), { size: 19 });
    }
    c.pair(tr('print.planTotal'), money(p.payable), { size: 22, weight: 700 });
    c.pair(tr('print.months'), iso(p.months), { size: 19 });
    c.pair(tr('print.monthly'), money(p.monthly), { size: 19 });
    c.pair(tr('print.firstDue'), iso(p.firstDue), { size: 19 });
  }
  if (o.qr && r.no) {
    const rows = qrModules(r.no);
    const unit = width >= 576 ? 4 : 3;
    const side = rows.length * unit;
    c.y += 8;
    c.block((_x, y) => ({ k: 'modules', x: Math.round((width - side) / 2), y, unit, rows }), side, 8);
  }
  footer(c, tr);
  return c.finish();
}

export interface PaymentReceiptRecord extends ShopHeader {
  no: string;
  at: string;
  cashier: string;
  payment: {
    planNo: string;
    customer: string;
    device: string;
    amount: number;
    balance: number;
    next: { due: string; amount: number } | null;
  };
}

/** What a plan still owes after its payments and waivers. */
export function planBalance(plan: PlanInput): number {
  let open = 0;
  for (const s of plan.schedule ?? []) open += Math.max(0, num(s.amount) - num(s.paid) - num(s.waived));
  return open;
}

export function paymentReceiptData(
  plan: PlanInput, pay: PaymentInput, shop: ShopHeader, cashier: string,
): PaymentReceiptRecord {
  const next = (plan.schedule ?? []).find((s) => num(s.amount) - num(s.paid) - num(s.waived) > 0);
  return {
    shopName: shop.shopName,
    phone: shop.phone ?? '',
    address: shop.address ?? '',
    taxNo: shop.taxNo ? shop.taxNo : null,
    no: pay.planNo ?? plan.no,
    at: pay.day ?? dayText(pay.at),
    cashier,
    payment: {
      planNo: pay.planNo ?? plan.no,
      customer: plan.customerName ?? '',
      device: plan.deviceName ?? '',
      amount: num(pay.amount),
      balance: planBalance(plan),
      next: next
        ? { due: dueDay(next), amount: Math.max(0, num(next.amount) - num(next.paid) - num(next.waived)) }
        : null,
    },
  };
}

export function drawPaymentReceipt(r: PaymentReceiptRecord, width: number, tr: Tr, o: DrawOptions = {}): Page {
  const c = new Column(width);
  header(c, r, o);
  c.text(tr('print.payReceipt'), { size: 28, weight: 700, align: 'center', gap: 8 });
  c.pair(tr('print.plan'), iso(r.payment.planNo), { size: 20, weight: 600 });
  c.pair(tr('print.date'), iso(r.at));
  c.pair(tr('print.cashier'), r.cashier);
  c.pair(tr('print.customer'), r.payment.customer);
  if (r.payment.device) c.pair(tr('print.device'), r.payment.device);
  c.rule(true);
  c.pair(tr('print.paidNow') + ' (' + tr('print.unit') + ')', money(r.payment.amount), { size: 28, weight: 700 });
  c.rule(true);
  c.pair(tr('print.balance'), money(r.payment.balance), { size: 22, weight: 600 });
  if (r.payment.next) {
    c.pair(tr('print.nextDue'), iso(r.payment.next.due), { size: 20 });
    c.pair(tr('print.amount'), money(r.payment.next.amount), { size: 20 });
  } else {
    c.text(tr('print.cleared'), { size: 22, weight: 700, align: 'center' });
  }
  footer(c, tr);
  return c.finish();
}

/** The intake ticket the customer keeps until the device is collected. */
export function drawRepairTicket(job: RepairJobInput, shop: ShopHeader, width: number, tr: Tr, o: DrawOptions = {}): Page {
  const c = new Column(width);
  header(c, shop, o);
  c.text(tr('print.repairTicket'), { size: 28, weight: 700, align: 'center', gap: 8 });
  c.pair(tr('print.jobNo'), iso(job.no), { size: 26, weight: 700 });
  c.pair(tr('print.date'), iso(job.at ? timeText(job.at) : job.day ?? ''));
  c.pair(tr('print.customer'), job.customerName);
  if (job.customerPhone) c.pair(tr('print.phone'), iso(job.customerPhone));
  c.rule(true);
  c.text(tr('print.device') + ': ' + job.deviceName, { size: 22, weight: 600, gap: 2 });
  if (job.imei) c.text('IMEI: ' + iso(job.imei), { size: 18, gap: 2 });
  c.text(tr('print.problem') + ': ' + job.fault, { size: 20, gap: 6 });
  const checks = Object.entries(job.checks ?? {});
  if (checks.length) {
    const marks = checks.map(([k, v]) => (v ? '☑ ' : '☐ ') + tr('print.check.' + k)).join('   ');
    c.text(marks, { size: 17, gap: 6 });
  }
  c.rule(true);
  if (job.estimate !== null && job.estimate !== undefined) {
    c.pair(tr('print.estimate') + ' (' + tr('print.unit') + ')', money(job.estimate), { size: 24, weight: 700 });
  }
  if (job.promisedAt) c.pair(tr('print.promised'), iso(timeText(job.promisedAt)), { size: 20, weight: 600 });
  if (job.technicianName) c.pair(tr('print.technician'), job.technicianName, { size: 18 });
  if (job.warrantyDays) c.pair(tr('print.returnWindow'), tr('print.days', { n: iso(job.warrantyDays) }), { size: 18 });
  const rows = qrModules(job.no);
  const unit = width >= 576 ? 4 : 3;
  const side = rows.length * unit;
  c.y += 8;
  c.block((_x, y) => ({ k: 'modules', x: Math.round((width - side) / 2), y, unit, rows }), side, 8);
  c.text(tr('print.keepTicket'), { size: 18, align: 'center', gap: 4 });
  footer(c, tr);
  return c.finish();
}

/** The report printed when the drawer is counted and the shift closed. */
export function drawDrawerClose(d: DrawerCloseInput, shop: ShopHeader, width: number, tr: Tr): Page {
  const c = new Column(width);
  header(c, shop, {});
  c.text(tr('print.drawerClose'), { size: 28, weight: 700, align: 'center', gap: 8 });
  c.pair(tr('print.date'), iso(d.day));
  if (d.openedAt) c.pair(tr('print.opened'), iso(timeText(d.openedAt)));
  if (d.closedAt) c.pair(tr('print.closed'), iso(timeText(d.closedAt)));
  if (d.closedByName) c.pair(tr('print.closedBy'), d.closedByName);
  c.rule(true);
  c.pair(tr('print.float'), money(d.float), { size: 21 });
  c.pair(tr('print.expected'), money(d.expected), { size: 21 });
  c.pair(tr('print.counted'), money(d.counted), { size: 21 });
  c.pair(tr('print.diff') + ' (' + tr('print.unit') + ')', money(d.diff, null, d.diff > 0 ? '+' : d.diff < 0 ? '-' : ''),
    { size: 26, weight: 700 });
  if (d.floatLeft !== undefined && d.takenOut !== undefined) {
    c.pair(tr('print.takenOut'), money(d.takenOut), { size: 21, weight: 600 });
    c.pair(tr('print.floatLeft'), money(d.floatLeft), { size: 21, weight: 600 });
  }
  const s = d.summary;
  if (s) {
    c.rule(true);
    c.text(tr('print.summary'), { size: 20, weight: 700, gap: 4 });
    c.pair(tr('print.sales'), money(s.sales), { size: 19 });
    c.pair(tr('print.refunds'), money(s.refunds), { size: 19 });
    c.pair(tr('print.collections'), money(s.collections), { size: 19 });
    c.pair(tr('print.expenses'), money(s.expenses), { size: 19 });
    if (s.payouts) c.pair(tr('print.payouts'), money(s.payouts), { size: 19 });
    c.text(tr('print.byTender'), { size: 19, weight: 700, gap: 4 });
    for (const t of s.tenders) {
      const label = tenderLabel(tr, t.method) + (t.dollars ? ' ' + iso('$' + t.dollars.toFixed(2)) : '');
      c.pair(label, money(t.amount), { size: 19 });
    }
  } else if (d.nonCash?.length) {
    c.rule(true);
    c.text(tr('print.nonCash'), { size: 20, weight: 700, gap: 4 });
    for (const n of d.nonCash) c.pair(tenderLabel(tr, n.method), money(n.amount), { size: 19 });
  }
  c.rule(true);
  if (d.opens !== undefined) c.pair(tr('print.opens'), iso(d.opens), { size: 19 });
  if (d.movements !== undefined) c.pair(tr('print.movements'), iso(d.movements), { size: 19 });
  if (d.unreconciled) c.pair(tr('print.unreconciled'), iso(d.unreconciled), { size: 19, weight: 700 });
  if (d.note) c.text(tr('print.note') + ': ' + d.note, { size: 18 });
  c.y += 40;
  c.pair(tr('print.signature'), '', { size: 20 });
  c.rule(false);
  c.y += 12;
  return c.finish();
}
