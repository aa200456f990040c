/*
 * The report's figures as pure rules over records already read for the
 * period: the headline, the repair bench, sales by staff and by model, the
 * devices that have stood too long, the days for the chart, and which
 * sections a user sees. Nothing here reads the store or the clock.
 */
import type { Rec } from '../../data/adapter';
import { isLive, num } from '../../data/record';
import { invoiceCost } from '../accounting';
import { unitAgeDays } from '../catalogue';
import { partsCost, perTechnician } from '../repairs';
import type { RepairJob } from '../repairs';
import { inPeriod, periodDays, type Period } from './period';

const linesOf = (inv: Rec): Rec[] => (Array.isArray(inv.lines) ? inv.lines.filter((l: unknown) => !!l && typeof l === 'object') : []);

/** The period's live invoices. */
export const periodInvoices = (invoices: readonly Rec[], p: Period): Rec[] => invoices.filter((r) => isLive(r) && inPeriod(r.day, p));

export interface Headline {
  sales: number;
  invoices: number;
  /** Sale lines of devices (kind "unit"). */
  devices: number;
  /** Sales minus the cost of what was sold (a line without a quantity is one piece, as in the books). */
  margin: number;
  expenses: number;
  /** Expense records counted. */
  expenseCount: number;
}

export function headline(invoices: readonly Rec[], expenses: readonly Rec[], p: Period): Headline {
  const inv = periodInvoices(invoices, p);
  const exp = expenses.filter((r) => isLive(r) && inPeriod(r.day, p));
  const sales = Math.round(inv.reduce((s, r) => s + num(r.total), 0));
  return {
    sales,
    invoices: inv.length,
    devices: inv.reduce((s, r) => s + linesOf(r).filter((l) => l.kind === 'unit').length, 0),
    margin: sales - inv.reduce((s, r) => s + invoiceCost(r), 0),
    expenses: Math.round(exp.reduce((s, r) => s + num(r.amount), 0)),
    expenseCount: exp.length,
  };
}

export interface Bar { label: string; value: number; count: number }

/** Sales by the account that made them, largest first, at most 8 ("—" for no name). */
export function byStaff(invoices: readonly Rec[], p: Period): Bar[] {
  const by = new Map<string, Bar>();
  for (const r of periodInvoices(invoices, p)) {
    const name = typeof r.userName === 'string' && r.userName.trim() ? r.userName : '—';
    const bar = by.get(name) ?? { label: name, value: 0, count: 0 };
    bar.value += Math.round(num(r.total));
    bar.count += 1;
    by.set(name, bar);
  }
  return [...by.values()].sort((a, b) => b.value - a.value || a.label.localeCompare(b.label)).slice(0, 8);
}

/** Devices sold by line name, most first, at most 8. */
export function byModel(invoices: readonly Rec[], p: Period): Bar[] {
  const by = new Map<string, number>();
  for (const r of periodInvoices(invoices, p)) {
    for (const l of linesOf(r)) {
      if (l.kind !== 'unit') continue;
      const name = String(l.name ?? '');
      by.set(name, (by.get(name) ?? 0) + 1);
    }
  }
  return [...by].map(([label, count]) => ({ label, value: count, count }))
    .sort((a, b) => b.count - a.count || a.label.localeCompare(b.label)).slice(0, 8);
}

export interface StaleUnit { unit: Rec; age: number }

/**
 * Units in stock, not voided, at least `staleDays` whole days since they came
 * in (a unit without a receipt time is 0 days old), oldest first.
 */
export function staleUnits(units: readonly Rec[], now: number, staleDays = 60): StaleUnit[] {
  const limit = Number.isFinite(staleDays) && staleDays > 0 ? staleDays : 60;
  return units
    .filter((u) => isLive(u) && u.status === 'stock')
    .map((unit) => ({ unit, age: unitAgeDays(unit, now) }))
    .filter((s) => s.age >= limit)
    .sort((a, b) => b.age - a.age || num(a.unit.receivedAt) - num(b.unit.receivedAt));
}

/** The total cost of stale units. */
export const staleCost = (list: readonly StaleUnit[]): number => Math.round(list.reduce((s, x) => s + num(x.unit.cost), 0));

export interface BenchTech { name: string; jobs: number; reopened: number; margin: number; reopenRate: number; marked: boolean }

export interface BenchFigures {
  revenue: number;
  parts: number;
  margin: number;
  jobs: number;
  reopened: number;
  /** Reopened ÷ jobs, 0 when none. */
  reopenRate: number;
  /** Above one in ten comes back. */
  marked: boolean;
  techs: BenchTech[];
}

/** Collected jobs whose collection day (else their day) is in the period. */
export function bench(jobs: readonly Rec[], p: Period): BenchFigures {
  const done = (jobs as readonly RepairJob[]).filter((j) => isLive(j) && j.state === 'collected'
    && inPeriod((j as Rec).collectedDay ?? j.day, p));
  const revenue = Math.round(done.reduce((s, j) => s + num(j.final), 0));
  const parts = Math.round(done.reduce((s, j) => s + partsCost(j), 0));
  const reopened = done.filter((j) => !!j.reopenedFrom).length;
  const rate = done.length ? reopened / done.length : 0;
  const techs = perTechnician(done).map((t): BenchTech => {
    const mine = done.filter((j) => String(j.technicianName ?? '') === t.name);
    const back = mine.filter((j) => !!j.reopenedFrom).length;
    return { name: t.name, jobs: t.jobs, reopened: back, margin: Math.round(t.margin), reopenRate: t.reopenRate, marked: t.jobs >= 4 && t.reopenRate > 0.1 };
  });
  return { revenue, parts, margin: revenue - parts, jobs: done.length, reopened, reopenRate: rate, marked: rate > 0.1, techs };
}

/** A rate as a percentage with one decimal ("12.5"). */
export const percent1 = (rate: number): string => (Math.round(rate * 1000) / 10).toFixed(1);

export interface DayBar {
  day: string;
  sales: number;
  margin: number;
  /** The same place in the period before (its n-th day). */
  before: number;
  beforeDay: string | null;
}

/**
 * Sales and margin of each day of the period, beside the same day of the
 * period before it (counted from its first day, so 31 March sits beside
 * nothing when February is shorter).
 */
export function salesByDay(invoices: readonly Rec[], p: Period, before: Period | null): DayBar[] {
  const sums = new Map<string, { sales: number; cost: number }>();
  for (const r of invoices) {
    if (!isLive(r) || typeof r.day !== 'string') continue;
    const s = sums.get(r.day) ?? { sales: 0, cost: 0 };
    s.sales += num(r.total);
    s.cost += invoiceCost(r);
    sums.set(r.day, s);
  }
  const prev = before ? periodDays(before) : [];
  return periodDays(p).map((day, i) => {
    const s = sums.get(day);
    const beforeDay = prev[i] ?? null;
    const sales = Math.round(s?.sales ?? 0);
    return {
      day, sales, margin: sales - Math.round(s?.cost ?? 0),
      before: beforeDay ? Math.round(sums.get(beforeDay)?.sales ?? 0) : 0, beforeDay,
    };
  });
}

// ------------------------------------------------------------------ who sees what

export const SECTIONS = ['bench', 'spend', 'sales', 'units', 'margin', 'byStaff', 'byModel', 'stale', 'books'] as const;
export type Section = (typeof SECTIONS)[number];

/** The module each section needs on, and the right it needs (null: none). */
export const SECTION_RULES: Readonly<Record<Section, { module: string; right: string | null; withoutRight: 'deny' | 'hidden' }>> = {
  bench: { module: 'bench', right: 'reportBench', withoutRight: 'hidden' },
  spend: { module: 'expenses', right: 'reportCost', withoutRight: 'deny' },
  sales: { module: 'core', right: null, withoutRight: 'hidden' },
  units: { module: 'core', right: null, withoutRight: 'hidden' },
  margin: { module: 'core', right: 'reportMargin', withoutRight: 'deny' },
  byStaff: { module: 'core', right: 'reportStaff', withoutRight: 'deny' },
  byModel: { module: 'core', right: null, withoutRight: 'hidden' },
  stale: { module: 'core', right: null, withoutRight: 'hidden' },
  books: { module: 'accounting', right: 'reportMargin', withoutRight: 'hidden' },
};

export type SectionState = 'show' | 'deny' | 'hidden';

/**
 * What a user sees of each section: nothing while its module is off; with
 * the module on but without the right, either the "owner only" mark (where
 * the figure's place is part of the report: margin, expenses, by staff) or
 * nothing (the bench and the books are whole cards of their own).
 */
export function sectionStates(can: (right: string) => boolean, active: (module: string) => boolean): Record<Section, SectionState> {
  const out = {} as Record<Section, SectionState>;
  for (const s of SECTIONS) {
    const r = SECTION_RULES[s];
    if (!active(r.module)) out[s] = 'hidden';
    else if (r.right === null || can(r.right)) out[s] = 'show';
    else out[s] = r.withoutRight;
  }
  return out;
}
