/*
 * The report's period: a month, a day or a range of days, named by business
 * days ("YYYY-MM-DD") and never by times, so a period means the same days on
 * every till whatever its time zone. Days are counted on the UTC calendar of
 * the date text itself; no clock is read here.
 */

export type PeriodMode = 'month' | 'day' | 'range';
export const PERIOD_MODES: readonly PeriodMode[] = ['month', 'day', 'range'];

export interface Period {
  mode: PeriodMode;
  /** The date the period is about: the month's or the day's, the last day of a range. */
  anchor: string;
  from: string;
  to: string;
  /** The user chose or stepped it; until then the report follows the latest invoice day. */
  changed: boolean;
}

const DAY_MS = 86_400_000;
const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A date text as days since the epoch; NaN when it is no date. */
function dayNumber(d: string): number {
  const m = DATE.exec(d);
  if (!m) return Number.NaN;
  return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / DAY_MS;
}

function dateOf(n: number): string {
  return new Date(n * DAY_MS).toISOString().slice(0, 10);
}

/** `d` moved by `n` days. */
export function addDays(d: string, n: number): string {
  return dateOf(dayNumber(d) + n);
}

/** The last day of the month of `ym` ("YYYY-MM"), as a day of the month. */
function monthLength(year: number, month0: number): number {
  return new Date(Date.UTC(year, month0 + 1, 0)).getUTCDate();
}

/** `d` moved by `n` months, its day kept but not past the month's last day (31 March - 1 is 28 or 29 February). */
export function addMonthsToDate(d: string, n: number): string {
  const m = DATE.exec(d);
  if (!m) return d;
  const total = Number(m[1]) * 12 + Number(m[2]) - 1 + n;
  const year = Math.floor(total / 12);
  const month0 = total - year * 12;
  const day = Math.min(Number(m[3]), monthLength(year, month0));
  return `${String(year).padStart(4, '0')}-${String(month0 + 1).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

const firstOfMonth = (d: string): string => d.slice(0, 8) + '01';
const lastOfMonth = (d: string): string => {
  const m = DATE.exec(d);
  if (!m) return d;
  return d.slice(0, 8) + String(monthLength(Number(m[1]), Number(m[2]) - 1)).padStart(2, '0');
};

/** A new period of `mode` for `date`: anchored on it, from its month's first day to it. */
export function newPeriod(mode: PeriodMode, date: string, changed = false): Period {
  return { mode, anchor: date, from: firstOfMonth(date), to: date, changed };
}

/** Days from `from` to `to`, both counted; at least 1. */
export function rangeLength(from: string, to: string): number {
  const n = dayNumber(to) - dayNumber(from) + 1;
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

/**
 * The period one step back (`dir` -1) or forward (+1): a month moves its
 * anchor one month, a day one day, a range both ends by its own length.
 * A stepped period counts as chosen by the user.
 */
export function stepPeriod(p: Period, dir: 1 | -1): Period {
  if (p.mode === 'month') return newPeriod('month', addMonthsToDate(p.anchor, dir), true);
  if (p.mode === 'day') return newPeriod('day', addDays(p.anchor, dir), true);
  const len = rangeLength(p.from, p.to);
  const from = addDays(p.from, dir * len);
  const to = addDays(p.to, dir * len);
  return { mode: 'range', anchor: to, from, to, changed: true };
}

/** Whether a record's business day falls in the period; a record without a day counts in every period. */
export function inPeriod(day: unknown, p: Period): boolean {
  if (typeof day !== 'string' || day === '') return true;
  if (p.mode === 'month') return day.slice(0, 7) === p.anchor.slice(0, 7);
  if (p.mode === 'day') return day === p.anchor;
  return p.from <= day && day <= p.to;
}

/** The period's first and last day, whatever its mode. */
export function periodBounds(p: Period): { from: string; to: string } {
  if (p.mode === 'month') return { from: firstOfMonth(p.anchor), to: lastOfMonth(p.anchor) };
  if (p.mode === 'day') return { from: p.anchor, to: p.anchor };
  return p.from <= p.to ? { from: p.from, to: p.to } : { from: p.to, to: p.from };
}

/** Every day of the period in order: what the store is asked for, a day at a time. */
export function periodDays(p: Period): string[] {
  const { from, to } = periodBounds(p);
  const start = dayNumber(from);
  const end = dayNumber(to);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return [];
  const out: string[] = [];
  for (let n = start; n <= end; n++) out.push(dateOf(n));
  return out;
}

/** How the period is named on screen: "3/2026", the day, or "from — to". */
export function periodLabel(p: Period): string {
  if (p.mode === 'month') {
    const m = DATE.exec(p.anchor);
    return m ? `${Number(m[2])}/${m[1]}` : p.anchor;
  }
  if (p.mode === 'day') return p.anchor;
  return `${p.from} — ${p.to}`;
}

/** Whether a text is a date the period can use. */
export function isDate(d: unknown): d is string {
  return typeof d === 'string' && Number.isFinite(dayNumber(d)) && dateOf(dayNumber(d)) === d;
}
