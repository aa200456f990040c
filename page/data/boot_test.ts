import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from './adapter';
import { bootAdapter, lastBoot } from './boot';
import { createClock, useClock, type Clock } from './clock';
import { resetHooks, setHooks } from './hooks';
import { setActiveAdapter } from './io';
import { createMemoryAdapter } from './memory';
import { createPersist, unwrap, usePersist, wrap, type Persist } from './persist';
import { useDemoSteps, type SeedStep } from './seed';
import { memoryStorage, setLocalStore } from './storage';

const AT = 1_790_000_000_000;
let prev: { adapter: Adapter; persist: Persist; clock: Clock };
let p: Persist;
let steps: string[];

beforeEach(() => {
  const storage = memoryStorage();
  setLocalStore(storage);
  p = createPersist({ vorn: () => undefined, indexedDB: () => undefined, now: () => AT });
  prev = {
    adapter: setActiveAdapter(createMemoryAdapter('mock', { now: () => AT })),
    persist: usePersist(p),
    clock: useClock(createClock({ wall: () => AT, storage: () => storage })),
  };
  steps = [];
  // A one-record demo shop: what boot does with the seed is under test here, not the shop.
  const oneCustomer: SeedStep = ({ set }) => void set.customers.push({ id: 'c-1', name: 'x' });
  useDemoSteps([oneCustomer]);
  setHooks({
    startShifts: async () => steps.push('shifts'),
    startParkedTabs: async () => steps.push('tabs'),
    verifyChain: async () => { steps.push('chain'); return { ok: true, length: 0 }; },
  });
});

afterEach(() => {
  setActiveAdapter(prev.adapter);
  usePersist(prev.persist);
  useClock(prev.clock);
  setLocalStore(null);
  resetHooks();
  useDemoSteps(null);
});

describe('bootAdapter', () => {
  it('seeds, runs the module steps in order and keeps the boot information', async () => {
    const info = await bootAdapter('demo', []);
    expect(info).toMatchObject({ adapter: 'mock', mode: 'demo', seed: { mode: 'demo', at: AT }, adopted: null, chain: { ok: true, length: 0 }, schemaVersion: 3 });
    expect(info.seed.seeded).toBeGreaterThan(0);
    expect(steps).toEqual(['shifts', 'tabs', 'chain']);
    expect(lastBoot()).toBe(info);
  });

  it('loads restored collections instead of seeding', async () => {
    await p.set('archive', { collections: { customers: [{ id: 'c-1', name: 'x', debt: '1,000' }], bogus: [] } });
    const info = await bootAdapter('demo', []);
    expect(info.seed).toEqual({ mode: 'restored', at: AT, root: null, skipped: ['bogus'] });
  });

  it('reports the migrated keys', async () => {
    const blobs = new Map<string, unknown>([['ledger', [{ id: 'm-12', at: 12, seq: 0 }]], ['journal', wrap([])]]);
    const fake = {
      ...p,
      getBlob: async (k: string) => blobs.get(k) ?? null,
      set: async (k: string, v: unknown) => { blobs.set(k, wrap(v)); return v; },
      get: async (k: string) => unwrap(blobs.get(k) ?? null),
      del: async (k: string) => blobs.delete(k),
      adoptLocal: async () => null,
    } as Persist;
    usePersist(fake);
    const info = await bootAdapter('empty', []);
    expect(info.migrated).toEqual(['journal', 'ledger']);
    expect([...blobs.keys()].sort()).toEqual(['journal.anchor', 'ledger.anchor', 'ledger.seg.000000']);
    expect(info.seed.seeded).toBe(0);
  });
});
