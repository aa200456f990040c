/*
 * The live figures on the customers, debt and instalments tiles of home.
 * Home opens often, so each reads as little as the store allows: the
 * customers tile only counts. The debt and instalment tiles read every
 * customer and every plan: the store can only match a field to values, so
 * "owes more than 0" and "due by tonight" cannot be asked of it, nor can it
 * add up. figures_bench.mjs measures what that costs on the demo shop.
 */
import type { Rec } from '../../data/adapter';
import { io } from '../../data/io';
import { debtors, isLive, num, openOf, planLateDays, planRemaining, startOfLocalDay } from './rules';
import type { Customer, Instalment, Plan } from './types';

export interface DebtFigure {
  /** Customers owing the shop something. */
  owing: number;
  /** What they owe, in whole dinars; a customer in credit takes nothing off it. */
  total: number;
}

export function debtFigure(customers: readonly Rec[]): DebtFigure {
  const owing = debtors(customers as readonly Customer[]);
  return { owing: owing.length, total: owing.reduce((s, c) => s + Math.round(num(c.debt)), 0) };
}

export interface PlansFigure {
  /** Plans with money still to come. */
  open: number;
  /** What falls due by the end of today, overdue instalments included. */
  due: number;
  /** Plans the instalments screen shows as late. */
  late: number;
}

/** The start of the local calendar day after the one `now` falls in. */
function endOfLocalDay(now: number): number {
  const d = new Date(startOfLocalDay(now));
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
}

export function plansFigure(plans: readonly Rec[], now: number): PlansFigure {
  const tonight = endOfLocalDay(now);
  const out: PlansFigure = { open: 0, due: 0, late: 0 };
  for (const rec of plans) {
    const plan = rec as Plan;
    // A closed plan (paid off or waived) asks for nothing, whatever its schedule still says.
    if (!isLive(plan) || plan.closedAt || !(planRemaining(plan) > 0)) continue;
    out.open += 1;
    if (planLateDays(plan, now) > 0) out.late += 1;
    const schedule: Instalment[] = Array.isArray(plan.schedule) ? plan.schedule : [];
    for (const s of schedule) {
      const open = s && typeof s === 'object' ? openOf(s) : 0;
      if (open > 0 && num(s.dueAt) < tonight) out.due += open;
    }
  }
  return out;
}

/** The three figures as read from the store. */
export const readFigures = {
  customers: () => io.count('customers'),
  debt: async () => debtFigure(await io.list('customers')),
  plans: async (now: number) => plansFigure(await io.list('instalments'), now),
};
