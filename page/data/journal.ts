/*
 * The journal: the till's who-did-what record. An append-only list of
 * entries, each chained to the one before by a SHA-256 hash, with an anchor
 * ("journal.anchor") holding the length and head hash as last saved.
 * Changing an entry breaks its hash, removing one breaks the next link, and
 * cutting or replacing the tail disagrees with the anchor.
 *
 * Storage: entries live in segments of a bounded number of entries
 * ("journal.seg.NNNNNN", seglog.ts), and the anchor names them (prefix,
 * size, count) beside its own fields. An append rewrites only the tail
 * segment and the anchor, so its cost and what it queues for upload do not
 * grow with the journal. An older page kept the whole list under "journal";
 * that form is still read until the boot migration (or the first append)
 * moves it into segments.
 *
 * Checking: `verify` rehashes every entry. Boot and `state` must not rehash
 * a long journal each time, so the anchor also keeps the length and head of
 * the prefix last found sound (`checkedLength`, `checkedHead`), and `check`
 * rehashes only the segment that prefix ends in and what follows, tying
 * them to that head (normally just the tail segment); a
 * break that `verify` found is kept beside the anchor (`broken`) so every
 * later start reports it until a full check finds the chain sound again.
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
import { convertToSegments, layoutOf, SegmentLog, type ConvertOutcome, type Layout, type SegmentFields } from './seglog';
import { sameHash, sha256Hex, weakJournalHash } from './journal_digest';

/** The old single-value form. */
export const JOURNAL_KEY = 'journal';
export const ANCHOR_KEY = 'journal.anchor';
export const JOURNAL_SEGMENT_PREFIX = 'journal.seg.';
/**
 * Entries per segment. A typical entry is about 480 bytes as stored, so a
 * full segment is about 24 KB: the most one append rewrites and queues.
 */
export const JOURNAL_SEGMENT_SIZE = 50;
/** A boot check that would read more segments than this checks in full instead. */
const QUICK_SEGMENTS = 4;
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

/** A break found by a full check, kept so later starts still report it. */
export interface StoredBreak { brokenAt: number; reason: BreakReason; expected?: number }

/** The anchor as stored: its own fields, then what names the segments and what was checked. */
export interface StoredAnchor extends Anchor, SegmentFields {
  checkedLength?: number;
  checkedHead?: string;
  broken?: StoredBreak | null;
}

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
  del(key: string): Promise<unknown>;
}

export interface JournalDeps {
  kv?: KeyValue;
  now?: () => number;
  emit?: (topic: string, payload: unknown) => void;
  training?: () => boolean;
  /** Entries per new segment (tests use a few); a stored journal keeps its own. */
  segmentSize?: number;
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

function isAnchor(a: unknown): a is Anchor {
  return !!a && typeof a === 'object' && typeof (a as Anchor).length === 'number';
}

/**
 * Moves an old single-value journal (if any) into segments; see
 * convertToSegments for why it is safe to interrupt. The old anchor's own
 * fields are kept as they were, so a journal cut or replaced before the
 * move is still reported so after it. Returns null when there is none.
 */
export async function convertJournal(kv: KeyValue, size = JOURNAL_SEGMENT_SIZE, given?: readonly JournalEntry[]): Promise<ConvertOutcome | null> {
  const old = await kv.get(JOURNAL_KEY);
  if (old === null || old === undefined) return null;
  const items = given ?? ((Array.isArray(old) ? old : []) as JournalEntry[]);
  return convertToSegments<JournalEntry>({
    kv,
    oldKey: JOURNAL_KEY,
    anchorKey: ANCHOR_KEY,
    layout: { prefix: JOURNAL_SEGMENT_PREFIX, size },
    items,
    anchor: (existing, fields): StoredAnchor => {
      const last = items[items.length - 1];
      const own: Anchor = isAnchor(existing)
        ? { length: existing.length, headHash: existing.headHash, at: existing.at }
        : { length: items.length, headHash: last ? last.hash : ZERO_HASH, at: last ? last.at : 0 };
      // Nothing is taken as checked: the first start after the move checks in full once.
      return { ...own, ...fields };
    },
  });
}

export function createJournal(deps: JournalDeps = {}) {
  const kv: KeyValue = deps.kv ?? persist;
  const now = deps.now ?? clockNow;
  const emit = deps.emit ?? busEmit;
  const training = deps.training ?? ioTraining;
  const newLayout: Layout = { prefix: JOURNAL_SEGMENT_PREFIX, size: deps.segmentSize ?? JOURNAL_SEGMENT_SIZE };

  // The segmented form, or the old single list (read-only until converted).
  let log: SegmentLog<JournalEntry> | null = null;
  let legacy: JournalEntry[] | null = null;
  // Every entry, once a read needed them; appends keep it in step.
  let all: JournalEntry[] | null = null;
  let anchor: StoredAnchor | null = null;
  let loading: Promise<void> | null = null;
  let sealed = false;
  let queue: Promise<unknown> = Promise.resolve();
  // The last check and the length it covered. Entries only change in
  // memory through this journal's own appends, so a chain found sound stays
  // sound as they extend it; `state` (reported after every burst) then need
  // not rehash thousands of entries. `verify` always checks in full.
  let checked: { result: VerifyResult; length: number } | null = null;

  function load(): Promise<void> {
    loading ??= (async () => {
      log = null;
      legacy = null;
      all = null;
      checked = null;
      const a = await kv.get(ANCHOR_KEY);
      anchor = isAnchor(a) ? (a as StoredAnchor) : null;
      const layout = layoutOf(a);
      if (layout) {
        log = new SegmentLog<JournalEntry>(kv, layout);
        await log.open(a as Partial<StoredAnchor>);
        return;
      }
      const old = await kv.get(JOURNAL_KEY);
      if (Array.isArray(old)) {
        legacy = old as JournalEntry[];
        all = legacy;
        return;
      }
      // No anchor naming segments: a new journal (or one whose anchor was
      // removed, whose segments are still found from the first).
      log = new SegmentLog<JournalEntry>(kv, newLayout);
      await log.open();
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

  function length(): number {
    if (legacy) return legacy.length;
    return log ? log.length : 0;
  }

  function head(): string {
    const tail = legacy ?? log?.tailEntries() ?? [];
    return tail.length ? tail[tail.length - 1]!.hash : ZERO_HASH;
  }

  async function everything(): Promise<JournalEntry[]> {
    await load();
    all ??= await log!.all();
    return all;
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

  /** The anchor to store: its own fields, the segments, and what is known checked. */
  function anchorFor(own: Anchor, len: number, headHash: string): StoredAnchor {
    const a: StoredAnchor = { ...own, ...log!.fields() };
    if (checked && checked.length === len) {
      if (checked.result.ok) {
        a.checkedLength = len;
        a.checkedHead = headHash;
        a.broken = null;
      } else {
        if (anchor?.checkedLength !== undefined) a.checkedLength = anchor.checkedLength;
        if (anchor?.checkedHead !== undefined) a.checkedHead = anchor.checkedHead;
        a.broken = breakOf(checked.result);
      }
    } else if (anchor) {
      if (anchor.checkedLength !== undefined) a.checkedLength = anchor.checkedLength;
      if (anchor.checkedHead !== undefined) a.checkedHead = anchor.checkedHead;
      if (anchor.broken) a.broken = anchor.broken;
    }
    return a;
  }

  async function writeAnchor(a: StoredAnchor): Promise<void> {
    await kv.set(ANCHOR_KEY, a);
    anchor = a;
  }

  /**
   * Appends the inputs in one step: the tail segment (and a new one when it
   * fills), then the anchor. On a failed segment write the in-memory chain
   * is not moved, so memory never runs ahead of the store.
   */
  async function appendMany(inputs: AppendInput[]): Promise<JournalEntry[]> {
    await load();
    for (const input of inputs) check(input);
    if (legacy) {
      // Never rewrite the old single list: move it into segments first.
      await convertJournal(kv, newLayout.size);
      loading = null;
      await load();
      if (legacy) throw new Error('JOURNAL_NOT_CONVERTED');
    }
    const at = now();
    const start = length();
    const added: JournalEntry[] = [];
    let prev = head();
    for (const input of inputs) {
      const e = await build(input, start + added.length, prev, at);
      added.push(e);
      prev = e.hash;
    }
    await log!.append(added);
    const len = start + added.length;
    if (checked?.result.ok && checked.length === start) {
      checked = { result: { ok: true, length: len, brokenAt: -1 }, length: len };
    } else if (checked && !checked.result.ok) {
      checked = { result: { ...checked.result, length: len }, length: len };
    }
    if (all) all.push(...added);
    try {
      // Should this write fail, the anchor lags by one write and the next
      // load finds the entries in the tail; the caller still sees the failure.
      await writeAnchor(anchorFor({ length: len, headHash: prev, at }, len, prev));
    } finally {
      for (const e of added) emit('journal', e);
    }
    return added;
  }

  function breakOf(r: VerifyResult): StoredBreak {
    const b: StoredBreak = { brokenAt: r.brokenAt, reason: r.reason! };
    if (r.expected !== undefined) b.expected = r.expected;
    return b;
  }

  /**
   * Walks `entries` (positions from `offset`) from the expected previous
   * hash `prev`; null when every link and hash holds.
   */
  async function walkRange(entries: readonly JournalEntry[], offset: number, prev: string, len: number): Promise<VerifyResult | { head: string }> {
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i] as unknown as Record<string, unknown>;
      if (e.prevHash !== prev) return { ok: false, length: len, brokenAt: offset + i, reason: 'link' };
      const want = await expectedHash(e);
      if (!sameHash(want, String(e.hash))) return { ok: false, length: len, brokenAt: offset + i, reason: 'content' };
      prev = String(e.hash);
    }
    return { head: prev };
  }

  /** The anchor's own comparisons, once the entries are found sound up to `headHash`. */
  async function compareAnchor(len: number, headHash: string): Promise<VerifyResult> {
    if (anchor && typeof anchor.length === 'number') {
      if (len < anchor.length) return { ok: false, length: len, brokenAt: len, reason: 'truncated', expected: anchor.length };
      if (len === anchor.length && len > 0 && anchor.headHash !== headHash) {
        return { ok: false, length: len, brokenAt: len - 1, reason: 'replaced' };
      }
    }
    return { ok: true, length: len, brokenAt: -1 };
  }

  /**
   * Records the outcome beside the anchor (and moves a lagging anchor
   * forward), writing only when something changed. Failure to write leaves
   * the next check to try again; the result stands on its own.
   */
  async function settle(result: VerifyResult, len: number, headHash: string): Promise<void> {
    checked = { result, length: len };
    if (legacy) {
      if (result.ok && anchor && len > anchor.length) {
        try {
          const moved: Anchor = { length: len, headHash, at: now() };
          await kv.set(ANCHOR_KEY, moved);
          anchor = moved as StoredAnchor;
        } catch {
          // The anchor moves on the next try.
        }
      }
      return;
    }
    let own: Anchor;
    if (anchor && result.ok && len > anchor.length) own = { length: len, headHash, at: now() };
    else if (anchor) own = { length: anchor.length, headHash: anchor.headHash, at: anchor.at };
    else if (len === 0) return;
    else own = { length: len, headHash, at: now() };
    const next = anchorFor(own, len, headHash);
    if (anchor && JSON.stringify(next) === JSON.stringify(anchor)) return;
    try {
      await writeAnchor(next);
    } catch {
      // Verification stands on its own; the anchor moves on the next try.
    }
  }

  async function verifyNow(): Promise<VerifyResult> {
    const entries = await everything();
    const len = entries.length;
    const walked = await walkRange(entries, 0, ZERO_HASH, len);
    const result = 'head' in walked ? await compareAnchor(len, walked.head) : walked;
    await settle(result, len, 'head' in walked ? walked.head : head());
    return result;
  }

  /**
   * The full check without holding up appends: rehashing a long journal
   * takes seconds, and sales journal while the owner looks at the journal
   * screen. The entries and the anchor are taken together once the appends
   * queued before are done; the walk runs beside later appends, and its
   * outcome is recorded only if none came meanwhile (a break is kept
   * either way).
   */
  async function verifyBeside(): Promise<VerifyResult> {
    const snap = await enqueue(async () => {
      await load();
      return { count: length(), anchor };
    });
    const entries = (await everything()).slice(0, Math.max(snap.count, 0));
    if (legacy || snap.count !== entries.length) return enqueue(verifyNow);
    const len = entries.length;
    const walked = await walkRange(entries, 0, ZERO_HASH, len);
    return enqueue(async () => {
      // Compared with the anchor as it was when the entries were taken.
      const current = anchor;
      anchor = snap.anchor;
      let result: VerifyResult;
      try {
        result = 'head' in walked ? await compareAnchor(len, walked.head) : walked;
      } finally {
        anchor = current;
      }
      if (length() === len) await settle(result, len, 'head' in walked ? walked.head : head());
      else if (!result.ok) await settle({ ...result, length: length() }, length(), head());
      return result;
    });
  }

  /**
   * The start-up check: rehashes only the segment where the prefix a full
   * check (or this journal's own appends) found sound ends, and any after
   * it, and ties them to that prefix's head. Falls back to a full check when the sound prefix
   * is unknown or lies far back (the first start after the migration).
   */
  async function quickNow(): Promise<VerifyResult> {
    await load();
    if (legacy || !anchor) return verifyNow();
    const l = log!;
    const len = l.length;
    if (anchor.broken) {
      const b = anchor.broken;
      const result: VerifyResult = { ok: false, length: len, brokenAt: b.brokenAt, reason: b.reason };
      if (b.expected !== undefined) result.expected = b.expected;
      checked = { result, length: len };
      return result;
    }
    const cl = anchor.checkedLength;
    const size = l.layout.size;
    if (typeof cl !== 'number' || !Number.isInteger(cl) || cl < 0 || cl > len || typeof anchor.checkedHead !== 'string') return verifyNow();
    const tailIndex = l.segments > 0 ? l.segments - 1 : 0;
    // From the segment the sound prefix ends in: the hash at its end commits
    // to every entry before it, so finding it again at the same place after
    // rehashing the entries up to it ties what follows to what was checked.
    const first = Math.min(Math.floor(Math.max(cl - 1, 0) / size), tailIndex);
    if (tailIndex - first + 1 > QUICK_SEGMENTS) return verifyNow();
    const entries: JournalEntry[] = [];
    for (let i = first; i <= tailIndex; i++) {
      const seg = await l.segment(i);
      // A segment missing in the range: only the full walk names the place.
      if (!seg || (i < tailIndex && seg.length !== size)) return verifyNow();
      entries.push(...seg);
    }
    const offset = first * size;
    const start = entries[0];
    const walked = await walkRange(entries, offset, start ? start.prevHash : ZERO_HASH, len);
    let result: VerifyResult;
    if (!('head' in walked)) result = walked;
    else if (cl > 0 && entries[cl - 1 - offset]?.hash !== anchor.checkedHead) {
      // The part found sound before now ends differently: it was rewritten.
      result = { ok: false, length: len, brokenAt: cl - 1, reason: 'replaced' };
    } else result = await compareAnchor(len, walked.head);
    await settle(result, len, head());
    return result;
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

  /**
   * The entries that append `inputs` and the key-value writes that store
   * them (segments, then the anchor), with what moves memory on once they
   * are stored. Runs inside the queue.
   */
  async function prepare(inputs: AppendInput[]): Promise<{ entries: JournalEntry[]; writes: Array<[string, unknown]>; apply(): void }> {
    await load();
    for (const input of inputs) check(input);
    if (legacy) {
      await convertJournal(kv, newLayout.size);
      loading = null;
      await load();
      if (legacy) throw new Error('JOURNAL_NOT_CONVERTED');
    }
    const at = now();
    const start = length();
    const added: JournalEntry[] = [];
    let prev = head();
    for (const input of inputs) {
      const e = await build(input, start + added.length, prev, at);
      added.push(e);
      prev = e.hash;
    }
    const l = log!;
    const plan = l.plan(added);
    const len = start + added.length;
    let nextChecked = checked;
    if (checked?.result.ok && checked.length === start) {
      nextChecked = { result: { ok: true, length: len, brokenAt: -1 }, length: len };
    } else if (checked && !checked.result.ok) {
      nextChecked = { result: { ...checked.result, length: len }, length: len };
    }
    // The anchor is worked out as it will be once the segments are stored.
    const before = checked;
    checked = nextChecked;
    const segs = Math.floor((len - 1) / l.layout.size) + 1;
    let a: StoredAnchor;
    try {
      a = { ...anchorFor({ length: len, headHash: prev, at }, len, prev), segments: segs };
    } finally {
      checked = before;
    }
    return {
      entries: added,
      writes: [...plan.writes, [ANCHOR_KEY, a]],
      apply() {
        plan.apply();
        checked = nextChecked;
        if (all) all.push(...added);
        anchor = a;
        for (const e of added) emit('journal', e);
      },
    };
  }

  return {
    canonical,
    sha,

    /**
     * Runs `store` with the key-value writes that append `inputs`, for a
     * caller that writes them in the same transaction as its document.
     * Appends wait meanwhile; memory moves on only when `store` succeeded.
     * While training, or with nothing to append, `store` gets no writes.
     */
    async within<T>(inputs: AppendInput[], store: (writes: Array<[string, unknown]>, entries: JournalEntry[]) => Promise<T>): Promise<T> {
      const list = Array.isArray(inputs) ? inputs : [];
      if (training() || list.length === 0) return store([], []);
      for (const i of list) check(i);
      return enqueue(async () => {
        const p = await prepare(list);
        const result = await store(p.writes, p.entries);
        p.apply();
        return result;
      });
    },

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
      const out = (await everything()).filter((e) => matches(e, o));
      return o.limit !== undefined && o.limit >= 0 ? out.slice(Math.max(0, out.length - o.limit)) : out;
    },

    /** Entries that are not "info", by severity order, then largest amount first. */
    async exceptions(): Promise<JournalEntry[]> {
      const rank = (s: string) => SEVERITY_RANK.get(s) ?? SEVERITY_RANK.size;
      return (await everything())
        .filter((e) => e.severity !== 'info')
        .map((e, i) => ({ e, i }))
        .sort((a, b) => rank(a.e.severity) - rank(b.e.severity) || amountOf(b.e) - amountOf(a.e) || a.i - b.i)
        .map((x) => x.e);
    },

    /** Checks the whole chain, rehashing every entry; waits for appends queued before it, not after. */
    verify(): Promise<VerifyResult> {
      return verifyBeside();
    },

    /** The start-up check: the last segments against what was last found sound (see quickNow). */
    check(): Promise<VerifyResult> {
      return enqueue(quickNow);
    },

    /** `ok`, `length`, `head`; checks only what it has not seen. */
    async state(): Promise<JournalState> {
      return enqueue(async () => {
        await load();
        const v = checked && checked.length === length() ? checked.result : await quickNow();
        return { ok: v.ok, length: length(), head: head() };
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

export type Journal = ReturnType<typeof createJournal>;

let current: Journal = createJournal();

/**
 * Makes this journal the one every collection service appends to, and the
 * chain check boot runs. The journal module's entry calls it at start.
 */
export function installJournal(): void {
  setHooks({
    append: (entry) => current.append(entry as AppendInput),
    journalWithin: (entries, store) => current.within(entries as AppendInput[], store),
    // Boot checks what is new since the last full check; `verify` (the
    // journal screen, the data settings) still rehashes everything.
    verifyChain: async () => {
      const v = await current.check();
      return { ...v, head: current.head(), headHash: current.head() };
    },
  });
}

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
