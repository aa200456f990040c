/*
 * The live figures on the home tiles: the latest trading day's sales and
 * invoices, stock running low, the repair bench, instalments falling due.
 * The rules are pure; the readers ask the store for as little as it can
 * answer, because home opens after every sale:
 *
 *  - the latest trading day is found through the store's index on the
 *    invoice's day (a week, then a month at a time back from today, one
 *    invoice each), never by sorting every invoice of the shop;
 *  - the day's invoices are then read by that day alone;
 *  - items and units are read by their indexed kind and status.
 *
 * A shop with no invoice in the last year falls back to one sorted read.
 */
import type { Rec } from '../../data/adapter';
import { isLive, num } from '../../data/record';
import { addDays } from './period';

export interface TradingDay {
  /** The latest business day with an invoice; null when the shop has none. */
  day: string | null;
  /** The time of the latest invoice; null when there is none. */
  at: number | null;
  /** That day's live invoices. */
  invoices: Rec[];
}

/** The day's sales and its number of invoices. */
export function dayTakings(invoices: readonly Rec[], day: string | null): { sales: number; count: number } {
  const mine = invoices.filter((r) => isLive(r) && r.day === day);
  return { sales: Math.round(mine.reduce((s, r) => s + num(r.total), 0)), count: mine.length };
}

/** Items running short: quantity 0 or less, or at or below a reorder level above 0. */
export function lowItems(items: readonly Rec[], kind: 'accessory' | 'part'): Rec[] {
  return items.filter((i) => {
    if (!isLive(i)) return false;
    const k = i.kind === undefined || i.kind === null || i.kind === '' ? 'accessory' : i.kind;
    if (k !== kind) return false;
    const qty = num(i.qty);
    const reorder = num(i.reorderAt);
    return qty <= 0 || (reorder > 0 && qty <= reorder);
  });
}

export const BENCH_STATES: ReadonlySet<string> = new Set(['received', 'diagnosed', 'waiting', 'working']);

/** Ready jobs, and the jobs still on the bench. */
export function benchCounts(jobs: readonly Rec[]): { ready: number; bench: number } {
  let ready = 0;
  let bench = 0;
  for (const j of jobs) {
    if (!isLive(j)) continue;
    if (j.state === 'ready') ready += 1;
    else if (BENCH_STATES.has(String(j.state))) bench += 1;
  }
  return { ready, bench };
}

export interface ProbeDeps {
  /** One invoice of the given days, the latest by time, or none. */
  latestOf: (days: string[]) => Promise<Rec | null>;
  /** The latest invoice of the whole shop (the slow read), or none. */
  latestAny: () => Promise<Rec | null>;
  /** The live invoices of one day. */
  ofDay: (day: string) => Promise<Rec[]>;
}

/** Windows of days back from `today`: a week, then months, to a year. */
export function probeWindows(today: string): string[][] {
  const out: string[][] = [];
  let start = 0;
  for (const len of [7, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31]) {
    const days: string[] = [];
    for (let i = start; i < start + len; i++) days.push(addDays(today, -i));
    out.push(days);
    start += len;
  }
  return out;
}

/** The latest trading day and its invoices, looking back from `today`. */
export async function tradingDay(today: string, deps: ProbeDeps): Promise<TradingDay> {
  // A day ahead of the clock too: a till whose clock runs behind the last sale still finds it.
  let latest = await deps.latestOf([addDays(today, 1), today]);
  for (const days of probeWindows(today)) {
    if (latest) break;
    latest = await deps.latestOf(days);
  }
  latest ??= await deps.latestAny();
  if (!latest || typeof latest.day !== 'string') return { day: null, at: null, invoices: [] };
  const invoices = (await deps.ofDay(latest.day)).filter(isLive);
  return { day: latest.day, at: num(latest.at) || null, invoices };
}
