import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { coverLive, repairWindows } from '../repairs';
import { createCatalogueService } from './service';
import { addItem, addModel, fixture, imei, USERS, type Fixture } from './testkit';

let f: Fixture;
beforeEach(() => {
  f = fixture();
});
afterEach(() => f.done());

const intake = (over: Rec = {}, user: keyof typeof USERS = 'clerk') =>
  f.svc.units.intake({ imei: imei(1), condition: 'new', cost: 400_000, ...over }, f.ctx(user));

/** What a sale's batch does to an accessory's stock, without the rest of the sale. */
async function sell(itemId: string, qty: number, name = 'Case'): Promise<void> {
  await f.adapter.batch(await f.svc.stock.opsFor({ reason: 'sale', refId: 's-1', refNo: 'S1', lines: [{ itemId, qty: -qty, name }] }, f.ctx('cashier')));
}

async function unitIn(status: string, over: Rec = {}): Promise<Rec> {
  return f.adapter.create('units', {
    imei: imei(7), imei2: null, modelId: '', modelName: 'X', status, returnedCount: 0, soldInvoiceId: status === 'sold' ? 's-1' : null,
    soldAt: status === 'sold' ? 5 : null, customerId: status === 'sold' ? 'c-1' : null, cost: 1, price: 2, condition: 'new', grade: 'A', ...over,
  }, 'u');
}

describe('intake', () => {
  it('takes a unit in with its model, stamp, business day and journal entry', async () => {
    const m = await addModel(f);
    const r = await intake({ imei: `٣٥ ${imei(1).slice(2)}`, modelId: m.id, price: 500_000, condition: 'new', grade: 'C', batteryHealth: 80 });
    expect(r.reused).toBe(false);
    expect(r.check).toBe(true);
    expect(r.unit).toMatchObject({
      imei: imei(1), modelName: 'Samsung Galaxy A56', storage: '256GB', colour: 'Black', condition: 'new', grade: 'A',
      batteryHealth: null, status: 'stock', statusAt: f.clock.t, receivedDay: '2026-09-17', returnedCount: 0,
      soldInvoiceId: null, customerId: null, ownership: 'own', imeiCheck: true, userId: 'clerk', siteId: 'site-1', source: 'supplier',
    });
    expect(f.journal).toEqual([expect.objectContaining({ type: 'unit.intake', payload: { id: r.unit.id, imei: imei(1), cost: 400_000 } })]);
    expect(f.events.some(([t]) => t === 'units')).toBe(true);
  });

  it('accepts a wrong check digit but records it', async () => {
    const bad = imei(1).slice(0, 14) + String((Number(imei(1)[14]) + 1) % 10);
    const r = await intake({ imei: bad });
    expect([r.check, r.unit.imeiCheck, r.reading.reason]).toEqual([false, false, 'imei.checkDigit']);
  });

  it.each([
    ['14 digits', '35693803564380', 'IMEI_INVALID:unit.imeiInvalid'],
    ['nothing', ' / ', 'IMEI_INVALID:imei.blank'],
  ])('refuses %s', async (_l, text, code) => {
    await expect(intake({ imei: text })).rejects.toThrow(code);
    expect(await f.adapter.count('units')).toBe(0);
  });

  it.each([
    ['a price changed without sellPrice', 'clerk', { price: 480_000 }, 'FORBIDDEN:sellPrice'],
    ['a price under the floor', 'pricer', { price: 440_000 }, 'UNIT_UNDER_FLOOR'],
    ['a battery out of range', 'clerk', { condition: 'used', batteryHealth: 0, price: 500_000 }, 'BATTERY_RANGE'],
    ['no unitAdd', 'cashier', { price: 500_000 }, 'FORBIDDEN:unitAdd'],
  ])('refuses %s', async (_l, user, over, code) => {
    const m = await addModel(f);
    await expect(intake({ modelId: m.id, ...over }, user as keyof typeof USERS)).rejects.toThrow(code);
  });

  it('refuses a model that is not there', async () => {
    await expect(intake({ modelId: 'm-nope', price: 1 })).rejects.toThrow('MODEL_NOT_FOUND');
  });

  it('lets a trade-in resale price stand without the model check', async () => {
    const m = await addModel(f);
    const r = await f.svc.units.intake({ imei: imei(1), modelId: m.id, price: 300_000, condition: 'used', source: 'tradein' }, f.ctx('clerk'), { resale: true });
    expect(r.unit.price).toBe(300_000);
  });
});

describe('re-intake', () => {
  it.each(['stock', 'reserved', 'repair', 'transit'])('refuses an IMEI whose unit is %s, leaving it as it was', async (status) => {
    const u = await unitIn(status);
    const err = await intake({ imei: imei(7) }).catch((e) => e);
    expect(err.message).toBe('IMEI_TAKEN');
    expect(err.unit.id).toBe(u.id);
    expect((await f.adapter.get('units', u.id))!.status).toBe(status);
  });

  it.each(['sold', 'returned', 'lost'])('takes the same record back from %s, one more return counted', async (status) => {
    const u = await unitIn(status, { returnedCount: 1 });
    f.clock.advance(60_000);
    const r = await intake({ imei: imei(7), cost: 123_000, condition: 'used', grade: 'c' });
    expect(r.reused).toBe(true);
    expect(r.unit).toMatchObject({
      id: u.id, status: 'stock', statusAt: f.clock.t, returnedCount: 2, cost: 123_000, grade: 'C',
      soldInvoiceId: null, soldAt: null, customerId: null,
    });
    expect(await f.adapter.count('units')).toBe(1);
    expect(f.journal.map((e) => e.type)).toEqual(['unit.reintake']);
  });

  it('refuses a unit still in the shop under its second IMEI, through the status index', async () => {
    await unitIn('transit', { imei: imei(8), imei2: imei(7) });
    const calls: unknown[] = [];
    const list = f.adapter.list.bind(f.adapter);
    f.adapter.list = (async (c: never, q: never) => { calls.push(q); return list(c, q); }) as never;
    await expect(intake({ imei: imei(7) })).rejects.toThrow('IMEI_TAKEN');
    expect(calls).toEqual([
      { eq: { imei: imei(7) }, includeVoided: true },
      { in: { status: ['stock', 'reserved', 'repair', 'transit'] }, eq: { imei2: imei(7) } },
    ]);
  });

  it('does not let a voided record block or come back: a fresh unit is made', async () => {
    const old = await unitIn('stock');
    await f.adapter.void('units', old.id, 'typo', null);
    const r = await intake({ imei: imei(7) });
    expect(r.reused).toBe(false);
    expect(r.unit.id).not.toBe(old.id);
    expect((await f.svc.units.lookupByImei(imei(7)))!.id).toBe(r.unit.id);
  });
});

describe('unit moves', () => {
  it('moves to sold with the sale fields, in one update the sale can put in its batch', async () => {
    const u = await unitIn('stock');
    const ops = await f.svc.units.opsForMove({ unit: u.id, to: 'sold', refId: 's-9', refNo: 'S1009', customerId: 'c-3' }, f.ctx('cashier'));
    expect(ops).toEqual([{ op: 'update', name: 'units', id: u.id, patch: expect.objectContaining({
      status: 'sold', soldInvoiceId: 's-9', soldNo: 'S1009', soldAt: f.clock.t, soldDay: '2026-09-17', customerId: 'c-3', updatedBy: 'cashier',
    }), expect: { status: 'stock', soldInvoiceId: null } }]);
    expect(await f.adapter.get('units', u.id)).toMatchObject({ status: 'stock' });
    // Marked lost meanwhile: the batch that would sell it is refused whole.
    await f.svc.units.move({ unit: u.id, to: 'lost', note: 'gone' }, f.ctx('owner'));
    await expect(f.adapter.batch(ops)).rejects.toThrow(`CHANGED:units:${u.id}:status`);
    expect(await f.adapter.get('units', u.id)).toMatchObject({ status: 'lost' });
  });

  it('refuses sold to stock, and lets a void walk it back through returned without the returns right', async () => {
    const u = await unitIn('sold');
    await expect(f.svc.units.move({ unit: u.id, to: 'stock' }, f.ctx('owner'))).rejects.toThrow('UNIT_STATE:sold->stock');
    await expect(f.svc.units.move({ unit: u.id, to: 'returned' }, f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:returnsAllow');
    await f.adapter.batch(await f.svc.units.opsForMove({ unit: u.id, to: 'returned', under: 'void' }, f.ctx('cashier')));
    await f.adapter.batch(await f.svc.units.opsForMove({ unit: u.id, to: 'stock', under: 'void' }, f.ctx('cashier')));
    expect(await f.adapter.get('units', u.id)).toMatchObject({ status: 'stock', soldInvoiceId: null, soldNo: null, soldAt: null, customerId: null });
  });

  it('keeps the void\'s way back to the void: a move by itself under it is refused for every user', async () => {
    const u = await unitIn('sold');
    for (const user of ['cashier', 'owner'] as const) {
      await expect(f.svc.units.move({ unit: u.id, to: 'returned', under: 'void' }, f.ctx(user))).rejects.toThrow('DOCUMENT_ONLY:void');
    }
    const r = await unitIn('returned', { imei: imei(8) });
    await expect(f.svc.units.move({ unit: r.id, to: 'stock', under: 'void' }, f.ctx('owner'))).rejects.toThrow('DOCUMENT_ONLY:void');
    expect((await f.adapter.get('units', u.id))!.status).toBe('sold');
    expect((await f.adapter.get('units', r.id))!.status).toBe('returned');
    expect(f.batches).toEqual([]);
  });

  it('journals a loss with its cost; a move to the same status writes nothing', async () => {
    const u = await unitIn('stock', { cost: 700_000 });
    expect(await f.svc.units.move({ unit: u.id, to: 'stock' }, f.ctx('clerk'))).toMatchObject({ status: 'stock' });
    expect(f.batches).toEqual([]);
    await f.svc.units.move({ unit: u.id, to: 'lost', note: 'not on the shelf' }, f.ctx('clerk'));
    expect(f.journal).toEqual([expect.objectContaining({
      type: 'unit.lost', severity: 'stockOut', payload: { id: u.id, imei: imei(7), from: 'stock', note: 'not on the shelf', cost: 700_000 },
    })]);
  });

  it.each([
    ['no stamp', { stamp: { userId: null } as never }, 'MISSING_STAMP'],
    ['read-only', { readOnly: true }, 'VIEW_AS_READONLY'],
  ])('checks the context: %s', async (_l, over, code) => {
    const u = await unitIn('stock');
    await expect(f.svc.units.opsForMove({ unit: u.id, to: 'reserved' }, f.ctx('cashier', over))).rejects.toThrow(code);
  });

  it('offers by hand only the unitEdit moves and asks for a note or a new grade', async () => {
    const u = (await unitIn('returned')) as never;
    expect(f.svc.units.manualTargets(u, USERS.clerk)).toEqual(['stock', 'lost']);
    expect(f.svc.units.manualTargets(u, USERS.cashier)).toEqual([]);
    await expect(f.svc.units.manualMove({ unit: (u as Rec).id, to: 'lost' }, f.ctx('clerk'))).rejects.toThrow('NOTE_REQUIRED');
    const back = await f.svc.units.manualMove({ unit: (u as Rec).id, to: 'stock', regrade: { condition: 'refurb', grade: 'A' } }, f.ctx('clerk'));
    expect(back).toMatchObject({ status: 'stock', condition: 'refurb', grade: 'A' });
  });

  it('says why a unit cannot be sold', async () => {
    const sold = await unitIn('sold');
    expect(() => f.svc.units.assertSellable(null)).toThrow('UNIT_NOT_FOUND');
    expect(() => f.svc.units.assertSellable(sold as never)).toThrow('UNIT_NOT_SELLABLE:sold');
    expect(() => f.svc.units.assertSellable({ ...sold, status: 'stock', voidedAt: 1 } as never)).toThrow('UNIT_NOT_SELLABLE:void');
  });
});

describe('unit edit and its locks', () => {
  it.each([
    ['sold', {}, 'UNIT_LOCKED:sold'],
    ['transit', {}, 'UNIT_LOCKED:transit'],
    ['stock', { returnedCount: 1 }, 'UNIT_LOCKED:imei'],
  ])('refuses a new IMEI on a %s unit %j', async (status, over, code) => {
    const u = await unitIn(status, over);
    await expect(f.svc.units.edit(u.id, { imei: imei(9) }, f.ctx('clerk'))).rejects.toThrow(code);
  });

  it('refuses a voided unit and an IMEI another unit holds', async () => {
    const a = await unitIn('stock');
    const b = await unitIn('stock', { imei: imei(9) });
    await expect(f.svc.units.edit(b.id, { imei: imei(7) }, f.ctx('clerk'))).rejects.toThrow('IMEI_TAKEN');
    await f.adapter.void('units', a.id, 'x', null);
    await expect(f.svc.units.edit(a.id, { note: 'x' }, f.ctx('clerk'))).rejects.toThrow('UNIT_LOCKED:void');
  });

  it('journals each change with before and after, and writes nothing without one', async () => {
    const u = await unitIn('stock', { note: 'a', photo: '' });
    await f.svc.units.edit(u.id, { note: ' a ', colour: undefined }, f.ctx('clerk'));
    expect(f.journal).toEqual([]);
    const row = await f.svc.units.edit(u.id, { imei: imei(9), condition: 'used', grade: 'B', batteryHealth: '88', photo: 'data:image/png;base64,x' }, f.ctx('clerk'));
    expect(row).toMatchObject({ imei: imei(9), condition: 'used', grade: 'B', batteryHealth: 88, updatedBy: 'clerk' });
    expect(f.journal[0]!.payload!.changes).toEqual({
      imei: { before: imei(7), after: imei(9) }, condition: { before: 'new', after: 'used' }, grade: { before: 'A', after: 'B' },
      batteryHealth: { before: null, after: 88 }, photo: { before: null, after: 'photo' },
    });
  });

  it('checks a new price against the unit price and the model floor', async () => {
    const m = await addModel(f);
    const u = await unitIn('stock', { modelId: m.id, price: 500_000 });
    await expect(f.svc.units.edit(u.id, { price: 490_000 }, f.ctx('clerk'))).rejects.toThrow('FORBIDDEN:sellPrice');
    await expect(f.svc.units.edit(u.id, { price: 400_000 }, f.ctx('pricer'))).rejects.toThrow('UNIT_UNDER_FLOOR');
    expect((await f.svc.units.edit(u.id, { price: '470000.4' }, f.ctx('pricer'))).price).toBe(470_000);
  });
});

describe('stock moves', () => {
  it('sums lines per item into one increment and writes one move per line', async () => {
    const a = await addItem(f, { qty: 5 });
    const b = await addItem(f, { name: 'Glass', qty: 2 });
    const ops = await f.svc.stock.opsFor({ reason: 'sale', refId: 's-1', refNo: 'S1', lines: [
      { itemId: a.id, qty: -1 }, { itemId: a.id, qty: -2 }, { itemId: b.id, qty: -1, cost: 900 }, { itemId: b.id, qty: 0 }, { itemId: '', qty: 4 },
    ] }, f.ctx('cashier'));
    expect(ops[0]).toEqual({ op: 'increment', name: 'items', deltas: [{ id: a.id, field: 'qty', by: -3 }, { id: b.id, field: 'qty', by: -1 }] });
    expect(ops.slice(1).map((o) => (o as { dto: Rec }).dto)).toEqual([
      expect.objectContaining({ itemId: a.id, qty: -1, cost: null, reason: 'sale', refNo: 'S1', day: '2026-09-17', userId: 'cashier' }),
      expect.objectContaining({ itemId: a.id, qty: -2 }),
      expect.objectContaining({ itemId: b.id, qty: -1, cost: 900 }),
    ]);
  });

  it('journals only the reasons with a severity, and checks their right', async () => {
    const a = await addItem(f, { qty: 5 });
    await sell(a.id, 1);
    expect(f.journal).toEqual([]);
    await expect(f.svc.stock.move({ reason: 'wastage', lines: [{ itemId: a.id, qty: -1 }] }, f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:itemEdit');
    await f.svc.stock.move({ reason: 'wastage', note: 'cracked', lines: [{ itemId: a.id, qty: -1 }] }, f.ctx('clerk'));
    expect(f.journal).toEqual([expect.objectContaining({
      type: 'stock.wastage', severity: 'stockOut', payload: { reason: 'wastage', refId: null, refNo: null, note: 'cracked', lines: [{ itemId: a.id, qty: -1 }] },
    })]);
    expect((await f.adapter.get('items', a.id))!.qty).toBe(3);
    const moves = await f.adapter.list('stockMoves');
    expect(moves.map((m) => [m.qty, m.name])).toEqual([[-1, 'Case'], [-1, 'Case']]);
  });

  it.each(['sale', 'refund', 'void'])('leaves the reason %s to the documents that give it, for every user', async (reason) => {
    const a = await addItem(f, { qty: 5 });
    for (const user of ['cashier', 'clerk', 'owner'] as const) {
      await expect(f.svc.stock.move({ reason, lines: [{ itemId: a.id, qty: 3 }] }, f.ctx(user))).rejects.toThrow('DOCUMENT_ONLY:' + reason);
    }
    expect((await f.adapter.get('items', a.id))!.qty).toBe(5);
    expect(await f.adapter.count('stockMoves')).toBe(0);
    // The documents still build the same move for their own batch.
    expect(await f.svc.stock.opsFor({ reason, refId: 's-1', lines: [{ itemId: a.id, qty: 3 }] }, f.ctx('cashier'))).toHaveLength(2);
  });

  it('refuses an unknown reason and writes nothing for no lines', async () => {
    await expect(f.svc.stock.move({ reason: 'theft', lines: [] }, f.ctx('owner'))).rejects.toThrow('STOCK_REASON:theft');
    await f.svc.stock.move({ reason: 'correction', lines: [] }, f.ctx('owner'));
    expect(f.batches).toEqual([]);
  });
});

describe('goods in', () => {
  it('updates the average cost before the moves, in one batch, without a journal entry', async () => {
    const a = await addItem(f, { qty: 5, cost: 900 });
    const b = await addItem(f, { qty: -2, cost: 900 });
    const c = await addItem(f, { qty: 1, cost: 700 });
    await f.svc.stock.receive({ refNo: 'B1', lines: [
      { itemId: a.id, qty: 10, cost: 1200 }, { itemId: b.id, qty: 10, cost: 1200 }, { itemId: c.id, qty: 3 },
    ] }, f.ctx('clerk'));
    expect(f.batches).toHaveLength(1);
    expect(f.batches[0]!.map((o) => o.op)).toEqual(['update', 'update', 'increment', 'create', 'create', 'create']);
    const items = await f.adapter.getMany('items', [a.id, b.id, c.id]);
    expect(items.map((i) => [i.qty, i.cost])).toEqual([[15, 1100], [8, 1200], [4, 700]]);
    expect(items[0]!.costAt).toBe(f.clock.t);
    expect(f.journal).toEqual([]);
  });

  it('needs stockReceive and known items', async () => {
    const a = await addItem(f);
    await expect(f.svc.stock.receive({ lines: [{ itemId: a.id, qty: 1 }] }, f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:stockReceive');
    await expect(f.svc.stock.receive({ lines: [{ itemId: 'i-gone', qty: 1 }] }, f.ctx('clerk'))).rejects.toThrow('ITEM_NOT_FOUND:i-gone');
    expect(f.batches).toEqual([]);
  });

  it('lists low and out items, worst first, parts only with the bench on', async () => {
    await addItem(f, { name: 'low', qty: 4, reorderAt: 10 });
    await addItem(f, { name: 'part out', kind: 'part', qty: 0, reorderAt: 3 });
    await addItem(f, { name: 'fine', qty: 40, reorderAt: 10 });
    await addItem(f, { name: 'acc out', qty: 0, reorderAt: 10 });
    expect((await f.svc.stock.lowStock()).map((l) => [l.item.name, l.level, l.severity])).toEqual([
      ['part out', 'out', 'high'], ['acc out', 'out', 'medium'], ['low', 'low', 'low'],
    ]);
    expect((await f.svc.stock.lowStock({ partsOn: false })).map((l) => l.item.name)).toEqual(['acc out', 'low']);
  });
});

describe('stock count', () => {
  async function countOf(user: keyof typeof USERS, counted: number, expected = 10, cost = 1000) {
    const a = await addItem(f, { qty: expected, cost });
    await f.svc.count.start('accessory', f.ctx(user));
    await f.svc.count.set(a.id, counted, f.ctx(user));
    return { a, result: await f.svc.count.finish(f.ctx(user)) };
  }

  it('books the differences and asks approval above the tolerance', async () => {
    const { a, result } = await countOf('clerk', 7);
    expect(result.lines).toEqual([expect.objectContaining({ id: a.id, name: 'Case', expected: 10, counted: 7, diff: -3, value: -3000 })]);
    expect([result.shortfall, result.net, result.approvalId]).toEqual([3000, -3000, 'a-1']);
    expect(f.approvals).toEqual([{ key: 'stocktakeTolerance', amount: 3000, ceiling: 2000, refId: result.id, refNo: result.id }]);
    expect((await f.adapter.get('items', a.id))!.qty).toBe(7);
    expect(f.journal.map((e) => [e.type, e.severity])).toEqual([['stock.stocktake', 'stockOut'], ['stock.count', 'overCeiling']]);
    expect(f.journal[1]!.payload).toMatchObject({ scope: 'accessory', rows: 1, counted: 1, changed: 1, short: 3000, net: -3000, ceiling: 2000, approvalId: 'a-1' });
    expect(await f.svc.count.current()).toBeNull();
  });

  it.each([
    ['a tolerance of 0', 'counter'],
    ['the owner', 'owner'],
  ])('asks no approval with %s', async (_l, user) => {
    const { result } = await countOf(user as keyof typeof USERS, 7);
    expect(result.approvalId).toBeNull();
    expect(f.approvals).toEqual([]);
    expect(f.journal.at(-1)!.severity).toBe('info');
  });

  it('keeps the expected quantities out of the session screen, and counts a sale during the count once', async () => {
    const a = await addItem(f, { qty: 10, cost: 1000 });
    const s = await f.svc.count.start('accessory', f.ctx('clerk'));
    expect(s.expected[a.id]).toBe(10);
    // Two are sold while the shelf is being counted; the counter then finds 8.
    f.clock.advance();
    await sell(a.id, 2);
    f.clock.advance();
    await f.svc.count.set(a.id, 8, f.ctx('clerk'));
    // One more sold after it was counted.
    f.clock.advance();
    await sell(a.id, 1);
    const r = await f.svc.count.finish(f.ctx('clerk'));
    expect(r.lines).toEqual([]);
    expect(r.shortfall).toBe(0);
    expect((await f.adapter.get('items', a.id))!.qty).toBe(7);
  });

  it('brings a negative quantity up to what was counted', async () => {
    const a = await addItem(f, { qty: -2, cost: 1000 });
    await f.svc.count.start('accessory', f.ctx('clerk'));
    await f.svc.count.set(a.id, 3, f.ctx('clerk'));
    const r = await f.svc.count.finish(f.ctx('clerk'));
    expect(r.lines[0]).toMatchObject({ expected: 0, counted: 3, diff: 3, value: 3000 });
    expect((await f.adapter.get('items', a.id))!.qty).toBe(3);
  });

  it('holds one session at a time; clearing a count removes it; abandoning writes nothing', async () => {
    const a = await addItem(f, { qty: 4 });
    await addItem(f, { kind: 'part', qty: 1 });
    const s = await f.svc.count.start('accessory', f.ctx('clerk'));
    expect(Object.keys(s.expected)).toEqual([a.id]);
    await expect(f.svc.count.start('part', f.ctx('clerk'))).rejects.toThrow('COUNT_OPEN');
    await f.svc.count.set(a.id, '٣', f.ctx('clerk'));
    expect((await f.svc.count.current())!.counted).toEqual({ [a.id]: 3 });
    await f.svc.count.set(a.id, '', f.ctx('clerk'));
    expect((await f.svc.count.current())!.counted).toEqual({});
    await expect(f.svc.count.set('i-other', 1, f.ctx('clerk'))).rejects.toThrow('COUNT_ITEM:i-other');
    await f.svc.count.abandon(f.ctx('clerk'));
    expect(await f.svc.count.current()).toBeNull();
    expect(f.batches).toEqual([]);
    await expect(f.svc.count.start('accessory', f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:stockCount');
  });
});

describe('price-list import', () => {
  const CSV = '\uFEFFbrand,name,storage,price,cost\nSamsung,Galaxy A56,256GB,"٥٢٠,٠٠٠",\nApple,iPhone 16,128GB,1200000,1000000\nApple,iPhone 15,,,\nApple,iPhone 16,128gb,1,1\n';

  it('plans before writing, then creates in one batch and updates in another', async () => {
    const m = await addModel(f, { colour: '' });
    const plan = await f.svc.models.planImport(CSV);
    expect(f.batches).toEqual([]);
    expect(plan.updates.map((u) => [u.id, u.row.price])).toEqual([[m.id, 520_000]]);
    expect(plan.creates.map((r) => r.name)).toEqual(['iPhone 16']);
    expect(plan.problems.map((p) => p.code)).toEqual(['noPrice', 'dupNameInFile']);
    const sum = await f.svc.models.applyImport(plan, f.ctx('pricer'));
    expect(sum).toEqual({ created: 1, updated: 1, skipped: 2 });
    expect(f.batches.map((b) => b.map((o) => o.op))).toEqual([['create'], ['update']]);
    expect(await f.adapter.get('models', m.id)).toMatchObject({ price: 520_000, floor: 485_000, cost: 400_000, tac: '' });
    const created = (await f.adapter.list('models')).find((x) => x.name === 'iPhone 16')!;
    expect(created).toMatchObject({ kind: 'phone', price: 1_200_000, floor: 0, cost: 1_000_000, warrantyMonths: 12, tac: '' });
    expect(created.id).toMatch(/^m/);
    expect(f.journal).toEqual([expect.objectContaining({ type: 'models.import', payload: { created: 1, updated: 1, skipped: 2 } })]);
    expect(await f.adapter.count('units')).toBe(0);
  });

  it('only proposes prices for a user without sellPrice', async () => {
    const m = await addModel(f, { colour: '' });
    await f.svc.models.applyImport(await f.svc.models.planImport(CSV), f.ctx('clerk'));
    expect(await f.adapter.get('models', m.id)).toMatchObject({ price: 500_000, floor: 450_000, proposedPrice: 520_000 });
    expect((await f.adapter.list('models')).find((x) => x.name === 'iPhone 16')).toMatchObject({ price: 0, proposedPrice: 1_200_000 });
  });

  it('needs modelEdit', async () => {
    await expect(f.svc.models.applyImport(await f.svc.models.planImport(CSV), f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:modelEdit');
  });
});

describe('brands', () => {
  it('refuses a blank, known or badly drawn brand and adds a new one', async () => {
    await addModel(f);
    const ctx = f.ctx('clerk');
    await expect(f.svc.brands.add({ name: '  ' }, ctx)).rejects.toThrow('BRAND_NAME_REQUIRED');
    await expect(f.svc.brands.add({ name: 'SAMSUNG' }, ctx)).rejects.toThrow('BRAND_EXISTS:Samsung');
    await expect(f.svc.brands.add({ name: 'apple' }, ctx)).rejects.toThrow('BRAND_EXISTS:Apple');
    await expect(f.svc.brands.add({ name: 'Zed', logo: 'https://x/logo.png' }, ctx)).rejects.toThrow('BRAND_LOGO_INVALID');
    await f.svc.brands.add({ name: ' Zed  Phones ', logo: 'data:image/png;base64,AAAA' }, ctx);
    expect(await f.svc.brands.custom()).toEqual([{ name: 'Zed Phones', logo: 'data:image/png;base64,AAAA', at: f.clock.t, by: 'clerk' }]);
    expect(f.journal).toEqual([expect.objectContaining({ type: 'brands.add', payload: { name: 'Zed Phones', logo: true } })]);
    await expect(f.svc.brands.add({ name: 'Zed' }, f.ctx('cashier'))).rejects.toThrow('FORBIDDEN:modelEdit|itemEdit');
  });

  it('renames models, accessories and unit names in one batch; onto a brand in use it merges', async () => {
    const m1 = await addModel(f, { brand: 'Samsng' });
    await addModel(f, { brand: 'Samsung', name: 'Galaxy S25' });
    const item = await addItem(f, { brand: 'samsng' });
    const part = await addItem(f, { kind: 'part', brand: 'Samsng' });
    const unit = await unitIn('sold', { modelId: m1.id, modelName: 'Samsng Galaxy A56' });
    await f.svc.brands.add({ name: 'Samsng' }, f.ctx('clerk')).catch(() => null);
    const r = await f.svc.brands.rename('Samsng', 'samsung', f.ctx('clerk'));
    expect(r).toEqual({ to: 'Samsung', merged: true, models: 1, items: 1, units: 1 });
    expect(f.batches).toHaveLength(1);
    expect((await f.adapter.get('models', m1.id))!.brand).toBe('Samsung');
    expect((await f.adapter.get('items', item.id))!.brand).toBe('Samsung');
    expect((await f.adapter.get('items', part.id))!.brand).toBe('Samsng');
    expect((await f.adapter.get('units', unit.id))!.modelName).toBe('Samsung Galaxy A56');
    expect((await f.svc.brands.list()).filter((b) => b.key.startsWith('sams')).map((b) => [b.name, b.models])).toEqual([['Samsung', 2]]);
    expect(f.journal.at(-1)).toMatchObject({ type: 'brands.rename', payload: { from: 'Samsng', to: 'Samsung', models: 1, items: 1, units: 1 } });
  });

  it('renames a custom brand in the list, or drops it when the new name is custom too', async () => {
    await f.svc.brands.add({ name: 'Zed' }, f.ctx('clerk'));
    await f.svc.brands.add({ name: 'Kay' }, f.ctx('clerk'));
    await f.svc.brands.rename('Zed', 'Zedd', f.ctx('clerk'));
    expect((await f.svc.brands.custom()).map((b) => b.name)).toEqual(['Zedd', 'Kay']);
    await f.svc.brands.rename('Zedd', 'kay', f.ctx('clerk'));
    expect((await f.svc.brands.custom()).map((b) => b.name)).toEqual(['Kay']);
  });
});

describe('model and item forms', () => {
  it('saves a proposal for a user without sellPrice and settles it for one with it', async () => {
    const m = await f.svc.models.save({ kind: 'toaster', brand: 'samsung', name: ' Galaxy A99 ', price: 300_000 }, f.ctx('clerk'));
    expect(m).toMatchObject({ kind: 'phone', brand: 'Samsung', name: 'Galaxy A99', price: 0, proposedPrice: 300_000, warrantyMonths: 12, photo: '' });
    const known = await f.svc.models.save({ brand: 'apple', name: 'iPhone 16', price: 1 }, f.ctx('pricer'));
    expect(known.photo).toBe('apple-iphone-16');
    const m2 = await f.svc.models.save({ ...m, price: 310_000 }, f.ctx('pricer'));
    expect(m2).toMatchObject({ price: 310_000, proposedPrice: 0 });
  });

  it.each([
    [{ name: '', price: 1 }, 'MODEL_NAME_REQUIRED'],
    [{ name: 'X', price: '' }, 'MODEL_PRICE_REQUIRED'],
    [{ name: 'X', price: 100, floor: 200 }, 'MODEL_UNDER_FLOOR'],
    [{ brand: 'Samsung', name: 'galaxy a56', storage: '256gb', colour: 'black', price: 1 }, 'MODEL_EXISTS'],
  ])('refuses %j', async (input, code) => {
    await addModel(f);
    await expect(f.svc.models.save(input, f.ctx('pricer'))).rejects.toThrow(code);
  });

  it('never lets the item form set the quantity', async () => {
    const i = await f.svc.items.save({ kind: 'part', name: 'Screen A56', category: 'screen', brand: 'Samsung', sku: '123', forModel: 'Galaxy A56', price: 60_000, qty: 50 }, f.ctx('clerk'));
    expect(i).toMatchObject({ kind: 'part', qty: 0, brand: '', sku: '', forModel: 'Galaxy A56', reorderAt: 3, category: 'screen' });
    const j = await f.svc.items.save({ ...i, qty: 99, price: 65_000 }, f.ctx('clerk'));
    expect(j).toMatchObject({ qty: 0, price: 65_000 });
  });

  it('adds library models per storage and colour, skipping those already there', async () => {
    const entry = f.svc.models.library().find((e) => e.name === 'iPhone 16')!;
    await f.adapter.create('models', { brand: 'Apple', name: 'iPhone 16', storage: '128GB', colour: 'Black' }, 'm');
    const r = await f.svc.models.addFromLibrary([{ entry, storages: ['128GB', '256GB'], colours: ['Black'], price: 1_000_000, cost: 900_000 }], f.ctx('pricer'));
    expect(r).toEqual({ created: 1, skipped: 1 });
    const made = (await f.adapter.list('models')).find((m) => m.storage === '256GB')!;
    expect(made).toMatchObject({ price: 1_000_000, floor: 930_000, photo: 'apple-iphone-16', tac: '' });
  });
});

describe('IMEI lookup and trace', () => {
  it('asks the store by the indexed imei field before anything else', async () => {
    await unitIn('stock');
    const calls: unknown[] = [];
    const list = f.adapter.list.bind(f.adapter);
    f.adapter.list = (async (c: never, q: never) => { calls.push([c, q]); return list(c, q); }) as never;
    expect((await f.svc.units.lookupByImei(imei(7)))!.imei).toBe(imei(7));
    expect(calls).toEqual([['units', { eq: { imei: imei(7) }, includeVoided: true }]]);
  });

  it('gathers the unit, its model and sale; says when nothing is known', async () => {
    const m = await addModel(f);
    const inv = await f.adapter.create('invoices', { no: 'S1005', total: 500_000 }, 's');
    await unitIn('sold', { modelId: m.id, soldInvoiceId: inv.id });
    await f.adapter.create('warranties', { imei: imei(7), months: 12 }, 'w');
    const t = await f.svc.trace(imei(7));
    expect([t.found, t.unit?.imei, t.model?.id, t.invoice?.no, t.covers.length]).toEqual([true, imei(7), m.id, 'S1005', 1]);
    expect((await f.svc.trace(imei(99))).found).toBe(false);
    expect((await f.svc.trace('123')).reading.reason).toBe('unit.imeiInvalid');
  });

  it('finds a repaired phone\'s return window and the plans that name its IMEI', async () => {
    const svc = createCatalogueService({ io: f.adapter, now: f.clock.now, repairWindows: (jobs) => repairWindows(jobs as never) });
    const u = await unitIn('sold');
    // Repaired and collected yesterday with a 30-day return window; no stored warranty.
    await f.adapter.create('repairs', { no: 'J-4', imei: imei(7), state: 'collected', collectedAt: f.clock.t - 86_400_000, warrantyDays: 30 }, 'r');
    // One plan from the customer card names the IMEI only, one from the sale the unit too.
    await f.adapter.create('instalments', { no: 'Q-1', imei: imei(7), unitId: null, total: 300_000 }, 'q');
    await f.adapter.create('instalments', { no: 'Q-2', imei: imei(7), unitId: u.id, total: 200_000 }, 'q');
    await f.adapter.create('instalments', { no: 'Q-3', imei: imei(8), unitId: null, total: 100_000 }, 'q');
    const t = await svc.trace(imei(7));
    expect(t.covers).toEqual([expect.objectContaining({ source: 'repair', refNo: 'J-4', days: 30 })]);
    expect(coverLive(t.covers[0] as never, f.clock.t)).toBe(true);
    expect(t.instalments.map((p) => p.no).sort()).toEqual(['Q-1', 'Q-2']);
    // A plan alone is enough to know the device.
    await f.adapter.create('instalments', { no: 'Q-4', imei: imei(9), unitId: null, total: 100_000 }, 'q');
    expect((await svc.trace(imei(9))).found).toBe(true);
  });
});
