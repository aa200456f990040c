import { describe, expect, it } from 'vitest';
import { applyShapeDefaults } from './defaults';

const stamp = { siteId: 'site-2', shiftId: 'sh-9' };
const TAX = { class: 'none', rate: 0, amount: 0, inclusive: true };
const cash = (amount: number) => [{ method: 'cash', amount, currency: 'IQD', rate: 1, ref: null }];

describe('shape defaults', () => {
  it.each([
    ['a sale paid in part', 'invoices', { total: 100_000, paid: 40_000 }, stamp, { siteId: 'site-2', shiftId: 'sh-9', currency: 'IQD', rate: 1, rateAt: 0, tenders: cash(40_000), tax: TAX, total: 100_000, paid: 40_000 }],
    ['a sale with only a total', 'invoices', { total: 5000 }, null, { siteId: 'site-1', currency: 'IQD', rate: 1, rateAt: 0, tenders: cash(5000), tax: TAX, total: 5000 }],
    ['a credit purchase paid nothing', 'purchases', { total: 9000, paid: 0 }, null, { siteId: 'site-1', currency: 'IQD', rate: 1, rateAt: 0, tenders: [], tax: TAX, total: 9000, paid: 0 }],
    ['own values win', 'returns', { amount: 1, siteId: 'site-3', shiftId: null, currency: 'USD', tenders: [] }, stamp, { siteId: 'site-3', shiftId: 'sh-9', currency: 'USD', rate: 1, rateAt: 0, tenders: [], tax: TAX, amount: 1 }],
    ['an expense', 'costs', { amount: 1 }, {}, { siteId: 'site-1', currency: 'IQD', rate: 1, rateAt: 0, amount: 1 }],
    ['a drawer close', 'drawerCloses', { counted: 1 }, stamp, { siteId: 'site-2', shiftId: 'sh-9', counted: 1 }],
  ])('fills %s', (_label, collection, record, st, want) => {
    expect(applyShapeDefaults(collection, record, st)).toEqual(want);
  });

  it('leaves other collections alone', () => {
    const rec = { name: 'x' };
    expect(applyShapeDefaults('units', rec, stamp)).toBe(rec);
  });
});
