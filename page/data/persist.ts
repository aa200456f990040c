/*
 * `persist`: shop data kept as one JSON value per key (journal, ledger,
 * parked tabs, ...). With the shell present the values live in the store's
 * key-value table, so they travel with the shop's records; in a plain browser
 * in IndexedDB ("vorn", store "kv"); failing that in memory.
 *
 * Every value is written inside an envelope carrying the key-value schema
 * version, so a later page can tell old shapes and migrate them. Readers
 * accept bare values too (older pages wrote them so).
 */
import { callShell, pageVorn, type Vorn } from './bridge';
import { now as clockNow } from './clock';

export { IDB_NAME, IDB_STORE, KV_SCHEMA_VERSION, isEnvelope, unwrap, versionOf, wrap, type Envelope } from './envelope';
import { IDB_NAME, IDB_STORE, unwrap, wrap } from './envelope';

export type BackendName = 'sqlite' | 'indexeddb' | 'memory';

interface Backend {
  read(key: string): Promise<unknown>;
  write(key: string, value: unknown): Promise<void>;
  keys(): Promise<string[]>;
  del(key: string): Promise<void>;
}

function shellBackend(vorn: () => Vorn | undefined, now: () => number): Backend {
  const call = (channel: string, ...args: unknown[]) => callShell(vorn, channel, ...args);
  return {
    read: async (key) => (await call('dataRead', key)) ?? null,
    write: async (key, value) => { await call('dataWrite', key, value, now()); },
    keys: async () => {
      const res = await call('dataKeys');
      return Array.isArray(res) ? res.map(String) : [];
    },
    del: async (key) => { await call('dataDel', key); },
  };
}

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error('IDB_FAILED'));
  });
}

/** Opens the page's key-value database, creating its one store on first use. */
export function openKvDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const r = factory.open(IDB_NAME, 1);
    r.onupgradeneeded = () => {
      if (!r.result.objectStoreNames.contains(IDB_STORE)) r.result.createObjectStore(IDB_STORE);
    };
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error('IDB_FAILED'));
    r.onblocked = () => reject(new Error('IDB_BLOCKED'));
  });
}

function idbBackend(factory: IDBFactory): Backend {
  let db: Promise<IDBDatabase> | null = null;
  const open = () => (db ??= openKvDatabase(factory).catch((e) => { db = null; throw e; }));
  async function tx<T>(mode: IDBTransactionMode, run: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const store = (await open()).transaction(IDB_STORE, mode).objectStore(IDB_STORE);
    return request(run(store));
  }
  return {
    read: async (key) => (await tx('readonly', (s) => s.get(key))) ?? null,
    // Stored as JSON text so the value read back is exactly what JSON would
    // carry through the shell (no Dates, no undefined members).
    write: async (key, value) => { await tx('readwrite', (s) => s.put(JSON.stringify(value), key)); },
    keys: async () => (await tx('readonly', (s) => s.getAllKeys())).map(String),
    del: async (key) => { await tx('readwrite', (s) => s.delete(key)); },
  };
}

function memoryBackend(): Backend {
  const map = new Map<string, string>();
  return {
    read: async (key) => (map.has(key) ? JSON.parse(map.get(key)!) : null),
    write: async (key, value) => { map.set(key, JSON.stringify(value)); },
    keys: async () => [...map.keys()],
    del: async (key) => { map.delete(key); },
  };
}

/** IDB values are JSON text; older pages may have put structured values. */
function fromIdb(v: unknown): unknown {
  if (typeof v !== 'string') return v ?? null;
  try {
    return JSON.parse(v);
  } catch {
    return v;
  }
}

export interface PersistDeps {
  vorn?: () => Vorn | undefined;
  indexedDB?: () => IDBFactory | undefined;
  now?: () => number;
}

function pageIndexedDB(): IDBFactory | undefined {
  try {
    return (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  } catch {
    return undefined;
  }
}

export function createPersist(deps: PersistDeps = {}) {
  const vorn = deps.vorn ?? pageVorn;
  const idb = deps.indexedDB ?? pageIndexedDB;
  const now = deps.now ?? clockNow;
  let chosen: { name: BackendName; backend: Backend } | null = null;

  // Chosen on first use and kept for the life of the page.
  function pick() {
    if (chosen) return chosen;
    if (vorn()) chosen = { name: 'sqlite', backend: shellBackend(vorn, now) };
    else {
      const f = idb();
      if (f) {
        const b = idbBackend(f);
        chosen = { name: 'indexeddb', backend: { ...b, read: async (k) => fromIdb(await b.read(k)) } };
      } else chosen = { name: 'memory', backend: memoryBackend() };
    }
    return chosen;
  }

  return {
    backend: (): BackendName => pick().name,
    /** The unwrapped value, or null. */
    async get<T = unknown>(key: string): Promise<T | null> {
      return unwrap(await pick().backend.read(key)) as T | null;
    },
    /** The stored value unchanged (envelope included), or null. */
    async getBlob(key: string): Promise<unknown> {
      return (await pick().backend.read(key)) ?? null;
    },
    async set<T>(key: string, value: T): Promise<T> {
      await pick().backend.write(key, wrap(value));
      return value;
    },
    async del(key: string): Promise<true> {
      await pick().backend.del(key);
      return true;
    },
    keys: (): Promise<string[]> => pick().backend.keys(),
    async clear(): Promise<void> {
      const b = pick().backend;
      for (const k of await b.keys()) await b.del(k);
    },
    /**
     * With both the shell and an IndexedDB present, copies every key the
     * browser kept (from runs without the shell) that the shell's store does
     * not have yet. Returns the keys adopted, or null when there is nothing
     * to adopt from.
     */
    async adoptLocal(): Promise<string[] | null> {
      const f = idb();
      if (!vorn() || !f) return null;
      const shell = shellBackend(vorn, now);
      const local = idbBackend(f);
      const have = new Set(await shell.keys());
      const adopted: string[] = [];
      for (const key of await local.keys()) {
        if (have.has(key)) continue;
        await shell.write(key, fromIdb(await local.read(key)));
        adopted.push(key);
      }
      return adopted;
    },
  };
}

export type Persist = ReturnType<typeof createPersist>;

let current: Persist = createPersist();
let practice: Persist | null = null;

/** The page's key-value store: the active practice shop's while a trainee works, else the till's. */
export const persist: Persist = new Proxy({} as Persist, {
  get: (_t, prop) => ((practice ?? current) as unknown as Record<PropertyKey, unknown>)[prop],
});

/**
 * A practice shop's key-value store: page memory only, empty at first (a
 * trainee sees none of the real shop's parked sales, counts or mirrors).
 */
export function createPracticePersist(): Persist {
  return createPersist({ vorn: () => undefined, indexedDB: () => undefined });
}

/** Makes `p` the key-value store of the active practice shop; null gives the till's back. */
export function setPracticePersist(p: Persist | null): void {
  practice = p;
}

/** Replaces the page's key-value store (tests); returns the previous one. */
export function usePersist(p: Persist): Persist {
  const prev = current;
  current = p;
  return prev;
}
