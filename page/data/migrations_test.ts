import { describe, expect, it } from 'vitest';
import { migrateValue, runMigrations } from './migrations';
import { createPersist, wrap } from './persist';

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

  it('writes back every key below the current version and leaves current ones', async () => {
    const store = new Map<string, unknown>([
      ['journal', [{ seq: 0 }]],
      ['ledger', { schemaVersion: 1, data: [{ id: 'm-5', at: 5, seq: 0 }], writtenAt: null }],
      ['parkedTabs', wrap({ tabs: [] })],
    ]);
    const writes: string[] = [];
    const p = {
      getBlob: async (k: string) => store.get(k) ?? null,
      set: async (k: string, v: unknown) => { writes.push(k); store.set(k, wrap(v)); return v; },
    } as unknown as ReturnType<typeof createPersist>;
    expect(await runMigrations(p, 'abc')).toEqual(['journal', 'ledger']);
    expect(writes).toEqual(['journal', 'ledger']);
    expect(store.get('journal')).toEqual(wrap([{ seq: 0 }]));
    expect(store.get('ledger')).toEqual(wrap([{ id: 'm-abc-5-0', at: 5, seq: 0, legacyId: 'm-5' }]));
    expect(await runMigrations(p, 'abc')).toEqual([]);
  });

  it.each([[-1], [1.5]])('fails for a version %s it has no step for', (v) => {
    expect(() => migrateValue('journal', [], v, DEVICE)).toThrow('no migration from schema ' + v);
  });
});
