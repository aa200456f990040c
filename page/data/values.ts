/*
 * The script-value rules the shell's store applies to raw JSON values. The
 * in-memory store uses them so that a query, an id or a number series behaves
 * exactly as it does against the real store. Values here are parsed JSON
 * (undefined stands for a missing value).
 */

export type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Truthiness as the page's own language has it. */
export function truthy(v: unknown): boolean {
  if (v === undefined || v === null) return false;
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return v !== 0 && !Number.isNaN(v);
  if (typeof v === 'string') return v.length > 0;
  return true;
}

/** Text form: what the page's String() gives for the value. */
export function jsString(v: unknown): string {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (Array.isArray(v)) return v.map((e) => (e === null || e === undefined ? '' : jsString(e))).join(',');
  if (isPlainObject(v)) return '[object Object]';
  return String(v);
}

/** Text to number by the page's Number() rules. */
export function stringToNumber(text: string): number {
  return Number(text);
}

/** Number value by the page's Number() rules. */
export function toNumber(v: unknown): number {
  if (v === undefined) return NaN;
  if (v === null) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return stringToNumber(v);
  if (Array.isArray(v)) {
    if (v.length === 0) return 0;
    if (v.length === 1) return stringToNumber(jsString(v[0]));
    return NaN;
  }
  return NaN;
}

/** A deep copy through JSON, so stored records never alias the caller's objects. */
export function jsonClone<T>(v: T): T {
  return v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T);
}
