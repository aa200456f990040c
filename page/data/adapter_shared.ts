/*
 * What the bridge and in-memory adapters do alike around the store: wire
 * conversion of batch operations and results, and getMany's order.
 */
import type { BatchOp, Rec } from './adapter';
import { fromWire, toWire } from './wire';

/** A batch operation with its `dto` or `patch` in the store's text form. */
export function opToWire(op: BatchOp): BatchOp {
  if (op && typeof op === 'object') {
    if (op.op === 'create' && op.dto) return { ...op, dto: toWire(op.name, op.dto) };
    if (op.op === 'update') {
      const out = op.patch ? { ...op, patch: toWire(op.name, op.patch) } : { ...op };
      // Expected values are compared with the stored text, so they travel the same way.
      if (op.expect) out.expect = toWire(op.name, op.expect);
      return out;
    }
  }
  return op;
}

/** Batch results with created and updated records read back into numbers. */
export function batchFromWire(ops: BatchOp[], results: unknown): unknown[] {
  if (!Array.isArray(results)) return [];
  return results.map((r, i) => {
    const op = ops[i];
    return op && (op.op === 'create' || op.op === 'update') ? fromWire(op.name, r) : r;
  });
}

/**
 * The records found, in the order of the ids asked for, each once. The store
 * answers in its own row order; the page relies on the order it asked.
 */
export function orderByIds<T extends Rec>(records: T[], ids: unknown[]): T[] {
  const byId = new Map<string, T>();
  for (const r of records) byId.set(String(r.id), r);
  const out: T[] = [];
  for (const id of ids) {
    const key = String(id);
    const r = byId.get(key);
    if (r) {
      out.push(r);
      byId.delete(key);
    }
  }
  return out;
}

/** The seed set's arrays, each record in the store's text form. */
export function seedArraysToWire(set: Record<string, unknown>): Record<string, Rec[]> {
  const out: Record<string, Rec[]> = {};
  for (const [name, value] of Object.entries(set)) {
    if (Array.isArray(value)) out[name] = value.map((r) => toWire(name, r as Rec));
  }
  return out;
}
