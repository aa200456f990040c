/*
 * A report on one A4 page (1678 × 2374 dots, right to left): the shop, the
 * report's title and period, then sections of label and value rows, two
 * sections side by side so a month's report fits one sheet. Values come
 * already written (money with its unit, counts, "owner only"), so this file
 * only lays them out. Rows that would run off the sheet are left out and
 * the last line says how many.
 */
import type { Op, Page } from './layout';
import type { ShopHeader } from './types';
import { A4_HEIGHT, A4_WIDTH, PRINT_FONT, iso } from './units';

export interface A4ReportRow {
  label: string;
  value: string;
  /** Money out (red on screen) prints grey; a derived total prints bold. */
  tone?: 'negative' | 'derived' | 'plain';
}

export interface A4ReportSection {
  title: string;
  rows: A4ReportRow[];
  /** Drawn across the whole width (the days' table); else in one of two columns. */
  wide?: boolean;
}

export interface A4Report {
  title: string;
  period: string;
  sections: A4ReportSection[];
  /** "and {n} more" for rows left out. */
  more: (n: number) => string;
}

const M = 110;
const GAP = 60;
const ROW = 38;
const BOTTOM = A4_HEIGHT - 100;

export function drawReportA4(r: A4Report, shop: ShopHeader): Page {
  const ops: Op[] = [];
  const text = (t: string, x: number, y: number, align: 'left' | 'right' | 'center', o: { size?: number; weight?: number; color?: string; maxWidth?: number; dir?: 'ltr' } = {}) =>
    ops.push({ k: 'text', text: t, x, y, size: o.size ?? 24, weight: o.weight ?? 400, align, color: o.color ?? '#000', font: PRINT_FONT,
      ...(o.maxWidth ? { maxWidth: o.maxWidth } : {}), ...(o.dir ? { dir: o.dir } : {}) });
  let y = 110;
  text(shop.shopName, A4_WIDTH - M, y, 'right', { size: 48, weight: 700 });
  text(r.title, M, y, 'left', { size: 34, weight: 700 });
  y += 56;
  text(iso(r.period), M, y, 'left', { size: 26, color: '#333' });
  if (shop.phone) text(iso(shop.phone), A4_WIDTH - M, y, 'right', { size: 22, color: '#444' });
  y += 40;
  ops.push({ k: 'rect', x: M, y, w: A4_WIDTH - 2 * M, h: 3, color: '#000' });
  y += 40;

  const colW = (A4_WIDTH - 2 * M - GAP) / 2;
  // Two columns filled from the right (the reader's start), each with its own cursor.
  const cursors = [y, y];
  const drawSection = (s: A4ReportSection, right: number, width: number, start: number): number => {
    let cy = start;
    text(s.title, right, cy, 'right', { size: 28, weight: 700, maxWidth: width });
    cy += 44;
    const room = Math.max(0, Math.floor((BOTTOM - cy) / ROW));
    const rows = s.rows.length > room ? s.rows.slice(0, Math.max(0, room - 1)) : s.rows;
    for (const row of rows) {
      const weight = row.tone === 'derived' ? 700 : 400;
      const color = row.tone === 'negative' ? '#555' : '#000';
      text(row.label, right, cy, 'right', { size: 23, weight, color, maxWidth: width * 0.6 });
      text(row.value, right - width, cy, 'left', { size: 23, weight, color, maxWidth: width * 0.4 - 8, dir: 'ltr' });
      cy += ROW;
      ops.push({ k: 'rect', x: right - width, y: cy - 10, w: width, h: 1, color: '#DDD' });
    }
    if (rows.length < s.rows.length) {
      text(r.more(s.rows.length - rows.length), right, cy, 'right', { size: 20, color: '#555' });
      cy += ROW;
    }
    return cy + 30;
  };
  for (const s of r.sections) {
    if (s.wide) {
      const start = Math.max(cursors[0]!, cursors[1]!);
      const end = drawSection(s, A4_WIDTH - M, A4_WIDTH - 2 * M, start);
      cursors[0] = end;
      cursors[1] = end;
      continue;
    }
    const col = cursors[0]! <= cursors[1]! ? 0 : 1;
    const right = col === 0 ? A4_WIDTH - M : A4_WIDTH - M - colW - GAP;
    cursors[col] = drawSection(s, right, colW, cursors[col]!);
  }
  return { width: A4_WIDTH, height: A4_HEIGHT, ops };
}
