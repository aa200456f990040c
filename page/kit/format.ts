/*
 * Numbers, money and dates as the screens and receipts write them: Latin
 * digits grouped in thousands, whole dinars, year-month-day. Everything put
 * inside a right-to-left sentence is wrapped in direction isolates; without
 * them "1,250,000" or an IMEI next to Kurdish words is reordered by the
 * browser and reads wrong.
 *
 * Money is whole dinars: amounts are rounded here only for showing, never to
 * decide a total (the rules keep integers throughout).
 */
/** Left-to-right isolate … pop directional isolate. */
export const LRI = '\u2066';
export const PDI = '\u2069';

/** Wraps a number, amount, date or code so it keeps its own direction in any sentence. */
export function iso(text: string | number): string {
  return LRI + String(text) + PDI;
}

/** Whole numbers grouped in thousands, Latin digits (as receipts and IMEIs are written). */
export function formatNumber(n: number): string {
  if (!Number.isFinite(n)) return '0';
  const whole = Math.round(n);
  const sign = whole < 0 ? '-' : '';
  return sign + String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** An amount alone (table cells, where the column says "dinar"): grouped and isolated; "—" for none. */
export function amount(n: number | null | undefined): string {
  return n === null || n === undefined || !Number.isFinite(n) ? '—' : iso(formatNumber(n));
}

const pad = (x: number) => String(x).padStart(2, '0');

/** A date (year-month-day, local time) isolated for right-to-left text. */
export function dateText(ms: number): string {
  const d = new Date(ms);
  return iso(`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`);
}

/** A date and time to the minute (year-month-day hour:minute, local time), isolated; "—" for none. */
export function dateTimeText(ms: number | null | undefined): string {
  if (!ms) return '—';
  const d = new Date(ms);
  return iso(`${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`);
}
