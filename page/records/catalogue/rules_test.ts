import { describe, expect, it } from 'vitest';
import {
  averageCost, brandList, checkUnitPrice, countDifferences, countNeedsApproval, floorFor, isFresh, lockReason,
  modelKey, normaliseCondition, parseDelimited, parsePriceList, planBrandRename, planPriceList, readImei,
  reasonRule, receiveCosts, snapBrand, stockLevel, lowStockSeverity, transitionRight, unitAgeDays, logoValid,
} from './rules';
import type { Item, Model, Unit } from './types';

// 35 693803 564380 9 is a well-formed IMEI (check digit 9).
const GOOD = '356938035643809';

describe('readImei', () => {
  it.each([
    ['plain digits', GOOD, GOOD, true, null],
    ['spaces and slashes', '35-693803/564380 9', GOOD, true, null],
    ['Arabic-Indic digits', '٣٥٦٩٣٨٠٣٥٦٤٣٨٠٩', GOOD, true, null],
    ['Persian digits', '۳۵۶۹۳۸۰۳۵۶۴۳۸۰۹', GOOD, true, null],
    ['mixed digit sets and letters', 'IMEI: ٣5٦۹38035643809', GOOD, true, null],
    ['wrong check digit', '356938035643801', '356938035643801', true, 'imei.checkDigit'],
    ['14 digits', '35693803564380', '35693803564380', false, 'unit.imeiInvalid'],
    ['16 digits', '3569380356438090', '3569380356438090', false, 'unit.imeiInvalid'],
    ['nothing but separators', ' - / ', '', false, 'imei.blank'],
    ['null', null, '', false, 'imei.blank'],
  ])('%s', (_l, input, digits, accepted, reason) => {
    const r = readImei(input);
    expect(r.digits).toBe(digits);
    expect(r.accepted).toBe(accepted);
    expect(r.reason).toBe(reason);
    expect(r.count).toBe(digits.length);
  });

  it('gives the check digit, the display and short forms', () => {
    const ok = readImei(GOOD);
    expect([ok.check, ok.expectedCheck, ok.display, ok.short]).toEqual([true, 9, '35 693803 564380 9', '643809']);
    const bad = readImei('356938035643801');
    expect([bad.check, bad.expectedCheck]).toEqual([false, 9]);
    expect(readImei('12345').check).toBeNull();
  });
});

describe('modelKey', () => {
  it.each([
    [{ brand: ' Apple ', name: 'iPhone  16   Pro', storage: '256GB', colour: 'Black' }, 'apple|iphone 16 pro|256gb|black'],
    [{ brand: 'Apple', name: 'Watch SE', storage: '—', colour: '-' }, 'apple|watch se||'],
    [{ brand: 'Apple', name: 'Watch SE', storage: '–', colour: '' }, 'apple|watch se||'],
    [{ brand: 'Apple', name: 'Watch SE' }, 'apple|watch se||'],
  ])('%j', (m, key) => expect(modelKey(m)).toBe(key));
});

describe('unit status machine', () => {
  const rows: Array<[string, string, string | null, string | null]> = [
    ['stock', 'reserved', 'unitSell', null], ['stock', 'sold', 'unitSell', null], ['stock', 'repair', 'repairOpen', null],
    ['stock', 'lost', 'unitEdit', null], ['stock', 'transit', 'transferSend', null],
    ['reserved', 'stock', 'unitSell', null], ['reserved', 'lost', 'unitEdit', null],
    ['sold', 'returned', 'returnsAllow', null], ['sold', 'repair', 'repairOpen', null],
    ['repair', 'stock', 'unitEdit', null], ['repair', 'sold', 'unitSell', null], ['repair', 'returned', 'returnsAllow', null],
    ['returned', 'stock', 'unitEdit', null], ['returned', 'repair', 'repairOpen', null],
    ['lost', 'stock', 'unitEdit', null], ['transit', 'stock', 'transferReceive', null], ['transit', 'lost', 'unitEdit', null],
    ['sold', 'stock', null, 'UNIT_STATE:sold->stock'], ['lost', 'sold', null, 'UNIT_STATE:lost->sold'],
    ['transit', 'sold', null, 'UNIT_STATE:transit->sold'], ['stock', 'gone', null, 'UNIT_STATE:gone'],
  ];
  it.each(rows)('%s -> %s', (from, to, key, error) => {
    if (error) {
      expect(() => transitionRight(from, to)).toThrow(error);
      try {
        transitionRight(from, to);
      } catch (e) {
        expect([(e as { from: string }).from, (e as { to: string }).to]).toEqual([from, to]);
      }
    } else {
      expect(transitionRight(from, to)).toEqual({ key, noop: false });
    }
  });

  it('lets a void walk sold to returned to stock without a right, and nothing else', () => {
    expect(transitionRight('sold', 'returned', 'void').key).toBeNull();
    expect(transitionRight('returned', 'stock', 'void').key).toBeNull();
    expect(transitionRight('stock', 'lost', 'void').key).toBe('unitEdit');
    expect(() => transitionRight('sold', 'stock', 'void')).toThrow('UNIT_STATE:sold->stock');
    expect(transitionRight('stock', 'stock')).toEqual({ key: null, noop: true });
  });

  it.each([
    [{ status: 'stock' }, null, true], [{ status: 'reserved' }, null, true], [{ status: 'repair' }, null, false],
    [{ status: 'returned' }, null, false], [{ status: 'sold' }, 'sold', false], [{ status: 'transit' }, 'transit', false],
    [{ status: 'stock', voidedAt: 5 }, 'void', false], [{ status: 'stock', returnedCount: 1 }, null, false],
    [{ status: 'stock', soldInvoiceId: 's-1' }, null, false],
  ])('edit lock of %j', (u, lock, fresh) => {
    expect(lockReason(u as Unit)).toBe(lock);
    expect(isFresh(u as Unit)).toBe(fresh);
  });
});

describe('condition, grade and battery', () => {
  it.each([
    [{}, { condition: 'new', grade: 'A', batteryHealth: null }],
    [{ condition: 'new', grade: 'C', batteryHealth: 80 }, { condition: 'new', grade: 'A', batteryHealth: null }],
    [{ condition: 'used' }, { condition: 'used', grade: 'B', batteryHealth: null }],
    [{ condition: ' Refurb ', grade: 'c', batteryHealth: '٨٥' }, { condition: 'refurb', grade: 'C', batteryHealth: 85 }],
    [{ condition: 'used', batteryHealth: '91%' }, { condition: 'used', grade: 'B', batteryHealth: 91 }],
    [{ condition: 'used', batteryHealth: '' }, { condition: 'used', grade: 'B', batteryHealth: null }],
    [{ condition: 'used', batteryHealth: 100 }, { condition: 'used', grade: 'B', batteryHealth: 100 }],
  ])('%j', (input, out) => expect(normaliseCondition(input)).toEqual(out));

  it.each([
    [{ condition: 'broken' }, 'UNIT_CONDITION:broken'],
    [{ condition: 'used', grade: 'D' }, 'UNIT_GRADE:D'],
    [{ condition: 'used', batteryHealth: 0 }, 'BATTERY_RANGE'],
    [{ condition: 'used', batteryHealth: 101 }, 'BATTERY_RANGE'],
    [{ condition: 'used', batteryHealth: 85.5 }, 'BATTERY_RANGE'],
    [{ condition: 'used', batteryHealth: 'good' }, 'BATTERY_RANGE'],
  ])('refuses %j', (input, code) => expect(() => normaliseCondition(input)).toThrow(code));
});

describe('unit price check', () => {
  it.each([
    ['same as the model', 500_000, { base: 500_000, floor: 450_000, canSellPrice: false }, 500_000],
    ['different with sellPrice', 480_000, { base: 500_000, floor: 450_000, canSellPrice: true }, 480_000],
    ['rounds to the base', 500_000.4, { base: 500_000, canSellPrice: false }, 500_000],
    ['no base known', 123_456, { canSellPrice: false }, 123_456],
    ['zero is allowed under a floor', 0, { floor: 450_000, canSellPrice: true }, 0],
    ['exactly the floor', 450_000, { floor: 450_000, canSellPrice: true }, 450_000],
  ])('%s', (_l, price, opts, out) => expect(checkUnitPrice(price, opts)).toBe(out));

  it.each([
    ['negative', -1, { canSellPrice: true }, 'UNIT_PRICE'],
    ['not a number', 'abc', { canSellPrice: true }, 'UNIT_PRICE'],
    ['blank', '', { canSellPrice: true }, 'UNIT_PRICE'],
    ['changed without sellPrice', 480_000, { base: 500_000, canSellPrice: false }, 'FORBIDDEN:sellPrice'],
    ['under the floor', 449_999, { floor: 450_000, canSellPrice: true }, 'UNIT_UNDER_FLOOR'],
  ])('refuses %s', (_l, price, opts, code) => expect(() => checkUnitPrice(price, opts)).toThrow(code));
});

describe('stock reasons', () => {
  it.each([
    ['sale', null, null], ['refund', null, null], ['void', null, null], ['goodsIn', null, 'stockReceive'],
    ['repair', null, 'partUse'], ['wastage', 'stockOut', 'itemEdit'], ['stocktake', 'stockOut', 'stockCount'],
    ['correction', 'stockOut', 'itemEdit'],
  ])('%s', (reason, severity, key) => expect(reasonRule(reason)).toEqual({ severity, key }));

  it.each(['theft', 'toString', '', undefined])('refuses %s', (r) => expect(() => reasonRule(r)).toThrow('STOCK_REASON:' + String(r)));
});

describe('average cost', () => {
  it.each([
    ['10 at 1,200 onto 5 at 900', { qty: 5, cost: 900 }, 10, 1200, 1100],
    ['onto a negative quantity', { qty: -2, cost: 900 }, 10, 1200, 1200],
    ['onto nothing', { qty: 0, cost: 0 }, 3, 7000, 7000],
    ['without a cost keeps the cost', { qty: 5, cost: 900 }, 10, null, 900],
    ['rounds to whole dinars', { qty: 1, cost: 1000 }, 2, 1001, 1001],
    ['rounds half up', { qty: 1, cost: 1000 }, 1, 1001, 1001],
    ['nothing received', { qty: 5, cost: 900 }, 0, 5000, 900],
  ])('%s', (_l, item, qty, cost, out) => {
    const got = averageCost(item, qty, cost);
    expect(got).toBe(out);
    expect(Number.isInteger(got)).toBe(true);
  });

  it('runs line by line over goods in with repeated items', () => {
    const items = new Map([['i-1', { qty: 5, cost: 900 }], ['i-2', { qty: 0, cost: 100 }]]);
    const costs = receiveCosts(items, [
      { itemId: 'i-1', qty: 10, cost: 1200 }, // 1,100
      { itemId: 'i-1', qty: 5, cost: null }, // keeps 1,100
      { itemId: 'i-1', qty: 20, cost: 2200 }, // (20×1100 + 20×2200) / 40 = 1,650
      { itemId: 'i-2', qty: 1, cost: 300 },
      { itemId: 'i-9', qty: 1, cost: 300 },
    ]);
    expect([...costs]).toEqual([['i-1', 1650], ['i-2', 300]]);
  });
});

describe('low stock', () => {
  it.each([
    [{ qty: 10, reorderAt: 10 }, 'low'], [{ qty: 11, reorderAt: 10 }, null], [{ qty: 0, reorderAt: 10 }, 'out'],
    [{ qty: -3, reorderAt: 3 }, 'out'], [{ qty: 0, reorderAt: 0 }, null], [{ qty: 1, reorderAt: 3, voidedAt: 9 }, null],
  ])('%j is %s', (item, level) => expect(stockLevel(item as Item)).toBe(level));

  it('ranks an out part above an out accessory above anything low', () => {
    expect([lowStockSeverity('part', 'out'), lowStockSeverity('accessory', 'out'), lowStockSeverity('part', 'low')]).toEqual(['high', 'medium', 'low']);
  });
});

describe('stock count differences', () => {
  const base = {
    startedAt: 1000,
    expected: { a: 10, b: 4, c: 0, d: 2 },
    onHand: { a: 10, b: 4, c: -2, d: 2 },
    cost: { a: 1000, b: 500, c: 200, d: 50 },
    names: { a: 'A', b: 'B', c: 'C', d: 'D' },
  };

  it('values the lines and orders the worst first', () => {
    const r = countDifferences({ ...base, counted: { a: 7, b: 5, d: 2 } }, [], 5000);
    expect(r.lines.map((l) => [l.id, l.expected, l.counted, l.diff, l.value])).toEqual([['a', 10, 7, -3, -3000], ['b', 4, 5, 1, 500]]);
    expect([r.shortfall, r.net, r.counted]).toEqual([3000, -2500, 3]);
    expect(countNeedsApproval(r.shortfall, 2000)).toBe(true);
    expect(countNeedsApproval(r.shortfall, 0)).toBe(false);
    expect(countNeedsApproval(r.shortfall, Infinity)).toBe(false);
  });

  it('does not count a sale made during the count as missing too', () => {
    // Two sold before "a" was counted: the shelf showed 8 of the 10, nothing is missing.
    const moves = [
      { itemId: 'a', qty: -2, at: 2000, reason: 'sale' },
      { itemId: 'a', qty: -1, at: 4000, reason: 'sale' }, // after the count: not part of it
      { itemId: 'a', qty: -5, at: 500, reason: 'sale' }, // before the start: already in "expected"
    ];
    const r = countDifferences({ ...base, counted: { a: 8 }, countedAt: { a: 3000 } }, moves, 5000);
    expect(r.lines).toEqual([]);
    expect(r.shortfall).toBe(0);
  });

  it('books what brings a negative quantity to the counted figure', () => {
    const r = countDifferences({ ...base, counted: { c: 0 }, countedAt: { c: 2000 } }, [], 5000);
    expect(r.lines).toEqual([{ id: 'c', name: 'C', expected: 0, counted: 0, diff: 0, value: 0, book: 2 }]);
    expect(r.shortfall).toBe(0);
  });
});

describe('parseDelimited', () => {
  it.each([
    ['commas, semicolons and tabs', 'a,b;c\td', [['a', 'b', 'c', 'd']]],
    ['CR, LF and CRLF', 'a\rb\nc\r\nd', [['a'], ['b'], ['c'], ['d']]],
    ['a byte-order mark', '\uFEFFa,b', [['a', 'b']]],
    ['quotes with separators and doubled quotes', '"x, ""y""";z', [['x, "y"', 'z']]],
    ['a quote opening mid-cell', 'ab"c,d"e,f', [['abc,de', 'f']]],
    ['a line break inside quotes', '"a\nb",c', [['a\nb', 'c']]],
    ['blank rows dropped', 'a\n\n , ;\nb\n', [['a'], ['b']]],
  ])('%s', (_l, text, rows) => expect(parseDelimited(text)).toEqual(rows));
});

describe('parsePriceList and the plan', () => {
  it('reads a Kurdish header, a BOM and Eastern digits with separators', () => {
    const text = '\uFEFFمارکە,ناوی مۆدێل,بیرگە,ڕەنگ,نرخی فرۆشتن,کەمترین نرخ\r\n'
      + 'Apple,iPhone 16,128GB,ڕەش,"١,٢٥٠,٠٠٠",\r\n'
      + 'Samsung,Galaxy A56,256GB,,"۴۵۰٬۰۰۰",420000\r\n';
    const p = parsePriceList(text);
    expect(p.problems).toEqual([]);
    expect(p.rows.map((r) => [r.line, r.brand, r.name, r.storage, r.colour, r.price, r.floor, r.warrantyMonths])).toEqual([
      [2, 'Apple', 'iPhone 16', '128GB', 'ڕەش', 1_250_000, 1_165_000, 12],
      [3, 'Samsung', 'Galaxy A56', '256GB', '', 450_000, 420_000, 12],
    ]);
  });

  it.each([
    ['Buy_Price', 'cost'], ['SELL-PRICE', 'price'], ['min.price', 'floor'], ['  Model  ', 'name'], ['Color', 'colour'],
    ['الكفالة', 'warrantyMonths'], ['سعر البيع', 'price'],
  ])('maps the header %s', (cell, field) => {
    expect(parsePriceList(`${cell}\n1`).columns).toMatchObject({ [field]: 0 });
  });

  it('reports problems per line and skips those rows', () => {
    const text = [
      'brand,name,storage,price,cost,warranty',
      'Apple,iPhone 15,128GB,900000,,',
      ',,,500000,,', // no name
      'Apple,iPhone 14,,,,', // no price
      'Apple,iPhone 13,,12x,abc,', // bad price and bad cost
      'apple,IPHONE 15,128gb,910000,,', // same key as line 2
      'Apple,iPhone 15,256GB,1000000,,6',
    ].join('\n');
    const p = parsePriceList(text);
    expect(p.problems).toEqual([
      { line: 3, code: 'noName' },
      { line: 4, code: 'noPrice' },
      { line: 5, code: 'badNumber', field: 'cost', value: 'abc' },
      { line: 5, code: 'badNumber', field: 'price', value: '12x' },
      { line: 6, code: 'dupNameInFile', firstLine: 2 },
    ]);
    expect(p.rows.map((r) => r.line)).toEqual([2, 7]);
    expect(p.rows[1]!.warrantyMonths).toBe(6);
    expect(p.skipped).toBe(4);
  });

  it('refuses a file without a usable header', () => {
    expect(parsePriceList('').problems).toEqual([{ line: 1, code: 'noHeader' }]);
    expect(parsePriceList('a,b\n1,2').problems).toEqual([{ line: 1, code: 'noHeader' }]);
  });

  it('plans an update for a known key and a create otherwise', () => {
    const models = [
      { id: 'm-1', brand: 'Apple', name: 'iPhone 15', storage: '128GB', colour: '', price: 1, floor: 0, cost: 0, warrantyMonths: 12 },
      { id: 'm-2', brand: 'Apple', name: 'iPhone 15', storage: '256GB', colour: '', price: 1, floor: 0, cost: 0, warrantyMonths: 12, voidedAt: 5 },
    ] as unknown as Model[];
    const plan = planPriceList(parsePriceList('brand,name,storage,price\nAPPLE,iphone 15,128gb,900000\nApple,iPhone 15,256GB,1000000'), models);
    expect(plan.updates.map((u) => [u.id, u.row.price])).toEqual([['m-1', 900_000]]);
    expect(plan.creates.map((r) => r.storage)).toEqual(['256GB']);
  });
});

describe('floors from prices', () => {
  it.each([[1_250_000, 1_165_000], [0, 0], [null, 0], [100_000, 95_000], [2_500, 0]])('%s', (p, f) => expect(floorFor(p)).toBe(f));
});

describe('brands', () => {
  const models = [
    { id: 'm-1', brand: 'Samsung', name: 'Galaxy A56' }, { id: 'm-2', brand: 'samsung', name: 'Galaxy S25' },
    { id: 'm-3', brand: 'Samsung', name: 'Galaxy A16' }, { id: 'm-4', brand: 'Oppo', name: 'Reno 14', voidedAt: 3 },
  ] as unknown as Model[];
  const items = [
    { id: 'i-1', kind: 'accessory', brand: 'SAMSUNG' }, { id: 'i-2', kind: 'part', brand: 'Samsung' },
  ] as unknown as Item[];
  const units = [
    { id: 'u-1', modelId: 'm-1', modelName: 'Samsung Galaxy A56', status: 'stock' },
    { id: 'u-2', modelId: 'm-2', modelName: 'samsung Galaxy S25', status: 'sold' },
    { id: 'u-3', modelId: 'm-1', modelName: 'Samsung Galaxy A56 (old)', status: 'stock' },
  ] as unknown as Unit[];

  it('lists one spelling per brand with its counts, custom and library brands', () => {
    const list = brandList({ models, items, stockUnits: units, custom: [{ name: 'Nokia', logo: 'data:image/png;base64,x' }], library: ['Apple', 'samsung'] });
    const samsung = list.find((b) => b.key === 'samsung')!;
    expect(samsung).toMatchObject({ name: 'Samsung', models: 3, items: 1, units: 2, library: true, custom: false });
    expect(list.find((b) => b.key === 'nokia')).toMatchObject({ custom: true, logo: 'data:image/png;base64,x' });
    expect(list.find((b) => b.key === 'apple')).toMatchObject({ library: true, models: 0 });
    expect(list.find((b) => b.key === 'oppo')).toBeUndefined();
  });

  it('plans a rename over models, accessories and the unit names that follow the model', () => {
    const plan = planBrandRename('samsung', 'Samsung Mobile', { models, items, units });
    expect(plan.models.map((m) => m.id)).toEqual(['m-1', 'm-2', 'm-3']);
    expect(plan.items).toEqual([{ id: 'i-1', brand: 'Samsung Mobile' }]);
    expect(plan.units).toEqual([
      { id: 'u-1', modelName: 'Samsung Mobile Galaxy A56' },
      { id: 'u-2', modelName: 'Samsung Mobile Galaxy S25' },
    ]);
  });

  it('snaps a typed brand to the known spelling', () => {
    expect(snapBrand('  sAMSUNG ', ['Apple', 'Samsung'])).toBe('Samsung');
    expect(snapBrand('New  Brand', ['Apple'])).toBe('New Brand');
    expect(snapBrand('  ', ['Apple'])).toBe('');
  });

  it.each([
    ['', true], ['data:image/png;base64,AAAA', true], ['data:image/svg+xml,<svg/>', true],
    ['data:text/html,<b>', false], ['https://x/y.png', false], ['data:image/png;base64,' + 'A'.repeat(400_000), false],
  ])('logo %#', (logo, ok) => expect(logoValid(logo)).toBe(ok));
});

describe('unit age', () => {
  it.each([[{ receivedAt: 0 }, 0], [{}, 0], [{ receivedAt: 86_400_000 * 3 + 5 }, 0], [{ receivedAt: 1 }, 3]])('%j', (u, d) => {
    expect(unitAgeDays(u, 86_400_000 * 3 + 10)).toBe(d);
  });
});
