import { describe, expect, it } from 'vitest';
import { SEED_NOW, makeSeed } from '../../data/seed';
import { planPaid, planRemaining, planState } from './rules';
import { seedCustomers } from './seed';

const staff = { owner: { id: 'o', name: 'Owner' }, cashier: { id: 'c', name: 'Cashier' } };
const stampOf = (who: { id: string; name: string }, at: number) => ({ userId: who.id, userName: who.name, at, createdAt: at });

describe('demo plans', () => {
  it('adds plans in every state whose payments and debts agree, after the rest of the demo shop', () => {
    const set = makeSeed('demo');
    const before = { customers: set.customers.length, instalments: set.instalments.length, pays: set.instalmentPays.length };
    const untouched = JSON.stringify(set);
    seedCustomers({ set, staff, stampOf });
    const plans = set.instalments.slice(before.instalments);
    expect(JSON.stringify({ ...set, customers: set.customers.slice(0, before.customers), instalments: set.instalments.slice(0, before.instalments), instalmentPays: set.instalmentPays.slice(0, before.pays) })).toBe(untouched);
    expect(new Set(plans.map((p) => planState(p as any, SEED_NOW)))).toEqual(new Set(['late', 'live', 'done']));
    expect(plans.some((p) => p.waivedAmount > 0)).toBe(true);
    for (const p of plans) {
      const customer = set.customers.find((c) => c.id === p.customerId)!;
      expect(customer.debt, p.no).toBe(planRemaining(p as any));
      const paid = set.instalmentPays.filter((x) => x.planId === p.id).reduce((s, x) => s + x.amount, 0);
      expect(paid, p.no).toBe(planPaid(p as any));
      expect(p.schedule.reduce((s: number, x: any) => s + x.amount, 0)).toBe(p.financed + p.markup);
      expect(p.at).toBeLessThanOrEqual(SEED_NOW);
    }
    for (const c of ['customers', 'instalments', 'instalmentPays'] as const) {
      const ids = set[c].map((r) => r.id);
      expect(new Set(ids).size, c).toBe(ids.length);
    }
    expect(plans[0]!.no).toBe(`Q-${101 + before.instalments}`);
  });
});
