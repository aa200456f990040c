import { describe, expect, it } from 'vitest';
import { makeSeed, SEED_NOW } from '../data/seed';
import { planRemaining, planState } from '../records/customers';
import { shopAlerts } from './alerts';
import { demoSteps } from './registry';

// The demo shop as the till seeds it, read the way its screens read it.
const set = makeSeed('demo', undefined, demoSteps()) as unknown as Record<string, any[]>;

describe('the demo shop holds together', () => {
  it('plans record the payments their customers made, and only a few are late', () => {
    const paidTo = new Map<string, number>();
    for (const p of set.instalmentPays) paidTo.set(p.planId, (paidTo.get(p.planId) ?? 0) + p.amount);
    expect(set.instalments.length).toBeGreaterThan(0);
    for (const plan of set.instalments) {
      const recorded = plan.schedule.reduce((s: number, x: { paid: number }) => s + x.paid, 0);
      expect(recorded, plan.no).toBe(paidTo.get(plan.id) ?? 0);
      expect(plan.closedAt !== null, plan.no).toBe(planRemaining(plan) === 0);
    }
    const late = set.instalments.filter((p) => planState(p, SEED_NOW) === 'late');
    expect(late.length).toBeGreaterThan(0);
    expect(late.length).toBeLessThanOrEqual(set.instalments.length / 4);
  });

  it("a customer's debt is never below what their plans still ask, nor below nothing", () => {
    for (const c of set.customers) {
      const held = set.instalments.filter((p) => p.customerId === c.id).reduce((s, p) => s + planRemaining(p), 0);
      expect(c.debt, c.id).toBeGreaterThanOrEqual(held);
      expect(c.debt, c.id).toBeGreaterThanOrEqual(0);
    }
  });

  it('greets a new owner with a handful of alerts, not a wall of them', () => {
    const alerts = shopAlerts(set as never, SEED_NOW);
    expect(alerts.length).toBeGreaterThan(0);
    expect(alerts.length).toBeLessThanOrEqual(20);
  });
});
