import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { movementId } from './ids';
import { canonical, createJournal, JOURNAL_SEGMENT_SIZE, ZERO_HASH, type JournalEntry } from './journal';
import { createLedger } from './ledger';
import { JsonKv } from '../records/staff/testkit';
import { migrateValue, runMigrations } from './migrations';
import { unwrap, wrap } from './persist';

const DEVICE = '3f2a9c1e-7b44-4d1a-9e2f-000000000000';

describe('key-value migrations', () => {
  it('moves old ledger ids to the per-till form and keeps the old one', async () => {
    // Written by an older page: a bare list, schema 0.
    const old = [
      { id: 'm-1700000000000', at: 1_700_000_000_000, seq: 0, amount: 250 },
      { id: 'm-1700000000001', at: 1_700_000_000_001, amount: -250 },
      { id: 'm-3f2a9c1e-1-2', at: 1, seq: 2 },
    ];
    const migrated = migrateValue('ledger', old, 0, DEVICE) as Array<Record<string, unknown>>;
    expect(migrated).toEqual([
      { id: 'm-3f2a9c1e-1700000000000-0', at: 1_700_000_000_000, seq: 0, amount: 250, legacyId: 'm-1700000000000' },
      { id: 'm-3f2a9c1e-1700000000001-1', at: 1_700_000_000_001, amount: -250, legacyId: 'm-1700000000001' },
      { id: 'm-3f2a9c1e-1-2', at: 1, seq: 2 },
    ]);
  });

  it('writes back the other keys below the current version and leaves current ones', async () => {
    const store = new Map<string, unknown>([
      ['parkedTabs', { schemaVersion: 1, data: { tabs: [] }, writtenAt: null }],
      ['buyingDraft', wrap({ lines: [] })],
    ]);
    const writes: string[] = [];
    const p = {
      getBlob: async (k: string) => store.get(k) ?? null,
      get: async (k: string) => unwrap(store.get(k) ?? null),
      set: async (k: string, v: unknown) => { writes.push(k); store.set(k, wrap(v)); return v; },
      del: async (k: string) => store.delete(k),
    };
    expect(await runMigrations(p, 'abc')).toEqual(['parkedTabs']);
    expect(writes).toEqual(['parkedTabs']);
    expect(store.get('parkedTabs')).toEqual(wrap({ tabs: [] }));
    expect(await runMigrations(p, 'abc')).toEqual([]);
  });

  it.each([[-1], [1.5]])('fails for a version %s it has no step for', (v) => {
    expect(() => migrateValue('journal', [], v, DEVICE)).toThrow('no migration from schema ' + v);
  });
});

/** An old-form till: the journal and the ledger each one value, as older pages stored them. */
async function oldTill(kv: JsonKv, entries: number, movements: number): Promise<{ journal: JournalEntry[]; ledger: unknown[] }> {
  let prev = ZERO_HASH;
  const journal: JournalEntry[] = [];
  for (let i = 0; i < entries; i++) {
    const body = { userId: 'u-1', userName: 'Aso', seq: i, at: 1_700_000_000_000 + i, type: 'invoices.create', severity: 'info', payload: { id: 'i-' + i, amount: i } };
    const hash = createHash('sha256').update(prev + '|' + canonical(body)).digest('hex');
    journal.push({ ...body, prevHash: prev, hash });
    prev = hash;
  }
  const ledger = Array.from({ length: movements }, (_, i) => ({
    userId: 'u-1', id: i % 2 ? 'm-' + (1_700_000_000_000 + i) : movementId(DEVICE, 1_700_000_000_000 + i, i),
    seq: i, at: 1_700_000_000_000 + i, day: '2023-11-14', kind: 'sale', amount: 250 * i, refId: 'i-' + i, note: '',
  }));
  kv.map.set('journal', JSON.stringify({ schemaVersion: 2, data: journal, writtenAt: null }));
  kv.map.set('journal.anchor', JSON.stringify({ schemaVersion: 2, data: { length: entries, headHash: prev, at: 5 }, writtenAt: null }));
  kv.map.set('ledger', JSON.stringify(ledger)); // bare: schema 0, ids of the first form
  return { journal, ledger };
}

/** JsonKv speaking envelopes as persist does. */
function enveloped(kv: JsonKv) {
  return {
    getBlob: async (k: string) => (await kv.get(k)) ?? null,
    get: async (k: string) => unwrap(await kv.get(k)),
    set: async (k: string, v: unknown) => { await kv.set(k, wrap(v)); return v; },
    del: (k: string) => kv.del(k),
  };
}

describe('moving the journal and the ledger into segments', () => {
  const ENTRIES = 230;
  const MOVEMENTS = 150;

  async function expectMigrated(kv: JsonKv, journal: JournalEntry[], ledgerLength: number): Promise<void> {
    expect(kv.map.has('journal')).toBe(false);
    expect(kv.map.has('ledger')).toBe(false);
    const p = enveloped(kv);
    const j = createJournal({ kv: p, now: () => 9, emit: () => {}, training: () => false });
    expect(await j.verify()).toEqual({ ok: true, length: ENTRIES, brokenAt: -1 });
    expect(await j.list()).toEqual(journal);
    const anchor = (await p.get('journal.anchor')) as Record<string, unknown>;
    expect(anchor).toMatchObject({ length: ENTRIES, headHash: journal.at(-1)!.hash, at: 5, segmentPrefix: 'journal.seg.', segmentSize: JOURNAL_SEGMENT_SIZE, segments: 5 });
    const l = createLedger({ kv: p, now: () => 9, emit: () => {}, training: () => false, deviceId: () => DEVICE });
    const movements = await l.list();
    expect(movements.map((m) => m.seq)).toEqual([...Array(ledgerLength).keys()]);
    expect(movements[1]).toMatchObject({ id: `m-3f2a9c1e-1700000000001-1`, legacyId: 'm-1700000000001' });
    expect(new Set(movements.map((m) => m.id)).size).toBe(ledgerLength);
    expect(await l.count()).toBe(ledgerLength);
  }

  it('moves a stored old-form journal and ledger, keeping every entry, hash and the anchor\'s own fields', async () => {
    const kv = new JsonKv();
    const { journal } = await oldTill(kv, ENTRIES, MOVEMENTS);
    expect(await runMigrations(enveloped(kv), DEVICE)).toEqual(['journal', 'ledger']);
    await expectMigrated(kv, journal, MOVEMENTS);
    expect(JSON.parse(kv.map.get('journal.seg.000000')!).schemaVersion).toBe(3);
    expect(await runMigrations(enveloped(kv), DEVICE)).toEqual([]);
  });

  it('loses and doubles nothing when interrupted at any write and run again', async () => {
    const probe = new JsonKv();
    await oldTill(probe, ENTRIES, MOVEMENTS);
    await runMigrations(enveloped(probe), DEVICE);
    const steps = probe.writes + 2; // every segment and anchor write, and the two removals
    for (let stopAt = 0; stopAt < steps; stopAt++) {
      const kv = new JsonKv();
      const { journal } = await oldTill(kv, ENTRIES, MOVEMENTS);
      kv.failAfter = stopAt;
      await expect(runMigrations(enveloped(kv), DEVICE)).rejects.toThrow('STORE_DOWN');
      kv.failAfter = null;
      // Until it is finished the old form still reads as it did.
      const j = createJournal({ kv: enveloped(kv), now: () => 9, emit: () => {}, training: () => false });
      expect(await j.count()).toBe(ENTRIES);
      await runMigrations(enveloped(kv), DEVICE);
      await expectMigrated(kv, journal, MOVEMENTS);
    }
  });

  it('keeps a journal cut before the move reported as cut after it', async () => {
    const kv = new JsonKv();
    await oldTill(kv, ENTRIES, 0);
    kv.edit('journal', (b) => ({ ...b, data: b.data.slice(0, ENTRIES - 3) }));
    await runMigrations(enveloped(kv), DEVICE);
    const j = createJournal({ kv: enveloped(kv), now: () => 9, emit: () => {}, training: () => false });
    expect(await j.check()).toEqual({ ok: false, length: ENTRIES - 3, brokenAt: ENTRIES - 3, reason: 'truncated', expected: ENTRIES });
  });
});
