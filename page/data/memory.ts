/*
 * The in-memory adapters ("mock" for a plain browser, "training" for practice
 * sessions). Records live in page memory in a MemStore that keeps the shell
 * store's rules, and cross the same wire conversion as the bridge adapter, so
 * a page cannot tell the difference except by `durable` and `training`.
 */
import type { Adapter, BatchOp, Delta, IncrementResult, Query, Rec, SeedInfo, SeedUser, Stamp } from './adapter';
import { batchFromWire, opToWire, orderByIds, seedArraysToWire } from './adapter_shared';
import { COLLECTIONS, isCollection, type CollectionName } from './collections';
import { now as clockNow } from './clock';
import { MemStore, type KvChange } from './memstore';
import { persist } from './persist';
import { makeSeed } from './seed';
import { fromWire, toWire } from './wire';

/** The keys a training session may not touch: nothing it does may count for real. */
export const TRAINING_REFUSED = ['ledger', 'journal', 'shift', 'attendance', 'approvals'] as const;

/** Where a batch's key-value operations land: values as `persist.set` takes them. */
export interface BatchKv {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  del(key: string): Promise<unknown>;
}

export interface MemoryAdapterOptions {
  store?: MemStore;
  now?: () => number;
  /**
   * The key-value side of batches: the page's `persist` unless given, where
   * the journal and the drawer ledger read (while a trainee works, `persist`
   * is the practice shop's own, so practice never reaches the real shop).
   */
  kv?: BatchKv;
}

/** Key-value data in page memory, for an adapter given its own (tests). */
export function memoryKv(): BatchKv & { keys(): string[] } {
  const map = new Map<string, string>();
  return {
    async get(key) {
      const t = map.get(key);
      return t === undefined ? null : JSON.parse(t);
    },
    async set(key, value) {
      map.set(key, JSON.stringify(value));
      return value;
    },
    async del(key) {
      map.delete(key);
      return true;
    },
    keys: () => [...map.keys()],
  };
}

export function createMemoryAdapter(kind: 'mock' | 'training', opts: MemoryAdapterOptions = {}): Adapter {
  const store = opts.store ?? new MemStore();
  const now = opts.now ?? clockNow;
  const kv: BatchKv = opts.kv ?? persist;
  let lastSeed: SeedInfo | null = null;

  const adapter: Adapter = {
    name: kind,
    training: kind === 'training',
    durable: false,

    async list<T extends Rec>(collection: CollectionName, query?: Query): Promise<T[]> {
      const where = query?.where;
      const filter = where ? (d: Rec) => where(fromWire(collection, d)) : undefined;
      return store.list(collection, query, filter).map((d) => fromWire(collection, d) as T);
    },
    async get<T extends Rec>(collection: CollectionName, id: string): Promise<T | null> {
      const d = store.get(collection, id);
      return d ? (fromWire(collection, d) as T) : null;
    },
    async getMany<T extends Rec>(collection: CollectionName, ids: string[]): Promise<T[]> {
      const found = store.getMany(collection, ids).map((d) => fromWire(collection, d) as T);
      return Array.isArray(ids) ? orderByIds(found, ids) : [];
    },
    async create<T extends Rec>(collection: CollectionName, record: Rec, prefix?: string): Promise<T> {
      return fromWire(collection, store.create(collection, toWire(collection, record), prefix, now())) as T;
    },
    async update<T extends Rec>(collection: CollectionName, id: string, patch: Rec): Promise<T> {
      return fromWire(collection, store.update(collection, id, toWire(collection, patch), now())) as T;
    },
    async void<T extends Rec>(collection: CollectionName, id: string, reason: string, stamp: Partial<Stamp> | null): Promise<T> {
      return fromWire(collection, store.void(collection, id, reason, stamp, now())) as T;
    },
    async count(collection: CollectionName): Promise<number> {
      return store.count(collection);
    },
    async increment(collection: CollectionName, deltas: Delta[]): Promise<IncrementResult[]> {
      return store.increment(collection, deltas, now()) as IncrementResult[];
    },
    async batch(ops: BatchOp[]): Promise<unknown[]> {
      const list = Array.isArray(ops) ? ops : [];
      const saved = store.snapshot();
      const changes: KvChange[] = [];
      const results = store.batch(list.map(opToWire), now(), changes);
      // Key-value data in page memory or IndexedDB has no transaction to
      // join: each value is read before it is replaced and put back should a
      // later write fail, and the records go back as they were.
      const before: Array<[string, unknown]> = [];
      try {
        for (const c of changes) {
          before.push([c.key, await kv.get(c.key)]);
          if (c.del) await kv.del(c.key);
          else await kv.set(c.key, c.value);
        }
      } catch (e) {
        store.restore(saved);
        for (const [key, old] of before.reverse()) {
          try {
            if (old === null || old === undefined) await kv.del(key);
            else await kv.set(key, old);
          } catch {
            // The first failure is the one to report.
          }
        }
        throw e;
      }
      return batchFromWire(list, results);
    },
    async nextSeq(collection: CollectionName, field = 'no', prefix = ''): Promise<string> {
      return store.nextSeq(collection, field, prefix);
    },
    async seed(mode: string, users?: SeedUser[]): Promise<SeedInfo> {
      const set = makeSeed(mode, users);
      const arrays = seedArraysToWire(set as unknown as Record<string, unknown>);
      store.replaceAll(arrays);
      const seeded = Object.values(arrays).reduce((n, a) => n + a.length, 0);
      lastSeed = { mode, at: now(), root: { schemaVersion: set.schemaVersion, generatedAt: set.generatedAt }, seeded };
      return { ...lastSeed };
    },
    seedInfo(): SeedInfo | null {
      return lastSeed ? { ...lastSeed } : null;
    },
    async load(collections: Record<string, Rec[]>): Promise<SeedInfo> {
      const given = collections && typeof collections === 'object' ? collections : {};
      const skipped = Object.keys(given).filter((n) => !isCollection(n));
      const arrays: Record<string, Rec[]> = {};
      for (const c of COLLECTIONS) {
        const list = given[c];
        arrays[c] = Array.isArray(list) ? list.map((r) => toWire(c, r)) : [];
      }
      store.replaceAll(arrays);
      lastSeed = { mode: 'restored', at: now(), root: null, skipped };
      return { ...lastSeed, skipped: [...skipped] };
    },
    _collections(): string[] {
      return store.collections();
    },
  };

  if (kind === 'training') {
    const refused: ReadonlySet<string> = new Set(TRAINING_REFUSED);
    adapter.refuses = (key: string) => refused.has(key);
    adapter.guard = (key: string) => {
      if (refused.has(key)) throw new Error('TRAINING_MODE:' + key);
    };
  }
  return adapter;
}
