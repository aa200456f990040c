/*
 * `io`: every record read and write of the page goes through here. It
 * forwards each property to the active adapter, chosen once when the page
 * loads from the build setting VITE_ADAPTER ("bridge" for the till, the
 * in-memory mock otherwise).
 */
import type { Adapter, BridgeAdapter } from './adapter';
import { createBridgeAdapter } from './bridge';
import { createMemoryAdapter } from './memory';
import { createPracticePersist, setPracticePersist, type Persist } from './persist';
import { overlayStorage, realLocalStore, setPracticeStore, type KeyStore } from './storage';

/** The adapter the build names. */
export const BUILD_ADAPTER: string = (import.meta.env?.VITE_ADAPTER as string | undefined) ?? 'mock';

let active: Adapter = BUILD_ADAPTER === 'bridge' ? createBridgeAdapter() : createMemoryAdapter('mock');

/** The active adapter itself. */
export function activeAdapter(): Adapter {
  return active;
}

/**
 * Replaces the active adapter: for tests, and for switching a trainee's
 * session to the training adapter. Returns the adapter it replaced.
 */
export function setActiveAdapter(adapter: Adapter): Adapter {
  const prev = active;
  active = adapter;
  const own = adapter.training ? practiceOf(adapter) : null;
  setPracticePersist(own?.kv ?? null);
  setPracticeStore(own?.local ?? null);
  return prev;
}

/**
 * A practice shop is more than its records: its key-value data (parked
 * sales, the stock count, ...) and its local keys (unlock codes, ...) belong
 * to it too, made with it and gone with it, so nothing a trainee does reaches
 * the till's own.
 */
const practices = new WeakMap<Adapter, { kv: Persist; local: KeyStore }>();

function practiceOf(adapter: Adapter): { kv: Persist; local: KeyStore } {
  let p = practices.get(adapter);
  if (!p) practices.set(adapter, (p = { kv: createPracticePersist(), local: overlayStorage(realLocalStore) }));
  return p;
}

/** True while writes must not count for real (no journal, no drawer ledger). */
export function isTraining(): boolean {
  return active.training === true;
}

export const io: Adapter & Partial<BridgeAdapter> = new Proxy({} as Adapter & Partial<BridgeAdapter>, {
  get(_target, prop) {
    const value = (active as unknown as Record<PropertyKey, unknown>)[prop];
    return typeof value === 'function' ? value.bind(active) : value;
  },
  has(_target, prop) {
    return prop in active;
  },
});
