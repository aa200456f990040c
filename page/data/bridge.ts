/*
 * The bridge adapter: the shop's records in the shell's document store,
 * reached through `window.vorn` (the bridge script gives every shell channel
 * a method there and keeps store calls in call order).
 *
 * Store calls without the bridge fail with BRIDGE_UNBOUND; the shell's other
 * channels answer the frozen marker {unbound: true} instead, so a screen can
 * run in a plain browser and simply show that the till feature is missing.
 */
import {
  PASS_THROUGH, type BatchOp, type BridgeAdapter, type Delta, type IncrementResult, type PassThrough,
  type PassThroughName, type Query, type Rec, type SeedInfo, type SeedUser, type Stamp, type Unbound,
} from './adapter';
import { batchFromWire, opToWire, orderByIds, seedArraysToWire } from './adapter_shared';
import type { CollectionName } from './collections';
import { now as clockNow } from './clock';
import { wrap } from './envelope';
import { makeSeed } from './seed';
import { isPlainObject } from './values';
import { fromWire, fromWireList, toWire } from './wire';

export type Vorn = Record<string, ((...args: any[]) => any) | undefined>;

export const UNBOUND: Unbound = Object.freeze({ unbound: true as const });

export const WHERE_DROPPED = 'bridge: query.where cannot cross IPC and was dropped — use in:/eq:';

/** The bridge object of the page, if the shell injected one. */
export function pageVorn(): Vorn | undefined {
  const g = globalThis as { window?: { vorn?: Vorn }; vorn?: Vorn };
  return g.window?.vorn ?? g.vorn;
}

/** Channels whose shell side records the page's time: it goes last. */
const TIMED_PASS_THROUGH: ReadonlySet<string> = new Set(['dataWrite', 'backup', 'archiveApply']);

/**
 * The shell's error envelope is exactly {"error": text}. A record that merely
 * has an `error` member among others is data, not a failure.
 */
export function isErrorEnvelope(v: unknown): v is { error: string } {
  return isPlainObject(v) && typeof v.error === 'string' && Object.keys(v).length === 1;
}

/**
 * One store-side call through the bridge: BRIDGE_UNBOUND without it, the
 * shell's error envelope thrown as an error, anything else answered as is.
 */
export async function callShell(getVorn: () => Vorn | undefined, channel: string, ...args: unknown[]): Promise<any> {
  const v = getVorn();
  const fn = v?.[channel];
  if (typeof fn !== 'function') throw new Error('BRIDGE_UNBOUND');
  const res = await fn.apply(v, args);
  if (isErrorEnvelope(res)) throw new Error(res.error);
  return res;
}

/** What a channel other than the store's answers: the value, or why there is none. Never thrown. */
export type ShellAnswer<T = unknown> = { ok: true; value: T } | { ok: false; error: string };

/**
 * A channel's raw answer in the one shape: the shell's error envelope as its
 * text, the shell's "not here" marker ({unbound: true, ...}, printing without
 * a print system) as BRIDGE_UNBOUND, anything else the value.
 */
export function shellAnswerOf<T = unknown>(res: unknown): ShellAnswer<T> {
  if (isErrorEnvelope(res)) return { ok: false, error: res.error };
  if (isPlainObject(res) && res.unbound === true) return { ok: false, error: 'BRIDGE_UNBOUND' };
  return { ok: true, value: res as T };
}

/**
 * One call of a shell channel that is not a store call (window, app
 * information, the journal report): the page's one way to reach those. It
 * never throws: a missing shell (a plain browser) answers BRIDGE_UNBOUND, the
 * shell's error envelope or a thrown failure answers its text, anything else
 * is the value.
 */
export async function shellChannel<T = unknown>(channel: string, ...args: unknown[]): Promise<ShellAnswer<T>> {
  const v = pageVorn();
  const fn = v?.[channel];
  if (typeof fn !== 'function') return { ok: false, error: 'BRIDGE_UNBOUND' };
  try {
    return shellAnswerOf<T>(await fn.apply(v, args));
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/**
 * Whether the shell is here (no channel named) or offers `channel`: for a
 * screen that draws a till-only control or a background job that starts only
 * with the till. It calls nothing.
 */
export function shellHas(channel?: string): boolean {
  const v = pageVorn();
  if (channel === undefined) return v !== undefined;
  return typeof v?.[channel] === 'function';
}

/**
 * `shellChannel` for code that reads a failure as a throw: the value, or an
 * error whose message is the failure's code (BRIDGE_UNBOUND when the shell or
 * the channel is not here).
 */
export async function shellCall<T = unknown>(channel: string, ...args: unknown[]): Promise<T> {
  const r = await shellChannel<T>(channel, ...args);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

/**
 * Subscribes to a shell channel that reports by calling back (the vendor
 * link's status): the way to stop listening, a do-nothing one without it.
 */
export function shellListen(channel: string, fn: (...args: any[]) => void): () => void {
  const v = pageVorn();
  const sub = v?.[channel];
  if (typeof sub !== 'function') return () => {};
  const off = sub.call(v, fn);
  return typeof off === 'function' ? () => { off(); } : () => {};
}

export interface BridgeOptions {
  vorn?: () => Vorn | undefined;
  now?: () => number;
}

export function createBridgeAdapter(opts: BridgeOptions = {}): BridgeAdapter {
  const getVorn = opts.vorn ?? pageVorn;
  const now = opts.now ?? clockNow;
  let lastSeed: SeedInfo | null = null;

  const call = (channel: string, ...args: unknown[]) => callShell(getVorn, channel, ...args);

  const adapter = {
    name: 'bridge' as const,
    training: false,
    durable: true,

    async list<T extends Rec>(collection: CollectionName, query?: Query): Promise<T[]> {
      let q: Query | undefined = query;
      if (query && typeof query.where === 'function') {
        console.warn(WHERE_DROPPED);
        const { where: _dropped, ...rest } = query;
        q = rest;
      }
      return fromWireList<T>(collection, await call('list', collection, q));
    },
    async get<T extends Rec>(collection: CollectionName, id: string): Promise<T | null> {
      const res = await call('get', collection, id);
      return res === null || res === undefined || res === '' ? null : (fromWire(collection, res) as T);
    },
    async getMany<T extends Rec>(collection: CollectionName, ids: string[]): Promise<T[]> {
      const found = fromWireList<T>(collection, await call('getMany', collection, ids));
      return Array.isArray(ids) ? orderByIds(found, ids) : [];
    },
    async create<T extends Rec>(collection: CollectionName, record: Rec, prefix?: string): Promise<T> {
      return fromWire(collection, await call('create', collection, toWire(collection, record), prefix, now())) as T;
    },
    async update<T extends Rec>(collection: CollectionName, id: string, patch: Rec): Promise<T> {
      return fromWire(collection, await call('update', collection, id, toWire(collection, patch), now())) as T;
    },
    async void<T extends Rec>(collection: CollectionName, id: string, reason: string, stamp: Partial<Stamp> | null): Promise<T> {
      return fromWire(collection, await call('void', collection, id, reason, stamp, now())) as T;
    },
    async count(collection: CollectionName): Promise<number> {
      return Number(await call('count', collection));
    },
    async increment(collection: CollectionName, deltas: Delta[]): Promise<IncrementResult[]> {
      const res = await call('increment', collection, deltas, now());
      return Array.isArray(res) ? res : [];
    },
    async batch(ops: BatchOp[]): Promise<unknown[]> {
      const list = Array.isArray(ops) ? ops : [];
      // Key-value values are stored in the envelope `persist` reads them from.
      const wire = list.map((op) => (op && op.op === 'dataWrite' && op.value !== undefined ? { ...op, value: wrap(op.value) } : opToWire(op)));
      return batchFromWire(list, await call('batch', wire, now()));
    },
    async nextSeq(collection: CollectionName, field = 'no', prefix = ''): Promise<string> {
      return String(await call('nextSeq', collection, field, prefix));
    },
    /**
     * Seeds only an empty store; any other start reports "existing". A store
     * that cannot answer fails the seed rather than pass for an existing shop.
     */
    async seed(mode: string, users?: SeedUser[]): Promise<SeedInfo> {
      if (!getVorn()) throw new Error('BRIDGE_UNBOUND');
      const at = now();
      const empty = await call('isEmpty');
      if (empty !== true) {
        lastSeed = { mode: 'existing', at, root: null };
        return { ...lastSeed };
      }
      const set = makeSeed(mode, users);
      const res = await call('seedFrom', seedArraysToWire(set as unknown as Record<string, unknown>), now());
      lastSeed = {
        mode,
        at,
        root: { schemaVersion: set.schemaVersion, generatedAt: set.generatedAt },
        seeded: Number(isPlainObject(res) ? res.seeded : 0),
      };
      return { ...lastSeed };
    },
    seedInfo(): SeedInfo | null {
      return lastSeed ? { ...lastSeed } : null;
    },
  };

  const passThrough = {} as PassThrough;
  for (const channel of PASS_THROUGH) {
    passThrough[channel] = (...args: unknown[]) => {
      const v = getVorn();
      const fn = v?.[channel];
      if (typeof fn !== 'function') return unboundAnswer(channel);
      if (TIMED_PASS_THROUGH.has(channel)) args = [...args, now()];
      return fn.apply(v, args);
    };
  }
  return Object.assign(adapter, passThrough);
}

/**
 * `controlOn` answers an unsubscribe function, not a promise; without the
 * shell it answers a do-nothing one that still carries the marker.
 */
function unboundAnswer(channel: PassThroughName): unknown {
  if (channel === 'controlOn') return Object.freeze(Object.assign(() => {}, { unbound: true as const }));
  return Promise.resolve(UNBOUND);
}
