/*
 * The canonical text of a document: the exact bytes a signature covers.
 * Keys are sorted by UTF-16 code unit (plain `<` on strings, never a
 * locale compare, which would differ between tills), `sig` is dropped at
 * every depth and undefined members vanish, so a document signed here and
 * checked by a supplier's program written in any language agrees byte for
 * byte.
 */

function canon(v: unknown): string {
  if (v === undefined || v === null) return 'null';
  if (typeof v === 'number') return Number.isFinite(v) ? JSON.stringify(v) : 'null';
  if (typeof v === 'string' || typeof v === 'boolean') return JSON.stringify(v);
  if (Array.isArray(v)) return '[' + v.map(canon).join(',') + ']';
  if (typeof v === 'object') {
    const o = v as Record<string, unknown>;
    const keys = Object.keys(o).filter((k) => k !== 'sig' && o[k] !== undefined).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    return '{' + keys.map((k) => JSON.stringify(k) + ':' + canon(o[k])).join(',') + '}';
  }
  return 'null';
}

/** The canonical text of `doc` (what `signDoc` signs). */
export function canonicalText(doc: unknown): string {
  return canon(doc);
}
