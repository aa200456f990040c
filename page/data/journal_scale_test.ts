import { createHash } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { canonical, createJournal, JOURNAL_SEGMENT_SIZE, ZERO_HASH, type JournalEntry } from './journal';
import { segmentKey } from './seglog';
import { JsonKv } from '../records/staff/testkit';

const N = 100_000;

/** A stored 100,000-entry journal, chained as the page chains it (built here with Node's hash for speed). */
function storedJournal(): { kv: JsonKv; head: string } {
  const kv = new JsonKv();
  let prev = ZERO_HASH;
  let seg: JournalEntry[] = [];
  let index = 0;
  const at0 = Date.UTC(2026, 0, 1);
  for (let i = 0; i < N; i++) {
    const body = {
      userId: 'u-' + (i % 7), userName: 'Cashier', shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t',
      seq: i, at: at0 + i * 60_000, type: 'invoices.create', severity: i % 50 === 0 ? 'void' : 'info',
      payload: { id: 'i-' + i, amount: 1000 + (i % 97) * 250 },
    };
    const hash = createHash('sha256').update(prev + '|' + canonical(body)).digest('hex');
    seg.push({ ...body, prevHash: prev, hash });
    prev = hash;
    if (seg.length === JOURNAL_SEGMENT_SIZE) {
      kv.map.set(segmentKey('journal.seg.', index++), JSON.stringify(seg));
      seg = [];
    }
  }
  if (seg.length) kv.map.set(segmentKey('journal.seg.', index++), JSON.stringify(seg));
  kv.map.set('journal.anchor', JSON.stringify({
    length: N, headHash: prev, at: at0 + N * 60_000, segmentPrefix: 'journal.seg.', segmentSize: JOURNAL_SEGMENT_SIZE,
    segments: index, checkedLength: N, checkedHead: prev, broken: null,
  }));
  return { kv, head: prev };
}

describe('a 100,000-entry journal', () => {
  let kv: JsonKv;
  let head: string;
  let reads: string[];
  const open = () => createJournal({ kv, now: () => Date.UTC(2026, 5, 1), emit: () => {}, training: () => false });

  beforeAll(() => {
    ({ kv, head } = storedJournal());
    const get = kv.get.bind(kv);
    kv.get = async (k: string) => { reads.push(k); return get(k); };
  }, 120_000);

  it('starts by reading the anchor and the last segments only, and appends after them', async () => {
    reads = [];
    const j = open();
    expect(await j.check()).toEqual({ ok: true, length: N, brokenAt: -1 });
    expect(await j.state()).toEqual({ ok: true, length: N, head });
    expect(reads.length).toBeLessThanOrEqual(4);
    const e = await j.append({ type: 'shift.open', payload: {}, stamp: { userId: 'u-1' } });
    expect(e).toMatchObject({ seq: N, prevHash: head });
    expect(reads.length).toBeLessThanOrEqual(4);
    expect(await open().check()).toMatchObject({ ok: true, length: N + 1 });
  });

  it('still finds a changed entry in the first segment with verify, and reports it at every later start', async () => {
    kv.edit(segmentKey('journal.seg.', 0), (l) => { l[7].payload.amount = 1; return l; });
    // The start does not rehash the first segment...
    expect((await open().check()).ok).toBe(true);
    // ...verify rehashes everything and finds it,
    const v = await open().verify();
    expect(v).toEqual({ ok: false, length: N + 1, brokenAt: 7, reason: 'content' });
    // and from then on a start reports the break without rehashing.
    reads = [];
    expect(await open().check()).toEqual({ ok: false, length: N + 1, brokenAt: 7, reason: 'content' });
    expect(reads.length).toBeLessThanOrEqual(4);
  }, 60_000);
});
