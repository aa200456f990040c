/*
 * An append-only log stored as segments: runs of at most `size` entries,
 * each one key-value value under prefix + a six-digit index. Writing one
 * entry rewrites only the last segment, so an append costs the same (and
 * queues the same number of outbox bytes) whatever the length of the log.
 * The journal and the drawer ledger are both kept this way; each names its
 * segments from a small record of its own (the anchor) written after them.
 *
 * Layout invariant: every segment but the last holds exactly `size`
 * entries, so entry p lives at offset p % size of segment floor(p / size).
 * A segment is never rewritten once full, which is what lets readers keep
 * full segments in memory and lets the vendor copy take each one as final.
 *
 * Reads that need everything (`all`) concatenate the segments in index
 * order, skipping missing ones: a tampered store (a segment deleted or two
 * swapped) then shows up as a break of the journal's hash chain at the
 * position where the order goes wrong, as it would in one stored array.
 */

export interface SegmentKv {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
}

export interface Layout {
  prefix: string;
  size: number;
}

/** What a log's anchor says about its segments (fields beside its own). */
export interface SegmentFields {
  segmentPrefix: string;
  segmentSize: number;
  /** Segment keys written: indexes 0 .. segments - 1. */
  segments: number;
}

export function segmentKey(prefix: string, index: number): string {
  return prefix + String(index).padStart(6, '0');
}

/** The layout an anchor names, or null when it names none (an old single-value log). */
export function layoutOf(anchor: unknown): Layout | null {
  if (!anchor || typeof anchor !== 'object') return null;
  const a = anchor as Partial<SegmentFields>;
  if (typeof a.segmentPrefix !== 'string' || !a.segmentPrefix) return null;
  if (typeof a.segmentSize !== 'number' || !Number.isInteger(a.segmentSize) || a.segmentSize < 1) return null;
  return { prefix: a.segmentPrefix, size: a.segmentSize };
}

/** Splits a whole list into segment values in index order. */
export function split<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

export class SegmentLog<T> {
  readonly layout: Layout;
  private readonly kv: SegmentKv;
  /** Index of the last segment holding entries (0 when the log is empty). */
  private tailIndex = 0;
  private tail: T[] = [];
  /** Full segments read so far; they never change again. */
  private readonly full = new Map<number, T[]>();

  constructor(kv: SegmentKv, layout: Layout) {
    this.kv = kv;
    this.layout = layout;
  }

  /** Entries in the log as the tail places them (what the next position is). */
  get length(): number {
    return this.tailIndex * this.layout.size + this.tail.length;
  }

  /** The number of segment keys in use. */
  get segments(): number {
    return this.length === 0 ? 0 : this.tailIndex + 1;
  }

  /** The tail segment's entries (read-only view). */
  tailEntries(): readonly T[] {
    return this.tail;
  }

  get tailStart(): number {
    return this.tailIndex * this.layout.size;
  }

  fields(): SegmentFields {
    return { segmentPrefix: this.layout.prefix, segmentSize: this.layout.size, segments: this.segments };
  }

  private async read(index: number): Promise<T[] | null> {
    const v = await this.kv.get(segmentKey(this.layout.prefix, index));
    return Array.isArray(v) ? (v as T[]) : null;
  }

  /**
   * Finds the tail from what the anchor claims. The anchor is written after
   * the segments, so it may lag one write behind them: a full tail makes us
   * look at the next index too. A missing tail (deleted by hand) steps back,
   * so the log ends where the stored entries end and verification can say
   * the chain was truncated.
   */
  async open(claimed: { length?: number; segments?: number } = {}): Promise<void> {
    const size = this.layout.size;
    const len = typeof claimed.length === 'number' && claimed.length > 0 ? claimed.length : 0;
    const segs = typeof claimed.segments === 'number' && claimed.segments > 0 ? claimed.segments : 0;
    let index = Math.max(segs - 1, len > 0 ? Math.floor((len - 1) / size) : 0, 0);
    this.full.clear();
    let seg = await this.read(index);
    while (seg === null && index > 0) {
      index -= 1;
      seg = await this.read(index);
    }
    seg ??= [];
    // Forward past full segments the anchor has not caught up with.
    while (seg.length >= size) {
      const next = await this.read(index + 1);
      if (next === null || next.length === 0) break;
      this.full.set(index, seg);
      index += 1;
      seg = next;
    }
    this.tailIndex = index;
    this.tail = seg;
  }

  /**
   * Stores `items` after the current end: the tail segment rewritten with
   * them, and new segments when it fills. Memory moves on only once every
   * write has succeeded, so a failed write leaves the next append to
   * rewrite the same positions.
   */
  async append(items: readonly T[]): Promise<void> {
    const p = this.plan(items);
    for (const [key, value] of p.writes) await this.kv.set(key, value);
    p.apply();
  }

  /**
   * What appending `items` writes (segment keys and values, in order),
   * without writing: for a caller that stores them inside a larger
   * transaction. `apply` moves memory on once that transaction committed;
   * not calling it leaves the log as it was.
   */
  plan(items: readonly T[]): { writes: Array<[string, T[]]>; apply(): void } {
    if (items.length === 0) return { writes: [], apply: () => {} };
    const size = this.layout.size;
    const writes: Array<[number, T[]]> = [];
    let index = this.tailIndex;
    let seg = this.tail.slice();
    // A full tail is final: it is not written again, the items start the next one.
    let changed = false;
    for (const item of items) {
      if (seg.length >= size) {
        if (changed) writes.push([index, seg]);
        index += 1;
        seg = [];
      }
      seg.push(item);
      changed = true;
    }
    writes.push([index, seg]);
    const startIndex = this.tailIndex;
    const startTail = this.tail;
    return {
      writes: writes.map(([i, value]) => [segmentKey(this.layout.prefix, i), value]),
      apply: () => {
        // Planned against a tail that has since moved: another append won.
        if (this.tailIndex !== startIndex || this.tail !== startTail) throw new Error('SEGMENT_PLAN_STALE');
        if (index !== this.tailIndex) this.full.set(this.tailIndex, this.tail);
        for (const [i, value] of writes) if (i !== index) this.full.set(i, value);
        this.tailIndex = index;
        this.tail = seg;
      },
    };
  }

  /** Segment `index` as stored (cached when full), or null when missing. */
  async segment(index: number): Promise<T[] | null> {
    if (index === this.tailIndex) return this.tail;
    if (index > this.tailIndex || index < 0) return null;
    const cached = this.full.get(index);
    if (cached) return cached;
    const seg = await this.read(index);
    // Only a full segment is final; anything else is a damaged store and is
    // read afresh each time.
    if (seg && seg.length === this.layout.size) this.full.set(index, seg);
    return seg;
  }

  /** Every stored entry in segment order; missing segments are skipped. */
  async all(): Promise<T[]> {
    const parts: T[][] = [];
    // The bound is read again after every await: an append may fill the
    // tail meanwhile, and the segment it closed is then read from memory.
    for (let i = 0; i < this.tailIndex; i++) {
      const seg = await this.segment(i);
      if (seg) parts.push(seg);
    }
    parts.push(this.tail);
    return ([] as T[]).concat(...parts);
  }

  /**
   * Segments from the tail back to the first, newest first. For reads of a
   * recent range: the caller stops once a whole segment lies before what it
   * wants, without reading the older ones.
   */
  async *backwards(): AsyncGenerator<{ index: number; entries: readonly T[] }> {
    for (let i = this.tailIndex; i >= 0; i--) {
      const seg = await this.segment(i);
      if (seg) yield { index: i, entries: seg };
    }
  }
}

export interface ConvertSpec<T> {
  kv: SegmentKv & { del(key: string): Promise<unknown> };
  /** The old single-value key. */
  oldKey: string;
  anchorKey: string;
  layout: Layout;
  /** The old value's entries, already in the current entry form. */
  items: readonly T[];
  /** The new anchor: the old anchor's own fields kept, the segment fields beside them. */
  anchor(existing: unknown, fields: SegmentFields): object;
}

export type ConvertOutcome = 'converted' | 'retired' | 'kept';

/**
 * Moves a single-value log into segments. Safe to stop at any point and run
 * again: segments are written first under keys fixed by position (so a
 * repeat rewrites the same keys with the same entries and never doubles
 * one), then the anchor naming them (the switch readers go by), and the old
 * key is removed last. A repeat that finds the anchor already switched only
 * retires the old key, and only when the segments hold at least as many
 * entries as it does; otherwise both are kept ("kept") so nothing is lost.
 */
export async function convertToSegments<T>(spec: ConvertSpec<T>): Promise<ConvertOutcome> {
  const { kv } = spec;
  const existing = await kv.get(spec.anchorKey);
  const switched = layoutOf(existing);
  if (switched) {
    const log = new SegmentLog<T>(kv, switched);
    await log.open(existing as { length?: number; segments?: number });
    if (log.length < spec.items.length) return 'kept';
    await kv.del(spec.oldKey);
    return 'retired';
  }
  const parts = split(spec.items, spec.layout.size);
  for (let i = 0; i < parts.length; i++) await kv.set(segmentKey(spec.layout.prefix, i), parts[i]);
  const fields: SegmentFields = { segmentPrefix: spec.layout.prefix, segmentSize: spec.layout.size, segments: parts.length };
  await kv.set(spec.anchorKey, spec.anchor(existing, fields));
  await kv.del(spec.oldKey);
  return 'converted';
}
