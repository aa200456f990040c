import { beforeEach, describe, expect, it } from 'vitest';
import { createLedger, LEDGER_ANCHOR_KEY, signedAmount, type Ledger, type Movement, type MovementKind } from './ledger';
import { segmentKey } from './seglog';
import { JsonKv, TestClock, stampOf } from '../records/staff/testkit';

const DEVICE = '3f2a9c1e-7b44-4d1a-9e2f-000000000000';
const cashier = stampOf({ id: 'u-dana', name: 'Dana' });
const seg = (i: number) => segmentKey('ledger.seg.', i);

let kv: JsonKv;
let clock: TestClock;
let events: Movement[];
const open = (size = 3, training = false): Ledger =>
  createLedger({
    kv, now: clock.now, emit: (_t, m) => events.push(m as Movement), training: () => training,
    deviceId: () => DEVICE, businessDay: (t) => new Date(t).toISOString().slice(0, 10), segmentSize: size,
  });

beforeEach(() => {
  kv = new JsonKv();
  clock = new TestClock(Date.UTC(2026, 8, 17, 8));
  events = [];
});

describe('appending movements', () => {
  it('writes stamp, id, seq, time, day, kind, signed amount, ref and note, segment by segment', async () => {
    const l = open();
    const made: Movement[] = [];
    for (let i = 0; i < 7; i++) {
      clock.advance(60_000);
      made.push((await l.append('sale', 1000 * (i + 1), 'i-' + i, 'S' + (1001 + i), { ...cashier, shiftId: 's-1' }))!);
    }
    expect(made[6]).toEqual({
      userId: 'u-dana', userName: 'Dana', shiftId: 's-1', siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t',
      id: `m-3f2a9c1e-${clock.t}-6`, seq: 6, at: clock.t, day: '2026-09-17', kind: 'sale', amount: 7000, refId: 'i-6', note: 'S1007',
    });
    // Three per segment: two full ones that are never written again, and the tail.
    expect((await kv.get(seg(0)) as Movement[]).map((m) => m.seq)).toEqual([0, 1, 2]);
    expect((await kv.get(seg(2)) as Movement[]).map((m) => m.seq)).toEqual([6]);
    expect(await kv.get(LEDGER_ANCHOR_KEY)).toEqual({ length: 7, at: clock.t, segmentPrefix: 'ledger.seg.', segmentSize: 3, segments: 3 });
    expect(kv.map.has('ledger')).toBe(false);
    expect(events.map((m) => m.seq)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    // A reload (the page restarting) reads back exactly what was appended, and goes on after it.
    const again = open();
    expect(await again.list()).toEqual(made);
    expect((await again.append('refund', 500, 'r-1', null, cashier))!.seq).toBe(7);
  });

  it.each<[MovementKind, number, number]>([
    ['sale', -1500, 1500], ['debtIn', 250, 250], ['deposit', 100_000, 100_000],
    ['refund', 1500, -1500], ['payout', -2000, -2000], ['expense', 750, -750], ['withdraw', 50_000, -50_000],
    ['drawerOpen', 999, 0], ['drawerOpen', -5, 0], ['adjust', -1250, -1250], ['adjust', 500, 500],
  ])('%s of %d is stored as %d', async (kind, given, stored) => {
    expect(signedAmount(kind, given)).toBe(stored);
    expect((await open().append(kind, given, 'x', '', cashier))!.amount).toBe(stored);
  });

  it('refuses an unknown kind, a missing stamp and an amount that is not a number; writes nothing while training', async () => {
    const l = open();
    await expect(l.append('gift', 1, null, '', cashier)).rejects.toThrow('LEDGER_KIND:gift');
    await expect(l.append('sale', 1, null, '', stampOf(null))).rejects.toThrow('MISSING_STAMP');
    await expect(l.append('sale', NaN, null, '', cashier)).rejects.toThrow('LEDGER_AMOUNT');
    await expect(l.appendAll([{ kind: 'sale', amount: 1, stamp: cashier }, { kind: 'sale', amount: Infinity, stamp: cashier }])).rejects.toThrow('LEDGER_AMOUNT');
    expect(await l.count()).toBe(0);
    const t = open(3, true);
    expect(await t.append('sale', 1, null, '', cashier)).toBeNull();
    expect(await t.appendAll([{ kind: 'sale', amount: 1, stamp: cashier }])).toEqual([]);
    expect(await t.replay('sale', 1, 'i-1', '', 5, null, cashier)).toBeNull();
    expect(kv.writes).toBe(0);
  });

  it('keeps seq unique and the segments whole when appends started together cross a segment boundary', async () => {
    const l = open(4);
    await l.appendAll([0, 1, 2].map((i) => ({ kind: 'sale', amount: i, refId: 'a' + i, stamp: cashier })));
    const results = await Promise.all([
      l.append('sale', 3, 'b3', '', cashier),
      l.appendAll([4, 5, 6, 7, 8, 9].map((i) => ({ kind: 'sale', amount: i, refId: 'b' + i, stamp: cashier }))),
      l.append('sale', 10, 'b10', '', cashier),
    ]);
    expect(results.flat().map((m) => (m as Movement).seq)).toEqual([3, 4, 5, 6, 7, 8, 9, 10]);
    expect([0, 1, 2].map((i) => (JSON.parse(kv.map.get(seg(i))!) as Movement[]).map((m) => m.amount)))
      .toEqual([[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10]]);
    const reread = await open(4).list();
    expect(reread.map((m) => m.seq)).toEqual([...Array(11).keys()]);
    expect(new Set(reread.map((m) => m.id)).size).toBe(11);
  });

  it('finds movements written before a failed anchor write, and never loses one to a failed segment write', async () => {
    const l = open();
    for (let i = 0; i < 3; i++) await l.append('sale', 100, 'i' + i, '', cashier);
    // Segment written, anchor refused: the movement is stored, the anchor lags.
    kv.failAfter = 1;
    await expect(l.append('sale', 100, 'i3', '', cashier)).rejects.toThrow('STORE_DOWN');
    kv.failAfter = null;
    expect(((await kv.get(LEDGER_ANCHOR_KEY)) as { length: number }).length).toBe(3);
    const reloaded = open();
    expect((await reloaded.list()).map((m) => m.refId)).toEqual(['i0', 'i1', 'i2', 'i3']);
    expect((await reloaded.append('sale', 100, 'i4', '', cashier))!.seq).toBe(4);
    // The segment write itself refused: nothing moved, the next append takes the same place.
    kv.failNext = true;
    await expect(reloaded.append('sale', 100, 'lost', '', cashier)).rejects.toThrow('STORE_DOWN');
    expect((await reloaded.append('sale', 100, 'i5', '', cashier))!.seq).toBe(5);
    expect((await open().list()).map((m) => m.seq)).toEqual([0, 1, 2, 3, 4, 5]);
  });
});

describe('reading the ledger', () => {
  async function day(l: Ledger): Promise<void> {
    const bob = stampOf({ id: 'u-bob', name: 'Bob' });
    const rows: Array<[string, number, string | null, typeof cashier]> = [
      ['deposit', 50_000, 's-1', cashier], ['sale', 12_000, 'i-1', cashier], ['drawerOpen', 0, 's-1', bob],
      ['sale', 8_000, 'i-2', bob], ['refund', 3_000, 'r-1', cashier], ['expense', 2_000, 'c-1', bob],
    ];
    for (const [kind, amount, ref, stamp] of rows) {
      clock.advance(3_600_000);
      await l.append(kind, amount, ref, '', stamp);
    }
  }

  it('lists by day, time range, kind, user, ref and shift; byRef and expected cash', async () => {
    const l = open();
    clock.t = Date.UTC(2026, 8, 16, 20);
    await l.append('sale', 7_000, 'i-0', 'yesterday', { ...cashier, shiftId: 's-0' });
    clock.t = Date.UTC(2026, 8, 17, 5);
    await day(l);
    const seqs = async (f: Parameters<Ledger['list']>[0]) => (await l.list(f)).map((m) => m.seq);
    expect(await seqs({ day: '2026-09-17' })).toEqual([1, 2, 3, 4, 5, 6]);
    expect(await seqs({ from: Date.UTC(2026, 8, 17, 8), to: Date.UTC(2026, 8, 17, 9) })).toEqual([3, 4]);
    expect(await seqs({ kind: 'sale' })).toEqual([0, 2, 4]);
    expect(await seqs({ user: 'u-bob', day: '2026-09-17' })).toEqual([3, 4, 6]);
    expect(await seqs({ shiftId: 's-0' })).toEqual([0]);
    expect(await seqs({ shiftId: null })).toEqual([1, 2, 3, 4, 5, 6]);
    expect((await l.byRef('s-1')).map((m) => m.kind)).toEqual(['deposit', 'drawerOpen']);
    expect(await l.byRef('nothing')).toEqual([]);
    expect(await l.expected('2026-09-17', 10_000)).toEqual({
      day: '2026-09-17', float: 10_000, movements: 65_000, expected: 75_000, opens: 1, count: 6,
    });
    expect(await l.expected('2026-09-18')).toMatchObject({ expected: 0, count: 0 });
    expect(await l.count()).toBe(7);
  });

  it('reads only the recent segments for a recent range, and still finds replays booked late', async () => {
    const l = open(2);
    clock.t = Date.UTC(2026, 8, 10, 9);
    for (let i = 0; i < 10; i++) {
      clock.advance(3_600_000);
      await l.append('sale', 1000, 'old-' + i, '', cashier);
    }
    clock.t = Date.UTC(2026, 8, 17, 9);
    await l.append('sale', 1000, 'today-1', '', cashier);
    // Booked today at a document's old time: its segment's writing time is today.
    await l.replay('sale', 500, 'late', 'gap', Date.UTC(2026, 8, 10, 12), '2026-09-10', cashier);
    await l.append('sale', 1000, 'today-2', '', cashier);
    const fresh = open(2);
    await fresh.count();
    let reads = 0;
    const get = kv.get.bind(kv);
    kv.get = async (k: string) => { reads++; return get(k); };
    expect((await fresh.list({ day: '2026-09-17' })).map((m) => m.refId)).toEqual(['today-1', 'today-2']);
    expect((await fresh.list({ from: Date.UTC(2026, 8, 10, 11) })).map((m) => m.refId)).toEqual(['old-1', 'old-2', 'old-3', 'old-4', 'old-5', 'old-6', 'old-7', 'old-8', 'old-9', 'today-1', 'late', 'today-2']);
    const recentReads = reads;
    expect((await fresh.list({ day: '2026-09-10' })).map((m) => m.refId)).toContain('late');
    expect(recentReads).toBeLessThan(13);
    kv.get = get;
  });

  it('replays a missing movement at its document time once, and needs a ref and a time', async () => {
    const l = open();
    const at = Date.UTC(2026, 8, 12, 10);
    const m = await l.replay('sale', 4_000, 'i-9', 'S1009', at, '2026-09-12', cashier);
    expect(m).toMatchObject({ seq: 0, at, day: '2026-09-12', amount: 4_000, replayedAt: clock.t, replayOf: 'R2: Phase 0.1 ledger gap', id: `m-3f2a9c1e-${at}-0` });
    expect(await l.replay('sale', 4_000, 'i-9', 'S1009', at, null, cashier, 'again')).toBeNull();
    expect((await l.replay('refund', 4_000, 'i-9', 'void', at, null, cashier, 'voided'))!).toMatchObject({ seq: 1, day: '2026-09-12', replayOf: 'voided' });
    await expect(l.replay('sale', 1, null, '', at, null, cashier)).rejects.toThrow('REPLAY_NEEDS_REF');
    await expect(l.replay('sale', 1, 'x', '', 0, null, cashier)).rejects.toThrow('REPLAY_NEEDS_AT');
    expect(await open().count()).toBe(2);
  });
});

describe('the old single-value ledger', () => {
  const oldLedger = [
    { id: 'm-1700000000000', userId: 'u-1', seq: 0, at: 1_700_000_000_000, day: '2023-11-14', kind: 'deposit', amount: 5000, refId: 's-1', note: 'float' },
    { id: 'm-3f2a9c1e-1700000000500-1', userId: 'u-1', seq: 1, at: 1_700_000_000_500, day: '2023-11-14', kind: 'sale', amount: 2000, refId: 'i-1', note: '' },
  ];

  it('is read as it is until it is converted, and converted (never rewritten whole) by the first append', async () => {
    await kv.set('ledger', { schemaVersion: 2, data: oldLedger, writtenAt: null });
    kv.map.set('ledger', JSON.stringify(oldLedger)); // a bare list, as the oldest pages wrote it
    const l = open();
    expect((await l.byRef('i-1'))[0]!.amount).toBe(2000);
    expect((await l.list())[0]).toMatchObject({ id: 'm-3f2a9c1e-1700000000000-0', legacyId: 'm-1700000000000' });
    expect(kv.map.has(LEDGER_ANCHOR_KEY)).toBe(false);
    const m = await l.append('sale', 1000, 'i-2', '', cashier);
    expect(m!.seq).toBe(2);
    expect(kv.map.has('ledger')).toBe(false);
    expect((await open().list()).map((x) => x.id)).toEqual(['m-3f2a9c1e-1700000000000-0', 'm-3f2a9c1e-1700000000500-1', m!.id]);
  });
});
