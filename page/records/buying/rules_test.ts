import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import {
  allocatePayment, companyCard, companyOwing, companyRows, DAY_MS, filterPurchases, lineProgress, MAX_AMOUNT, owingOf, priceLines,
  purchaseCounts, reorderDevices, reorderItems,
} from './rules';

const NOW = Date.UTC(2026, 8, 17, 10);

function soldUnits(modelId: string, n: number, at = NOW - DAY_MS): Rec[] {
  return Array.from({ length: n }, (_, i) => ({ id: `${modelId}-u${i}`, modelId, status: 'sold', soldAt: at, voidedAt: null }));
}

const model = (id: string, over: Rec = {}): Rec => ({ id, brand: 'Samsung', name: 'Galaxy ' + id, storage: '128GB', cost: 300_000, price: 400_000, voidedAt: null, ...over });

describe('reorderDevices', () => {
  const cases: Array<[string, number, Rec, number, number]> = [
    // name, sold in the window, model, quantity, cost
    ['9 sold is rounded half of it', 9, model('a'), 5, 300_000],
    ['30 sold is kept at 10', 30, model('a'), 10, 300_000],
    ['1 sold is raised to 2', 1, model('a'), 2, 300_000],
    ['4 sold is 2', 4, model('a'), 2, 300_000],
    ['a model without cost costs 0.88 of its price', 6, model('a', { cost: 0, price: 412_345 }), 3, 362_864],
  ];
  it.each(cases)('%s', (_name, n, m, qty, cost) => {
    expect(reorderDevices({ units: soldUnits(String(m.id), n), models: [m], now: NOW })).toEqual([
      { modelId: m.id, name: 'Samsung Galaxy a 128GB', qty, cost },
    ]);
  });

  it('leaves out models in stock, sold before the window, voided, or already in the purchase', () => {
    const units = [
      ...soldUnits('inStock', 5), { id: 'x', modelId: 'inStock', status: 'stock', soldAt: null, voidedAt: null },
      ...soldUnits('old', 5, NOW - 91 * DAY_MS),
      ...soldUnits('gone', 5),
      ...soldUnits('picked', 5),
      ...soldUnits('kept', 3),
    ];
    const models = ['inStock', 'old', 'picked', 'kept'].map((id) => model(id)).concat(model('gone', { voidedAt: 1 }));
    expect(reorderDevices({ units, models, now: NOW, skip: new Set(['picked']) }).map((l) => l.modelId)).toEqual(['kept']);
  });

  it('counts the window back from the last sale when the clock is behind it, most sold first, at most 8', () => {
    const later = NOW + 200 * DAY_MS;
    const units = Array.from({ length: 10 }, (_, k) => soldUnits('m' + k, k + 1, later)).flat();
    const models = Array.from({ length: 10 }, (_, k) => model('m' + k));
    const lines = reorderDevices({ units, models, now: NOW });
    expect(lines.map((l) => l.modelId)).toEqual(['m9', 'm8', 'm7', 'm6', 'm5', 'm4', 'm3', 'm2']);
  });
});

describe('reorderItems', () => {
  const item = (id: string, qty: number, reorderAt: number, over: Rec = {}): Rec =>
    ({ id, name: 'Glass ' + id, category: 'glass', quality: 'good', qty, reorderAt, cost: 1_500, voidedAt: null, ...over });
  const cases: Array<[string, Rec, number | null]> = [
    ['3 on hand of 10 is 17', item('a', 3, 10), 17],
    ['-2 on hand of 10 is 20', item('a', -2, 10), 20],
    ['at the level exactly is ordered', item('a', 10, 10), 10],
    ['2 on hand above a level of 1 is not low', item('a', 2, 1), null],
    ['one above the level is not low', item('a', 11, 10), null],
    ['no level means no suggestion', item('a', 0, 0), null],
    ['voided items are left out', item('a', 0, 5, { voidedAt: 9 }), null],
  ];
  it.each(cases)('%s', (_name, i, qty) => {
    const lines = reorderItems([i]);
    expect(lines.map((l) => l.qty)).toEqual(qty === null ? [] : [qty]);
    if (qty !== null) expect(lines[0]).toMatchObject({ kind: 'item', itemId: 'a', cost: 1_500, quality: 'good', category: 'glass' });
  });

  it('lowest on hand first, at most 12, skipping lines already taken', () => {
    const items = Array.from({ length: 15 }, (_, k) => item('i' + k, 14 - k, 20));
    const lines = reorderItems(items, new Set(['i14']));
    expect(lines).toHaveLength(12);
    expect(lines[0]!.itemId).toBe('i13');
  });
});

describe('totals and owing', () => {
  it('3 × 400,000 and 10 × 5,000 total 1,250,000, all owed', () => {
    const { lines, total, items } = priceLines([
      { modelId: 'm1', name: 'Phone', qty: 3, cost: 400_000 },
      { kind: 'item', itemId: 'i1', name: 'Case', qty: 10, cost: 5_000 },
    ]);
    expect(lines.map((l) => l.total)).toEqual([1_200_000, 50_000]);
    expect([total, items]).toEqual([1_250_000, 13]);
    expect(owingOf({ total, paid: 0 })).toBe(1_250_000);
  });

  it.each([
    ['zero quantity', { qty: 0, cost: 1 }, 'BUY_BAD_QTY'],
    ['a fraction', { qty: 1.5, cost: 1 }, 'BUY_BAD_QTY'],
    ['a negative cost', { qty: 1, cost: -5 }, 'BUY_BAD_COST'],
    ['a cost in fils', { qty: 1, cost: 10.5 }, 'BUY_BAD_COST'],
    ['a line past the bound', { qty: 2, cost: MAX_AMOUNT }, 'AMOUNT_TOO_LARGE'],
    ['a product past 2^53', { qty: 100_000_000, cost: 100_000_000 }, 'AMOUNT_TOO_LARGE'],
  ])('refuses %s', (_n, l, code) => {
    expect(() => priceLines([{ name: 'x', ...l }])).toThrow(code);
  });

  it('a company owes the unpaid part of its live purchases; overpaid and voided ones count nothing', () => {
    const purchases = [
      { id: 'b1', companyId: 'k1', total: 1_000_000, paid: 400_000, voidedAt: null },
      { id: 'b2', companyId: 'k1', total: 500_000, paid: 600_000, voidedAt: null },
      { id: 'b3', companyId: 'k1', total: 900_000, paid: 0, voidedAt: 5 },
      { id: 'b4', companyId: 'k2', total: 300_000, paid: 0, voidedAt: null },
    ];
    expect(companyOwing('k1', purchases)).toBe(600_000);
    const rows = companyRows([{ id: 'k2', name: 'B', voidedAt: null }, { id: 'k1', name: 'A', voidedAt: null }, { id: 'k3', name: 'C', voidedAt: 1 }], purchases);
    expect(rows.map((r) => [r.company.id, r.owing, r.loads])).toEqual([['k1', 600_000, 2], ['k2', 300_000, 1]]);
  });
});

describe('company card', () => {
  it('counts loads, the last one, the most bought model and brands by quantity', () => {
    const models = [model('m1', { brand: 'Apple' }), model('m2', { brand: 'Samsung' }), model('m3', { brand: 'Samsung' })];
    const purchases = [
      { id: 'b1', companyId: 'k', at: 100, total: 0, paid: 0, voidedAt: null, lines: [{ modelId: 'm1', name: 'iPhone', qty: 4 }, { kind: 'item', itemId: 'i', name: 'Case', qty: 50 }] },
      { id: 'b2', companyId: 'k', at: 300, total: 0, paid: 0, voidedAt: null, lines: [{ modelId: 'm2', name: 'A56', qty: 3 }, { modelId: 'm3', name: 'S25', qty: 2 }] },
      { id: 'b3', companyId: 'k', at: 900, total: 0, paid: 0, voidedAt: 1, lines: [{ modelId: 'm2', name: 'A56', qty: 40 }] },
    ];
    const card = companyCard('k', purchases, models);
    expect(card).toMatchObject({ loads: 2, lastAt: 300, topModel: { name: 'iPhone', qty: 4 } });
    expect(card.brands).toEqual([{ brand: 'Samsung', qty: 5 }, { brand: 'Apple', qty: 4 }]);
  });
});

describe('the purchases list', () => {
  const list = [
    { id: 'b1', no: 'B301', at: 1, companyName: 'Asia', received: true, total: 100, paid: 100, voidedAt: null, lines: [{ name: 'Galaxy A56' }] },
    { id: 'b2', no: 'B302', at: 2, companyName: 'Zagros', received: false, total: 300, paid: 100, voidedAt: null, lines: [{ name: 'Glass' }] },
    { id: 'b3', no: 'B303', at: 3, companyName: 'Asia', received: false, total: 50, paid: 0, voidedAt: null, lines: [{ name: 'Cable' }] },
    { id: 'b4', no: 'B304', at: 4, companyName: 'Asia', received: false, total: 999, paid: 0, voidedAt: 1, lines: [] },
  ];
  it.each([
    ['all', '', ['B303', 'B302', 'B301']],
    ['pending', '', ['B303', 'B302']],
    ['received', '', ['B301']],
    ['all', 'asia', ['B303', 'B301']],
    ['all', 'galaxy', ['B301']],
    ['all', 'B٣٠٢', ['B302']],
  ] as const)('tab %s, search "%s"', (tab, q, nos) => {
    expect(filterPurchases(list, tab, q).map((p) => p.no)).toEqual(nos);
  });
  it('counts live purchases per tab and what is owed', () => {
    expect(purchaseCounts(list)).toEqual({ all: 3, pending: 2, received: 1, owed: 250 });
  });
});

describe('lineProgress', () => {
  it('rebuilds received counts from the units and goods-in moves of this purchase only', () => {
    const p = { id: 'b1', lines: [
      { modelId: 'm1', name: 'A', qty: 2, cost: 1, total: 2 },
      { modelId: 'm1', name: 'A', qty: 2, cost: 1, total: 2 },
      { kind: 'item' as const, itemId: 'i1', name: 'Case', qty: 10, cost: 1, total: 10 },
    ] };
    const units = [
      { purchaseId: 'b1', modelId: 'm1' }, { purchaseId: 'b1', modelId: 'm1' }, { purchaseId: 'b1', modelId: 'm1' },
      { purchaseId: 'b9', modelId: 'm1' },
    ];
    const moves = [
      { refId: 'b1', reason: 'goodsIn', itemId: 'i1', qty: 4, voidedAt: null },
      { refId: 'b1', reason: 'goodsIn', itemId: 'i1', qty: 3, voidedAt: null },
      { refId: 'b1', reason: 'correction', itemId: 'i1', qty: 50, voidedAt: null },
      { refId: 'b2', reason: 'goodsIn', itemId: 'i1', qty: 50, voidedAt: null },
    ];
    expect(lineProgress(p, units, moves).map((l) => [l.received, l.ordered])).toEqual([[2, 2], [1, 2], [7, 10]]);
  });
});

describe('allocatePayment', () => {
  const purchases = [
    { id: 'b1', no: 'B1', companyId: 'k', at: 1, total: 100, paid: 100, voidedAt: null },
    { id: 'b2', no: 'B2', companyId: 'k', at: 2, total: 300, paid: 100, voidedAt: null },
    { id: 'b3', no: 'B3', companyId: 'k', at: 3, total: 500, paid: 0, voidedAt: null },
    { id: 'b4', no: 'B4', companyId: 'k', at: 0, total: 500, paid: 0, voidedAt: 7 },
  ];
  it.each([
    ['oldest owed first', 250, null, [['b2', 200], ['b3', 50]]],
    ['the chosen purchase first', 250, 'b3', [['b3', 250]]],
    ['the chosen one, then the oldest', 600, 'b3', [['b3', 500], ['b2', 100]]],
    ['everything owed', 700, null, [['b2', 200], ['b3', 500]]],
  ] as const)('%s', (_n, amount, first, parts) => {
    expect(allocatePayment(purchases, 'k', amount, first).map((a) => [a.id, a.amount])).toEqual(parts);
  });
  it('refuses more than the company owes, voided purchases not counted', () => {
    expect(() => allocatePayment(purchases, 'k', 701)).toThrow('PAY_OVER_OWING');
  });
});
