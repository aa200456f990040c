/*
 * Sticky label sheets on A4: one label per unit or item copy, with title,
 * sub line, price and barcode, laid out on the chosen stock.
 */
import { barcodeFit, drawBarcode, encodeBarcode } from './barcode';
import type { Op, Page } from './layout';
import type { LabelRowInput } from './types';
import { A4_HEIGHT, A4_WIDTH, CODE_FONT, LABEL_FONT, iso, mmToDots, money } from './units';

export interface LabelStock {
  id: 'sm' | 'md' | 'lg';
  w: number;
  h: number;
  cols: number;
  rows: number;
  top: number;
  left: number;
  gapX: number;
  gapY: number;
}

export const LABEL_STOCKS: Readonly<Record<LabelStock['id'], LabelStock>> = {
  sm: { id: 'sm', w: 38, h: 21.2, cols: 5, rows: 13, top: 10.7, left: 4.7, gapX: 2.5, gapY: 0 },
  md: { id: 'md', w: 63.5, h: 38.1, cols: 3, rows: 7, top: 15.1, left: 7.2, gapX: 2.5, gapY: 0 },
  lg: { id: 'lg', w: 99.1, h: 67.7, cols: 2, rows: 4, top: 13.1, left: 4.6, gapX: 2.5, gapY: 0 },
};

export const perSheet = (s: LabelStock): number => s.cols * s.rows;
export const MAX_LABELS = 600;

export interface Label { title: string; sub: string; price: number; code: string }

export function labelOf(row: LabelRowInput): Label {
  if (row.imei !== undefined || row.modelName !== undefined) {
    return {
      title: [row.modelName, row.storage].filter((p) => p && p !== '—').join(' '),
      sub: row.colour || row.grade || '',
      price: row.price ?? 0,
      code: row.imei ?? '',
    };
  }
  return { title: row.name ?? '', sub: row.quality ?? '', price: row.price ?? 0, code: row.sku ?? '' };
}

/** The copies input as typed: digits only, 1 to 99, empty or 0 as 1. */
export function parseCopies(input: unknown): number {
  const n = Number(String(input ?? '').replace(/\D/g, '') || '0');
  return Math.min(99, Math.max(1, n));
}

export interface Expanded { labels: Label[]; wanted: number; dropped: number; copies: number }

export function expandLabels(rows: LabelRowInput[], copiesInput: unknown): Expanded {
  const copies = parseCopies(copiesInput);
  const labels: Label[] = [];
  outer: for (const r of rows) {
    const l = labelOf(r);
    for (let i = 0; i < copies; i++) {
      if (labels.length >= MAX_LABELS) break outer;
      labels.push(l);
    }
  }
  const wanted = rows.length * copies;
  return { labels, wanted, dropped: wanted - labels.length, copies };
}

export interface Slot { sheet: number; col: number; row: number; xMm: number; yMm: number }

export function slotOf(k: number, s: LabelStock): Slot {
  const per = perSheet(s);
  const d = k % per;
  const col = d % s.cols;
  const row = Math.floor(d / s.cols);
  return {
    sheet: Math.floor(k / per), col, row,
    xMm: s.left + col * (s.w + s.gapX), yMm: s.top + row * (s.h + s.gapY),
  };
}

export const sheetCount = (n: number, s: LabelStock): number => Math.max(1, Math.ceil(n / perSheet(s)));

/** Text width in dots of `text` at `size`; the browser measures, tests estimate. */
export type Measure = (text: string, font: string) => number;
export const roughMeasure: Measure = (text, font) => {
  const size = Number(/(\d+)px/.exec(font)?.[1] ?? 16);
  return text.length * size * 0.55;
};

function fitted(text: string, size: number, weight: number, family: string, maxW: number, measure: Measure): number {
  let s = size;
  while (s > 8 && measure(text, `${weight} ${s}px ${family}`) > maxW) s--;
  return s;
}

export interface SheetOptions { showPrice: boolean; unit: string; measure?: Measure }

export function drawLabelSheet(labels: Label[], first: number, stock: LabelStock, o: SheetOptions): Page {
  const measure = o.measure ?? roughMeasure;
  const ops: Op[] = [];
  const per = perSheet(stock);
  const text = (t: string, x: number, y: number, size: number, weight: number, color: string, family: string,
    align: 'right' | 'center') => ops.push({ k: 'text', text: t, x, y, size, weight, align, color, font: family });
  for (let i = 0; i < per && first + i < labels.length; i++) {
    const l = labels[first + i]!;
    const slot = slotOf(first + i, stock);
    const bx = mmToDots(slot.xMm + 3);
    const by = mmToDots(slot.yMm + 3);
    const bw = mmToDots(stock.w - 6);
    const bh = mmToDots(stock.h - 6);
    let y = by;
    const titleSize = Math.max(14, Math.round(bh * 0.2));
    const ts = fitted(l.title, titleSize, 700, LABEL_FONT, bw, measure);
    text(l.title, bx + bw, y, ts, 700, '#000', LABEL_FONT, 'right');
    y += titleSize * 1.25;
    if (l.sub) {
      const subSize = Math.max(11, Math.round(titleSize * 0.7));
      text(l.sub, bx + bw, y, fitted(l.sub, subSize, 400, LABEL_FONT, bw, measure), 400, '#444', LABEL_FONT, 'right');
      y += subSize * 1.2;
    }
    if (o.showPrice && l.price > 0) {
      const ps = Math.max(15, Math.round(bh * 0.22));
      const p = money(l.price, o.unit);
      text(p, bx + bw, y, fitted(p, ps, 700, LABEL_FONT, bw, measure), 700, '#000', LABEL_FONT, 'right');
      y += ps * 1.25;
    }
    const fit = l.code ? barcodeFit(l.code, stock.w) : null;
    const remaining = by + bh - y;
    if (fit?.fit && remaining > 0) {
      const enc = encodeBarcode(l.code);
      const dots = Math.max(1, fit.dots);
      const barH = Math.max(32, Math.round(remaining * 0.68));
      const x0 = Math.round(bx + (bw - fit.modules * dots) / 2);
      ops.push(...drawBarcode(enc.modules, x0, Math.round(y), dots, barH));
      const codeSize = Math.max(10, Math.round(barH * 0.3));
      const codeY = y + barH + 0.15 * codeSize;
      if (codeY + codeSize <= by + bh) {
        text(iso(enc.text), bx + bw / 2, Math.round(codeY), codeSize, 400, '#000', CODE_FONT, 'center');
      }
    }
  }
  return { width: A4_WIDTH, height: A4_HEIGHT, ops };
}

export interface LabelPlan extends Expanded {
  stock: LabelStock;
  sheets: Page[];
  noCode: number;
  wontScan: number;
}

/** Every sheet of a label print; NO_LABELS when there is nothing to print. */
export function planLabels(rows: LabelRowInput[], o: { stock?: LabelStock['id']; copies?: unknown } & SheetOptions): LabelPlan {
  const stock = LABEL_STOCKS[o.stock ?? 'md'] ?? LABEL_STOCKS.md;
  const ex = expandLabels(rows, o.copies);
  if (ex.labels.length === 0) throw new Error('NO_LABELS');
  const sheets: Page[] = [];
  const n = sheetCount(ex.labels.length, stock);
  for (let s = 0; s < n; s++) sheets.push(drawLabelSheet(ex.labels, s * perSheet(stock), stock, o));
  const labelsOfRows = rows.map(labelOf);
  return {
    ...ex, stock, sheets,
    noCode: labelsOfRows.filter((l) => !l.code).length,
    wontScan: labelsOfRows.filter((l) => l.code && !barcodeFit(l.code, stock.w).fit).length,
  };
}
