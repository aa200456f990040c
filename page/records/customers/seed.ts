/*
 * This module's part of the demo shop: a few customers whose instalment
 * plans show every state the instalments screen has (late, long late, due
 * this week, running, paid off, waived), built with the module's own rules
 * so their schedules, payments and debts agree with each other.
 *
 * It runs after every other part and draws nothing from the shared random
 * sequence, so the rest of the demo shop is the same with or without it.
 */
import type { Rec } from '../../data/adapter';
import { demoId, SEED_NOW } from '../../data/seed';
import { DAY, applyPayment, applyWaiver, planRemaining, planSchedule, planTerms } from './rules';
import type { Instalment, Markup } from './types';

/** What this part needs of the demo shop being built. */
export interface CustomersSeedContext {
  set: { customers: Rec[]; instalments: Rec[]; instalmentPays: Rec[] };
  staff: Record<'owner' | 'cashier', { id: string; name: string }>;
  stampOf: (who: { id: string; name: string }, at: number) => Rec;
}

interface DemoPlan {
  name: string;
  phone: string;
  total: number;
  months: number;
  markup: Markup | null;
  openedDaysAgo: number;
  /** Instalments paid in full, each a few days after it fell due. */
  paidCount: number;
  waived?: boolean;
  device: string;
}

const PLANS: readonly DemoPlan[] = [
  { name: 'سیروان حەمە', phone: '07501112233', total: 900_000, months: 6, markup: { kind: 'percent', value: 10 }, openedDaysAgo: 100, paidCount: 2, device: 'Samsung Galaxy A56' },
  { name: 'بەهار ئەنوەر', phone: '07704445566', total: 1_350_000, months: 10, markup: null, openedDaysAgo: 150, paidCount: 3, device: 'Apple iPhone 15' },
  { name: 'هەژار سەلیم', phone: '07517778899', total: 600_000, months: 4, markup: { kind: 'amount', value: 30_000 }, openedDaysAgo: 27, paidCount: 0, device: 'Xiaomi Redmi Note 14' },
  { name: 'ڕوخسار عەزیز', phone: '07821234000', total: 1_800_000, months: 12, markup: { kind: 'percent', value: 8 }, openedDaysAgo: 70, paidCount: 2, device: 'Apple iPhone 16' },
  { name: 'کامەران فایەق', phone: '07505556677', total: 450_000, months: 3, markup: null, openedDaysAgo: 120, paidCount: 3, device: 'Honor X9c' },
  { name: 'نەسرین جەمال', phone: '07713332211', total: 500_000, months: 5, markup: null, openedDaysAgo: 200, paidCount: 2, waived: true, device: 'Oppo A60' },
];

export function seedCustomers(ctx: CustomersSeedContext): void {
  const { set, staff, stampOf } = ctx;
  for (const spec of PLANS) {
    const at = SEED_NOW - spec.openedDaysAgo * DAY;
    const customerId = demoId('customers', set.customers.length + 1);
    const planId = demoId('instalments', set.instalments.length + 1);
    const no = `Q-${101 + set.instalments.length}`;
    const terms = planTerms({ total: spec.total, markup: spec.markup, step: 250, at });
    let plan: { schedule: Instalment[] } = { schedule: planSchedule({ ...terms, months: spec.months, startAt: at }) };

    for (const due of plan.schedule.slice(0, spec.paidCount)) {
      const payAt = Math.min(SEED_NOW - 3_600_000, due.dueAt + 2 * DAY);
      plan = applyPayment(plan, due.amount, payAt);
      set.instalmentPays.push({
        id: demoId('instalmentPays', set.instalmentPays.length + 1), ...stampOf(staff.cashier, payAt),
        planId, planNo: no, customerId, customerName: spec.name, amount: due.amount, note: '', waived: false,
      });
    }
    let closedAt: number | null = null;
    let waiver: Rec = {};
    if (spec.waived) {
      const waiveAt = SEED_NOW - 10 * DAY;
      const w = applyWaiver(plan, waiveAt);
      plan = w;
      closedAt = waiveAt;
      waiver = { waivedAmount: w.waived, waiveReason: 'یارمەتی' };
    } else if (planRemaining(plan) <= 0) {
      closedAt = plan.schedule[plan.schedule.length - 1]!.paidAt;
    }

    set.customers.push({
      id: customerId, ...stampOf(staff.cashier, at), name: spec.name, phone: spec.phone,
      debt: planRemaining(plan), invoices: 0, lastAt: at, note: '',
    });
    set.instalments.push({
      id: planId, ...stampOf(staff.cashier, at), no, invoiceId: '', invoiceNo: '',
      customerId, customerName: spec.name, customerPhone: spec.phone,
      unitId: null, imei: '', deviceName: spec.device,
      total: terms.total, down: terms.down, financed: terms.financed, markup: terms.markup,
      markupKind: terms.markupKind, markupValue: terms.markupValue,
      firstDueAt: plan.schedule[0]!.dueAt, months: spec.months, schedule: plan.schedule, closedAt, ...waiver,
    });
  }
}
