/*
 * The storefront's service: whether it may be used here, the stock push that
 * keeps linked listings' quantities in step with the till, and the
 * pending-order count the orders tab and the home tile share. Both
 * background jobs run only while the storefront is usable and a user who may
 * open it is signed in, and wait while the counter is selling so a scan is
 * never queued behind a market call.
 */
import { signal } from '@preact/signals';
import type { Rec } from '../../data/adapter';
import { isLive } from '../../data/record';
import type { MarketApi } from './market';
import { type Listing, stockPush, type StockView } from './rules';

export type Availability = 'ok' | 'training' | 'browser' | 'unknown' | 'off';

export interface AvailabilityInput {
  training: boolean;
  /** The page runs in the till with the market channel. */
  inTill: boolean;
  /** The vendor link's status: undefined until read, else whether it is on and holds an identity. */
  linkOn: boolean | undefined;
}

/** Which notice the screen shows instead of the tabs, or "ok". */
export function availability(a: AvailabilityInput): Availability {
  if (a.training) return 'training';
  if (!a.inTill) return 'browser';
  if (a.linkOn === undefined) return 'unknown';
  return a.linkOn ? 'ok' : 'off';
}

/** The till's stock as the push reads it. */
export function stockView(models: readonly Rec[], units: readonly Rec[], items: readonly Rec[]): StockView {
  const liveModels = new Set(models.filter(isLive).map((m) => String(m.id)));
  const unitsByModel = new Map<string, number>();
  for (const u of units) {
    if (!isLive(u) || u.status !== 'stock') continue;
    const id = String(u.modelId);
    unitsByModel.set(id, (unitsByModel.get(id) ?? 0) + 1);
  }
  const itemMap = new Map<string, { voided: boolean; qty: number }>();
  for (const i of items) itemMap.set(String(i.id), { voided: !isLive(i), qty: Number(i.qty) || 0 });
  return { liveModels, anyModels: models.length > 0, unitsByModel, items: itemMap };
}

export interface OnlineDeps {
  api: MarketApi;
  /** Reads of the shop's stock for the push. */
  readStock: () => Promise<StockView>;
  /** The storefront may be used and the signed-in user may open it. */
  usable: () => boolean;
  /** The counter is in the middle of a sale: background calls wait. */
  selling: () => boolean;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (h: unknown) => void;
}

export const PUSH_FIRST_MS = 25_000;
export const PUSH_EVERY_MS = 5 * 60_000;
export const POLL_FIRST_MS = 4_000;
export const POLL_EVERY_MS = 30_000;
/** How soon a job waiting for the counter looks again. */
export const SELLING_RETRY_MS = 5_000;

export function createOnlineService(deps: OnlineDeps) {
  const pending = signal(0);
  let pushing: Promise<number> | null = null;

  /** Pushes what differs; answers how many listings were sent, or throws the market's error. */
  function pushStock(listings?: readonly Listing[]): Promise<number> {
    if (pushing) return pushing;
    pushing = (async () => {
      let current = listings;
      if (!current) {
        const a = await deps.api.listings();
        if (!a.ok) throw new Error(a.error ?? 'offline');
        current = readListings(a.data);
      }
      const chunks = stockPush(current, await deps.readStock());
      let sent = 0;
      for (const c of chunks) {
        const a = await deps.api.pushStock(c);
        if (!a.ok) throw new Error(a.error ?? 'offline');
        sent += c.length;
      }
      return sent;
    })().finally(() => {
      pushing = null;
    });
    return pushing;
  }

  async function refreshPending(): Promise<void> {
    if (!deps.usable()) {
      pending.value = 0;
      return;
    }
    const a = await deps.api.orders('open', 1);
    const n = a.ok ? Number((a.data as { counts?: { pending?: unknown } } | null)?.counts?.pending) : NaN;
    if (Number.isFinite(n)) pending.value = Math.max(0, Math.trunc(n));
  }

  /**
   * Starts both jobs for a signed-in session; the answer stops them. A run
   * that finds the storefront unusable does nothing and keeps its schedule,
   * so the jobs pick up when the link comes on.
   */
  function startJobs(): () => void {
    const timers = new Set<unknown>();
    let stopped = false;
    const every = (first: number, period: number, run: () => Promise<unknown>) => {
      const tick = () => {
        if (stopped) return;
        if (deps.usable() && deps.selling()) {
          schedule(SELLING_RETRY_MS);
          return;
        }
        const work = deps.usable() ? run().catch(() => {}) : Promise.resolve();
        void work.then(() => schedule(period));
      };
      const schedule = (ms: number) => {
        if (stopped) return;
        const h = deps.setTimer(() => {
          timers.delete(h);
          tick();
        }, ms);
        timers.add(h);
      };
      schedule(first);
    };
    every(PUSH_FIRST_MS, PUSH_EVERY_MS, () => pushStock());
    every(POLL_FIRST_MS, POLL_EVERY_MS, refreshPending);
    return () => {
      stopped = true;
      for (const h of timers) deps.clearTimer(h);
      timers.clear();
      pending.value = 0;
    };
  }

  return { pending, pushStock, refreshPending, startJobs };
}

export type OnlineService = ReturnType<typeof createOnlineService>;

/** Listings as the service sent them, read defensively. */
export function readListings(data: unknown): Listing[] {
  const items = (data as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return [];
  return items.filter((x): x is Listing => !!x && typeof x === 'object' && typeof (x as Listing).id === 'string');
}
