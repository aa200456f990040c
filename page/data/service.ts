/*
 * The collection service: the one way most collections are written. Every
 * write follows the same order: check the context and rights, write, note
 * the write time, run the collection's own after-action, journal it, and
 * tell open screens through the bus.
 *
 * A new document is written in one store batch with its journal entry and
 * the drawer movements it makes (its postings, worked out from the record
 * before it is written), so a till that stops at any point leaves the
 * document with its cash and its entry, or none of them.
 *
 * In training mode records are written as usual, but nothing reaches the
 * journal or the drawer ledger.
 */
import type { Query, Rec } from './adapter';
import { emit } from './bus';
import { businessDay, markWrite, now } from './clock';
import type { CollectionName } from './collections';
import { ID_PREFIX } from './collections';
import { applyShapeDefaults } from './defaults';
import { batchWithLogs, type BatchLogs } from './batch_logs';
import { hooks } from './hooks';
import { documentId } from './ids';
import { io, isTraining } from './io';
import type { MovementInput } from './ledger';
import { STAMP_FIELDS, type ActionContext } from './stamp';

export type AfterCreate = (row: Rec, ctx: ActionContext) => Promise<unknown> | unknown;
export type AfterVoid = (voided: Rec, old: Rec, ctx: ActionContext) => Promise<unknown> | unknown;

/** A drawer movement a document makes, before it is stamped. */
export type Posting = Omit<MovementInput, 'stamp'>;

/** The drawer movements of a new document and the ledger they are written to, in the document's batch. */
export interface Postings {
  onCreate(row: Rec): Posting[];
  ledger: BatchLogs['ledger'];
}

export interface ServiceConfig {
  name: CollectionName;
  /** Id prefix; defaults to the collection's own. */
  prefix?: string;
  /** Permission keys for each write; any one of a list suffices. */
  create: string | string[];
  update: string | string[];
  void: string | string[];
  afterCreate?: AfterCreate;
  afterVoid?: AfterVoid;
  postings?: Postings;
}

export interface CollectionService<T extends Rec = Rec> {
  readonly name: CollectionName;
  list(query?: Query): Promise<T[]>;
  get(id: string): Promise<T | null>;
  count(): Promise<number>;
  create(record: Rec, ctx: ActionContext): Promise<T>;
  update(id: string, patch: Rec, ctx: ActionContext): Promise<T>;
  void(id: string, reason: string, ctx: ActionContext): Promise<T>;
  /** Installs the after-create / after-void actions and the drawer postings of new documents. */
  setActions(actions: { afterCreate?: AfterCreate; afterVoid?: AfterVoid; postings?: Postings }): void;
}

const keyList = (k: string | string[]) => (Array.isArray(k) ? k : [k]);

/** Fails unless the context may write with one of `keys`. */
export function checkContext(ctx: ActionContext | null | undefined, keys: string | string[]): void {
  if (!ctx?.stamp?.userId) throw new Error('MISSING_STAMP');
  if (ctx.readOnly) throw new Error('VIEW_AS_READONLY');
  const list = keyList(keys);
  const can = hooks().can;
  if (!list.some((k) => can(ctx.user, k))) throw new Error('FORBIDDEN:' + list.join('|'));
}

function amountOf(r: Rec | null | undefined): unknown {
  return r?.total ?? r?.amount ?? null;
}

/** The record's number as the shop writes it ("S1466", "J-664"), when it has one. */
function numberOf(r: Rec | null | undefined): { no?: string } {
  return typeof r?.no === 'string' && r.no ? { no: r.no } : {};
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** A collection that moves no cash writes to no ledger. */
const NO_LEDGER: BatchLogs['ledger'] = { within: (_inputs, store) => store([], []) };

export function makeService<T extends Rec = Rec>(config: ServiceConfig): CollectionService<T> {
  const { name } = config;
  const prefix = config.prefix ?? ID_PREFIX[name];
  let afterCreate = config.afterCreate;
  let afterVoid = config.afterVoid;
  let postings = config.postings;
  // Voids of one record run one after another, so a second void (a double
  // click, a retry) sees the first one's result and does nothing.
  const voiding = new Map<string, Promise<unknown>>();

  async function voidOnce(id: string, reason: string, ctx: ActionContext): Promise<T> {
    const old = await io.get<T>(name, id);
    if (!old) throw new Error(`NOT_FOUND:${name}:${id}`);
    // Already voided: its reversal was posted by the first void. Posting it
    // again would count the money twice.
    if (old.voidedAt !== null && old.voidedAt !== undefined) return old;
    const row = await io.void<T>(name, id, reason, ctx.stamp);
    markWrite();
    const training = isTraining();
    if (afterVoid && !training) await afterVoid(row, old, ctx);
    if (!training) {
      await hooks().append({
        type: `${name}.void`,
        severity: 'void',
        // The record's number, where it has one, names it in the journal's sentence; the id is for machines.
        payload: { id: row.id, ...numberOf(old), reason, amount: amountOf(old) },
        stamp: ctx.stamp,
      });
    }
    emit(name, { op: 'void', row });
    return row;
  }

  return {
    name,
    list: (query?: Query) => io.list<T>(name, query),
    get: (id: string) => io.get<T>(name, id),
    count: () => io.count(name),

    async create(record: Rec, ctx: ActionContext): Promise<T> {
      checkContext(ctx, config.create);
      const base: Rec = {};
      for (const f of STAMP_FIELDS) base[f] = ctx.stamp[f];
      const merged = applyShapeDefaults(name, { ...base, ...record }, ctx.stamp);
      if (merged.day === undefined || merged.day === null) {
        const at = Number(merged.at);
        merged.day = businessDay(Number.isFinite(at) ? at : now());
      }
      const training = isTraining();
      const dto: Rec = { ...merged, id: typeof merged.id === 'string' && merged.id ? merged.id : documentId(prefix, Number(merged.at) || now()) };
      const entry = { type: `${name}.create`, severity: 'info', payload: { id: dto.id, ...numberOf(dto), amount: amountOf(dto) }, stamp: ctx.stamp };
      // An after-action may still take the document back: its entry then waits for it.
      const entries = training || afterCreate ? [] : [entry];
      const moves = training || !postings ? [] : postings.onCreate(dto).map((p) => ({ ...p, stamp: ctx.stamp }));
      const logs: BatchLogs = { journal: { within: (inputs, store) => hooks().journalWithin(inputs as never, store as never) }, ledger: postings?.ledger ?? NO_LEDGER };
      const written = await batchWithLogs(io, { ops: [{ op: 'create', name, dto, prefix }], journal: entries as never, ledger: moves }, logs);
      const row = written.results[0] as T;
      markWrite();
      if (afterCreate && !training) {
        try {
          await afterCreate(row, ctx);
        } catch (e) {
          try {
            await io.void(name, row.id, 'ROLLBACK:' + messageOf(e), ctx.stamp);
          } catch {
            // The first failure is the one to report.
          }
          throw e;
        }
        await hooks().append(entry);
      }
      emit(name, { op: 'create', row });
      return row;
    },

    async update(id: string, patch: Rec, ctx: ActionContext): Promise<T> {
      checkContext(ctx, config.update);
      const row = await io.update<T>(name, id, {
        ...patch,
        updatedBy: ctx.stamp.userId,
        updatedByName: ctx.stamp.userName,
      });
      markWrite();
      if (!isTraining()) {
        await hooks().append({
          type: `${name}.update`,
          severity: 'info',
          payload: { id, fields: Object.keys(patch ?? {}) },
          stamp: ctx.stamp,
        });
      }
      emit(name, { op: 'update', row });
      return row;
    },

    async void(id: string, reason: string, ctx: ActionContext): Promise<T> {
      checkContext(ctx, config.void);
      if (typeof reason !== 'string' || reason.trim() === '') throw new Error('VOID_NEEDS_REASON');
      const before = voiding.get(id);
      const run = (before ?? Promise.resolve()).catch(() => {}).then(() => voidOnce(id, reason, ctx));
      voiding.set(id, run);
      try {
        return await run;
      } finally {
        if (voiding.get(id) === run) voiding.delete(id);
      }
    },

    setActions(actions) {
      if ('afterCreate' in actions) afterCreate = actions.afterCreate;
      if ('afterVoid' in actions) afterVoid = actions.afterVoid;
      if ('postings' in actions) postings = actions.postings;
    },
  };
}
