/*
 * The catalogue service: units and their status machine, item stock moves
 * and goods in, the stock count, models (form, library, price-list import),
 * brands and the IMEI trace. Every write follows the common order: check
 * the context and rights, check the inputs, write (one batch where several
 * records change), journal, tell open screens.
 *
 * Everything it touches comes in through `deps`, so tests run it over an
 * in-memory store with a stepping clock and the bench runs it over the real
 * store through the bridge.
 */
import { CodedError as CatalogueError, isLive, num } from '../../data/record';
import type { Adapter, BatchOp, Rec } from '../../data/adapter';
import { emit as busEmit } from '../../data/bus';
import { businessDay as clockBusinessDay, markWrite as clockMarkWrite, now as clockNow } from '../../data/clock';
import { hooks } from '../../data/hooks';
import { io as pageIo, isTraining } from '../../data/io';
import { approvals as pageApprovals } from '../../data/journal_approvals';
import { persist as pagePersist } from '../../data/persist';
import { services as pageServices } from '../../data/services';
import { STAMP_FIELDS, type ActionContext } from '../../data/stamp';
import { limit as staffLimit } from '../staff';
import { LIBRARY, LIBRARY_BRANDS, LIBRARY_PICTURES, pictureKey } from './library';
import {
  brandKey, brandList, checkUnitPrice, countDifferences, countNeedsApproval, DEFAULT_REORDER, floorAbovePrice,
  floorFor, isFresh, ITEM_CATEGORIES, keptLines, lockReason, logoValid, lowStockSeverity, modelDisplayName, modelKey,
  DOCUMENT_REASONS, normaliseCondition, normaliseKind, parsePriceList, planBrandRename, planPriceList, readImei, reasonRule,
  intakeVoidBlock, receiveCosts, REINTAKE_FROM, snapBrand, TRANSITIONS, stockLevel, sumByItem, transitionRight, type BrandRow, type PricePlan,
} from './rules';
import type {
  CountLine, CountScope, CountSession, CustomBrand, Item, LibraryEntry, Model, StockLine, StockMove, StockReason, Unit,
  UnitStatus,
} from './types';

export const STOCKTAKE_KEY = 'stocktake';
export const BRANDS_KEY = 'brands.custom';

export interface KeyValueStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  del(key: string): Promise<unknown>;
}

export interface ApprovalsLike {
  request(input: { key: string; amount?: number | null; ceiling?: number | null; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): Promise<{ id: string; state: string }>;
}

export interface CatalogueDeps {
  io?: Adapter;
  persist?: KeyValueStore;
  now?: () => number;
  businessDay?: (t: number) => string;
  markWrite?: (at?: number) => number;
  can?: (user: unknown, key: string) => boolean;
  limit?: (user: unknown, key: string) => number;
  append?: (entry: { type: string; severity?: string; payload?: Record<string, unknown>; stamp: ActionContext['stamp'] }) => Promise<unknown>;
  approvals?: ApprovalsLike;
  emit?: (topic: string, payload: unknown) => void;
  training?: () => boolean;
  /** Shop settings the catalogue reads. */
  settings?: () => { warrantyMonths?: number; staleDays?: number };
  /** The return windows of repair jobs, as covers (the bench's rule; see setRepairWindows). */
  repairWindows?: (jobs: Rec[]) => Rec[];
}

/**
 * The bench's rule for the return window a collected repair gives. The bench
 * module hands it over when it is installed, because the bench itself uses
 * the catalogue and the catalogue may not reach back into it.
 */
let benchWindows: (jobs: Rec[]) => Rec[] = () => [];
export function setRepairWindows(fn: ((jobs: Rec[]) => Rec[]) | null): void {
  benchWindows = fn ?? (() => []);
}

/** A failure whose message is a code (the page's one coded error). */
export { CatalogueError };

/** The library's picture of a model typed by hand, when the library has one. */
function libraryPicture(brand: string, name: string): string {
  const key = pictureKey(brand, name);
  return LIBRARY_PICTURES.has(key) ? key : '';
}

const live = isLive;
const text = (v: unknown): string => String(v ?? '').trim();

/** Statuses of a unit that is still the shop's to hold. */
const IN_SHOP: UnitStatus[] = ['stock', 'reserved', 'repair', 'transit'];

export interface IntakeInput {
  imei: unknown;
  imei2?: unknown;
  serial?: string;
  modelId?: string;
  modelName?: string;
  storage?: string;
  colour?: string;
  condition?: unknown;
  grade?: unknown;
  batteryHealth?: unknown;
  cost?: unknown;
  price?: unknown;
  source?: 'supplier' | 'tradein';
  sourceName?: string;
  ownership?: string;
  note?: string;
  photo?: string;
  receivedAt?: number;
  siteId?: string;
  fromTransferId?: string | null;
  statusRefId?: string | null;
  statusRefNo?: string | null;
  /** The purchase the unit arrived with, so a receipt's counts can be rebuilt from the units. */
  purchaseId?: string | null;
}

export interface MoveInput {
  unit: Unit | string;
  to: string;
  refId?: string | null;
  refNo?: string | null;
  note?: string | null;
  customerId?: string | null;
  under?: string | null;
}

export interface StockMoveInput {
  lines: readonly StockLine[];
  reason: StockReason | string;
  refId?: string | null;
  refNo?: string | null;
  note?: string | null;
}

export interface LibraryPick {
  entry: LibraryEntry;
  storages: string[];
  colours: string[];
  price: number;
  cost: number;
  warrantyMonths?: number;
}

export function createCatalogueService(deps: CatalogueDeps = {}) {
  const io = deps.io ?? pageIo;
  const kv = deps.persist ?? pagePersist;
  const now = deps.now ?? clockNow;
  const businessDay = deps.businessDay ?? clockBusinessDay;
  const markWrite = deps.markWrite ?? clockMarkWrite;
  const can = deps.can ?? ((u: unknown, k: string) => hooks().can(u as never, k));
  const limit = deps.limit ?? ((u: unknown, k: string) => staffLimit(u as never, k));
  const training = deps.training ?? isTraining;
  const appendRaw = deps.append ?? ((e) => hooks().append(e));
  const approvals = deps.approvals ?? pageApprovals;
  const emit = deps.emit ?? busEmit;
  const settings: NonNullable<CatalogueDeps['settings']> = deps.settings ?? (() => ({}));

  // Practice sessions write records but nothing that counts: no journal.
  const append: NonNullable<CatalogueDeps['append']> = async (e) => (training() ? null : appendRaw(e));

  function check(ctx: ActionContext | null | undefined, keys: string | readonly string[] | null): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw new CatalogueError('MISSING_STAMP');
    if (ctx.readOnly) throw new CatalogueError('VIEW_AS_READONLY');
    if (keys === null) return;
    const list = typeof keys === 'string' ? [keys] : keys;
    if (list.length && !list.some((k) => can(ctx.user, k))) throw new CatalogueError('FORBIDDEN:' + list.join('|'));
  }

  function stampFields(ctx: ActionContext): Rec {
    const out: Rec = {};
    for (const f of STAMP_FIELDS) out[f] = ctx.stamp[f];
    return out;
  }

  const by = (ctx: ActionContext) => ({ updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName });

  // ------------------------------------------------------------ units

  /** Every unit whose imei or imei2 is `digits`, voided ones included; live ones first. */
  async function unitsByImei(digits: string): Promise<Unit[]> {
    if (!digits) return [];
    // The imei column is indexed: a scanned number is found without a scan of
    // the table. Only a number that is nobody's first IMEI looks at imei2.
    let found = await io.list<Unit>('units', { eq: { imei: digits }, includeVoided: true });
    if (found.length === 0) found = await io.list<Unit>('units', { eq: { imei2: digits }, includeVoided: true });
    return [...found].sort((a, b) => Number(live(b)) - Number(live(a)));
  }

  /**
   * The live unit an intake of `digits` meets. The first IMEI is found
   * through its index. A second IMEI has no index of its own, and scanning
   * every unit ever sold for it costs half a second at 50,000 units on every
   * new unit scanned; the duplicate that matters, a unit still in the shop,
   * is found through the status index instead. A sold unit known only by its
   * second IMEI is then taken in as a new record rather than revived.
   */
  async function intakeHolder(digits: string): Promise<Unit | null> {
    const byFirst = await io.list<Unit>('units', { eq: { imei: digits }, includeVoided: true });
    const first = byFirst.find(live);
    if (first) return first;
    const inShop = await io.list<Unit>('units', { in: { status: IN_SHOP }, eq: { imei2: digits } });
    return inShop[0] ?? null;
  }

  async function lookupByImei(text: unknown): Promise<Unit | null> {
    const r = readImei(text);
    return (await unitsByImei(r.digits))[0] ?? null;
  }

  function assertSellable(u: Unit | null | undefined): asserts u is Unit {
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    if (!live(u)) throw new CatalogueError('UNIT_NOT_SELLABLE:void', { state: 'void' });
    if (u.status !== 'stock') throw new CatalogueError('UNIT_NOT_SELLABLE:' + u.status, { state: u.status });
  }

  async function intake(input: IntakeInput, ctx: ActionContext, options: { resale?: boolean } = {}) {
    check(ctx, 'unitAdd');
    const r = readImei(input.imei);
    if (!r.accepted) throw new CatalogueError('IMEI_INVALID:' + r.reason, { reading: r });
    const cond = normaliseCondition(input);
    let price = input.price === undefined || input.price === null || input.price === '' ? null : Number(input.price);
    let model: Model | null = null;
    if (input.modelId) model = await io.get<Model>('models', input.modelId);
    if (!options.resale && input.modelId && price !== null) {
      if (!model || !live(model)) throw new CatalogueError('MODEL_NOT_FOUND');
      price = checkUnitPrice(input.price, { base: model.price, floor: model.floor, canSellPrice: can(ctx.user, 'sellPrice') });
    } else if (price !== null) {
      price = checkUnitPrice(input.price, { canSellPrice: true });
    }
    const holder = await intakeHolder(r.digits);
    // A unit that is here, on its way or out for repair is still this shop's:
    // taking the same number in again would duplicate it (a unit in transit
    // would end up in stock at two branches). Only a unit that left the shop
    // (sold, returned to us, lost) may come back.
    if (holder && !REINTAKE_FROM.has(String(holder.status))) {
      throw new CatalogueError('IMEI_TAKEN', { unit: holder });
    }
    const at = now();
    const receivedAt = num(input.receivedAt, at) || at;
    const fields: Rec = {
      imei2: input.imei2 ? readImei(input.imei2).digits || null : null,
      serial: text(input.serial),
      modelId: input.modelId ?? '',
      modelName: input.modelName ?? (model ? modelDisplayName(model) : ''),
      storage: text(input.storage ?? model?.storage ?? ''),
      colour: text(input.colour ?? model?.colour ?? ''),
      ...cond,
      cost: Math.round(num(input.cost)),
      price: price ?? Math.round(num(model?.price)),
      source: input.source ?? 'supplier',
      sourceName: text(input.sourceName),
      ownership: input.ownership ?? 'own',
      note: text(input.note),
      photo: input.photo ?? '',
      imeiCheck: r.check === true,
      ...(input.purchaseId ? { purchaseId: input.purchaseId } : {}),
    };
    if (holder) {
      // Re-intake: the same record comes back, its sale left in the trace
      // (invoices keep it) but no longer on the unit, so it sells again.
      const patch: Rec = {
        ...fields, imei: r.digits, status: 'stock', statusAt: at,
        statusRefId: input.statusRefId ?? null, statusRefNo: input.statusRefNo ?? null, statusNote: '',
        receivedAt, receivedDay: businessDay(receivedAt),
        soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
        returnedCount: num(holder.returnedCount) + 1,
        ...(input.siteId ? { siteId: input.siteId } : {}),
        ...by(ctx),
      };
      const unit = await io.update<Unit>('units', holder.id, patch);
      markWrite();
      await append({ type: 'unit.reintake', severity: 'info', payload: { id: unit.id, imei: r.digits }, stamp: ctx.stamp });
      emit('units', { op: 'update', row: unit });
      return { unit, reused: true, check: r.check === true, reading: r };
    }
    const dto: Rec = {
      ...stampFields(ctx),
      day: businessDay(at),
      ...fields,
      imei: r.digits,
      status: 'stock', statusAt: at, statusRefId: input.statusRefId ?? null, statusRefNo: input.statusRefNo ?? null, statusNote: '',
      receivedAt, receivedDay: businessDay(receivedAt),
      soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
      returnedCount: 0,
      siteId: input.siteId ?? ctx.stamp.siteId ?? 'site-1',
      fromTransferId: input.fromTransferId ?? null,
    };
    const unit = await io.create<Unit>('units', dto, 'u');
    markWrite();
    await append({ type: 'unit.intake', severity: 'info', payload: { id: unit.id, imei: r.digits, cost: unit.cost }, stamp: ctx.stamp });
    emit('units', { op: 'create', row: unit });
    return { unit, reused: false, check: r.check === true, reading: r };
  }

  /**
   * Undoes an intake typed wrong (a mistyped IMEI, a device taken in twice
   * under two numbers): whoever may take stock in voids the unit with a
   * reason, journalled, while it is in stock and has no life beyond that
   * intake. A unit that was sold, came back, arrived from a supplier's
   * delivery, a transfer or a trade-in is refused: its money or its trail
   * is elsewhere, and the document it came with is where it is undone.
   */
  async function voidIntake(id: string, reason: string, ctx: ActionContext): Promise<Unit> {
    check(ctx, 'unitAdd');
    const why = text(reason);
    if (!why) throw new CatalogueError('VOID_NEEDS_REASON');
    const u = await io.get<Unit>('units', id);
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    const blocked = intakeVoidBlock(u);
    if (blocked) throw new CatalogueError('UNIT_VOID_BLOCKED:' + blocked, { why: blocked, state: u.status });
    const unit = await io.void<Unit>('units', id, why, ctx.stamp);
    markWrite();
    await append({ type: 'unit.intakeVoid', severity: 'void', payload: { id: u.id, imei: u.imei, reason: why }, stamp: ctx.stamp });
    emit('units', { op: 'void', row: unit });
    return unit;
  }

  async function edit(id: string, changes: Rec, ctx: ActionContext) {
    check(ctx, 'unitEdit');
    const u = await io.get<Unit>('units', id);
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    const lock = lockReason(u);
    if (lock) throw new CatalogueError('UNIT_LOCKED:' + lock);
    const patch: Rec = {};
    if (changes.imei !== undefined) {
      const r = readImei(changes.imei);
      if (!r.accepted) throw new CatalogueError('IMEI_INVALID:' + r.reason);
      if (r.digits !== u.imei) {
        if (!isFresh(u)) throw new CatalogueError('UNIT_LOCKED:imei');
        const other = (await unitsByImei(r.digits)).find((x) => live(x) && x.id !== u.id);
        if (other) throw new CatalogueError('IMEI_TAKEN', { unit: other });
        patch.imei = r.digits;
        patch.imeiCheck = r.check === true;
      }
    }
    if (changes.condition !== undefined || changes.grade !== undefined || changes.batteryHealth !== undefined) {
      const c = normaliseCondition({
        condition: changes.condition ?? u.condition,
        grade: changes.grade ?? u.grade,
        batteryHealth: changes.batteryHealth !== undefined ? changes.batteryHealth : u.batteryHealth,
      });
      Object.assign(patch, c);
    }
    if (changes.price !== undefined) {
      const model = u.modelId ? await io.get<Model>('models', u.modelId) : null;
      patch.price = checkUnitPrice(changes.price, { base: u.price, floor: model?.floor ?? 0, canSellPrice: can(ctx.user, 'sellPrice') });
    }
    for (const f of ['colour', 'storage', 'note'] as const) if (changes[f] !== undefined) patch[f] = text(changes[f]);
    if (changes.photo !== undefined) patch.photo = changes.photo ?? '';
    const diff: Record<string, { before: unknown; after: unknown }> = {};
    for (const [k, v] of Object.entries(patch)) {
      if (k === 'imeiCheck') continue;
      const before = (u as Rec)[k] ?? null;
      if (before === v || (before === null && v === '')) continue;
      diff[k] = k === 'photo' ? { before: before ? 'photo' : null, after: v ? 'photo' : null } : { before, after: v };
    }
    if (Object.keys(diff).length === 0) return u;
    const out: Rec = {};
    for (const k of Object.keys(diff)) out[k] = patch[k];
    if (diff.imei) out.imeiCheck = patch.imeiCheck;
    const row = await io.update<Unit>('units', id, { ...out, ...by(ctx) });
    markWrite();
    await append({ type: 'unit.edit', severity: 'info', payload: { id, imei: row.imei, changes: diff }, stamp: ctx.stamp });
    emit('units', { op: 'update', row });
    return row;
  }

  /** The batch operations that move a unit; sales and voids add them to their own batch. */
  async function opsForMove(move: MoveInput, ctx: ActionContext): Promise<BatchOp[]> {
    check(ctx, null);
    const u = typeof move.unit === 'string' ? await io.get<Unit>('units', move.unit) : move.unit;
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    const { key, noop } = transitionRight(String(u.status), String(move.to), move.under ?? null);
    if (noop) return [];
    if (key && !can(ctx.user, key)) throw new CatalogueError('FORBIDDEN:' + key);
    const at = now();
    const patch: Rec = {
      status: move.to, statusAt: at, statusRefId: move.refId ?? null, statusRefNo: move.refNo ?? null,
      statusNote: move.note ?? '', ...by(ctx),
    };
    if (move.to === 'sold') {
      Object.assign(patch, { soldInvoiceId: move.refId ?? null, soldNo: move.refNo ?? null, soldAt: at, soldDay: businessDay(at), customerId: move.customerId ?? null });
    }
    if (u.status === 'returned' && move.to === 'stock') {
      Object.assign(patch, { soldInvoiceId: null, soldNo: null, soldAt: null, customerId: null });
    }
    // Moved only from the state it was read in: a unit sold, marked lost or
    // sent away meanwhile fails the whole batch (CHANGED:units:...).
    return [{ op: 'update', name: 'units', id: u.id, patch, expect: { status: u.status ?? null, soldInvoiceId: u.soldInvoiceId ?? null } }];
  }

  /**
   * A move by itself, outside any document. The `under` a void gives (which
   * skips the returns right) belongs to the void's own batch, so it is refused
   * here: a sold device must not walk back to stock without an invoice saying why.
   */
  async function move(input: MoveInput, ctx: ActionContext): Promise<Unit> {
    if (input.under !== undefined && input.under !== null) throw new CatalogueError('DOCUMENT_ONLY:' + String(input.under));
    const u = typeof input.unit === 'string' ? await io.get<Unit>('units', input.unit) : await io.get<Unit>('units', input.unit.id);
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    const ops = await opsForMove({ ...input, unit: u }, ctx);
    if (ops.length === 0) return u;
    await io.batch(ops);
    markWrite();
    if (input.to === 'lost') {
      await append({ type: 'unit.lost', severity: 'stockOut', payload: { id: u.id, imei: u.imei, from: u.status, note: input.note ?? '', cost: u.cost }, stamp: ctx.stamp });
    }
    const row = (await io.get<Unit>('units', u.id))!;
    emit('units', { op: 'update', row });
    return row;
  }

  /**
   * A move made by hand from the IMEI screen: only the unitEdit moves, with a
   * note; a unit going from returned back to stock is graded again first.
   */
  async function manualMove(input: { unit: string; to: UnitStatus; note?: string; regrade?: { condition?: unknown; grade?: unknown; price?: unknown } }, ctx: ActionContext): Promise<Unit> {
    check(ctx, 'unitEdit');
    const u = await io.get<Unit>('units', input.unit);
    if (!u) throw new CatalogueError('UNIT_NOT_FOUND');
    if (!live(u)) throw new CatalogueError('UNIT_LOCKED:void');
    const { key } = transitionRight(u.status, input.to);
    if (key !== 'unitEdit') throw new CatalogueError(`UNIT_STATE:${u.status}->${input.to}`, { from: u.status, to: input.to });
    const regrade = u.status === 'returned' && input.to === 'stock';
    if (!regrade && !text(input.note)) throw new CatalogueError('NOTE_REQUIRED');
    if (regrade) {
      const g = input.regrade ?? {};
      await edit(u.id, { condition: g.condition ?? 'used', grade: g.grade ?? 'B', ...(g.price !== undefined ? { price: g.price } : {}) }, ctx);
    }
    return move({ unit: u.id, to: input.to, note: text(input.note) }, ctx);
  }

  /** Moves the screen may offer this user from the unit's status. */
  function manualTargets(u: Unit, user: unknown): UnitStatus[] {
    if (!live(u) || !can(user, 'unitEdit')) return [];
    return (Object.entries(TRANSITIONS[u.status] ?? {}) as [UnitStatus, string][]).filter(([, k]) => k === 'unitEdit').map(([to]) => to);
  }

  // ------------------------------------------------------------ stock moves

  function stockOps(input: StockMoveInput, ctx: ActionContext, names: ReadonlyMap<string, string> = new Map()): BatchOp[] {
    const rule = reasonRule(input.reason);
    check(ctx, rule.key);
    const lines = keptLines(input.lines).map((l) => ({ ...l, qty: Math.trunc(Number(l.qty)) }));
    if (lines.length === 0) return [];
    const at = now();
    const day = businessDay(at);
    const deltas = [...sumByItem(lines)].filter(([, by]) => by !== 0).map(([id, by]) => ({ id, field: 'qty', by }));
    const ops: BatchOp[] = [];
    if (deltas.length) ops.push({ op: 'increment', name: 'items', deltas });
    for (const l of lines) {
      ops.push({
        op: 'create', name: 'stockMoves', prefix: 'sm',
        dto: {
          ...stampFields(ctx), at, day, itemId: l.itemId, name: l.name ?? names.get(l.itemId) ?? '', qty: l.qty,
          cost: l.cost === undefined || l.cost === null ? null : Math.round(Number(l.cost)),
          reason: input.reason, refId: input.refId ?? null, refNo: input.refNo ?? null, note: input.note ?? '',
        },
      });
    }
    return ops;
  }

  async function opsFor(input: StockMoveInput, ctx: ActionContext): Promise<BatchOp[]> {
    return stockOps(input, ctx);
  }

  async function writeStock(input: StockMoveInput, ctx: ActionContext, ops: BatchOp[]): Promise<unknown[]> {
    if (ops.length === 0) return [];
    const res = await io.batch(ops);
    markWrite();
    const rule = reasonRule(input.reason);
    if (rule.severity) {
      await append({
        type: 'stock.' + input.reason, severity: rule.severity,
        payload: {
          reason: input.reason, refId: input.refId ?? null, refNo: input.refNo ?? null, note: input.note ?? '',
          lines: keptLines(input.lines).map((l) => ({ itemId: l.itemId, qty: Math.trunc(Number(l.qty)) })),
        },
        stamp: ctx.stamp,
      });
    }
    emit('items', { op: 'update' });
    emit('stockMoves', { op: 'create' });
    return res;
  }

  /** A stock move by itself; the reasons that belong to documents are refused (see DOCUMENT_REASONS). */
  async function stockMove(input: StockMoveInput, ctx: ActionContext): Promise<unknown[]> {
    reasonRule(input.reason);
    if (DOCUMENT_REASONS.has(String(input.reason))) throw new CatalogueError('DOCUMENT_ONLY:' + String(input.reason));
    const ids = [...new Set(keptLines(input.lines).map((l) => l.itemId))];
    const items = ids.length ? await io.getMany<Item>('items', ids) : [];
    const names = new Map(items.map((i) => [i.id, i.name]));
    return writeStock(input, ctx, stockOps(input, ctx, names));
  }

  /** Goods in: quantities up, moving average cost updated first, all in one batch. */
  async function receive(input: { lines: readonly StockLine[]; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext) {
    check(ctx, 'stockReceive');
    const lines = keptLines(input.lines).filter((l) => Number(l.qty) > 0).map((l) => ({ ...l, qty: Math.trunc(Number(l.qty)) }));
    if (lines.length === 0) return { ops: 0, costs: new Map<string, number>() };
    const ids = [...new Set(lines.map((l) => l.itemId))];
    const items = await io.getMany<Item>('items', ids);
    const byId = new Map(items.map((i) => [i.id, i]));
    // A move for an item that is not there would be stock nobody can see.
    for (const id of ids) if (!byId.has(id)) throw new CatalogueError('ITEM_NOT_FOUND:' + id);
    const costs = receiveCosts(byId, lines.map((l) => ({ itemId: l.itemId, qty: l.qty, cost: l.cost === undefined || l.cost === '' as unknown ? null : l.cost })));
    const at = now();
    const ops: BatchOp[] = [];
    for (const [id, cost] of costs) {
      if (cost !== Math.round(num(byId.get(id)!.cost))) ops.push({ op: 'update', name: 'items', id, patch: { cost, costAt: at, ...by(ctx) } });
    }
    const move: StockMoveInput = { lines, reason: 'goodsIn', refId: input.refId ?? null, refNo: input.refNo ?? null, note: input.note ?? '' };
    ops.push(...stockOps(move, ctx, new Map(items.map((i) => [i.id, i.name]))));
    await writeStock(move, ctx, ops);
    return { ops: ops.length, costs };
  }

  /** Items at or below their reorder level; parts only while the bench is on. */
  async function lowStock(opts: { partsOn?: boolean } = {}) {
    const items = await io.list<Item>('items');
    const out: Array<{ item: Item; level: 'out' | 'low'; severity: 'high' | 'medium' | 'low' }> = [];
    for (const item of items) {
      if (item.kind === 'part' && opts.partsOn === false) continue;
      const level = stockLevel(item);
      if (level) out.push({ item, level, severity: lowStockSeverity(item.kind, level) });
    }
    const rank = { high: 0, medium: 1, low: 2 };
    return out.sort((a, b) => rank[a.severity] - rank[b.severity] || a.item.qty - b.item.qty);
  }

  // ------------------------------------------------------------ stock count

  async function currentCount(): Promise<CountSession | null> {
    const v = (await kv.get(STOCKTAKE_KEY)) as CountSession | null;
    return v && typeof v === 'object' && v.id && !v.closedAt ? v : null;
  }

  async function startCount(scope: CountScope, ctx: ActionContext): Promise<CountSession> {
    check(ctx, 'stockCount');
    if (scope !== 'accessory' && scope !== 'part') throw new CatalogueError('COUNT_SCOPE:' + String(scope));
    if (await currentCount()) throw new CatalogueError('COUNT_OPEN');
    const startedAt = now();
    const items = await io.list<Item>('items', { eq: { kind: scope } });
    const s: CountSession & { onHand: Record<string, number> } = {
      id: 'ct-' + startedAt, scope, startedAt, day: businessDay(startedAt), by: ctx.stamp.userName ?? '',
      expected: {}, onHand: {}, cost: {}, counted: {}, countedAt: {}, names: {}, closedAt: null,
    };
    for (const i of items) {
      const q = Math.trunc(num(i.qty));
      s.expected[i.id] = Math.max(0, q);
      s.onHand[i.id] = q;
      s.cost[i.id] = Math.round(num(i.cost));
      s.names[i.id] = i.name;
    }
    await kv.set(STOCKTAKE_KEY, s);
    emit('stocktake', { op: 'start', id: s.id });
    return s;
  }

  async function setCount(itemId: string, value: unknown, ctx: ActionContext): Promise<CountSession> {
    check(ctx, 'stockCount');
    const s = await currentCount();
    if (!s) throw new CatalogueError('COUNT_NONE');
    if (!(itemId in s.expected)) throw new CatalogueError('COUNT_ITEM:' + itemId);
    const counted = { ...s.counted };
    const countedAt = { ...(s.countedAt ?? {}) };
    if (value === null || value === undefined || String(value).trim() === '') {
      delete counted[itemId];
      delete countedAt[itemId];
    } else {
      const n = Number(String(value).replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) & 0x0f)));
      if (!Number.isFinite(n)) throw new CatalogueError('COUNT_VALUE');
      counted[itemId] = Math.max(0, Math.trunc(n));
      countedAt[itemId] = now();
    }
    const next = { ...s, counted, countedAt };
    await kv.set(STOCKTAKE_KEY, next);
    return next;
  }

  async function finishCount(ctx: ActionContext) {
    check(ctx, 'stockCount');
    const s = await currentCount();
    if (!s) throw new CatalogueError('COUNT_NONE');
    const finishedAt = now();
    const ids = Object.keys(s.counted);
    const moves = ids.length ? await io.list<StockMove>('stockMoves', { in: { itemId: ids } }) : [];
    const result = countDifferences(s as CountSession & { onHand?: Record<string, number> }, moves.map((m) => ({ itemId: m.itemId, qty: num(m.qty), at: num(m.at), reason: m.reason })), finishedAt);
    const tolerance = limit(ctx.user, 'stocktakeTolerance');
    let approvalId: string | null = null;
    if (countNeedsApproval(result.shortfall, tolerance)) {
      const a = await approvals.request({ key: 'stocktakeTolerance', amount: result.shortfall, ceiling: tolerance, refId: s.id, refNo: s.id }, ctx);
      approvalId = a.id;
    }
    const lines = result.lines.filter((l) => l.book !== 0);
    if (lines.length) {
      await stockMove({
        lines: lines.map((l) => ({ itemId: l.id, qty: l.book, name: l.name, cost: s.cost[l.id] ?? null })),
        reason: 'stocktake', refId: s.id, refNo: s.id, note: '',
      }, ctx);
    }
    await append({
      type: 'stock.count', severity: approvalId ? 'overCeiling' : 'info',
      payload: {
        id: s.id, scope: s.scope, rows: Object.keys(s.expected).length, counted: result.counted, changed: result.lines.length,
        short: result.shortfall, net: result.net, ceiling: Number.isFinite(tolerance) ? tolerance : null, approvalId,
      },
      stamp: ctx.stamp,
    });
    await kv.del(STOCKTAKE_KEY);
    emit('stocktake', { op: 'finish', id: s.id });
    return { id: s.id, lines: result.lines as CountLine[], shortfall: result.shortfall, net: result.net, approvalId, tolerance };
  }

  async function abandonCount(ctx: ActionContext): Promise<void> {
    check(ctx, 'stockCount');
    await kv.del(STOCKTAKE_KEY);
    emit('stocktake', { op: 'abandon' });
  }

  // ------------------------------------------------------------ brands

  async function customBrands(): Promise<CustomBrand[]> {
    const v = await kv.get(BRANDS_KEY);
    return Array.isArray(v) ? (v as CustomBrand[]).filter((b) => b && typeof b.name === 'string') : [];
  }

  async function brands(): Promise<BrandRow[]> {
    const [models, items, stockUnits, custom] = await Promise.all([
      io.list<Model>('models'), io.list<Item>('items', { eq: { kind: 'accessory' } }),
      io.list<Unit>('units', { eq: { status: 'stock' } }), customBrands(),
    ]);
    return brandList({ models, items, stockUnits, custom, library: LIBRARY_BRANDS });
  }

  async function knownBrandNames(): Promise<string[]> {
    return (await brands()).map((b) => b.name);
  }

  async function addBrand(input: { name: unknown; logo?: unknown }, ctx: ActionContext): Promise<CustomBrand> {
    check(ctx, ['modelEdit', 'itemEdit']);
    const name = text(input.name).replace(/\s+/g, ' ');
    if (!name) throw new CatalogueError('BRAND_NAME_REQUIRED');
    const existing = (await brands()).find((b) => b.key === brandKey(name));
    if (existing) throw new CatalogueError('BRAND_EXISTS:' + existing.name, { existing: existing.name });
    if (!logoValid(input.logo)) throw new CatalogueError('BRAND_LOGO_INVALID');
    const brand: CustomBrand = { name, logo: (input.logo as string) || '', at: now(), by: ctx.stamp.userId };
    await kv.set(BRANDS_KEY, [...(await customBrands()), brand]);
    await append({ type: 'brands.add', severity: 'info', payload: { name, logo: !!brand.logo }, stamp: ctx.stamp });
    emit('brands', { op: 'create', name });
    return brand;
  }

  /** Renames a brand everywhere in one batch; onto a brand in use it merges the two. */
  async function renameBrand(fromName: string, toName: string, ctx: ActionContext) {
    check(ctx, 'modelEdit');
    const typed = text(toName).replace(/\s+/g, ' ');
    if (!typed) throw new CatalogueError('BRAND_NAME_REQUIRED');
    const list = await brands();
    const merging = list.find((b) => b.key === brandKey(typed) && b.key !== brandKey(fromName));
    const to = merging ? merging.name : typed;
    const [models, items] = await Promise.all([io.list<Model>('models'), io.list<Item>('items', { eq: { kind: 'accessory' } })]);
    const hit = models.filter((m) => brandKey(m.brand) === brandKey(fromName)).map((m) => m.id);
    const units = hit.length ? await io.list<Unit>('units', { in: { modelId: hit }, includeVoided: true }) : [];
    const plan = planBrandRename(fromName, to, { models, items, units });
    if (plan.items.length) check(ctx, 'itemEdit');
    const stamp = by(ctx);
    const ops: BatchOp[] = [
      ...plan.models.map((m) => ({ op: 'update' as const, name: 'models' as const, id: m.id, patch: { brand: m.brand, ...stamp } })),
      ...plan.items.map((i) => ({ op: 'update' as const, name: 'items' as const, id: i.id, patch: { brand: i.brand, ...stamp } })),
      ...plan.units.map((u) => ({ op: 'update' as const, name: 'units' as const, id: u.id, patch: { modelName: u.modelName, ...stamp } })),
    ];
    if (ops.length) {
      await io.batch(ops);
      markWrite();
    }
    const custom = await customBrands();
    const fromCustom = custom.find((c) => brandKey(c.name) === brandKey(fromName));
    if (fromCustom) {
      const toCustom = custom.some((c) => c !== fromCustom && brandKey(c.name) === brandKey(to));
      const next = toCustom ? custom.filter((c) => c !== fromCustom) : custom.map((c) => (c === fromCustom ? { ...c, name: to } : c));
      await kv.set(BRANDS_KEY, next);
    }
    const counts = { models: plan.models.length, items: plan.items.length, units: plan.units.length };
    await append({ type: 'brands.rename', severity: 'info', payload: { from: fromName, to, ...counts }, stamp: ctx.stamp });
    emit('brands', { op: 'update', from: fromName, to });
    if (counts.models) emit('models', { op: 'update' });
    if (counts.items) emit('items', { op: 'update' });
    if (counts.units) emit('units', { op: 'update' });
    return { to, merged: !!merging, ...counts };
  }

  // ------------------------------------------------------------ models, items, services

  async function saveModel(input: Rec & { id?: string }, ctx: ActionContext): Promise<Model> {
    check(ctx, 'modelEdit');
    const name = text(input.name);
    if (!name) throw new CatalogueError('MODEL_NAME_REQUIRED');
    if (input.price === undefined || input.price === null || input.price === '' || !Number.isFinite(Number(input.price)) || Number(input.price) < 0) {
      throw new CatalogueError('MODEL_PRICE_REQUIRED');
    }
    const price = Math.round(Number(input.price));
    const floor = Math.round(num(input.floor));
    if (floorAbovePrice(price, floor)) throw new CatalogueError('MODEL_UNDER_FLOOR');
    const brand = snapBrand(input.brand, await knownBrandNames());
    const old = input.id ? await io.get<Model>('models', input.id) : null;
    if (input.id && !old) throw new CatalogueError('MODEL_NOT_FOUND');
    const rec: Rec = {
      kind: normaliseKind(input.kind), brand, name, storage: text(input.storage), colour: text(input.colour),
      floor, warrantyMonths: Math.max(0, Math.trunc(num(input.warrantyMonths, settings().warrantyMonths ?? 12))),
      photo: input.photo || old?.photo || libraryPicture(brand, name),
    };
    if (can(ctx.user, 'unitCost') || !old) rec.cost = Math.round(num(input.cost, old?.cost ?? 0));
    const key = modelKey(rec);
    const clash = (await io.list<Model>('models')).find((m) => m.id !== input.id && modelKey(m) === key);
    if (clash) throw new CatalogueError('MODEL_EXISTS', { model: clash });
    // Without sellPrice the price is only proposed; with it the proposal is settled.
    if (can(ctx.user, 'sellPrice')) {
      rec.price = price;
      rec.proposedPrice = 0;
    } else {
      rec.price = old ? old.price : 0;
      rec.proposedPrice = price;
    }
    if (old) return pageServices.models.update(old.id, rec, ctx) as Promise<Model>;
    return pageServices.models.create({ ...rec, tac: text(input.tac) }, ctx) as Promise<Model>;
  }

  async function saveItem(input: Rec & { id?: string }, ctx: ActionContext): Promise<Item> {
    check(ctx, input.id ? 'itemEdit' : 'itemAdd');
    const kind = input.kind === 'part' ? 'part' : 'accessory';
    const name = text(input.name);
    if (!name) throw new CatalogueError('ITEM_NAME_REQUIRED');
    if (input.price === undefined || input.price === null || input.price === '' || !Number.isFinite(Number(input.price)) || Number(input.price) < 0) {
      throw new CatalogueError('ITEM_PRICE_REQUIRED');
    }
    const price = Math.round(Number(input.price));
    const floor = Math.round(num(input.floor));
    if (floorAbovePrice(price, floor)) throw new CatalogueError('MODEL_UNDER_FLOOR');
    const cats = ITEM_CATEGORIES[kind];
    const category = cats.includes(String(input.category)) ? String(input.category) : 'other';
    const old = input.id ? await io.get<Item>('items', input.id) : null;
    if (input.id && !old) throw new CatalogueError('ITEM_NOT_FOUND:' + input.id);
    const rec: Rec = {
      kind, name, category,
      brand: kind === 'accessory' ? snapBrand(input.brand, await knownBrandNames()) : '',
      quality: ['original', 'good', 'copy'].includes(String(input.quality)) ? input.quality : '',
      sku: kind === 'accessory' ? text(input.sku) : '',
      forModel: kind === 'part' ? text(input.forModel) : '',
      price, floor,
      reorderAt: input.reorderAt === undefined || input.reorderAt === '' ? (old?.reorderAt ?? DEFAULT_REORDER[kind]!) : Math.max(0, Math.trunc(num(input.reorderAt))),
      photo: input.photo ?? old?.photo ?? '',
    };
    if (can(ctx.user, 'itemCost') || !old) rec.cost = Math.round(num(input.cost, old?.cost ?? 0));
    // The quantity belongs to stock moves alone.
    if (old) return pageServices.items.update(old.id, rec, ctx) as Promise<Item>;
    return pageServices.items.create({ ...rec, qty: 0, costAt: now() }, ctx) as Promise<Item>;
  }

  /** Library picks to model rows; rows whose key exists are skipped. */
  async function addFromLibrary(picks: readonly LibraryPick[], ctx: ActionContext) {
    check(ctx, 'modelEdit');
    const sell = can(ctx.user, 'sellPrice');
    const have = new Set((await io.list<Model>('models')).map(modelKey));
    const warranty = settings().warrantyMonths ?? 12;
    let created = 0;
    let skipped = 0;
    for (const p of picks) {
      const storages = p.storages.length ? p.storages : [''];
      const colours = p.colours.length ? p.colours : [''];
      for (const storage of storages) {
        for (const colour of colours) {
          const price = Math.max(0, Math.round(num(p.price)));
          const row: Rec = {
            kind: p.entry.kind, brand: p.entry.brand, name: p.entry.name, storage, colour, tac: '',
            cost: Math.max(0, Math.round(num(p.cost))),
            price: sell ? price : 0, floor: sell ? floorFor(price) : 0, proposedPrice: sell ? 0 : price,
            warrantyMonths: p.warrantyMonths ?? warranty, photo: p.entry.photo ?? '',
          };
          const key = modelKey(row);
          if (have.has(key)) {
            skipped += 1;
            continue;
          }
          have.add(key);
          await pageServices.models.create(row, ctx);
          created += 1;
        }
      }
    }
    return { created, skipped };
  }

  // ------------------------------------------------------------ price list

  async function planImport(textIn: string): Promise<PricePlan> {
    return planPriceList(parsePriceList(textIn), await io.list<Model>('models'));
  }

  /**
   * Writes a plan: all creates in one batch, then all updates in one. A user
   * without sellPrice only proposes prices, as on the model form; otherwise
   * an import would be a way round that right.
   */
  async function applyImport(plan: PricePlan, ctx: ActionContext) {
    check(ctx, 'modelEdit');
    const sell = can(ctx.user, 'sellPrice');
    const at = now();
    const stamp = stampFields(ctx);
    const creates: BatchOp[] = plan.creates.map((r) => ({
      op: 'create', name: 'models', prefix: 'm',
      dto: {
        ...stamp, day: businessDay(at), kind: 'phone', brand: r.brand, name: r.name, storage: r.storage, colour: r.colour, tac: '',
        cost: r.cost ?? 0, price: sell ? r.price : 0, floor: sell ? (r.given.floor ? r.floor : 0) : 0,
        proposedPrice: sell ? 0 : r.price, warrantyMonths: r.warrantyMonths, photo: '',
      },
    }));
    const updates: BatchOp[] = plan.updates.map((u) => {
      const patch: Rec = { warrantyMonths: u.row.warrantyMonths, ...by(ctx) };
      if (u.row.cost !== null) patch.cost = u.row.cost;
      if (sell) {
        patch.price = u.row.price;
        patch.floor = u.row.floor;
        patch.proposedPrice = 0;
      } else patch.proposedPrice = u.row.price;
      return { op: 'update', name: 'models', id: u.id, patch };
    });
    if (creates.length) await io.batch(creates);
    if (updates.length) await io.batch(updates);
    if (creates.length || updates.length) markWrite();
    const summary = { created: creates.length, updated: updates.length, skipped: plan.skipped };
    await append({ type: 'models.import', severity: 'info', payload: summary, stamp: ctx.stamp });
    emit('models', { op: 'import', ...summary });
    return summary;
  }

  // ------------------------------------------------------------ IMEI trace

  async function trace(input: unknown) {
    const reading = readImei(input);
    if (!reading.accepted) return { reading, unit: null, units: [] as Unit[], model: null, invoice: null, customer: null, covers: [], repairs: [], tradeins: [], instalments: [], found: false };
    const digits = reading.digits;
    const units = await unitsByImei(digits);
    const unit = units[0] ?? null;
    const newest = (a: Rec, b: Rec) => num(b.at ?? b.createdAt) - num(a.at ?? a.createdAt);
    const safeList = async (name: Parameters<Adapter['list']>[0], q?: Parameters<Adapter['list']>[1]) => {
      try {
        return await io.list<Rec>(name, q);
      } catch {
        return [];
      }
    };
    const [model, invoice, customer, covers, repairs, tradeins, plans] = await Promise.all([
      unit?.modelId ? io.get<Model>('models', unit.modelId) : null,
      unit?.soldInvoiceId ? io.get<Rec>('invoices', unit.soldInvoiceId) : null,
      unit?.customerId ? io.get<Rec>('customers', unit.customerId) : null,
      safeList('warranties', { eq: { imei: digits } }),
      safeList('repairs').then((l) => l.filter((r) => r.imei === digits || (unit && r.unitId === unit.id))),
      safeList('tradeins').then((l) => l.filter((r) => r.imei === digits || (unit && r.unitId === unit.id))),
      // A plan names its device by IMEI (a plan opened on the customer card has no unit id), and by unit id.
      Promise.all([safeList('instalments', { eq: { imei: digits } }), unit ? safeList('instalments', { eq: { unitId: unit.id } }) : []])
        .then(([byImei, byUnit]) => [...new Map([...byImei, ...byUnit].map((p) => [String(p.id), p])).values()]),
    ]);
    // A repaired phone that comes back is covered by the repair's return window as well as by stored warranties.
    covers.push(...(deps.repairWindows ?? benchWindows)(repairs));
    const found = !!unit || covers.length > 0 || repairs.length > 0 || tradeins.length > 0 || plans.length > 0;
    return {
      reading, unit, units, model, invoice, customer,
      covers: covers.sort(newest), repairs: repairs.sort(newest), tradeins: tradeins.sort(newest), instalments: plans.sort(newest),
      found,
    };
  }

  return {
    units: { intake, voidIntake, edit, opsForMove, move, manualMove, manualTargets, assertSellable, lookupByImei, unitsByImei },
    stock: { opsFor, move: stockMove, receive, lowStock },
    count: { current: currentCount, start: startCount, set: setCount, finish: finishCount, abandon: abandonCount },
    brands: { list: brands, add: addBrand, rename: renameBrand, custom: customBrands },
    models: { save: saveModel, addFromLibrary, planImport, applyImport, library: (): readonly LibraryEntry[] => LIBRARY },
    items: { save: saveItem },
    trace,
  };
}

export type CatalogueService = ReturnType<typeof createCatalogueService>;

let shared: CatalogueService | null = null;

/** The page's catalogue service over the active adapter. */
export function catalogue(): CatalogueService {
  shared ??= createCatalogueService();
  return shared;
}
