/*
 * A document store in page memory that follows the shell store's rules, so
 * the in-memory adapters behave like the real store wherever the page can
 * tell: text comparison in `in`/`eq`, the SQL sort order, voided records
 * hidden, batch all-or-nothing, getMany de-duplication, nextSeq over voided
 * records, member deletion by undefined, the id rule and its errors.
 *
 * Records are held exactly as the real store would hold them (numeric fields
 * as text, see wire.ts); the adapter converts on the way in and out. Every
 * record handed out is a fresh copy. Each collection is a Map in insertion
 * order, which is the store's natural row order; an update keeps a record's
 * place, as an SQL UPDATE keeps its row.
 */
import { COLLECTIONS, isCollection } from './collections';
import { isPlainObject, jsString, jsonClone, toNumber, truthy } from './values';

export type Doc = Record<string, unknown>;

export interface StoreQuery {
  in?: Record<string, unknown>;
  eq?: Record<string, unknown>;
  sort?: unknown;
  limit?: unknown;
  offset?: unknown;
  includeVoided?: unknown;
}

export interface IncResult { id?: unknown; field?: unknown; from: number | null; to: unknown }

interface Row { doc: Doc; live: boolean }

const BIND_ERROR = 'Provided value cannot be bound to SQLite parameter';

function isNullish(v: unknown): boolean {
  return v === undefined || v === null;
}

/** The page's error for reading a member of a nullish document argument. */
function asDoc(raw: unknown, what: string): Doc {
  if (isNullish(raw)) throw new Error(`Cannot read properties of ${jsString(raw)} (reading '${what}')`);
  return isPlainObject(raw) ? raw : {};
}

/**
 * The text an id (or a `voidedAt`) compares as against the store's TEXT id
 * column; null binds NULL and matches nothing. Objects cannot be bound.
 */
function bindKey(v: unknown): string | null {
  if (isNullish(v)) return null;
  if (typeof v === 'boolean') return v ? '1' : '0';
  if (typeof v === 'number' || typeof v === 'string') return String(v);
  throw new Error(BIND_ERROR);
}

/** Whether a `voidedAt` value leaves the row live (it binds NULL); fails like the store for objects. */
function bindsNull(v: unknown): boolean {
  return bindKey(v) === null;
}

/** `bindString`: nullish is NULL, anything else its text form. */
function bindString(v: unknown): string | null {
  return isNullish(v) ? null : jsString(v);
}

const PATH_SEGMENT = /^([^.[\]]*)((?:\[\d+\])*)$/;

/** json_extract(doc, '$.' + path) for the simple paths the page uses (a.b, items[0].id). */
function extract(doc: Doc, path: string): unknown {
  let cur: unknown = doc;
  for (const seg of path.split('.')) {
    const m = PATH_SEGMENT.exec(seg);
    if (!m || m[1] === '') return undefined;
    cur = isPlainObject(cur) ? cur[m[1]] : undefined;
    for (const idx of m[2].matchAll(/\[(\d+)\]/g)) {
      cur = Array.isArray(cur) ? cur[Number(idx[1])] : undefined;
    }
    if (cur === undefined) return undefined;
  }
  return cur;
}

/**
 * The SQL text an extracted value compares as, or null when it is not text
 * (SQL NULL, or an integer/real, which never equals a text parameter).
 */
function sqlText(v: unknown): string | null {
  if (typeof v === 'string') return v;
  if (Array.isArray(v) || isPlainObject(v)) return JSON.stringify(v);
  return null;
}

/** Compares two texts by their UTF-8 bytes (code points), as SQLite's BINARY collation does. */
function compareBinary(a: string, b: string): number {
  const ia = a[Symbol.iterator]();
  const ib = b[Symbol.iterator]();
  for (;;) {
    const x = ia.next();
    const y = ib.next();
    if (x.done || y.done) return x.done ? (y.done ? 0 : -1) : 1;
    const d = x.value.codePointAt(0)! - y.value.codePointAt(0)!;
    if (d !== 0) return d < 0 ? -1 : 1;
  }
}

/** SQLite's ORDER BY over json_extract results: NULL < numbers < text. */
function compareSql(a: unknown, b: unknown): number {
  const rank = (v: unknown) => (isNullish(v) ? 0 : typeof v === 'number' || typeof v === 'boolean' ? 1 : 2);
  const ra = rank(a);
  const rb = rank(b);
  if (ra !== rb) return ra - rb;
  if (ra === 0) return 0;
  if (ra === 1) {
    const na = Number(a);
    const nb = Number(b);
    return na < nb ? -1 : na > nb ? 1 : 0;
  }
  return compareBinary(sqlText(a)!, sqlText(b)!);
}

/** The store's text for a base-36 time or counter. */
function base36(n: number): string {
  if (Number.isNaN(n)) return 'NaN';
  if (!Number.isFinite(n)) return n > 0 ? 'Infinity' : '-Infinity';
  return Math.trunc(n).toString(36);
}

/** Sets each member of `from` on `to` in order; undefined deletes, as the store's Set does. */
function spread(to: Doc, from: Doc): void {
  const copy = jsonClone(from) as Doc; // one copy; JSON drops the undefined members
  for (const k of Object.keys(from)) {
    if (from[k] === undefined) delete to[k];
    else to[k] = copy[k];
  }
}

function setOrDelete(doc: Doc, key: string, v: unknown): void {
  if (v === undefined) delete doc[key];
  else doc[key] = jsonClone(v);
}

/** A key-value change a batch carries, handed to the adapter's key-value side in order. */
export type KvChange = { key: string; value: unknown; del: false } | { key: string; del: true };

/**
 * Whether a stored member still holds the value a conditional update read,
 * by the shell store's rule: absent and null are alike; texts, numbers and
 * booleans compare by kind and value; arrays and objects by their JSON text.
 */
function sameMember(stored: unknown, want: unknown): boolean {
  if (isNullish(stored) || isNullish(want)) return isNullish(stored) && isNullish(want);
  if (typeof stored !== typeof want || Array.isArray(stored) !== Array.isArray(want)) return false;
  if (typeof stored === 'object') return JSON.stringify(stored) === JSON.stringify(want);
  return stored === want;
}

/** A key-value key as the store binds it; nullish keys are refused. */
function kvKey(v: unknown): string {
  const key = bindKey(v);
  if (key === null) throw new Error('KEY_REQUIRED');
  return key;
}

export class MemStore {
  private cols = new Map<string, Map<string, Row>>();
  private counter = 0;
  private orphan = 0;

  constructor() {
    for (const c of COLLECTIONS) this.cols.set(c, new Map());
  }

  private table(name: unknown): Map<string, Row> {
    if (!isCollection(name)) throw new Error('UNKNOWN_COLLECTION:' + jsString(name));
    return this.cols.get(name)!;
  }

  /** The store's id rule: prefix-time36-counter36; the counter is shared by all collections. */
  nextID(prefix: string, at: unknown): string {
    this.counter += 1;
    const t = truthy(at) ? toNumber(at) : 0;
    return `${prefix}-${base36(t)}-${base36(this.counter)}`;
  }

  list(collection: unknown, query?: unknown, where?: (doc: Doc) => boolean): Doc[] {
    const rows = this.table(collection);
    const q: StoreQuery = isNullish(query) ? {} : asDoc(query, 'in');
    const conds: Array<(d: Doc) => boolean> = [];
    if (isPlainObject(q.in)) {
      for (const [name, vals] of Object.entries(q.in)) {
        if (vals === undefined) continue; // dropped when the query is sent as JSON
        if (!Array.isArray(vals) || vals.length === 0) return [];
        const path = name.replace(/[^A-Za-z0-9_.[\]$]/g, '');
        const allowed = new Set(vals.map(bindString).filter((v): v is string => v !== null));
        conds.push((d) => {
          const t = sqlText(extract(d, path));
          return t !== null && allowed.has(t);
        });
      }
    }
    if (isPlainObject(q.eq)) {
      for (const [name, val] of Object.entries(q.eq)) {
        if (val === undefined) continue;
        const path = name.replace(/[^A-Za-z0-9_.[\]$]/g, '');
        const want = bindString(val);
        conds.push((d) => want !== null && sqlText(extract(d, path)) === want);
      }
    }
    const all = truthy(q.includeVoided);
    let out: Doc[] = [];
    for (const row of rows.values()) {
      if (!all && !row.live) continue;
      if (!conds.every((c) => c(row.doc))) continue;
      if (where && !where(row.doc)) continue;
      out.push(row.doc);
    }
    if (truthy(q.sort)) {
      let field: string;
      let dir: string;
      if (Array.isArray(q.sort)) {
        field = q.sort.length > 0 ? jsString(q.sort[0]) : 'undefined';
        dir = q.sort.length > 1 ? jsString(q.sort[1]) : 'undefined';
      } else {
        field = jsString(q.sort);
        dir = 'asc';
      }
      const f = field.replace(/[^A-Za-z0-9_]/g, '');
      const sign = dir === 'desc' ? -1 : 1;
      out = out
        .map((d, i) => ({ d, i }))
        .sort((a, b) => sign * compareSql(a.d[f], b.d[f]) || a.i - b.i)
        .map((x) => x.d);
    }
    if (truthy(q.limit)) {
      let limit = toNumber(q.limit);
      let offset = toNumber(q.offset);
      if (Number.isNaN(limit)) limit = 0;
      if (Number.isNaN(offset)) offset = 0;
      if (!Number.isInteger(limit) && Number.isFinite(limit)) throw new Error('datatype mismatch');
      const start = Math.max(0, offset);
      out = limit < 0 || !Number.isFinite(limit) ? out.slice(start) : out.slice(start, start + limit);
    }
    return out.map((d) => jsonClone(d));
  }

  get(collection: unknown, id: unknown): Doc | null {
    const rows = this.table(collection);
    const key = bindKey(id);
    const row = key === null ? undefined : rows.get(key);
    return row ? jsonClone(row.doc) : null;
  }

  /** Each found record once, in the store's row order (not the order asked). */
  getMany(collection: unknown, ids: unknown): Doc[] {
    if (!Array.isArray(ids) || ids.length === 0) return [];
    const rows = this.table(collection);
    const keys = new Set(ids.map(bindKey));
    const out: Doc[] = [];
    for (const [key, row] of rows) if (keys.has(key)) out.push(jsonClone(row.doc));
    return out;
  }

  count(collection: unknown): number {
    let n = 0;
    for (const row of this.table(collection).values()) if (row.live) n += 1;
    return n;
  }

  isEmpty(): boolean {
    for (const rows of this.cols.values()) if (rows.size > 0) return false;
    return true;
  }

  create(collection: unknown, document: unknown, prefix: unknown, at: unknown): Doc {
    const rows = this.table(collection);
    const given = asDoc(document, 'id');
    let madeId: string | null = null;
    if (isNullish(given.id)) {
      const p = truthy(prefix) ? jsString(prefix) : (collection as string).charAt(0);
      // The counter starts again with every process, and while the guarded
      // clock holds every write at one time an id made now can equal one
      // made before a reload: step on to the first id the table does not hold.
      do madeId = this.nextID(p, at);
      while (rows.has(madeId));
    }
    const doc: Doc = { id: madeId ?? given.id };
    setOrDelete(doc, 'createdAt', at);
    doc.voidedAt = null;
    spread(doc, given);
    if (isNullish(doc.id)) doc.id = madeId;
    this.insert(collection as string, rows, doc);
    return jsonClone(doc);
  }

  private insert(collection: string, rows: Map<string, Row>, doc: Doc): void {
    let key = bindKey(doc.id);
    const live = bindsNull(doc.voidedAt);
    if (key === null) {
      // A NULL id is accepted by the store's table but can never be read back by id.
      this.orphan += 1;
      key = `\u0000orphan${this.orphan}`;
    } else if (rows.has(key)) {
      throw new Error(`UNIQUE constraint failed: ${collection}.id`);
    }
    rows.set(key, { doc, live });
  }

  private mustRow(collection: unknown, id: unknown): { rows: Map<string, Row>; key: string; row: Row } {
    const rows = this.table(collection);
    const key = bindKey(id);
    const row = key === null ? undefined : rows.get(key);
    if (!row || key === null) throw new Error(`NOT_FOUND:${collection as string}:${jsString(id)}`);
    return { rows, key, row };
  }

  update(collection: unknown, id: unknown, patch: unknown, at: unknown): Doc {
    const { rows, key, row } = this.mustRow(collection, id);
    const doc: Doc = { ...row.doc };
    if (!isNullish(patch) && isPlainObject(patch)) spread(doc, patch);
    setOrDelete(doc, 'updatedAt', at);
    const live = bindsNull(doc.voidedAt);
    rows.set(key, { doc, live });
    return jsonClone(doc);
  }

  void(collection: unknown, id: unknown, reason: unknown, user: unknown, at: unknown): Doc {
    const { rows, key, row } = this.mustRow(collection, id);
    if (truthy(row.doc.voidedAt)) return jsonClone(row.doc);
    const doc: Doc = { ...row.doc };
    setOrDelete(doc, 'voidedAt', at);
    doc.voidReason = truthy(reason) ? jsonClone(reason) : '';
    const u = isPlainObject(user) ? user : {};
    doc.voidedBy = isNullish(u.userId) ? null : jsonClone(u.userId);
    doc.voidedByName = isNullish(u.userName) ? null : jsonClone(u.userName);
    const live = bindsNull(at);
    rows.set(key, { doc, live });
    return jsonClone(doc);
  }

  increment(collection: unknown, deltas: unknown, at: unknown): IncResult[] {
    const rows = this.table(collection);
    const list = Array.isArray(deltas) ? deltas : [];
    const out: IncResult[] = [];
    for (const raw of list) {
      const delta = asDoc(raw, 'id');
      const key = bindKey(delta.id);
      const row = key === null ? undefined : rows.get(key);
      if (!row) continue;
      const field = jsString(delta.field);
      let current = toNumber(row.doc[field]);
      if (Number.isNaN(current)) current = 0;
      const step = truthy(delta.by) ? toNumber(delta.by) : 0;
      const sum = current + step;
      const stored = Number.isFinite(sum) ? sum : null;
      this.update(collection, delta.id, { [field]: stored }, at);
      const res: IncResult = { from: Number.isFinite(current) ? current : null, to: stored };
      const ordered: IncResult = {} as IncResult;
      if (delta.id !== undefined) ordered.id = delta.id;
      if (delta.field !== undefined) ordered.field = delta.field;
      out.push(Object.assign(ordered, res));
    }
    return out;
  }

  /** The collections as they are now, for `restore` (rows are replaced, never changed in place). */
  snapshot(): unknown {
    return new Map([...this.cols].map(([k, v]) => [k, new Map(v)]));
  }

  restore(saved: unknown): void {
    this.cols = saved as Map<string, Map<string, Row>>;
  }

  /**
   * All operations or none: a failure restores every collection as it was.
   * Key-value operations are checked here and handed to `kv` in order; the
   * adapter writes them once every record operation has succeeded.
   */
  batch(operations: unknown, at: unknown, kv: KvChange[] = []): unknown[] {
    const ops = Array.isArray(operations) ? operations : [];
    const saved = new Map([...this.cols].map(([k, v]) => [k, new Map(v)]));
    try {
      const results: unknown[] = [];
      for (const raw of ops) {
        const op = asDoc(raw, 'op');
        switch (jsString(op.op)) {
          case 'create': {
            let prefix = op.prefix;
            if (isNullish(prefix)) {
              const name = jsString(op.name);
              prefix = name === '' ? undefined : name.charAt(0);
            }
            results.push(this.create(op.name, op.dto, prefix, at));
            break;
          }
          case 'update':
            if (!isNullish(op.expect)) {
              const want = asDoc(op.expect, 'id');
              const { row } = this.mustRow(op.name, op.id);
              for (const k of Object.keys(want)) {
                if (!sameMember(row.doc[k], want[k])) throw new Error(`CHANGED:${op.name as string}:${jsString(op.id)}:${k}`);
              }
            }
            results.push(this.update(op.name, op.id, op.patch, at));
            break;
          case 'increment':
            results.push(this.increment(op.name, op.deltas, at));
            break;
          case 'dataWrite': {
            const key = kvKey(op.key);
            if (op.value === undefined) throw new Error('NOT NULL constraint failed: kv.value');
            kv.push({ key, value: jsonClone(op.value), del: false });
            results.push(true);
            break;
          }
          case 'dataDel':
            kv.push({ key: kvKey(op.key), del: true });
            results.push(true);
            break;
          default:
            throw new Error('BATCH_OP:' + jsString(op.op));
        }
      }
      return results;
    } catch (e) {
      this.cols = saved;
      throw e;
    }
  }

  nextSeq(collection: unknown, field?: unknown, prefix?: unknown): string {
    const rows = this.table(collection);
    const f = field === undefined ? 'no' : jsString(field).replace(/[^A-Za-z0-9_]/g, '');
    const p = prefix === undefined ? '' : jsString(prefix);
    let largest = 0;
    for (const row of rows.values()) {
      const v = row.doc[f];
      let text: string;
      if (isNullish(v)) text = '';
      else if (typeof v === 'boolean') text = v ? '1' : '0';
      else if (typeof v === 'string') text = v;
      else if (typeof v === 'number') text = String(v);
      else text = JSON.stringify(v);
      if (p !== '' && !text.startsWith(p)) continue;
      const rest = text.slice(p.length);
      if (!/^[0-9]+$/.test(rest)) continue;
      largest = Math.max(largest, Number(rest));
    }
    return p + String(largest + 1);
  }

  /** Seeds an empty store in one step; a store holding any record is left alone. */
  seedFrom(input: unknown, at: unknown): { seeded: number } {
    if (!this.isEmpty()) return { seeded: 0 };
    const set = isPlainObject(input) ? input : {};
    const saved = new Map([...this.cols].map(([k, v]) => [k, new Map(v)]));
    let seeded = 0;
    try {
      for (const [name, arr] of Object.entries(set)) {
        if (!isCollection(name) || !Array.isArray(arr)) continue;
        const rows = this.cols.get(name)!;
        for (const raw of arr) {
          const el = asDoc(raw, 'id');
          const doc: Doc = {};
          setOrDelete(doc, 'createdAt', at);
          doc.voidedAt = null;
          spread(doc, el);
          this.insert(name, rows, doc);
          seeded += 1;
        }
      }
    } catch (e) {
      this.cols = saved;
      throw e;
    }
    return { seeded };
  }

  /** Replaces every collection with the records given (already in stored form); others become empty. */
  replaceAll(collections: Record<string, Doc[] | undefined>): void {
    for (const c of COLLECTIONS) {
      const rows = new Map<string, Row>();
      this.cols.set(c, rows);
      for (const rec of collections[c] ?? []) {
        const doc: Doc = {};
        spread(doc, rec);
        this.insert(c, rows, doc);
      }
    }
  }

  /** The names of the collections. */
  collections(): string[] {
    return [...COLLECTIONS];
  }
}
