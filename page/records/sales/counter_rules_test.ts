import { describe, expect, it } from 'vitest';
import { dropStaleApprovals } from './counter_rules';
import type { Cart } from './types';

const token = { key: 'priceOverride' };
const base: Cart = {
  id: 't-1', lines: [{ kind: 'unit', refId: 'u1', name: 'A', price: 400_000, qty: 1, floor: 450_000, cost: null }], customer: null,
  discount: { pct: 0, amount: 0, approved: false }, mode: 'cash', note: '', floorOverride: true, openedBy: null, openedByName: null,
  openedShiftId: null, openedAt: 0, approvalId: null, approvedNow: [token],
};

describe('a manager\'s approval follows the cart they saw', () => {
  it.each<[string, (c: Cart) => Cart, boolean]>([
    ['the same cart handed back', (c) => ({ ...c }), true],
    ['a note typed', (c) => ({ ...c, note: 'x' }), true],
    ['a price lowered', (c) => ({ ...c, lines: [{ ...c.lines[0]!, price: 1 }] }), false],
    ['a line added', (c) => ({ ...c, lines: [...c.lines, { ...c.lines[0]!, refId: 'u2' }] }), false],
    ['a discount given', (c) => ({ ...c, discount: { pct: 10, amount: 0, approved: false } }), false],
    ['another customer', (c) => ({ ...c, customer: { id: 'c1', name: 'B', debt: 0 } }), false],
    ['another mode', (c) => ({ ...c, mode: 'credit' }), false],
    ['a change bringing its own approval', (c) => ({ ...c, discount: { pct: 10, amount: 0, approved: true }, approvedNow: [token, { key: 'discountMaxPct' }] }), true],
  ])('%s', (_l, change, kept) => {
    const next = dropStaleApprovals(base, change(base));
    expect((next.approvedNow?.length ?? 0) > 0).toBe(kept);
    expect(next.floorOverride).toBe(kept);
  });

  it('leaves a cart without approvals alone', () => {
    const plain = { ...base, approvedNow: undefined, floorOverride: true };
    const next = { ...plain, lines: [] };
    expect(dropStaleApprovals(plain, next)).toBe(next);
  });
});
