/*
 * Reading what a report needs, and no more: the period's records through
 * the store's day index (a month is about 30 indexed lookups' worth, never
 * the shop's whole history), a page of days at a time so a long range shows
 * its progress and the screen stays responsive between pages. The sums are
 * the pure rules'. Store, ledger and clock are handed in, so tests run it
 * over the in-page store and the benchmark over the bridge.
 */
import type { Query, Rec } from '../../data/adapter';
import type { CollectionName } from '../../data/collections';
import { isLive } from '../../data/record';
import { bookDocuments, books, type BooksData } from '../accounting';
import { tradingDay, type ProbeDeps, type TradingDay } from './home';
import { periodBounds, periodDays, rangeLength, stepPeriod, type Period } from './period';
import { bench, byModel, byStaff, headline, salesByDay, staleCost, staleUnits, type Bar, type BenchFigures, type DayBar, type Headline, type Section, type SectionState, type StaleUnit } from './rules';

export interface ReportDeps {
  list: (collection: CollectionName, query?: Query) => Promise<Rec[]>;
  /** Every drawer movement (the ledger keeps them in memory once loaded). */
  movements: () => Promise<Rec[]>;
  now: () => number;
  businessDay: (at?: number) => string;
}

/** Days per store read: a month's worth, so a month is one read and a year twelve. */
export const DAYS_PER_PAGE = 31;

/** The period before is drawn beside the days only while it is short enough to read as days. */
export const COMPARE_UP_TO_DAYS = 62;

export interface ReportData {
  period: Period;
  before: Period | null;
  headline: Headline;
  days: DayBar[];
  byStaff: Bar[];
  byModel: Bar[];
  bench: BenchFigures | null;
  stale: StaleUnit[];
  staleTotal: number;
  books: BooksData | null;
}

export type Progress = (done: number, total: number) => void;

/** The records of `collection` on `days`, a page of days per read. */
export async function readByDays(deps: Pick<ReportDeps, 'list'>, collection: CollectionName, days: readonly string[], step?: () => void): Promise<Rec[]> {
  const out: Rec[] = [];
  for (let i = 0; i < days.length; i += DAYS_PER_PAGE) {
    const page = await deps.list(collection, { in: { day: days.slice(i, i + DAYS_PER_PAGE) } });
    for (const r of page) out.push(r);
    step?.();
  }
  return out;
}

const pages = (days: number): number => Math.ceil(days / DAYS_PER_PAGE);

/**
 * Store reads kept for the life of a report screen, by collection and
 * query, so stepping back a month reads only the month not yet seen (the
 * month just left was read as its "period before"), and the units, jobs and
 * customers that do not depend on the period are read once. The screen
 * forgets a collection when the bus says it changed.
 */
export interface ReadCache {
  list: ReportDeps['list'];
  forget(collection: string): void;
}

export function readCache(list: ReportDeps['list']): ReadCache {
  const kept = new Map<string, Promise<Rec[]>>();
  return {
    list(collection, query) {
      const key = collection + ' ' + JSON.stringify(query ?? {});
      let hit = kept.get(key);
      if (!hit) {
        hit = list(collection, query);
        kept.set(key, hit);
        // A failed read is asked again next time, never kept.
        hit.catch(() => kept.delete(key));
      }
      return hit;
    },
    forget(collection) {
      for (const key of [...kept.keys()]) if (key.startsWith(collection + ' ')) kept.delete(key);
    },
  };
}

export interface LoadOptions {
  progress?: Progress;
  staleDays?: number;
  /**
   * Read the period before too, for the chart's comparison. The screen first
   * loads without it, shows the figures, then loads again with it (every
   * other read then comes from the cache).
   */
  before?: boolean;
  /**
   * Read the cards below the headline and the chart too (the bench, stale
   * stock, the books). The screen's first read leaves them out, so the
   * figures at the top show as soon as the period's sales are in.
   */
  rest?: boolean;
}

/** The report of a period: only the sections `states` shows are read. */
export async function loadReport(p: Period, states: Readonly<Record<Section, SectionState>>, deps: ReportDeps, opts: LoadOptions = {}): Promise<ReportData> {
  const { progress, staleDays = 60 } = opts;
  const rest = opts.rest !== false;
  const show = (s: Section) => states[s] === 'show';
  const more = (s: Section) => rest && show(s);
  const days = periodDays(p);
  const compare = rangeLength(periodBounds(p).from, periodBounds(p).to) <= COMPARE_UP_TO_DAYS;
  const before = compare ? stepPeriod(p, -1) : null;
  const beforeDays = before && opts.before !== false ? periodDays(before) : [];
  const shownBefore = beforeDays.length ? before : null;
  const wantsSpend = show('spend') || more('books');
  const total = pages(days.length) + pages(beforeDays.length)
    + (wantsSpend ? pages(days.length) : 0)
    + (more('books') ? pages(days.length) + 2 : 0)
    + (more('bench') ? 1 : 0) + (more('stale') ? 1 : 0);
  let done = 0;
  const step = () => { done += 1; progress?.(done, total); };
  progress?.(0, total);

  const invoices = await readByDays(deps, 'invoices', days, step);
  const earlier = beforeDays.length ? await readByDays(deps, 'invoices', beforeDays, step) : [];
  const expenses = wantsSpend ? await readByDays(deps, 'costs', days, step) : [];
  let jobs: Rec[] = [];
  if (more('bench')) {
    jobs = await deps.list('repairs', { eq: { state: 'collected' } });
    step();
  }
  let stale: StaleUnit[] = [];
  if (more('stale')) {
    stale = staleUnits(await deps.list('units', { eq: { status: 'stock' } }), deps.now(), staleDays);
    step();
  }
  let booksData: BooksData | null = null;
  if (more('books')) {
    const { from, to } = periodBounds(p);
    const returns = await readByDays(deps, 'returns', days, step);
    const movements = await deps.movements();
    step();
    const customers = await deps.list('customers');
    step();
    const input = { from, to, invoices, returns, expenses, movements, customers, dayOf: (at: number) => deps.businessDay(at) };
    booksData = { from, to, lines: books(input), docs: bookDocuments(input) };
  }
  return {
    period: p,
    before: shownBefore,
    headline: headline(invoices, expenses, p),
    days: salesByDay([...invoices, ...earlier], p, shownBefore),
    byStaff: byStaff(invoices, p),
    byModel: byModel(invoices, p),
    bench: more('bench') ? bench(jobs, p) : null,
    stale,
    staleTotal: staleCost(stale),
    books: booksData,
  };
}

/** How home and the report find the latest trading day through the day index. */
export function probeDeps(deps: Pick<ReportDeps, 'list'>): ProbeDeps {
  return {
    latestOf: async (days) => (await deps.list('invoices', { in: { day: days }, sort: ['at', 'desc'], limit: 1 }))[0] ?? null,
    latestAny: async () => (await deps.list('invoices', { sort: ['at', 'desc'], limit: 1 }))[0] ?? null,
    ofDay: async (day) => (await deps.list('invoices', { eq: { day } })).filter(isLive),
  };
}

/** The latest trading day as of the clock. */
export function latestTradingDay(deps: ReportDeps): Promise<TradingDay> {
  return tradingDay(deps.businessDay(deps.now()), probeDeps(deps));
}
