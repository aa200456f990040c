/*
 * The drawer ledger: every movement of cash in or out of the till drawer,
 * append-only. Movements are never changed or removed; a mistake is put
 * right by a further movement.
 *
 * Stored as segments (seglog.ts) under "ledger.seg.NNNNNN", named by the
 * small record "ledger.anchor" written after them, so a sale's posting
 * rewrites one short segment whatever the ledger's length. An older page
 * kept the whole list under "ledger"; that form is still read until the
 * boot migration (or the first append) moves it.
 *
 * Invariants:
 *  - movements[i].seq === i, and the id is "m-" + device tag + "-" + at +
 *    "-" + seq (unique per till even when two tills share a cloud copy);
 *  - appends run one at a time through `queue`, so seq never forks;
 *  - for every kind but "adjust" the stored amount is the kind's sign
 *    times the absolute amount given.
 */
import type { Stamp } from './adapter';
import { emit as busEmit } from './bus';
import { businessDay as clockBusinessDay, now as clockNow } from './clock';
import { deviceId as pageDeviceId, movementId } from './ids';
import { isTraining as ioTraining } from './io';
import { persist } from './persist';
import { convertToSegments, layoutOf, SegmentLog, type ConvertOutcome, type Layout, type SegmentFields } from './seglog';
import { isPlainObject } from './values';

export const LEDGER_KEY = 'ledger';
export const LEDGER_ANCHOR_KEY = 'ledger.anchor';
export const LEDGER_SEGMENT_PREFIX = 'ledger.seg.';
/** About 25 KB per full segment with typical movements: the most one append rewrites. */
export const LEDGER_SEGMENT_SIZE = 64;

/** Sign of each kind; "adjust" keeps the amount as given. */
export const MOVEMENT_SIGN = {
  sale: 1,
  debtIn: 1,
  deposit: 1,
  refund: -1,
  payout: -1,
  expense: -1,
  withdraw: -1,
  drawerOpen: 0,
  adjust: null,
} as const;

export type MovementKind = keyof typeof MOVEMENT_SIGN;
export const MOVEMENT_KINDS = Object.keys(MOVEMENT_SIGN) as MovementKind[];

export function isMovementKind(k: unknown): k is MovementKind {
  return typeof k === 'string' && Object.prototype.hasOwnProperty.call(MOVEMENT_SIGN, k);
}

export interface Movement {
  userId: string | null;
  userName?: string | null;
  shiftId?: string | null;
  siteId?: string;
  shopId?: string;
  deviceId?: string;
  id: string;
  seq: number;
  at: number;
  day: string;
  kind: MovementKind;
  amount: number;
  refId: string | null;
  note: string;
  /** Written by the repair tool: when it was booked, and why. */
  replayedAt?: number;
  replayOf?: string;
  /** The id an older page gave it. */
  legacyId?: string;
}

export interface MovementInput {
  kind: string;
  amount: number;
  refId?: string | null;
  note?: string | null;
  stamp: Partial<Stamp> | null | undefined;
}

/** A movement booked late, at its document's own time and day. */
export interface ReplayInput extends MovementInput {
  at: number;
  day?: string | null;
  reason?: string | null;
}

export const DEFAULT_REPLAY_REASON = 'R2: Phase 0.1 ledger gap';

export interface LedgerFilter {
  /** Business day, "YYYY-MM-DD". */
  day?: string;
  /** Times, both ends included. */
  from?: number;
  to?: number;
  kind?: string;
  /** The acting user's id. */
  user?: string;
  refId?: string;
  /** The stamp's shift; null matches movements stamped with no shift. */
  shiftId?: string | null;
}

export interface Expected {
  day: string;
  float: number;
  /** Sum of the day's movements. */
  movements: number;
  /** float + movements. */
  expected: number;
  /** "drawerOpen" movements of the day. */
  opens: number;
  count: number;
}

export interface LedgerAnchor extends SegmentFields {
  length: number;
  at: number;
}

export interface LedgerKv {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  del(key: string): Promise<unknown>;
}

export interface LedgerDeps {
  kv?: LedgerKv;
  now?: () => number;
  emit?: (topic: string, payload: unknown) => void;
  training?: () => boolean;
  deviceId?: () => string;
  businessDay?: (t: number) => string;
  /** Entries per new segment (tests use a few); a stored ledger keeps its own. */
  segmentSize?: number;
}

/** Movement ids of the first ledger were "m-" and a time; they collide across tills. */
const OLD_MOVEMENT_ID = /^m-[0-9]+$/;

/**
 * Gives movements with an id of the first form a per-till id (from this
 * till's device id, the movement's time and its seq, or position when it
 * has none), keeping the old id in `legacyId`. Idempotent.
 */
export function migrateLedgerIds(value: unknown, deviceId: string): unknown {
  if (!Array.isArray(value)) return value;
  return value.map((m, i) => {
    if (!isPlainObject(m) || typeof m.id !== 'string' || !OLD_MOVEMENT_ID.test(m.id)) return m;
    const seq = typeof m.seq === 'number' ? m.seq : i;
    return { ...m, id: movementId(deviceId, m.at as number, seq), legacyId: m.id };
  });
}

/**
 * Moves an old single-value ledger (if any) into segments; see
 * convertToSegments for why it is safe to interrupt. Returns null when
 * there is no old ledger.
 */
export async function convertLedger(
  kv: LedgerKv, deviceId: string, size = LEDGER_SEGMENT_SIZE, given?: readonly Movement[],
): Promise<ConvertOutcome | null> {
  const old = await kv.get(LEDGER_KEY);
  if (old === null || old === undefined) return null;
  const source = given ?? old;
  const items = (Array.isArray(source) ? migrateLedgerIds(source, deviceId) : []) as Movement[];
  return convertToSegments<Movement>({
    kv,
    oldKey: LEDGER_KEY,
    anchorKey: LEDGER_ANCHOR_KEY,
    layout: { prefix: LEDGER_SEGMENT_PREFIX, size },
    items,
    anchor: (_existing, fields): LedgerAnchor => ({ length: items.length, at: lastAt(items), ...fields }),
  });
}

function lastAt(items: readonly Movement[]): number {
  const last = items[items.length - 1];
  return last && typeof last.at === 'number' ? last.at : 0;
}

/** When a movement was written: a replay carries its own booking time. */
function writtenAt(m: Movement): number {
  return typeof m.replayedAt === 'number' ? m.replayedAt : m.at;
}

/**
 * The earliest time a movement of business day `day` can carry: midnight
 * two calendar days before, which leaves room for any start hour and a
 * daylight-saving shift. Only used to stop reading older segments early.
 */
function dayFloor(day: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return -Infinity;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) - 2).getTime();
}

function matches(m: Movement, f: LedgerFilter): boolean {
  if (f.day !== undefined && m.day !== f.day) return false;
  if (f.from !== undefined && !(m.at >= f.from)) return false;
  if (f.to !== undefined && !(m.at <= f.to)) return false;
  if (f.kind !== undefined && m.kind !== f.kind) return false;
  if (f.user !== undefined && m.userId !== f.user) return false;
  if (f.refId !== undefined && m.refId !== f.refId) return false;
  if (f.shiftId !== undefined && (m.shiftId ?? null) !== f.shiftId) return false;
  return true;
}

function stampFields(stamp: Partial<Stamp>) {
  return {
    userId: stamp.userId ?? null,
    userName: stamp.userName,
    shiftId: stamp.shiftId,
    siteId: stamp.siteId,
    shopId: stamp.shopId,
    deviceId: stamp.deviceId,
  };
}

/** The stored amount: sign × |amount|, or the amount itself for "adjust". */
export function signedAmount(kind: MovementKind, amount: number): number {
  const sign = MOVEMENT_SIGN[kind];
  const v = sign === null ? amount : sign * Math.abs(amount);
  return v === 0 ? 0 : v; // no -0 in sums or texts
}

export function createLedger(deps: LedgerDeps = {}) {
  const kv: LedgerKv = deps.kv ?? persist;
  const now = deps.now ?? clockNow;
  const emit = deps.emit ?? busEmit;
  const training = deps.training ?? ioTraining;
  const device = deps.deviceId ?? pageDeviceId;
  const dayOf = deps.businessDay ?? ((t: number) => clockBusinessDay(t));
  const newLayout: Layout = { prefix: LEDGER_SEGMENT_PREFIX, size: deps.segmentSize ?? LEDGER_SEGMENT_SIZE };

  // Segmented form, or the old single list (read-only until converted).
  let log: SegmentLog<Movement> | null = null;
  let legacy: Movement[] | null = null;
  // Everything, once a read needed it; appends keep it in step.
  let all: Movement[] | null = null;
  let byRefIndex: Map<string, Movement[]> | null = null;
  let loading: Promise<void> | null = null;
  let queue: Promise<unknown> = Promise.resolve();

  function load(): Promise<void> {
    loading ??= (async () => {
      log = null;
      legacy = null;
      all = null;
      byRefIndex = null;
      const anchor = await kv.get(LEDGER_ANCHOR_KEY);
      const layout = layoutOf(anchor);
      if (layout) {
        log = new SegmentLog<Movement>(kv, layout);
        await log.open(anchor as Partial<LedgerAnchor>);
        return;
      }
      const old = await kv.get(LEDGER_KEY);
      if (Array.isArray(old)) {
        legacy = migrateLedgerIds(old, device()) as Movement[];
        all = legacy;
        return;
      }
      log = new SegmentLog<Movement>(kv, newLayout);
      await log.open();
    })().catch((e) => {
      loading = null;
      throw e;
    });
    return loading;
  }

  function enqueue<T>(op: () => Promise<T>): Promise<T> {
    const run = queue.then(op, op);
    queue = run.catch(() => {});
    return run;
  }

  function length(): number {
    return legacy ? legacy.length : log!.length;
  }

  async function everything(): Promise<Movement[]> {
    await load();
    all ??= await log!.all();
    return all;
  }

  async function refIndex(): Promise<Map<string, Movement[]>> {
    if (byRefIndex) return byRefIndex;
    const index = new Map<string, Movement[]>();
    for (const m of await everything()) {
      if (m.refId === null || m.refId === undefined) continue;
      const key = String(m.refId);
      const list = index.get(key);
      if (list) list.push(m);
      else index.set(key, [m]);
    }
    byRefIndex = index;
    return index;
  }

  function validate(input: MovementInput): { kind: MovementKind; amount: number } {
    if (!isMovementKind(input?.kind)) throw new Error('LEDGER_KIND:' + String(input?.kind));
    if (!input.stamp?.userId) throw new Error('MISSING_STAMP');
    const amount = Number(input.amount ?? 0);
    // A NaN would be stored as null and silently drop out of every sum.
    if (!Number.isFinite(amount)) throw new Error('LEDGER_AMOUNT');
    return { kind: input.kind, amount };
  }

  function build(input: MovementInput, seq: number, at: number, day: string, extra: Partial<Movement> = {}): Movement {
    const { kind, amount } = validate(input);
    const m = {
      ...stampFields(input.stamp!),
      id: movementId(device(), at, seq),
      seq,
      at,
      day,
      kind,
      amount: signedAmount(kind, amount),
      refId: input.refId ?? null,
      note: input.note ?? '',
      ...extra,
    };
    // Kept as stored: JSON drops undefined members, so memory and a reload agree.
    return JSON.parse(JSON.stringify(m)) as Movement;
  }

  /** Stores the movements in one step: segments, then the anchor. */
  async function write(built: Movement[]): Promise<Movement[]> {
    if (legacy) {
      // Never append to the old single list: convert it first, so the old
      // key is not rewritten whole and cannot fork from the segments.
      await convertLedger(kv, device(), newLayout.size);
      loading = null;
      await load();
      if (legacy) throw new Error('LEDGER_NOT_CONVERTED');
      built = built.map((m, i) => ({ ...m, seq: length() + i, id: movementId(device(), m.at, length() + i) }));
    }
    const l = log!;
    await l.append(built);
    const anchor: LedgerAnchor = { length: l.length, at: built[built.length - 1]!.at, ...l.fields() };
    try {
      // Should this fail, the anchor lags one write; the next load finds
      // the extra movements in the tail segment.
      await kv.set(LEDGER_ANCHOR_KEY, anchor);
    } finally {
      if (all) all.push(...built);
      if (byRefIndex) {
        for (const m of built) {
          if (m.refId === null || m.refId === undefined) continue;
          const list = byRefIndex.get(String(m.refId));
          if (list) list.push(m);
          else byRefIndex.set(String(m.refId), [m]);
        }
      }
      for (const m of built) emit('ledger', m);
    }
    return built;
  }

  async function appendMany(inputs: MovementInput[]): Promise<Movement[]> {
    await load();
    const at = now();
    const day = dayOf(at);
    const start = length();
    return write(inputs.map((input, i) => build(input, start + i, at, day)));
  }

  /**
   * Movements matching every filter given, in seq order. With `from` or
   * `day` only the segments that can hold such movements are read:
   * movements are written in time order (a replay carries its booking
   * time in `replayedAt`), so once a whole segment was written before the
   * range, every older one was too.
   */
  async function list(filter: LedgerFilter = {}): Promise<Movement[]> {
    await load();
    if (all) return all.filter((m) => matches(m, filter));
    const floor = Math.max(filter.from ?? -Infinity, filter.day !== undefined ? dayFloor(filter.day) : -Infinity);
    if (floor === -Infinity) return (await everything()).filter((m) => matches(m, filter));
    const parts: Movement[][] = [];
    for await (const { entries } of log!.backwards()) {
      parts.unshift(entries.filter((m) => matches(m, filter)));
      if (entries.every((m) => writtenAt(m) < floor)) break;
    }
    return ([] as Movement[]).concat(...parts);
  }

  /** Brings memory in step with movements a caller's transaction stored. */
  function adopt(built: Movement[]): void {
    if (all) all.push(...built);
    if (byRefIndex) {
      for (const m of built) {
        if (m.refId === null || m.refId === undefined) continue;
        const list = byRefIndex.get(String(m.refId));
        if (list) list.push(m);
        else byRefIndex.set(String(m.refId), [m]);
      }
    }
    for (const m of built) emit('ledger', m);
  }

  return {
    /**
     * Runs `store` with the key-value writes (segments, then the anchor)
     * that append `inputs`, for a caller that writes them in the same
     * transaction as its document. Appends wait meanwhile, so the writes
     * cannot go stale; memory moves on only when `store` succeeded. While
     * training, or with nothing to post, `store` gets no writes.
     */
    async within<T>(inputs: MovementInput[], store: (writes: Array<[string, unknown]>, movements: Movement[]) => Promise<T>): Promise<T> {
      const list = Array.isArray(inputs) ? inputs : [];
      if (training() || list.length === 0) return store([], []);
      for (const i of list) validate(i);
      return enqueue(async () => {
        await load();
        if (legacy) {
          await convertLedger(kv, device(), newLayout.size);
          loading = null;
          await load();
          if (legacy) throw new Error('LEDGER_NOT_CONVERTED');
        }
        const at = now();
        const day = dayOf(at);
        const start = length();
        const built = list.map((input, i) => build(input, start + i, at, day));
        const l = log!;
        const plan = l.plan(built);
        const anchor: LedgerAnchor = {
          length: start + built.length, at, segmentPrefix: l.layout.prefix, segmentSize: l.layout.size,
          segments: Math.floor((start + built.length - 1) / l.layout.size) + 1,
        };
        const result = await store([...plan.writes, [LEDGER_ANCHOR_KEY, anchor]], built);
        plan.apply();
        adopt(built);
        return result;
      });
    },

    /** Appends one movement; null while training (nothing counts for real then). */
    async append(kind: string, amount: number, refId: string | null, note: string | null, stamp: Partial<Stamp> | null | undefined): Promise<Movement | null> {
      if (training()) return null;
      const input = { kind, amount, refId, note, stamp };
      validate(input);
      return enqueue(async () => (await appendMany([input]))[0]!);
    },

    /** Appends several movements in one queued step and one write (a document with several postings). */
    async appendAll(inputs: MovementInput[]): Promise<Movement[]> {
      if (training()) return [];
      const list = Array.isArray(inputs) ? inputs : [];
      for (const i of list) validate(i);
      if (list.length === 0) return [];
      return enqueue(() => appendMany(list));
    },

    /**
     * Books a missing movement at its document's own time and day, unless a
     * movement with the same refId and kind exists (so a repair run twice
     * writes nothing the second time). Null when it exists or while training.
     */
    async replay(
      kind: string, amount: number, refId: string | null, note: string | null, at: number, day: string | null | undefined,
      stamp: Partial<Stamp> | null | undefined, reason?: string | null,
    ): Promise<Movement | null> {
      if (training()) return null;
      const input: ReplayInput = { kind, amount, refId, note, stamp, at, day, reason };
      validate(input);
      if (refId === null || refId === undefined || refId === '') throw new Error('REPLAY_NEEDS_REF');
      if (typeof at !== 'number' || !(at > 0)) throw new Error('REPLAY_NEEDS_AT');
      return enqueue(async () => {
        await load();
        const same = (await refIndex()).get(String(refId)) ?? [];
        if (same.some((m) => m.kind === kind)) return null;
        const m = build(input, length(), at, day || dayOf(at), { replayedAt: now(), replayOf: reason || DEFAULT_REPLAY_REASON });
        return (await write([m]))[0]!;
      });
    },

    list,

    /** Every movement of a document, in seq order. */
    async byRef(refId: string): Promise<Movement[]> {
      await load();
      return ((await refIndex()).get(String(refId)) ?? []).slice();
    },

    /** Expected cash of a business day (default today): float + the day's movements. */
    async expected(day?: string | null, float?: number | null): Promise<Expected> {
      const d = day || dayOf(now());
      const f = Number(float ?? 0) || 0;
      const rows = await list({ day: d });
      let sum = 0;
      let opens = 0;
      for (const m of rows) {
        sum += Number(m.amount) || 0;
        if (m.kind === 'drawerOpen') opens += 1;
      }
      return { day: d, float: f, movements: sum, expected: f + sum, opens, count: rows.length };
    },

    async count(): Promise<number> {
      await load();
      return length();
    },

    /** Drops what is in memory so the next read loads the store again (a page reload). */
    reload(): Promise<void> {
      return enqueue(async () => {
        loading = null;
        await load();
      });
    },
  };
}

export type Ledger = ReturnType<typeof createLedger>;

let current: Ledger = createLedger();

/** The page's drawer ledger. */
export const ledger: Ledger = new Proxy({} as Ledger, {
  get: (_t, prop) => (current as unknown as Record<PropertyKey, unknown>)[prop],
});

/** Replaces the page's ledger (tests, a benchmark over another store); returns the previous one. */
export function useLedger(l: Ledger): Ledger {
  const prev = current;
  current = l;
  return prev;
}
