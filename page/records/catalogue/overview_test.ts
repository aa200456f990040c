import { describe, expect, it } from 'vitest';
import { stockOverview } from './overview';
import type { Item, Unit } from './types';

const item = (id: string, name: string, qty: number, reorderAt = 0, over: Partial<Item> = {}) =>
  ({ id, name, qty, reorderAt, kind: 'accessory', sku: 'SKU-' + id, price: 1000, voidedAt: null, ...over }) as unknown as Item;
const unit = (id: string, modelName: string, imei: string, status = 'stock', over: Partial<Unit> = {}) =>
  ({ id, modelName, storage: '128GB', colour: 'Black', imei, status, price: 500_000, voidedAt: null, ...over }) as unknown as Unit;

const ITEMS = [
  item('a', 'Charger 20W', 12, 3),
  item('b', 'Case A55', 2, 3),
  item('c', 'Glass A55', 0, 5),
  item('d', 'Cable USB-C', 0),
  item('e', 'Old cable', 0, 0, { voidedAt: 5 } as never),
];
const UNITS = [unit('u1', 'Galaxy A55', '356938035643809'), unit('u2', 'iPhone 13', '356938035643817'), unit('u3', 'iPhone 12', '356938035643825', 'sold')];

describe('the stock overview', () => {
  it('puts out of stock first, then low, then the rest, accessories before devices; the sold and the voided are not on the shelf', () => {
    const rows = stockOverview(ITEMS, UNITS, '');
    expect(rows.map((r) => [r.id, r.level])).toEqual([
      ['d', 'out'], ['c', 'out'], ['b', 'low'], ['a', null], ['u1', null], ['u2', null],
    ]);
    expect(rows.find((r) => r.id === 'u1')).toMatchObject({ kind: 'unit', open: '356938035643809', qty: null });
    expect(rows.find((r) => r.id === 'a')).toMatchObject({ kind: 'item', open: 'a', qty: 12 });
  });

  it('searches as typed across names, barcodes, models and IMEIs', () => {
    const cases: [string, string[]][] = [
      ['a55', ['c', 'b', 'u1']],
      ['SKU-a', ['a']],
      ['3809', ['u1']],
      ['IPHONE', ['u2']],
      ['nothing like it', []],
    ];
    for (const [q, ids] of cases) expect(stockOverview(ITEMS, UNITS, q).map((r) => r.id), q).toEqual(ids);
  });
});
