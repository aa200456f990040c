/*
 * Numbers on the wire. The shell's store keeps the listed numeric fields of
 * each collection as text; records are turned into that form before they
 * cross the bridge and back into numbers when they return. Only top-level
 * members are converted: nested lines, tenders and schedules cross as they are.
 */
import { numericFields } from './collections';

type Rec = Record<string, unknown>;

/**
 * A copy of `record` with every listed numeric field that holds a number
 * written as its decimal text. Undefined members are kept (they delete the
 * member in the store); non-numbers are left alone.
 */
export function toWire<T extends Rec | null | undefined>(collection: string, record: T): T {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return record;
  const fields = numericFields(collection);
  let out: Rec | null = null;
  for (const f of fields) {
    const v = (record as Rec)[f];
    if (typeof v === 'number') {
      out ??= { ...(record as Rec) };
      out[f] = String(v);
    }
  }
  return (out ?? record) as T;
}

const ARABIC_DIGITS = /[\u0660-\u0669\u06F0-\u06F9]/g;

/**
 * Reads a stored numeric field: numbers stay; text loses commas and white
 * space, Arabic-Indic and Extended Arabic-Indic digits become 0-9, and it is
 * read as a number. Empty, missing or not a finite number gives null.
 */
export function readWireNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (v === undefined || v === null) return null;
  const text = String(v)
    .replace(/[,\s]/g, '')
    .replace(ARABIC_DIGITS, (d) => String(d.charCodeAt(0) & 0xf));
  if (text === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** A copy of a stored record with every listed numeric field present read back as a number. */
export function fromWire<T>(collection: string, record: T): T {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return record;
  const fields = numericFields(collection);
  const out: Rec = { ...(record as Rec) };
  for (const f of fields) {
    if (f in out) out[f] = readWireNumber(out[f]);
  }
  return out as T;
}

export function fromWireList<T>(collection: string, records: unknown): T[] {
  return Array.isArray(records) ? records.map((r) => fromWire(collection, r as T)) : [];
}
