/*
 * Sizes and number forms of every printed page. Everything is drawn at the
 * thermal printers' 203 dots per inch; the shell scales to other printers.
 */

export const DPI = 203;

/** round(mm ÷ 25.4 × 203), halves up. */
export function mmToDots(mm: number): number {
  return Math.floor((mm / 25.4) * DPI + 0.5);
}

export const RECEIPT_80 = 576;
export const RECEIPT_58 = 384;
export const A4_WIDTH = 1678;
export const A4_HEIGHT = 2374;

/** 58 selects the narrow roll; any other setting the 80 mm one. */
export function receiptWidth(paperMm: unknown): number {
  return Number(paperMm) === 58 ? RECEIPT_58 : RECEIPT_80;
}

/**
 * Bundled faces only, so a receipt looks the same on every till; Vazirmatn
 * shapes Sorani and Arabic and has Latin digits.
 */
export const PRINT_FONT = "'Vazirmatn', sans-serif";
export const LABEL_FONT = "'Vazirmatn', sans-serif";
export const CODE_FONT = 'monospace';

/** Left-to-right isolate and pop: numbers inside right-to-left lines keep their order. */
export const LRI = '\u2066';
export const PDI = '\u2069';

export function iso(text: string | number): string {
  return LRI + String(text) + PDI;
}

const GROUPING = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 });

/**
 * Money as printed: the number (English grouping) isolated, then the unit.
 * `sign` puts an explicit "+" or "−" before it; a negative number keeps its own.
 */
export function money(n: number, unit?: string | null, sign: '' | '+' | '-' = ''): string {
  const v = Number.isFinite(n) ? n : 0;
  const body = sign ? sign + GROUPING.format(Math.abs(v)) : GROUPING.format(v);
  return iso(body) + (unit ? ' ' + unit : '');
}

/** A year-month-day text of a time in ms, in the till's local time. */
export function dayText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** Year-month-day and hour:minute. */
export function timeText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${dayText(ms)} ${p(d.getHours())}:${p(d.getMinutes())}`;
}
