import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { DAY } from '../../data/record';
import { newPeriod, type Period } from './period';
import { bench, byModel, byStaff, headline, percent1, salesByDay, SECTIONS, sectionStates, staleCost, staleUnits } from './rules';

const MARCH = newPeriod('month', '2026-03-14');
const inv = (day: string, total: number, lines: Rec[] = [], extra: Rec = {}): Rec => ({ id: 'i' + day + total, day, total, lines, voidedAt: null, ...extra });

describe('the headline', () => {
  it('sums the period\'s live invoices, devices sold, margin and expenses', () => {
    const invoices = [
      inv('2026-03-02', 500_000, [{ kind: 'unit', name: 'A', cost: 350_000, qty: 1 }]),
      // A line without a quantity is one piece here as in the books, so its cost counts.
      inv('2026-03-03', 300_000, [{ kind: 'unit', name: 'B', cost: 200_000 }, { kind: 'item', cost: 10_000, qty: 2 }]),
      inv('2026-03-04', 90_000, [], { voidedAt: 7 }),
      inv('2026-04-01', 70_000),
    ];
    const costs = [{ day: '2026-03-05', amount: 20_000 }, { day: '2026-03-06', amount: 5_000, voidedAt: 1 }, { day: '2026-02-28', amount: 1 }];
    expect(headline(invoices, costs, MARCH)).toEqual({ sales: 800_000, invoices: 2, devices: 2, margin: 230_000, expenses: 20_000, expenseCount: 1 });
  });
});

describe('by staff and by model', () => {
  it('groups sales by account, largest first, at most eight, "—" for none', () => {
    const invoices = [
      ...Array.from({ length: 10 }, (_, i) => inv('2026-03-10', 1_000 * (i + 1), [], { userName: 'u' + i })),
      inv('2026-03-11', 50_000, [], { userName: 'u0' }),
      inv('2026-03-11', 4_000, [], {}),
      inv('2026-03-11', 100_000, [], { userName: 'other month', day: '2026-02-01' }),
    ];
    const bars = byStaff(invoices, MARCH);
    expect(bars.map((b) => [b.label, b.value, b.count])).toEqual([
      ['u0', 51_000, 2], ['u9', 10_000, 1], ['u8', 9_000, 1], ['u7', 8_000, 1], ['u6', 7_000, 1], ['u5', 6_000, 1], ['u4', 5_000, 1], ['—', 4_000, 1],
    ]);
  });

  it('counts device lines by name, most first', () => {
    const invoices = [
      inv('2026-03-01', 1, [{ kind: 'unit', name: 'X' }, { kind: 'unit', name: 'Y' }, { kind: 'item', name: 'X' }]),
      inv('2026-03-02', 1, [{ kind: 'unit', name: 'Y' }]),
    ];
    expect(byModel(invoices, MARCH).map((b) => [b.label, b.count])).toEqual([['Y', 2], ['X', 1]]);
  });
});

describe('stale stock', () => {
  const NOW = Date.UTC(2026, 5, 1, 12);
  const unit = (id: string, ageMs: number | null, extra: Rec = {}): Rec =>
    ({ id, status: 'stock', cost: 100_000, receivedAt: ageMs === null ? undefined : NOW - ageMs, voidedAt: null, ...extra });
  it.each([
    ['60 days exactly is stale', [unit('a', 60 * DAY)], 60, ['a']],
    ['59 days and 23 hours is not', [unit('a', 59 * DAY + 23 * 3_600_000)], 60, []],
    ['oldest first', [unit('a', 61 * DAY), unit('b', 90 * DAY), unit('c', 70 * DAY)], 60, ['b', 'c', 'a']],
    ['sold, voided and unreceived units are not', [unit('a', 90 * DAY, { status: 'sold' }), unit('b', 90 * DAY, { voidedAt: 1 }), unit('c', null)], 60, []],
    ['the shop\'s own setting', [unit('a', 31 * DAY), unit('b', 29 * DAY)], 30, ['a']],
    ['a setting of 0 falls back to 60', [unit('a', 31 * DAY)], 0, []],
  ] as const)('%s', (_name, units, days, ids) => {
    expect(staleUnits(units, NOW, days).map((s) => s.unit.id)).toEqual(ids);
  });

  it('gives the age in whole days and the total cost', () => {
    const list = staleUnits([unit('a', 75 * DAY + 5_000, { cost: 150_000 }), unit('b', 60 * DAY, { cost: 250_000 })], NOW);
    expect(list.map((s) => s.age)).toEqual([75, 60]);
    expect(staleCost(list)).toBe(400_000);
  });
});

describe('the repair bench', () => {
  const job = (tech: string | null, final: number, parts: number, extra: Rec = {}): Rec =>
    ({ id: Math.random().toString(36), state: 'collected', day: '2026-02-20', collectedDay: '2026-03-05', final, technicianName: tech,
      parts: [{ cost: parts, qty: 1 }], reopenedFrom: null, voidedAt: null, ...extra });
  it('sums jobs collected in the period, with the reopen rate and a line per technician', () => {
    const jobs = [
      job('Sarwar', 100_000, 30_000), job('Sarwar', 80_000, 20_000, { reopenedFrom: 'j-1' }), job('Sarwar', 50_000, 0), job('Sarwar', 50_000, 0),
      job(null, 40_000, 50_000),
      // Collected another month, or still open: not this period's.
      job('Sarwar', 999_000, 0, { collectedDay: '2026-04-01' }), job('Sarwar', 999_000, 0, { state: 'ready' }),
      // No collection day: its own day decides.
      job('Dilan', 10_000, 0, { collectedDay: null, day: '2026-03-09' }),
    ];
    const b = bench(jobs, MARCH);
    expect([b.revenue, b.parts, b.margin, b.jobs, b.reopened, b.marked]).toEqual([330_000, 100_000, 230_000, 6, 1, true]);
    expect(percent1(b.reopenRate)).toBe('16.7');
    expect(b.techs.map((t) => [t.name, t.jobs, t.reopened, t.margin, t.marked])).toEqual([
      ['Sarwar', 4, 1, 230_000, true], ['Dilan', 1, 0, 10_000, false], ['', 1, 0, -10_000, false],
    ]);
  });
});

describe('sales by day', () => {
  it('lays each day of the period beside the same day of the period before, with its margin', () => {
    const p: Period = { mode: 'range', anchor: '2026-05-03', from: '2026-05-01', to: '2026-05-03', changed: true };
    const before: Period = { mode: 'range', anchor: '2026-04-30', from: '2026-04-28', to: '2026-04-30', changed: true };
    const invoices = [
      inv('2026-05-01', 100_000, [{ cost: 60_000 }]), inv('2026-05-03', 50_000, [{ cost: 80_000 }]),
      inv('2026-04-28', 70_000), inv('2026-04-30', 30_000), inv('2026-04-30', 5_000, [], { voidedAt: 1 }),
    ];
    expect(salesByDay(invoices, p, before)).toEqual([
      { day: '2026-05-01', sales: 100_000, margin: 40_000, before: 70_000, beforeDay: '2026-04-28' },
      { day: '2026-05-02', sales: 0, margin: 0, before: 0, beforeDay: '2026-04-29' },
      // A day sold below cost shows a negative margin.
      { day: '2026-05-03', sales: 50_000, margin: -30_000, before: 30_000, beforeDay: '2026-04-30' },
    ]);
  });
});

describe('who sees which section', () => {
  const ALL = ['reportBench', 'reportCost', 'reportMargin', 'reportStaff'];
  it.each([
    ['the owner with every module', ALL, ['core', 'bench', 'expenses', 'accounting'],
      { bench: 'show', spend: 'show', sales: 'show', units: 'show', margin: 'show', byStaff: 'show', byModel: 'show', stale: 'show', books: 'show' }],
    ['a cashier: figures they may not see say so, whole cards go', [], ['core', 'bench', 'expenses', 'accounting'],
      { bench: 'hidden', spend: 'deny', sales: 'show', units: 'show', margin: 'deny', byStaff: 'deny', byModel: 'show', stale: 'show', books: 'hidden' }],
    ['modules off: no bench, no expenses, no books, whatever the rights', ALL, ['core'],
      { bench: 'hidden', spend: 'hidden', sales: 'show', units: 'show', margin: 'show', byStaff: 'show', byModel: 'show', stale: 'show', books: 'hidden' }],
    ['the books need the margin right', ['reportCost'], ['core', 'accounting', 'expenses'],
      { bench: 'hidden', spend: 'show', sales: 'show', units: 'show', margin: 'deny', byStaff: 'deny', byModel: 'show', stale: 'show', books: 'hidden' }],
  ] as const)('%s', (_name, rights, modules, want) => {
    const got = sectionStates((k) => (rights as readonly string[]).includes(k), (m) => (modules as readonly string[]).includes(m));
    expect(got).toEqual(want);
    expect(Object.keys(got)).toEqual([...SECTIONS]);
  });
});
