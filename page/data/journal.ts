/*
 * The journal: the till's who-did-what record. An append-only list of
 * entries, each chained to the one before by a SHA-256 hash, kept as one
 * key-value value ("journal") with an anchor ("journal.anchor") holding the
 * length and head hash as last saved. Changing an entry breaks its hash,
 * removing one breaks the next link, and cutting or replacing the tail
 * disagrees with the anchor.
 *
 * Invariants:
 *  - entries[i].seq === i, and entries[i].prevHash === entries[i-1].hash
 *    (64 zeros for the first);
 *  - an entry's hash is computed over the entry exactly as it is stored and
 *    read back (JSON drops undefined members, turns NaN into null): hashing
 *    the in-memory object instead would report tampering after a restart;
 *  - appends run one at a time through `queue`, so seq and the chain never
 *    fork; reads wait for the one load.
 */
import { emit as busEmit } from './bus';
import { now as clockNow } from './clock';
import type { Stamp } from './adapter';
import { isTraining as ioTraining } from './io';
import { persist } from './persist';
import { setHooks } from './hooks';
import { sameHash, sha256Hex, weakJournalHash } from './journal_digest';

export const JOURNAL_KEY = 'journal';
export const ANCHOR_KEY = 'journal.anchor';
export const ZERO_HASH = '0'.repeat(64);

/** Order of the owner's exception list. */
export const SEVERITY = [
  'unapproved', 'selfApproved', 'overCeiling', 'backdated', 'clockSkew', 'void', 'drawerOpen',
  'priceOverride', 'tamper', 'pinReset', 'info',
] as const;
/** Also written; they sort after every severity above. */
export const LATE_SEVERITIES = ['stockOut', 'warn'] as const;

const SEVERITY_RANK: ReadonlyMap<string, number> = new Map(
  [...SEVERITY, ...LATE_SEVERITIES].map((s, i) => [s, i] as [string, number]),
);

export interface JournalEntry {
  userId: string | null;
  userName?: string | null;
  shiftId?: string | null;
  siteId?: string;
  shopId?: string;
  deviceId?: string;
  seq: number;
  at: number;
  type: string;
  severity: string;
  payload: Record<string, unknown>;
  prevHash: string;
  hash: string;
}

export interface AppendInput {
  type: string;
  severity?: string;
  payload?: Record<string, unknown>;
  stamp: Partial<Stamp> | null | undefined;
}

export interface Anchor { length: number; headHash: string; at: number }

export type BreakReason = 'link' | 'content' | 'truncated' | 'replaced';

export interface VerifyResult {
  ok: boolean;
  length: number;
  brokenAt: number;
  reason?: BreakReason;
  /** For "truncated": the length the anchor recorded. */
  expected?: number;
}

export interface JournalState { ok: boolean; length: number; head: string }

export interface ListOptions {
  user?: string;
  type?: string;
  severity?: string;
  since?: number;
  /** Only the last n entries. */
  limit?: number;
}

export interface KeyValue {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
}

export interface JournalDeps {
  kv?: KeyValue;
  now?: () => number;
  emit?: (topic: string, payload: unknown) => void;
  training?: () => boolean;
}

/** Keys sorted, no white space; undefined members left out as JSON does. */
export function canonical(value: unknown): string {
  if (value === null || typeof value !== 'object') {
    const s = JSON.stringify(value);
    return s === undefined ? 'null' : s;
  }
  if (Array.isArray(value)) return '[' + value.map((v) => canonical(v === undefined ? null : v)).join(',') + ']';
  const obj = value as Record<string, unknown>;
  const parts: string[] = [];
  for (const k of Object.keys(obj).sort()) {
    const v = obj[k];
    if (v === undefined || typeof v === 'function' || typeof v === 'symbol') continue;
    parts.push(JSON.stringify(k) + ':' + canonical(v));
  }
  return '{' + parts.join(',') + '}';
}

/** Lowercase hex SHA-256 of the text (Web Crypto required). */
export function sha(text: string): Promise<string> {
  return sha256Hex(text);
}

function hashInput(entry: Record<string, unknown>): string {
  const { prevHash, hash: _h, ...body } = entry;
  return String(prevHash) + '|' + canonical(body);
}

/** The hash an entry should carry; "weak-" entries of older pages are checked in their own form. */
async function expectedHash(entry: Record<string, unknown>): Promise<string> {
  const text = hashInput(entry);
  if (typeof entry.hash === 'string' && entry.hash.startsWith('weak-')) return weakJournalHash(text);
  return sha256Hex(text);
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

export function createJournal(deps: JournalDeps = {}) {
  const kv: KeyValue = deps.kv ?? persist;
  const now = deps.now ?? clockNow;
  const emit = deps.emit ?? busEmit;
  const training = deps.training ?? ioTraining;

  let entries: JournalEntry[] = [];
  let anchor: Anchor | null = null;
  let loading: Promise<void> | null = null;
  let sealed = false;
  let queue: Promise<unknown> = Promise.resolve();
  // The last full check and the length it covered. Entries only change in
  // memory through this journal's own appends, so a chain found sound stays
  // sound as they extend it; `state` (reported after every burst) then need
  // not rehash thousands of entries. `verify` always checks in full.
  let checked: { result: VerifyResult; length: number } | null = null;

  function load(): Promise<void> {
    loading ??= (async () => {
      const stored = await kv.get(JOURNAL_KEY);
      entries = Array.isArray(stored) ? (stored as JournalEntry[]) : [];
      checked = null;
      const a = (await kv.get(ANCHOR_KEY)) as Anchor | null;
      anchor = a && typeof a === 'object' && typeof a.length === 'number' ? a : null;
    })().catch((e) => {
      loading = null; // a later call may try again
      throw e;
    });
    return loading;
  }

  /** Runs `op` after every operation queued before it, whatever their outcome. */
  function enqueue<T>(op: () => Promise<T>): Promise<T> {
    const run = queue.then(op, op);
    queue = run.catch(() => {});
    return run;
  }

  function head(): string {
    return entries.length ? entries[entries.length - 1]!.hash : ZERO_HASH;
  }

  async function build(input: AppendInput, seq: number, prevHash: string, at: number): Promise<JournalEntry> {
    const body = {
      ...stampFields(input.stamp!),
      seq,
      at,
      type: input.type,
      severity: input.severity ?? 'info',
      payload: input.payload ?? {},
    };
    // Hash the stored form: what JSON keeps is what a later page reads back.
    const stored = JSON.parse(JSON.stringify(body)) as Omit<JournalEntry, 'prevHash' | 'hash'>;
    const hash = await sha256Hex(prevHash + '|' + canonical(stored));
    return { ...stored, prevHash, hash };
  }

  function check(input: AppendInput): void {
    if (sealed) throw new Error('JOURNAL_SEALED');
    if (!input?.stamp?.userId) throw new Error('MISSING_STAMP');
  }

  /**
   * Appends the inputs in one step and one write. On a failed write the
   * in-memory chain is rolled back, so memory never runs ahead of the store.
   */
  async function appendMany(inputs: AppendInput[]): Promise<JournalEntry[]> {
    await load();
    for (const input of inputs) check(input);
    const at = now();
    const added: JournalEntry[] = [];
    let prev = head();
    for (const input of inputs) {
      const e = await build(input, entries.length + added.length, prev, at);
      added.push(e);
      prev = e.hash;
    }
    const next = entries.concat(added);
    const nextAnchor: Anchor = { length: next.length, headHash: prev, at };
    await kv.set(JOURNAL_KEY, next);
    if (checked?.result.ok && checked.length === entries.length) {
      checked = { result: { ok: true, length: next.length, brokenAt: -1 }, length: next.length };
    }
    entries = next;
    try {
      // Should this write fail, the anchor lags by one write and verify moves
      // it forward; the caller still sees the failure.
      await kv.set(ANCHOR_KEY, nextAnchor);
      anchor = nextAnchor;
    } finally {
      for (const e of added) emit('journal', e);
    }
    return added;
  }

  async function verifyNow(): Promise<VerifyResult> {
    const result = await walk();
    checked = { result, length: entries.length };
    return result;
  }

  async function walk(): Promise<VerifyResult> {
    await load();
    let prev = ZERO_HASH;
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i] as unknown as Record<string, unknown>;
      if (e.prevHash !== prev) return { ok: false, length: entries.length, brokenAt: i, reason: 'link' };
      const want = await expectedHash(e);
      if (!sameHash(want, String(e.hash))) return { ok: false, length: entries.length, brokenAt: i, reason: 'content' };
      prev = String(e.hash);
    }
    const len = entries.length;
    if (anchor && typeof anchor.length === 'number') {
      if (len < anchor.length) return { ok: false, length: len, brokenAt: len, reason: 'truncated', expected: anchor.length };
      if (len === anchor.length && len > 0 && anchor.headHash !== prev) {
        return { ok: false, length: len, brokenAt: len - 1, reason: 'replaced' };
      }
      if (len > anchor.length) {
        const moved: Anchor = { length: len, headHash: prev, at: now() };
        try {
          await kv.set(ANCHOR_KEY, moved);
          anchor = moved;
        } catch {
          // Verification stands on its own; the anchor moves on the next try.
        }
      }
    }
    return { ok: true, length: len, brokenAt: -1 };
  }

  function matches(e: JournalEntry, o: ListOptions): boolean {
    if (o.user !== undefined && e.userId !== o.user) return false;
    if (o.type !== undefined && e.type !== o.type) return false;
    if (o.severity !== undefined && e.severity !== o.severity) return false;
    if (o.since !== undefined && !(e.at >= o.since)) return false;
    return true;
  }

  function amountOf(e: JournalEntry): number {
    const n = Number(e.payload?.amount);
    return Number.isFinite(n) ? n : -Infinity;
  }

  return {
    canonical,
    sha,

    /** Appends one entry; null while training (nothing counts for real then). */
    async append(input: AppendInput): Promise<JournalEntry | null> {
      if (training()) return null;
      check(input);
      return enqueue(async () => (await appendMany([input]))[0]!);
    },

    /** Appends several entries in one queued step and one write. */
    async appendAll(inputs: AppendInput[]): Promise<JournalEntry[]> {
      if (training()) return [];
      const list = Array.isArray(inputs) ? inputs : [];
      for (const i of list) check(i);
      if (list.length === 0) return [];
      return enqueue(() => appendMany(list));
    },

    async list(o: ListOptions = {}): Promise<JournalEntry[]> {
      await load();
      const out = entries.filter((e) => matches(e, o));
      return o.limit !== undefined && o.limit >= 0 ? out.slice(Math.max(0, out.length - o.limit)) : out;
    },

    /** Entries that are not "info", by severity order, then largest amount first. */
    async exceptions(): Promise<JournalEntry[]> {
      await load();
      const rank = (s: string) => SEVERITY_RANK.get(s) ?? SEVERITY_RANK.size;
      return entries
        .filter((e) => e.severity !== 'info')
        .map((e, i) => ({ e, i }))
        .sort((a, b) => rank(a.e.severity) - rank(b.e.severity) || amountOf(b.e) - amountOf(a.e) || a.i - b.i)
        .map((x) => x.e);
    },

    /** Checks the chain; waits for appends queued before it. */
    verify(): Promise<VerifyResult> {
      return enqueue(verifyNow);
    },

    /** `ok`, `length`, `head`; rechecks in full only what it has not seen. */
    async state(): Promise<JournalState> {
      return enqueue(async () => {
        await load();
        const v = checked && checked.length === entries.length ? checked.result : await verifyNow();
        return { ok: v.ok, length: entries.length, head: head() };
      });
    },

    /** The last entry's hash as loaded (64 zeros when empty). */
    head: (): string => head(),

    seal(on: boolean): void {
      sealed = !!on;
    },
    isSealed: (): boolean => sealed,

    async count(): Promise<number> {
      await load();
      return entries.length;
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

export type Journal = ReturnType<typeof createJournal>;

let current: Journal = createJournal();

// Every collection service journals through the data layer's hook.
setHooks({
  append: (entry) => current.append(entry as AppendInput),
  verifyChain: async () => {
    const v = await current.verify();
    return { ...v, head: current.head(), headHash: current.head() };
  },
});

/** The page's journal. */
export const journal: Journal = new Proxy({} as Journal, {
  get: (_t, prop) => (current as unknown as Record<PropertyKey, unknown>)[prop],
});

/** Replaces the page's journal (tests, a benchmark over another store); returns the previous one. */
export function useJournal(j: Journal): Journal {
  const prev = current;
  current = j;
  return prev;
}
