import { describe, expect, it } from 'vitest';
import type { Query, Rec } from '../../data/adapter';
import type { CollectionName } from '../../data/collections';
import { createMemoryAdapter } from '../../data/memory';
import { newPeriod, stepPeriod, type Period } from './period';
import { sectionStates, type Section, type SectionState } from './rules';
import { DAYS_PER_PAGE, loadReport, readCache, type ReportDeps } from './service';

const EVERYTHING = sectionStates(() => true, () => true);
const NOW = Date.UTC(2026, 5, 20, 12);

/** A shop over the in-page store, with every store read written down. */
async function shop(records: Partial<Record<CollectionName, Rec[]>>, movements: Rec[] = []) {
  const store = createMemoryAdapter('mock');
  for (const [c, list] of Object.entries(records)) for (const r of list!) await store.create(c as CollectionName, r);
  const reads: Array<[CollectionName, Query | undefined]> = [];
  const deps: ReportDeps = {
    list: (c, q) => { reads.push([c, q]); return store.list(c, q); },
    movements: async () => movements,
    now: () => NOW,
    businessDay: (at) => new Date(at ?? NOW).toISOString().slice(0, 10),
  };
  return { deps, reads };
}

const sale = (day: string, total: number, cost: number): Rec => ({ day, at: Date.parse(day + 'T10:00:00Z'), total, paid: total, lines: [{ kind: 'unit', name: 'P', cost, qty: 1 }] });

describe('loading a report', () => {
  it('in day mode on 5 June sums only 5 June in the books', async () => {
    const { deps } = await shop({
      invoices: [sale('2026-06-04', 111_000, 1), sale('2026-06-05', 400_000, 300_000), sale('2026-06-06', 222_000, 1)],
      returns: [{ day: '2026-06-05', amount: 25_000, cashAmount: 25_000 }, { day: '2026-06-04', amount: 9_000 }],
      costs: [{ day: '2026-06-05', amount: 10_000, fromDrawer: true }, { day: '2026-06-06', amount: 7_000 }],
      customers: [{ name: 'A', debt: 80_000 }],
    }, [
      { day: '2026-06-05', kind: 'sale', amount: 400_000 }, { day: '2026-06-05', kind: 'expense', amount: -10_000 },
      { day: '2026-06-04', kind: 'sale', amount: 111_000 },
    ]);
    const d = await loadReport(newPeriod('day', '2026-06-05'), EVERYTHING, deps);
    expect(d.books!.lines.map((l) => [l.row, l.amount])).toEqual([
      ['sales', 400_000], ['refunds', -25_000], ['cogs', -300_000], ['gross', 75_000], ['expenses', -10_000], ['net', 65_000],
      ['cashIn', 400_000], ['cashOut', -10_000], ['debt', 80_000],
    ]);
    expect([d.books!.from, d.books!.to, d.books!.docs.length]).toEqual(['2026-06-05', '2026-06-05', 3]);
    expect(d.headline.sales).toBe(400_000);
    // The day before sits beside it on the chart.
    expect(d.days).toEqual([{ day: '2026-06-05', sales: 400_000, margin: 100_000, before: 111_000, beforeDay: '2026-06-04' }]);
  });

  it('reads invoices, expenses and returns by their days only, a page of days at a time, and marks its progress', async () => {
    const { deps, reads } = await shop({ invoices: [sale('2026-03-15', 1_000, 0)] });
    const marks: Array<[number, number]> = [];
    const year: Period = { mode: 'range', anchor: '2026-12-31', from: '2026-01-01', to: '2026-12-31', changed: true };
    await loadReport(year, EVERYTHING, deps, { progress: (done, total) => marks.push([done, total]) });
    const dated = reads.filter(([c]) => c === 'invoices' || c === 'costs' || c === 'returns');
    for (const [, q] of dated) {
      expect(q?.in?.day?.length).toBeGreaterThan(0);
      expect(q!.in!.day!.length).toBeLessThanOrEqual(DAYS_PER_PAGE);
    }
    // A year is twelve pages of each; no period before is read for so long a range.
    expect(dated.filter(([c]) => c === 'invoices')).toHaveLength(12);
    expect(dated.flatMap(([c, q]) => (c === 'invoices' ? q!.in!.day! : []))).toHaveLength(365);
    // Progress starts at 0, climbs one step at a time and ends full.
    expect(marks[0]).toEqual([0, marks[0]![1]]);
    expect(marks.at(-1)![0]).toBe(marks.at(-1)![1]);
    expect(marks.every(([d], i) => i === 0 || d === marks[i - 1]![0] + 1)).toBe(true);
  });

  it('shows the figures before the period before is read, and a step back reads only the month not seen yet', async () => {
    const { deps, reads } = await shop({ invoices: [sale('2026-05-20', 70_000, 1), sale('2026-06-10', 90_000, 1)], units: [{ status: 'stock' }] });
    const cache = readCache(deps.list);
    const cached = { ...deps, list: cache.list };
    const june = newPeriod('month', '2026-06-10');
    const first = await loadReport(june, EVERYTHING, cached, { before: false, rest: false });
    expect([first.before, first.days[9]!.before, first.headline.sales]).toEqual([null, 0, 90_000]);
    // The cards below wait for the second read: nothing of units, jobs, returns or customers yet.
    expect([first.books, first.bench, first.stale.length]).toEqual([null, null, 0]);
    expect([...new Set(reads.map(([c]) => c))]).toEqual(['invoices', 'costs']);
    const full = await loadReport(june, EVERYTHING, cached);
    expect([full.before?.anchor, full.days[9]!.before]).toEqual(['2026-05-10', 0]);
    expect(full.days[19]!.before).toBe(70_000);
    const invoicePages = () => reads.filter(([c]) => c === 'invoices').map(([, q]) => q!.in!.day![0]);
    expect(invoicePages()).toEqual(['2026-06-01', '2026-05-01']);
    const may = await loadReport(stepPeriod(june, -1), EVERYTHING, cached);
    expect(may.headline.sales).toBe(70_000);
    expect(invoicePages()).toEqual(['2026-06-01', '2026-05-01', '2026-04-01']);
    // The units in stock were read once; a change to units reads them again.
    expect(reads.filter(([c]) => c === 'units')).toHaveLength(1);
    cache.forget('units');
    await loadReport(may.period, EVERYTHING, cached);
    expect(reads.filter(([c]) => c === 'units')).toHaveLength(2);
    expect(invoicePages()).toHaveLength(3);
  });

  it.each([
    ['a cashier reads no expenses, returns, ledger or customers', (s: Section) => (['sales', 'units', 'byModel', 'stale'].includes(s) ? 'show' : 'deny'),
      ['invoices', 'units']],
    ['with every section', () => 'show', ['invoices', 'costs', 'repairs', 'units', 'returns', 'customers']],
  ] as const)('%s', async (_name, state, collections) => {
    const { deps, reads } = await shop({});
    const states = Object.fromEntries((['bench', 'spend', 'sales', 'units', 'margin', 'byStaff', 'byModel', 'stale', 'books'] as Section[])
      .map((s) => [s, (state as (s: Section) => SectionState)(s)])) as Record<Section, SectionState>;
    const d = await loadReport(newPeriod('month', '2026-06-10'), states, deps);
    expect([...new Set(reads.map(([c]) => c))]).toEqual(collections);
    expect(d.books === null).toBe(states.books !== 'show');
  });
});
