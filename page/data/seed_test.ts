import { afterEach, describe, expect, it } from 'vitest';
import { demoSteps } from '../frame/registry';
import { COLLECTIONS, ID_PREFIX, type CollectionName } from './collections';
import { SCALE, SEED_COLLECTIONS, SEED_NOW, makeSeed, mulberry32, useDemoSteps, type SeedStep } from './seed';

// The demo shop as the till builds it: the modules' parts in the frame's order.
const demo = (users?: Parameters<typeof makeSeed>[1]) => makeSeed('demo', users, demoSteps());

afterEach(() => useDemoSteps(null));

describe('makeSeed', () => {
  it('gives the same demo shop every time', () => {
    expect(JSON.stringify(demo())).toBe(JSON.stringify(demo()));
  });

  it('gives empty collections for any mode but demo', () => {
    const set = makeSeed('empty');
    expect(set.schemaVersion).toBe(1);
    for (const c of SEED_COLLECTIONS) expect(set[c]).toEqual([]);
  });

  it('runs the parts it was handed, in order, over one sequence; refuses a demo shop with none', () => {
    expect(() => makeSeed('demo')).toThrow('DEMO_STEPS_MISSING');
    const drawn: string[] = [];
    const part = (name: string): SeedStep => (ctx) => {
      drawn.push(`${name}:${ctx.int(0, 999)}`);
      ctx.set.customers.push({ id: name, ...ctx.stampOf(ctx.staff.cashier, ctx.past(1)) });
    };
    useDemoSteps([part('a'), part('b')]);
    const set = makeSeed('demo');
    const swapped = makeSeed('demo', undefined, [part('b'), part('a')]);
    expect(set.customers.map((c) => c.id)).toEqual(['a', 'b']);
    expect(swapped.customers.map((c) => c.id)).toEqual(['b', 'a']);
    // The same sequence whichever part draws: the first draw is the first number either way.
    expect(drawn[0]!.split(':')[1]).toBe(drawn[2]!.split(':')[1]);
    expect(set.customers[0]).toMatchObject({ userId: 'user-cashier', siteId: 'site-1' });
    expect(makeSeed('empty').customers).toEqual([]);
  });

  it('has the demo counts and fixed-width ids', () => {
    const set = demo();
    for (const [name, n] of Object.entries(SCALE)) {
      expect(set[name as keyof typeof SCALE].length, name).toBe(n);
    }
    const width: Partial<Record<CollectionName, number>> = { units: 5, invoices: 5, repairs: 5, warranties: 5, companies: 3, services: 3, models: 4, customers: 4 };
    for (const [c, w] of Object.entries(width) as [CollectionName, number][]) {
      const re = new RegExp(`^${ID_PREFIX[c]}-\\d{${w}}$`);
      for (const r of set[c as (typeof SEED_COLLECTIONS)[number]]) expect(r.id).toMatch(re);
    }
    for (const c of SEED_COLLECTIONS) {
      expect(COLLECTIONS).toContain(c);
      const ids = set[c].map((r) => r.id);
      expect(new Set(ids).size, c).toBe(ids.length);
    }
  });

  it('keeps the records consistent with each other', () => {
    const set = demo();
    const invoices = new Map(set.invoices.map((i) => [i.id, i]));
    expect(set.invoices.length).toBeGreaterThan(0);
    // Invoices follow from sold units: each sold unit names its invoice and back.
    for (const u of set.units.filter((u) => u.soldInvoiceId)) {
      expect(invoices.get(u.soldInvoiceId)?.lines[0].refId).toBe(u.id);
    }
    expect(set.invoices[0].no).toBe('S1001');
    expect(set.repairs[0].no).toBe('J-501');
    expect(set.purchases[0].no).toBe('B301');
    expect(set.tradeins[0].no).toBe('X-201');
    expect(set.returns[0].no).toBe('R-101');
    expect(set.instalments[0]?.no).toBe('Q-101');
    // Money is whole dinars and nothing is dated after the demo's "now".
    for (const c of SEED_COLLECTIONS) {
      for (const r of set[c]) {
        for (const f of ['total', 'paid', 'amount', 'price', 'cost', 'debt']) {
          if (typeof r[f] === 'number') expect(Number.isInteger(r[f]), `${c}.${f}`).toBe(true);
        }
        expect(r.at ?? 0).toBeLessThanOrEqual(SEED_NOW);
      }
    }
    expect(set.tradeins.length).toBeLessThanOrEqual(set.units.filter((u) => u.condition !== 'new').length);
  });

  it('names the given users instead of the built-in demo staff', () => {
    const set = demo([{ id: 'own-1', name: 'Owner', role: 'owner' }, { id: 'cash-1', name: 'Cash', preset: 'cashier' }]);
    expect(set.invoices.every((i) => i.userId === 'cash-1')).toBe(true);
    expect(set.costs.every((c) => c.userId === 'own-1')).toBe(true);
  });
});

describe('mulberry32', () => {
  it('repeats its sequence for a seed', () => {
    const a = mulberry32(20260917);
    const b = mulberry32(20260917);
    const xs = Array.from({ length: 5 }, a);
    expect(Array.from({ length: 5 }, b)).toEqual(xs);
    for (const x of xs) expect(x >= 0 && x < 1).toBe(true);
    expect(mulberry32(1)()).not.toBe(xs[0]);
  });
});
