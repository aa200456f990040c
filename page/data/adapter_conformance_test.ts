/*
 * One suite, two adapters: the in-memory adapter and the bridge adapter over
 * the real store (the till's bridge script in front of `kestrova-call`). The
 * page must not be able to tell them apart, except where noted at the end.
 *
 * Both run on the same fixed clock, so even generated ids agree.
 */
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Adapter } from './adapter';
import { createBridgeAdapter, WHERE_DROPPED } from './bridge';
import { unwrap } from './envelope';
import { createMemoryAdapter, memoryKv } from './memory';
import { useDemoSteps } from './seed';
import { demoSteps } from '../frame/registry';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../tests/harness/store_harness';

const AT = 1_700_000_000_000;
const binary = findKestrovaCall();

interface Target {
  name: string;
  /** `kv` reads a key-value value as `persist.get` would. */
  open(): Promise<{ io: Adapter; kv(key: string): Promise<unknown>; close(): Promise<void> }>;
}

const targets: Target[] = [
  {
    name: 'memory',
    async open() {
      const kv = memoryKv();
      return { io: createMemoryAdapter('mock', { now: () => AT, kv }), kv: (k) => kv.get(k), close: async () => {} };
    },
  },
];
if (binary) {
  targets.push({
    name: 'bridge',
    async open() {
      const b: StoreBridge = openStoreBridge(binary);
      return {
        io: createBridgeAdapter({ vorn: () => b.vorn, now: () => AT }),
        kv: async (k) => unwrap(await b.vorn.dataRead(k)),
        close: () => b.close(),
      };
    },
  });
} else if (underCI()) {
  // A missing client would otherwise turn half of this suite into a silent skip.
  describe('adapter conformance: bridge', () => {
    it('needs build/tools/kestrova-call under CI', () => {
      throw new Error('build/tools/kestrova-call not found: build it with scripts/build.sh main, or set KESTROVA_CALL');
    });
  });
} else {
  console.warn('[conformance] build/tools/kestrova-call not found: the bridge half is skipped (build it with scripts/build.sh main)');
}

function underCI(): boolean {
  const v = (process.env.CI ?? '').trim().toLowerCase();
  return v !== '' && v !== '0' && v !== 'false';
}

async function rejection(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    return (e as Error).message;
  }
  throw new Error('expected a failure');
}

describe.each(targets)('adapter conformance: $name', (target) => {
  let io: Adapter;
  let kv: (key: string) => Promise<unknown>;
  let close: () => Promise<void>;

  beforeEach(async () => {
    ({ io, kv, close } = await target.open());
  });
  afterEach(async () => {
    await close();
  });

  it('creates with a store id, stamps and numbers back from text', async () => {
    const u = await io.create('units', { imei: '356', price: 1_250_000, lines: [{ price: 5 }], gone: undefined });
    expect(u).toEqual({ id: 'u-loyw3v28-1', createdAt: AT, voidedAt: null, imei: '356', price: 1_250_000, lines: [{ price: 5 }] });
    expect(Object.keys(u).slice(0, 3)).toEqual(['id', 'createdAt', 'voidedAt']);
    const again = await io.create('instalmentPays', { amount: 10 }, 'qp');
    expect(again.id).toBe('qp-loyw3v28-2');
    expect(await io.get('units', u.id)).toEqual(u);
    expect(await io.get('units', 'u-missing')).toBeNull();
  });

  it('orders members and reads document arguments as the store does', async () => {
    const nullId = await io.create('units', { id: null, a: 1 });
    expect(Object.keys(nullId)).toEqual(['id', 'createdAt', 'voidedAt', 'a']);
    const undefId = await io.create('units', { id: undefined, a: 1 });
    expect(Object.keys(undefId)).toEqual(['createdAt', 'voidedAt', 'a', 'id']);
    const own = await io.create('units', { createdAt: 5, b: 2 });
    expect(own.createdAt).toBe(5);
    const cases: Array<[Promise<unknown>, string]> = [
      [io.create('units', undefined as never), "Cannot read properties of undefined (reading 'id')"],
      [io.create('units', null as never), "Cannot read properties of null (reading 'id')"],
      [io.batch([null as never]), "Cannot read properties of null (reading 'op')"],
    ];
    for (const [p, want] of cases) expect(await rejection(p)).toBe(want);
  });

  it('keeps a given id and refuses a duplicate without touching the first', async () => {
    await io.create('customers', { id: 'c-1', name: 'ئارام' });
    const msg = await rejection(io.create('customers', { id: 'c-1', name: 'other' }));
    expect(msg).toContain('UNIQUE constraint failed');
    expect((await io.get('customers', 'c-1'))?.name).toBe('ئارام');
  });

  it('merges a patch, deletes undefined members, and reports missing records and collections', async () => {
    await io.create('items', { id: 'i-1', name: 'glass', qty: 4, note: 'x' });
    const up = await io.update('items', 'i-1', { qty: 9, note: undefined, extra: true });
    expect(up).toEqual({ id: 'i-1', createdAt: AT, voidedAt: null, name: 'glass', qty: 9, extra: true, updatedAt: AT });
    const cases: Array<[Promise<unknown>, string]> = [
      [io.update('items', 'i-404', {}), 'NOT_FOUND:items:i-404'],
      [io.void('items', 'i-404', 'r', null), 'NOT_FOUND:items:i-404'],
      [io.list('Units' as never), 'UNKNOWN_COLLECTION:Units'],
      [io.count('nope' as never), 'UNKNOWN_COLLECTION:nope'],
    ];
    for (const [p, want] of cases) expect(await rejection(p)).toBe(want);
  });

  it('compares in and eq as text, as the store does', async () => {
    // `price` is a wire field (stored as text); `grade` is not, so a number stays a number.
    await io.create('units', { id: 'u-1', status: 'sold', price: 5, grade: 5, lines: [{ imei: '111' }], m: { k: 'a' } });
    await io.create('units', { id: 'u-2', status: 'stock', price: 7, grade: '5', lines: [{ imei: '222' }] });
    await io.create('units', { id: 'u-3', status: null, price: null, grade: true });
    const cases: Array<[string, object, string[]]> = [
      ['text value', { eq: { status: 'sold' } }, ['u-1']],
      ['number against a wire field', { eq: { price: 5 } }, ['u-1']],
      ['number against a stored number never matches', { eq: { grade: 5 } }, ['u-2']],
      ['null matches nothing', { eq: { status: null } }, []],
      ['boolean is not the text true', { eq: { grade: true } }, []],
      ['nested path', { eq: { 'lines[0].imei': '222' } }, ['u-2']],
      ['dotted path', { eq: { 'm.k': 'a' } }, ['u-1']],
      ['in with null and text', { in: { status: ['sold', null] } }, ['u-1']],
      ['in with numbers as text', { in: { price: [7, 5] } }, ['u-1', 'u-2']],
      ['empty in lists nothing', { in: { status: [] } }, []],
      ['in that is not a list lists nothing', { in: { status: 'sold' } }, []],
      ['in and eq together', { in: { status: ['sold', 'stock'] }, eq: { grade: '5' } }, ['u-2']],
      ['odd characters are stripped from names', { eq: { 'sta-tus': 'stock' } }, ['u-2']],
    ];
    for (const [label, q, ids] of cases) {
      const got = (await io.list('units', q)).map((r) => r.id).sort();
      expect(got, label).toEqual(ids);
    }
  });

  it('sorts as the store does: nulls first, numbers, then text by code point', async () => {
    const names = ['b', 'B', 'ئ', 'a', '😀', '\uFFFD'];
    let n = 0;
    for (const name of names) await io.create('customers', { id: `c-${++n}`, name });
    await io.create('customers', { id: 'c-null', name: null });
    await io.create('customers', { id: 'c-num', name: 10 });
    const asc = (await io.list('customers', { sort: 'name' })).map((r) => r.name);
    expect(asc).toEqual([null, 10, 'B', 'a', 'b', 'ئ', '\uFFFD', '😀']);
    const desc = (await io.list('customers', { sort: ['name', 'desc'] })).map((r) => r.name);
    expect(desc).toEqual([...asc].reverse());
    // The direction test is exact: "DESC" sorts ascending.
    expect((await io.list('customers', { sort: ['name', 'DESC' as 'desc'] })).map((r) => r.name)).toEqual(asc);
  });

  it('sorts wire numbers as text: the page sorts amounts itself', async () => {
    for (const [id, total] of [['s-1', 100], ['s-2', 25], ['s-3', 3]] as const) await io.create('invoices', { id, total });
    expect((await io.list('invoices', { sort: 'total' })).map((r) => r.total)).toEqual([100, 25, 3]);
  });

  it('pages with limit and offset', async () => {
    for (let i = 1; i <= 5; i += 1) await io.create('costs', { id: `e-${i}`, n: i });
    const page = async (q: object) => (await io.list('costs', { sort: 'n', ...q })).map((r) => r.n);
    expect(await page({ limit: 2, offset: 1 })).toEqual([2, 3]);
    expect(await page({ limit: 0, offset: 3 })).toEqual([1, 2, 3, 4, 5]);
    expect(await page({ offset: 3 })).toEqual([1, 2, 3, 4, 5]);
  });

  it('hides voided records, keeps them readable, and voids only once', async () => {
    await io.create('money', { id: 'n-1', amount: 1000 });
    await io.create('money', { id: 'n-2', amount: 2000 });
    const v = await io.void('money', 'n-1', 'mistake', { userId: 'u1', userName: 'Ara', at: 1 });
    expect(v).toMatchObject({ voidedAt: AT, voidReason: 'mistake', voidedBy: 'u1', voidedByName: 'Ara', amount: 1000 });
    expect((await io.list('money')).map((r) => r.id)).toEqual(['n-2']);
    expect((await io.list('money', { includeVoided: true })).map((r) => r.id)).toEqual(['n-1', 'n-2']);
    expect(await io.count('money')).toBe(1);
    expect((await io.get('money', 'n-1'))?.voidedAt).toBe(AT);
    const second = await io.void('money', 'n-1', 'again', { userId: 'u2', userName: 'Other' });
    expect(second).toEqual(v);
    const bare = await io.void('money', 'n-2', '', null);
    expect(bare).toMatchObject({ voidReason: '', voidedBy: null, voidedByName: null });
  });

  it('answers getMany in the order asked, each record once, voided ones too', async () => {
    for (const id of ['c-1', 'c-2', 'c-3']) await io.create('customers', { id });
    await io.void('customers', 'c-2', 'x', null);
    const got = await io.getMany('customers', ['c-3', 'c-404', 'c-1', 'c-3', 'c-2']);
    expect(got.map((r) => r.id)).toEqual(['c-3', 'c-1', 'c-2']);
    expect(await io.getMany('customers', [])).toEqual([]);
    expect(await io.getMany('nope' as never, [])).toEqual([]);
  });

  it('validates a batch whole: a failing operation leaves nothing written', async () => {
    await io.create('items', { id: 'i-1', qty: 1 });
    const cases: Array<[unknown[], string]> = [
      [[{ op: 'create', name: 'invoices', dto: { id: 's-1' } }, { op: 'increment', name: 'items', deltas: [{ id: 'i-1', field: 'qty', by: 1 }] }, { op: 'update', name: 'items', id: 'i-404', patch: {} }], 'NOT_FOUND:items:i-404'],
      [[{ op: 'create', name: 'invoices', dto: { id: 's-1' } }, { op: 'delete', name: 'items', id: 'i-1' }], 'BATCH_OP:delete'],
      [[{ op: 'create', name: 'invoices', dto: { id: 's-1' } }, { op: 'create', name: 'bogus', dto: {} }], 'UNKNOWN_COLLECTION:bogus'],
    ];
    for (const [ops, want] of cases) {
      expect(await rejection(io.batch(ops as never))).toBe(want);
      expect(await io.count('invoices')).toBe(0);
      expect((await io.get('items', 'i-1'))?.qty).toBe(1);
    }
    const ok = await io.batch([
      { op: 'create', name: 'customers', dto: { name: 'x', debt: 0 } },
      { op: 'update', name: 'items', id: 'i-1', patch: { price: 2500 } },
      { op: 'increment', name: 'items', deltas: [{ id: 'i-1', field: 'qty', by: 2 }, { id: 'i-404', field: 'qty', by: 1 }] },
    ]);
    expect((ok[0] as { id: string }).id).toMatch(/^c-/);
    expect(ok[1]).toMatchObject({ id: 'i-1', price: 2500 });
    expect(ok[2]).toEqual([{ id: 'i-1', field: 'qty', from: 1, to: 3 }]);
  });

  it('carries key-value writes and conditional updates in a batch, all or nothing', async () => {
    await io.create('units', { id: 'u-1', status: 'stock', price: 5, soldInvoiceId: null });
    const sell = (expect: Record<string, unknown>) => [
      { op: 'update', name: 'units', id: 'u-1', patch: { status: 'sold' }, expect },
      { op: 'dataWrite', key: 'ledger.anchor', value: { length: 1, at: AT } },
      { op: 'dataDel', key: 'old' },
    ];
    const refused: Array<[Record<string, unknown>, string]> = [
      [{ status: 'lost' }, 'CHANGED:units:u-1:status'],
      [{ status: 'stock', soldInvoiceId: 's-9' }, 'CHANGED:units:u-1:soldInvoiceId'],
      [{ price: 6 }, 'CHANGED:units:u-1:price'],
    ];
    for (const [want, err] of refused) {
      expect(await rejection(io.batch(sell(want) as never))).toBe(err);
      expect(await io.get('units', 'u-1')).toMatchObject({ status: 'stock' });
      expect(await kv('ledger.anchor')).toBeNull();
    }
    // A number field travels as text and still matches its number; absent matches null.
    const out = await io.batch(sell({ status: 'stock', price: 5, soldInvoiceId: null, lostAt: null }) as never);
    expect(out).toEqual([expect.objectContaining({ id: 'u-1', status: 'sold', price: 5 }), true, true]);
    expect(await kv('ledger.anchor')).toEqual({ length: 1, at: AT });
    expect(await rejection(io.batch([{ op: 'create', name: 'units', dto: { id: 'u-2' } }, { op: 'dataWrite', key: 'k' }] as never))).toBe('NOT NULL constraint failed: kv.value');
    expect(await io.get('units', 'u-2')).toBeNull();
  });

  it('increments numbers held as text and skips missing records', async () => {
    await io.create('items', { id: 'i-1', qty: 5, label: 'x' });
    const res = await io.increment('items', [
      { id: 'i-1', field: 'qty', by: '2' as unknown as number },
      { id: 'i-404', field: 'qty', by: 1 },
      { id: 'i-1', field: 'label', by: 1 },
      { id: 'i-1', field: 'fresh', by: 'x' as unknown as number },
    ]);
    expect(res).toEqual([
      { id: 'i-1', field: 'qty', from: 5, to: 7 },
      { id: 'i-1', field: 'label', from: 0, to: 1 },
      { id: 'i-1', field: 'fresh', from: 0, to: null },
    ]);
    expect(await io.get('items', 'i-1')).toMatchObject({ qty: 7, label: 1, fresh: null, updatedAt: AT });
  });

  it('numbers a series over every record, voided ones included', async () => {
    const nos = ['S1001', 'S1002', 'X9', 'S12a', 'S'];
    let n = 0;
    for (const no of nos) await io.create('invoices', { id: `s-${++n}`, no });
    await io.void('invoices', 's-2', 'x', null);
    expect(await io.nextSeq('invoices', 'no', 'S')).toBe('S1003');
    expect(await io.nextSeq('repairs', 'no', 'J-')).toBe('J-1');
    await io.create('transfers', { id: 'tr-1', no: 9 });
    await io.create('transfers', { id: 'tr-2', no: '10' });
    expect(await io.nextSeq('transfers')).toBe('11');
  });

  it('seeds an empty store with the demo shop', async () => {
    // What the frame hands over at start.
    useDemoSteps(demoSteps());
    const info = await io.seed('demo').finally(() => useDemoSteps(null));
    expect(info).toMatchObject({ mode: 'demo', at: AT, root: { schemaVersion: 1 } });
    expect(info.seeded).toBeGreaterThan(3000);
    expect(await io.count('units')).toBe(900);
    const inv = await io.list('invoices', { eq: { no: 'S1001' } });
    expect(inv).toHaveLength(1);
    expect(typeof inv[0].total).toBe('number');
    expect(await io.nextSeq('invoices', 'no', 'S')).toMatch(/^S1\d{3}$/);
    expect(io.seedInfo()).toEqual(info);
  });

  // Where the two cannot be the same, and why.

  it('differs: a where function filters only in memory', async () => {
    await io.create('units', { id: 'u-1', status: 'sold' });
    await io.create('units', { id: 'u-2', status: 'stock' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const got = await io.list('units', { where: (r) => r.status === 'sold' });
    const warnings = warn.mock.calls.map((c) => c[0]);
    warn.mockRestore();
    if (io.name === 'bridge') {
      // A function cannot cross to the shell; the bridge drops it and says so.
      expect(got.map((r) => r.id)).toEqual(['u-1', 'u-2']);
      expect(warnings).toEqual([WHERE_DROPPED]);
    } else {
      expect(got.map((r) => r.id)).toEqual(['u-1']);
      expect(warnings).toEqual([]);
    }
  });

  it('differs: a second seed reports "existing" only on the durable store', async () => {
    await io.create('customers', { id: 'c-keep' });
    const info = await io.seed('empty');
    if (io.durable) {
      // The store outlives the page: seeding never touches a store with records.
      expect(info).toEqual({ mode: 'existing', at: AT, root: null });
      expect(await io.count('customers')).toBe(1);
    } else {
      // Page memory starts empty on every load, so seeding replaces it.
      expect(info.mode).toBe('empty');
      expect(await io.count('customers')).toBe(0);
    }
  });
});
