/*
 * A4 sale and purchase invoices: 1678 × 2374 dots, 15 mm margins, right to
 * left. The item table is laid from the right margin leftwards.
 */
import type { Align, Op, Page } from './layout';
import type { PurchaseInput, SaleInvoiceInput, ShopHeader, TransferPaperInput, Tr } from './types';
import { A4_HEIGHT, A4_WIDTH, PRINT_FONT, iso, money } from './units';

export interface A4Line { name: string; quality: string; qty: number; price: number; total: number }

export interface A4Record extends ShopHeader {
  /** A title of its own (a purchase), else the sale invoice's. */
  title: string | null;
  partyLabel: string | null;
  party: string | null;
  no: string;
  at: string;
  customer: string | null;
  customerTaxNo: string | null;
  lines: A4Line[];
  subtotal: number;
  discount: number;
  tax: number;
  /** As charged (cash rounding included), never recomputed on paper. */
  total: number;
  noTax: boolean;
  /** A paper whose reader may not see money: no price or total cells and no totals. */
  noPrices?: boolean;
  after: { label: string; value: number; strong?: boolean }[];
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function invoiceA4Data(inv: SaleInvoiceInput, shop: ShopHeader, customerTaxNo?: string | null): A4Record {
  const hasCustomer = !!(inv.customerId && inv.customerName);
  return {
    shopName: shop.shopName, phone: shop.phone ?? '', address: shop.address ?? '', taxNo: shop.taxNo || null,
    title: null, partyLabel: null, party: null,
    no: inv.no, at: inv.day ?? '',
    customer: hasCustomer ? inv.customerName! : null,
    customerTaxNo: hasCustomer && customerTaxNo ? customerTaxNo : null,
    lines: inv.lines.map((l) => ({ name: l.name, quality: l.quality ?? '', qty: num(l.qty), price: num(l.price), total: num(l.total) })),
    subtotal: inv.subtotal !== undefined ? num(inv.subtotal) : num(inv.total),
    discount: typeof inv.discount === 'number' ? inv.discount : num(inv.discount?.applied),
    tax: num(inv.tax),
    total: num(inv.total),
    noTax: false,
    after: [],
  };
}

export function purchaseA4Data(p: PurchaseInput, shop: ShopHeader, tr: Tr): A4Record {
  const total = num(p.total);
  const paid = num(p.paid);
  return {
    shopName: shop.shopName, phone: shop.phone ?? '', address: shop.address ?? '', taxNo: shop.taxNo || null,
    title: tr('print.purchaseInvoice'), partyLabel: tr('print.supplier'), party: p.supplierName || '—',
    no: p.no, at: p.day ?? '', customer: null, customerTaxNo: null,
    lines: p.lines.map((l) => ({
      name: l.name, quality: l.quality ?? '', qty: num(l.qty), price: num(l.cost),
      total: l.total !== undefined ? num(l.total) : num(l.qty) * num(l.cost),
    })),
    subtotal: total, discount: 0, tax: 0, total, noTax: true,
    after: [
      { label: tr('print.paid'), value: paid, strong: true },
      { label: tr('print.owing'), value: Math.max(0, total - paid), strong: true },
    ],
  };
}

/**
 * The delivery paper that travels with a transfer: one line per device
 * (model, storage and colour, its IMEI beside), the carrier with the
 * destination, and the costs only when the sender may see them.
 */
export function transferA4Data(p: TransferPaperInput, shop: ShopHeader, tr: Tr): A4Record {
  const carrier = p.carrier ? ' · ' + tr('print.carrier') + ': ' + p.carrier : '';
  const cost = (n: number) => (p.showCost ? num(n) : 0);
  // Without the right to see costs the paper carries no money at all, rather than zeros that read as a value.
  return {
    shopName: shop.shopName, phone: shop.phone ?? '', address: shop.address ?? '', taxNo: null,
    title: tr('print.transferPaper'), partyLabel: tr('print.toBranch'), party: (p.toName || '—') + carrier,
    no: p.no, at: p.day ?? '', customer: null, customerTaxNo: null,
    lines: p.units.map((u) => ({
      name: [u.modelName, u.storage, u.colour].filter(Boolean).join(' '), quality: 'IMEI ' + u.imei, qty: 1,
      price: cost(u.cost), total: cost(u.cost),
    })),
    subtotal: cost(p.value), discount: 0, tax: 0, total: cost(p.value), noTax: true, noPrices: !p.showCost, after: [],
  };
}

const M = 120;
const RIGHT = A4_WIDTH - M;

export function drawInvoiceA4(r: A4Record, tr: Tr): Page {
  const ops: Op[] = [];
  let y = 120;
  const text = (t: string, x: number, align: Align, o: { size?: number; weight?: number; color?: string; dir?: 'ltr' } = {}) =>
    ops.push({ k: 'text', text: t, x, y, size: o.size ?? 26, weight: o.weight ?? 400, align, color: o.color ?? '#000',
      font: PRINT_FONT, ...(o.dir ? { dir: o.dir } : {}) });
  const rule = (h = 2, color = '#000') => {
    ops.push({ k: 'rect', x: M, y, w: A4_WIDTH - 2 * M, h, color });
    y += 32;
  };
  text(r.shopName, RIGHT, 'right', { size: 52, weight: 700 });
  text(r.title ?? tr('print.saleInvoice'), M, 'left', { size: 34, weight: 700 });
  y += 58;
  if (r.address) { text(r.address, RIGHT, 'right', { size: 22, color: '#444' }); y += 28; }
  if (r.phone) { text(iso(r.phone), RIGHT, 'right', { size: 22, color: '#444' }); y += 28; }
  if (r.taxNo) { text(tr('print.taxNo') + ': ' + iso(r.taxNo), RIGHT, 'right', { size: 22, weight: 600 }); y += 32; }
  y += 24;
  rule(3);
  const block = (label: string, value: string, x: number, align: Align) => {
    text(label, x, align, { size: 22, weight: 600, color: '#555' });
    y += 28;
    text(value, x, align, { size: 26, weight: 700 });
    y -= 28;
  };
  block(tr('print.invoiceNo'), iso(r.no), RIGHT, 'right');
  block(tr('print.date'), iso(r.at), M, 'left');
  y += 76;
  block(r.partyLabel ?? tr('print.customer'), r.party ?? r.customer ?? tr('print.walkIn'), RIGHT, 'right');
  if (r.customerTaxNo) block(tr('print.customerTaxNo'), iso(r.customerTaxNo), M, 'left');
  y += 76;
  rule(1, '#999');
  // Columns from the right margin leftwards: #, item, quantity, price, total.
  const cols: { key: string; w: number; align: Align }[] = [
    { key: 'print.col.no', w: 96, align: 'center' },
    { key: 'print.col.item', w: 623, align: 'right' },
    { key: 'print.col.qty', w: 160, align: 'center' },
    { key: 'print.col.price', w: 240, align: 'left' },
    { key: 'print.col.total', w: 240, align: 'left' },
  ];
  const colX: number[] = [];
  let edge = RIGHT;
  for (const c of cols) {
    const left = edge - c.w;
    colX.push(c.align === 'right' ? edge - 8 : c.align === 'left' ? left + 8 : left + c.w / 2);
    edge = left;
  }
  ops.push({ k: 'rect', x: M, y: y - 6, w: A4_WIDTH - 2 * M, h: 44, color: '#EEE' });
  cols.forEach((c, i) => text(tr(c.key), colX[i]!, c.align, { size: 22, weight: 700, color: '#333' }));
  y += 50;
  r.lines.forEach((l, i) => {
    text(iso(i + 1), colX[0]!, 'center', { size: 24 });
    text(l.quality ? l.name + ' · ' + l.quality : l.name, colX[1]!, 'right', { size: 24 });
    text(iso(l.qty), colX[2]!, 'center', { size: 24 });
    if (!r.noPrices) {
      text(money(l.price), colX[3]!, 'left', { size: 24, dir: 'ltr' });
      text(money(l.total), colX[4]!, 'left', { size: 24, weight: 700, dir: 'ltr' });
    }
    y += 42;
    ops.push({ k: 'rect', x: M, y: y - 8, w: A4_WIDTH - 2 * M, h: 1, color: '#DDD' });
  });
  y += 48;
  const pair = (label: string, value: string, size = 26, weight = 400) => {
    text(label, RIGHT, 'right', { size, weight });
    text(value, M, 'left', { size, weight, dir: 'ltr' });
    y += size + 14;
  };
  if (!r.noPrices) {
    pair(tr('print.subtotal'), money(r.subtotal));
    if (r.discount !== 0) pair(tr('print.discount'), money(r.discount, null, '-'));
    if (!r.noTax) pair(tr('print.tax'), money(r.tax));
    rule();
    pair(tr('print.total'), money(r.total, tr('print.unit')), 36, 700);
    for (const a of r.after) pair(a.label, money(a.value), 26, a.strong ? 700 : 400);
  }
  y += 112;
  ops.push({ k: 'frame', x: RIGHT - 480, y, w: 480, h: 224, color: '#999', line: 2 });
  ops.push({ k: 'text', text: tr('print.signature'), x: RIGHT - 240, y: y + 100, size: 20, weight: 400, align: 'center',
    color: '#777', font: PRINT_FONT });
  return { width: A4_WIDTH, height: A4_HEIGHT, ops };
}
