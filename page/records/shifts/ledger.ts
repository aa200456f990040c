/*
 * The drawer ledger as the business sees it: signed movements appended on
 * behalf of a user, a repair replay that never writes a movement twice, and
 * the filters and totals the screens read. Storage (segments, ids, `seq`)
 * belongs to the data layer; this file only decides what is written.
 *
 * Appends go one at a time through a queue, so a replay's "does it exist
 * yet" check and its write cannot be split by another append.
 */
import { codeError, dayExpected, isKind, signedAmount } from './rules';
import type { ExpectedCash, LedgerFilter, Movement, MovementKind, MovementStamp, PostingInput } from './types';

/** What the ledger's storage offers: it numbers the movement (`id`, `seq`) and keeps it. */
export interface LedgerStore {
  append(m: Omit<Movement, 'id' | 'seq'>): Promise<Movement>;
  list(): Promise<Movement[]>;
  byRef(refId: string): Promise<Movement[]>;
}

export interface LedgerDeps {
  store: LedgerStore;
  now: () => number;
  businessDay: (at: number) => string;
  /** While true nothing is appended: practice sessions move no real cash. */
  training: () => boolean;
  emit: (topic: string, payload: unknown) => void;
}

export interface ReplayInput extends PostingInput {
  at: number;
  day?: string | null;
}

export const DEFAULT_REPLAY_REASON = 'R2: Phase 0.1 ledger gap';

function stampPart(stamp: MovementStamp) {
  return {
    userId: stamp.userId,
    userName: stamp.userName ?? null,
    shiftId: stamp.shiftId ?? null,
    siteId: stamp.siteId,
    shopId: stamp.shopId,
    deviceId: stamp.deviceId,
  };
}

function requireStamp(stamp: MovementStamp | null | undefined): asserts stamp is MovementStamp {
  if (!stamp?.userId) throw codeError('MISSING_STAMP');
}

export function createDrawerLedger(deps: LedgerDeps) {
  let queue: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = queue.then(fn, fn);
    queue = run.catch(() => {});
    return run;
  }

  async function write(m: Omit<Movement, 'id' | 'seq'>): Promise<Movement> {
    const saved = await deps.store.append(m);
    deps.emit('ledger', { op: 'append', movement: saved });
    return saved;
  }

  const ledger = {
    /** Appends one movement now; null in training. */
    append(p: PostingInput, stamp: MovementStamp): Promise<Movement | null> {
      if (!isKind(p.kind)) return Promise.reject(codeError('LEDGER_KIND:' + String(p.kind), { kind: p.kind }));
      try {
        requireStamp(stamp);
      } catch (e) {
        return Promise.reject(e);
      }
      const amount = signedAmount(p.kind, p.amount);
      if (deps.training()) return Promise.resolve(null);
      return serial(() => {
        const at = deps.now();
        return write({
          ...stampPart(stamp),
          at,
          day: deps.businessDay(at),
          kind: p.kind,
          amount,
          refId: p.refId ?? null,
          note: p.note ?? '',
        });
      });
    },

    /**
     * Books a movement that should have been written when its document was
     * made, at the document's own time and day. Does nothing when a movement
     * of that kind already exists for the document, so a repair can run again.
     */
    replay(p: ReplayInput, stamp: MovementStamp, reason: string = DEFAULT_REPLAY_REASON): Promise<Movement | null> {
      try {
        if (!isKind(p.kind)) throw codeError('LEDGER_KIND:' + String(p.kind), { kind: p.kind });
        requireStamp(stamp);
        if (!p.refId) throw codeError('REPLAY_NEEDS_REF');
        if (!(typeof p.at === 'number' && Number.isFinite(p.at) && p.at > 0)) throw codeError('REPLAY_NEEDS_AT');
      } catch (e) {
        return Promise.reject(e);
      }
      if (deps.training()) return Promise.resolve(null);
      const amount = signedAmount(p.kind, p.amount);
      return serial(async () => {
        const existing = await deps.store.byRef(p.refId!);
        if (existing.some((m) => m.kind === p.kind)) return null;
        return write({
          ...stampPart(stamp),
          at: p.at,
          day: p.day || deps.businessDay(p.at),
          kind: p.kind as MovementKind,
          amount,
          refId: p.refId,
          note: p.note ?? '',
          replayedAt: deps.now(),
          replayOf: reason || DEFAULT_REPLAY_REASON,
        });
      });
    },

    byRef: (refId: string): Promise<Movement[]> => deps.store.byRef(refId),

    /** Movements matching every filter given, in ledger order. */
    async list(f: LedgerFilter = {}): Promise<Movement[]> {
      const all = await deps.store.list();
      return filterMovements(all, f);
    },

    /** What the drawer should hold for a business day (today by default). */
    async expected(day?: string, float = 0): Promise<ExpectedCash> {
      const d = day ?? deps.businessDay(deps.now());
      return dayExpected(await deps.store.list(), d, float);
    },

    async count(): Promise<number> {
      return (await deps.store.list()).length;
    },
  };
  return ledger;
}

export type DrawerLedger = ReturnType<typeof createDrawerLedger>;

export function filterMovements(all: readonly Movement[], f: LedgerFilter): Movement[] {
  return all.filter(
    (m) =>
      (!f.day || m.day === f.day) &&
      (!f.from || m.day >= f.from) &&
      (!f.to || m.day <= f.to) &&
      (!f.kind || m.kind === f.kind) &&
      (!f.user || m.userId === f.user),
  );
}

/**
 * A ledger store in page memory: for tests, and for the page until the
 * data layer's stored ledger is wired in.
 */
export function memoryLedgerStore(idOf: (at: number, seq: number) => string = (at, seq) => `m-local-${at}-${seq}`): LedgerStore & { movements: Movement[] } {
  const movements: Movement[] = [];
  return {
    movements,
    async append(m) {
      const seq = movements.length;
      const saved = { ...m, id: idOf(m.at, seq), seq } as Movement;
      movements.push(saved);
      return { ...saved };
    },
    async list() {
      return movements.map((m) => ({ ...m }));
    },
    async byRef(refId) {
      return movements.filter((m) => m.refId === refId).map((m) => ({ ...m }));
    },
  };
}
