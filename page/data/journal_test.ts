import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { canonical, createJournal, ZERO_HASH, type AppendInput, type Journal, type JournalEntry } from './journal';
import { setSubtle, weakJournalHash } from './journal_digest';
import { segmentKey } from './seglog';
import { JsonKv, TestClock, stampOf } from '../records/staff/testkit';

const alice = stampOf({ id: 'u-alice', name: 'Alice' });
const entry = (i: number, extra: Partial<AppendInput> = {}): AppendInput => ({
  type: 'invoices.create', payload: { id: 's-' + i, amount: i * 1000 }, stamp: alice, ...extra,
});

let kv: JsonKv;
let clock: TestClock;
let events: string[];
// Four entries per segment, so a few entries already span several.
const SIZE = 4;
const seg = (i: number) => segmentKey('journal.seg.', i);
const open = (): Journal =>
  createJournal({ kv, now: clock.now, emit: (t) => events.push(t), training: () => false, segmentSize: SIZE });
/** Every stored entry, segment after segment. */
const stored = (): any[] => [...kv.map.keys()].filter((k) => k.startsWith('journal.seg.')).sort().flatMap((k) => JSON.parse(kv.map.get(k)!));

beforeEach(() => {
  kv = new JsonKv();
  clock = new TestClock(1_800_000_000_000);
  events = [];
});
afterEach(() => setSubtle(undefined));

async function chainOf(n: number): Promise<Journal> {
  const j = open();
  for (let i = 0; i < n; i++) {
    clock.advance(1000);
    await j.append(entry(i));
  }
  return j;
}

describe('canonical text', () => {
  it.each([
    [null, 'null'],
    [{ b: 1, a: [1, 'x', { d: null, c: true }] }, '{"a":[1,"x",{"c":true,"d":null}],"b":1}'],
    [{ a: undefined, b: 2 }, '{"b":2}'],
    [[undefined, 1], '[null,1]'],
    ['é"\n', '"é\\"\\n"'],
  ])('%j', (value, want) => {
    expect(canonical(value)).toBe(want);
  });
});

describe('appending', () => {
  it('chains entries from 64 zeros, with seq, time and stamp, and stores segments and anchor', async () => {
    const j = await chainOf(3);
    const [e0, e1, e2] = stored();
    expect(e0.prevHash).toBe(ZERO_HASH);
    expect(e1.prevHash).toBe(e0.hash);
    expect(e2).toMatchObject({ seq: 2, userId: 'u-alice', userName: 'Alice', type: 'invoices.create', severity: 'info' });
    const { prevHash, hash, ...body } = e2;
    expect(hash).toBe(createHash('sha256').update(prevHash + '|' + canonical(body)).digest('hex'));
    expect(await kv.get('journal.anchor')).toEqual({
      length: 3, headHash: e2.hash, at: clock.t, segmentPrefix: 'journal.seg.', segmentSize: SIZE, segments: 1,
    });
    expect(events).toEqual(['journal', 'journal', 'journal']);
    expect(await j.state()).toEqual({ ok: true, length: 3, head: e2.hash });
    // Once checked, later appends keep what was found sound beside the anchor.
    clock.advance(1000);
    const e3 = await j.append(entry(3));
    const e4 = await j.append(entry(4));
    expect(await kv.get('journal.anchor')).toEqual({
      length: 5, headHash: e4!.hash, at: clock.t, segmentPrefix: 'journal.seg.', segmentSize: SIZE, segments: 2,
      checkedLength: 5, checkedHead: e4!.hash, broken: null,
    });
    expect((await kv.get(seg(0)) as JournalEntry[]).map((e) => e.seq)).toEqual([0, 1, 2, 3]);
    expect((await kv.get(seg(1)) as JournalEntry[])).toEqual([e4]);
    expect(e4!.prevHash).toBe(e3!.hash);
  });

  it('serialises appends started together, across a segment boundary too: seq in order, correctly chained', async () => {
    const j = open();
    const [a, b] = await Promise.all([j.append(entry(1)), j.append(entry(2))]);
    expect([a!.seq, b!.seq]).toEqual([0, 1]);
    expect(b!.prevHash).toBe(a!.hash);
    await j.append(entry(3));
    // Seq 3 closes the first segment and seq 4 opens the second; the batch fills it and opens the third.
    const many = await Promise.all([j.append(entry(4)), j.append(entry(5)), j.appendAll([6, 7, 8, 9, 10].map((i) => entry(i))), j.append(entry(11))]);
    expect(many.flat().map((e) => (e as JournalEntry).seq)).toEqual([3, 4, 5, 6, 7, 8, 9, 10]);
    expect([0, 1, 2].map((i) => JSON.parse(kv.map.get(seg(i))!).map((e: JournalEntry) => e.seq))).toEqual([[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10]]);
    expect(await open().verify()).toEqual({ ok: true, length: 11, brokenAt: -1 });
  });

  it('survives a reload in the middle of a chain, with members the JSON form drops', async () => {
    const first = open();
    await first.append({ ...entry(1), payload: { id: 's-1', note: undefined, total: NaN, when: new Date(0) as unknown as string } });
    await first.append({ ...entry(2), stamp: { ...alice, shiftId: undefined as unknown as null } });
    const reloaded = open();
    expect(await reloaded.verify()).toEqual({ ok: true, length: 2, brokenAt: -1 });
    await reloaded.append(entry(3));
    const third = open();
    expect(await third.verify()).toEqual({ ok: true, length: 3, brokenAt: -1 });
    expect((await third.list())[2]!.seq).toBe(2);
  });

  it('refuses while sealed, without a stamp, and without Web Crypto', async () => {
    const j = open();
    j.seal(true);
    await expect(j.append(entry(1))).rejects.toThrow('JOURNAL_SEALED');
    j.seal(false);
    await expect(j.append({ ...entry(1), stamp: stampOf(null) })).rejects.toThrow('MISSING_STAMP');
    setSubtle(null);
    await expect(j.append(entry(1))).rejects.toThrow('CRYPTO_UNAVAILABLE');
    setSubtle(undefined);
    expect(await j.count()).toBe(0);
    expect(kv.map.has('journal')).toBe(false);
  });

  it('rolls back in memory when the store refuses the write, so the chain stays in step', async () => {
    const j = await chainOf(2);
    kv.failNext = true;
    await expect(j.append(entry(9))).rejects.toThrow('STORE_DOWN');
    expect(await j.count()).toBe(2);
    const e = await j.append(entry(3));
    expect(e!.seq).toBe(2);
    expect((await open().verify()).ok).toBe(true);
  });

  it('writes nothing while training', async () => {
    const j = createJournal({ kv, now: clock.now, emit: () => {}, training: () => true });
    expect(await j.append(entry(1))).toBeNull();
    expect(await j.appendAll([entry(1)])).toEqual([]);
    expect(kv.writes).toBe(0);
  });
});

describe('tamper detection', () => {
  const rehash = (e: any) => {
    const { prevHash, hash: _h, ...body } = e;
    return createHash('sha256').update(prevHash + '|' + canonical(body)).digest('hex');
  };
  const edit = (s: JsonKv, i: number, fn: (l: any[]) => any[] | void) => s.edit(seg(i), (l) => fn(l) ?? l);
  // Ten entries in segments of four: [0-3] [4-7] [8-9]. `verify` must say
  // what it said of one stored list; a fresh start's check rehashes only the
  // tail segment, so what lies before it waits for `verify`.
  const cases: Array<[string, (kv: JsonKv) => void, Record<string, unknown>, Record<string, unknown>]> = [
    ['a changed payload', (s) => edit(s, 0, (l) => { l[3].payload.amount = 1; }), { reason: 'content', brokenAt: 3 }, { ok: true }],
    ['a changed payload with its own hash redone', (s) => edit(s, 0, (l) => { l[3].payload.amount = 1; l[3].hash = rehash(l[3]); }), { reason: 'link', brokenAt: 4 }, { ok: true }],
    ['a changed link', (s) => edit(s, 0, (l) => { l[3].prevHash = 'f'.repeat(64); }), { reason: 'link', brokenAt: 3 }, { ok: true }],
    ['a changed payload in the tail segment', (s) => edit(s, 2, (l) => { l[0].payload.amount = 1; }), { reason: 'content', brokenAt: 8 }, { ok: false, reason: 'content', brokenAt: 8 }],
    ['a changed link into the tail segment', (s) => edit(s, 2, (l) => { l[0].prevHash = 'f'.repeat(64); }), { reason: 'link', brokenAt: 8 }, { ok: false, reason: 'content', brokenAt: 8 }],
    ['a removed middle entry', (s) => edit(s, 1, (l) => { l.splice(1, 1); }), { reason: 'link', brokenAt: 5 }, { ok: true }],
    ['a truncated chain', (s) => edit(s, 2, (l) => l.slice(0, 1)), { reason: 'truncated', brokenAt: 9, expected: 10 }, { ok: false, reason: 'truncated', brokenAt: 9, expected: 10 }],
    ['a replaced last entry, correctly chained', (s) => edit(s, 2, (l) => {
      const last = { ...l[1], payload: { id: 'fake', amount: 0 } };
      last.hash = rehash(last);
      l[1] = last;
    }), { reason: 'replaced', brokenAt: 9 }, { ok: false, reason: 'replaced', brokenAt: 9 }],
    ['the first segment deleted', (s) => { s.map.delete(seg(0)); }, { reason: 'link', brokenAt: 0 }, { ok: true }],
    ['a middle segment deleted', (s) => { s.map.delete(seg(1)); }, { reason: 'link', brokenAt: 4 }, { ok: true }],
    ['the last segment deleted', (s) => { s.map.delete(seg(2)); }, { reason: 'truncated', brokenAt: 8, expected: 10 }, { ok: false, reason: 'truncated', brokenAt: 8, expected: 10 }],
    ['two segments swapped', (s) => {
      const [a, b] = [s.map.get(seg(0))!, s.map.get(seg(1))!];
      s.map.set(seg(0), b);
      s.map.set(seg(1), a);
    }, { reason: 'link', brokenAt: 0 }, { ok: true }],
  ];
  it.each(cases)('%s', async (_name, tamper, want, atStart) => {
    await chainOf(10);
    expect((await open().check()).ok).toBe(true); // records the sound prefix, as a start does
    tamper(kv);
    expect(await open().check()).toMatchObject(atStart);
    expect(await open().verify()).toMatchObject({ ok: false, length: expect.any(Number), ...want });
    // Once found, every later start reports the break too, appends or not.
    const later = open();
    await later.append(entry(10));
    expect(await open().check()).toMatchObject({ ok: false, ...want });
    expect(await open().state()).toMatchObject({ ok: false });
  });

  it('verifies an empty journal, and moves a lagging anchor forward', async () => {
    expect(await open().verify()).toEqual({ ok: true, length: 0, brokenAt: -1 });
    expect(await open().state()).toEqual({ ok: true, length: 0, head: ZERO_HASH });
    await chainOf(5);
    kv.edit('journal.anchor', (a) => ({ ...a, length: 2, headHash: 'stale' }));
    expect((await open().verify()).ok).toBe(true);
    expect(await kv.get('journal.anchor')).toMatchObject({ length: 5, segments: 2, checkedLength: 5 });
    // An anchor write that failed: the entry is in the tail segment, and found there.
    kv.failAfter = 1;
    await expect(open().append(entry(5))).rejects.toThrow('STORE_DOWN');
    kv.failAfter = null;
    expect((await kv.get('journal.anchor') as { length: number }).length).toBe(5);
    const j = open();
    expect(await j.check()).toEqual({ ok: true, length: 6, brokenAt: -1 });
    expect((await j.append(entry(6)))!.seq).toBe(6);
  });

  it('reports state without rehashing what it has checked, and a fresh start rehashes only the last segments', async () => {
    await chainOf(50);
    const j = open();
    expect((await j.state()).ok).toBe(true);
    let digests = 0;
    const real = globalThis.crypto.subtle;
    setSubtle({ digest: (a: AlgorithmIdentifier, d: BufferSource) => { digests++; return real.digest(a, d); } });
    await j.append(entry(50));
    expect(await j.state()).toMatchObject({ ok: true, length: 51 });
    expect(digests).toBe(1);
    expect((await j.verify()).ok).toBe(true);
    expect(digests).toBe(52);
    digests = 0;
    expect(await open().check()).toEqual({ ok: true, length: 51, brokenAt: -1 });
    expect(digests).toBe(3); // the tail segment, 12, of three entries
    setSubtle(undefined);
  });

  it('lets appends go on while a full check rehashes, and reports the length it checked', async () => {
    const j = await chainOf(20);
    const real = globalThis.crypto.subtle;
    let digests = 0;
    let release!: () => void;
    const gate = new Promise<void>((r) => { release = r; });
    let blocked!: () => void;
    const reached = new Promise<void>((r) => { blocked = r; });
    setSubtle({
      digest: async (a: AlgorithmIdentifier, d: BufferSource) => {
        if (++digests === 5) {
          blocked();
          await gate;
        }
        return real.digest(a, d);
      },
    });
    const checking = j.verify();
    await reached;
    const e = await j.append(entry(20)); // not held up by the check in progress
    expect(e!.seq).toBe(20);
    release();
    expect(await checking).toEqual({ ok: true, length: 20, brokenAt: -1 });
    setSubtle(undefined);
    expect(await j.verify()).toEqual({ ok: true, length: 21, brokenAt: -1 });
    expect(await open().check()).toEqual({ ok: true, length: 21, brokenAt: -1 });
  });

  it('still accepts entries of older pages hashed the weak way, in the old single-value form', async () => {
    const body = { userId: 'u', seq: 0, at: 1, type: 'x', severity: 'info', payload: {} };
    const old = { ...body, prevHash: ZERO_HASH, hash: weakJournalHash(ZERO_HASH + '|' + canonical(body)) };
    await kv.set('journal', [old]);
    const j = open();
    expect((await j.verify()).ok).toBe(true);
    expect(await j.list()).toEqual([old]);
    const next = await j.append(entry(1));
    expect(next!.prevHash).toBe(old.hash);
    expect(next!.hash).toMatch(/^[0-9a-f]{64}$/);
    expect(kv.map.has('journal')).toBe(false);
    expect((await open().verify()).ok).toBe(true);
    edit(kv, 0, (l) => { l[0].type = 'y'; });
    expect(await open().verify()).toMatchObject({ ok: false, reason: 'content', brokenAt: 0 });
  });
});

describe('reading', () => {
  it('lists by user, type, severity, time and the last n; exceptions by severity then amount', async () => {
    const j = open();
    const bob = stampOf({ id: 'u-bob', name: 'Bob' });
    const rows: AppendInput[] = [
      { type: 'invoices.void', severity: 'void', payload: { amount: 500 }, stamp: alice },
      { type: 'sale.priceOverride', severity: 'priceOverride', payload: { amount: 9000 }, stamp: bob },
      { type: 'invoices.void', severity: 'void', payload: { amount: 7000 }, stamp: bob },
      { type: 'unit.lost', severity: 'stockOut', payload: { amount: 1 }, stamp: alice },
      { type: 'approval.decide', severity: 'unapproved', payload: {}, stamp: alice },
      { type: 'invoices.create', payload: { amount: 99999 }, stamp: alice },
      { type: 'ledger.reconcile', severity: 'warn', payload: {}, stamp: bob },
    ];
    for (const r of rows) {
      clock.advance(10);
      await j.append(r);
    }
    expect((await j.list({ user: 'u-bob' })).map((e) => e.seq)).toEqual([1, 2, 6]);
    expect((await j.list({ type: 'invoices.void', severity: 'void' })).map((e) => e.seq)).toEqual([0, 2]);
    expect((await j.list({ since: clock.t - 10 })).map((e) => e.seq)).toEqual([5, 6]);
    expect((await j.list({ limit: 2 })).map((e) => e.seq)).toEqual([5, 6]);
    expect((await j.exceptions()).map((e) => e.seq)).toEqual([4, 2, 0, 1, 3, 6]);
  });
});
