/*
 * The selling service: carts, scanning, commit, refund, void, trade-ins and
 * the parked tabs, over the common write path.
 *
 * A sale's records change together or not at all: the trade-in (its device
 * and its record), the invoice, the sold units, the stock moves and the
 * customer's debt go to the store as one batch, which the store makes one
 * transaction. Ids and the approval requests' ids are made before the batch,
 * so the records can name each other inside it. Only then come the steps
 * that live outside the store's records (drawer ledger, journal, approvals)
 * and those that may fail alone (warranties, repair closes, the plan). Those
 * steps are remembered per tab: when one fails, confirming the same tab
 * again finishes the steps left and never writes a second invoice.
 *
 * Commit, refund and void run one at a time (a document number is read and
 * then written, so two at once would share it), and a second call of the
 * same one while it runs gets the first call's answer.
 */
import type { Adapter, BatchOp, Rec } from '../../data/adapter';
import { batchWithLogs, type BatchLogs } from '../../data/batch_logs';
import { applyShapeDefaults } from '../../data/defaults';
import type { AppendInput } from '../../data/journal';
import type { MovementInput } from '../../data/ledger';
import { isLive } from '../../data/record';
import { STAMP_FIELDS, type ActionContext } from '../../data/stamp';
import {
  addLine, ageMinutes, assertTradein, cashPayable, cashTender, cashValue, defaultTenders, digitsOf, isCredit, lineKind,
  lineQty, looksLikeImei, MAX_TABS, migrateLegacyTabs, newTab as makeTab, normaliseTender, num, openTabs, paidAmount, parkTab, piecesLeft,
  priceCart, quickCash, readTabs, refundOffer as offerFor, refundSplit, remainingAfter, SaleError, setCartDiscount,
  setLinePrice, setLineQty, setLineWarranty, sumValues, TENDER_METHODS, tenderedAndChange, tenderValue, tradeinHolder, unitLineName,
  unparkTab, WALK_IN_NAME, whole,
} from './rules';
import type {
  ApprovalNote, Cart, CartCustomer, CartLine, CommitResult, Invoice, InvoiceLine, InvoiceQuery, Payment,
  PaymentPreview, Priced, RefundInput, RefundOffer, RefundResult, ReturnPick, ReturnRecord, SaleFlag, SaleMode,
  SalesService, ScanResult, SearchHit, SellerLimits, Tender, TenderInput, Tradein, TradeinForm,
} from './types';

// ------------------------------------------------------------ what the service needs

export interface ImeiReadingLike {
  digits: string;
  accepted: boolean;
  check: boolean | null;
  reason?: string | null;
}

export interface UnitsLink {
  opsForMove(move: { unit: Rec | string; to: string; refId?: string | null; refNo?: string | null; note?: string | null; customerId?: string | null; under?: string | null }, ctx: ActionContext): Promise<BatchOp[]>;
  /** Every unit with this IMEI (first or second), voided ones included, live ones first. */
  unitsByImei(digits: string): Promise<Rec[]>;
}

export interface StockLink {
  opsFor(input: { lines: readonly { itemId: string; qty: number; name?: string; cost?: number | null }[]; reason: string; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): Promise<BatchOp[]>;
}

/** A drawer movement a document posts (kind, amount, the document's id, a note). */
export interface Posting { kind: string; amount: number; refId: string | null; note: string | null }

export interface DrawerLink {
  /** The open shift's id; fails with NO_OPEN_SHIFT. */
  requireOpenShift(): string;
  /** The movements a new document posts; they are written in the document's own batch. */
  postingsOnCreate(collection: string, row: Rec): Posting[];
  /** The reversal a voided document posts. */
  postingsOnVoid(collection: string, voided: Rec, old: Rec): Posting[];
}

export interface PlansLink {
  /** Validates plan terms (fails with INSTAL_BAD_MARKUP, INSTAL_BAD_FIRST_DUE, INSTAL_CEILING). */
  terms(input: { total: unknown; down: unknown; markup?: unknown; firstDueAt?: unknown; step?: unknown; at: number; user?: unknown }): { financed: number; markup: number };
  maxMonths: number;
  open(input: {
    customerId: string; total: number; down: number; markup?: unknown; firstDueAt?: unknown; months: number; invoiceId: string; invoiceNo: string;
    unitId: string | null; imei: string | null; deviceName: string | null;
  }, ctx: ActionContext): Promise<Rec>;
  /** What a plan still asks. */
  remaining(plan: Rec): number;
  /** A plan's schedule with `by` taken off its last instalments (a return took that much off the debt it spreads). */
  shrink(plan: Rec, by: number): { schedule: unknown[]; taken: number; remaining: number; cleared: boolean };
}

/** The repair bench, as the sale sees it. */
export interface RepairsLink {
  /** Ready jobs (not voided). */
  ready(): Promise<Rec[]>;
  /** The batch operation that closes a ready job at the line total; fails with REPAIR_NOT_READY. */
  opsForSale(input: { jobId: string; final: number; saleId: string; saleNo: string; at: number }, ctx: ActionContext): Promise<BatchOp[]>;
  /** After the batch: the close's journal entry, its discount request, the unlock code forgotten. */
  sold(input: { jobId: string }, ctx: ActionContext): Promise<unknown>;
}

export interface WarrantiesLink {
  issue(input: {
    imei: string; unitId: string | null; months: number; startAt: number; source: 'shop'; refId: string; refNo: string;
    customerId: string | null; customerName: string; deviceName: string;
  }, ctx: ActionContext): Promise<unknown>;
}

export interface ApprovalsLink {
  /** The journal entry that files a request; the document writes it in its own batch. */
  entry(input: { id: string; key: string; amount?: number | null; ceiling?: number | null; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): { req: Rec; entry: AppendInput };
  /** The entry deciding a request approved on the spot, in the approver's name (`stamp`). */
  decisionEntry(req: Rec, stamp: ActionContext['stamp']): AppendInput;
}

/** A manager who approved a limit on the spot, as the staff module vouches for them. */
export interface OnTheSpot { id: string; name: string; user: unknown }

export interface KeyValue {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
}

export interface SalesDeps {
  io: Adapter;
  now(): number;
  businessDay(at: number): string;
  markWrite?(at?: number): unknown;
  /** Uniform in [0, 1); the system's secure source in the till. */
  random?(): number;
  rights: {
    can(user: unknown, key: string): boolean;
    /** Infinity when unlimited. */
    limit(user: unknown, key: string): number;
    needsApproval(user: unknown, key: string, amount: number): boolean;
    tier(key: string): 'block' | 'deferred';
    /** The approver behind an on-the-spot token for `key` asked by `forUser`, or null when it is not one. */
    approvedNow?(token: unknown, key: string, forUser: string): OnTheSpot | null;
  };
  moduleOn(id: string): boolean;
  /**
   * The journal and the drawer ledger whose entries a document writes in its
   * own batch (the page's, unless a test or bench hands in others).
   */
  logs?: BatchLogs;
  /**
   * The adapter behind `io` now. Whatever the service remembers about a
   * store (the last invoice number, sales left unfinished) is kept per
   * adapter: a trainee's sign-in swaps the practice shop in behind the same
   * `io`, and the real shop must not count on what practice did.
   */
  adapter?(): object;
  approvals: ApprovalsLink;
  units: UnitsLink;
  stock: StockLink;
  readImei(text: unknown): ImeiReadingLike;
  drawer: DrawerLink;
  plans?: PlansLink;
  repairs?: RepairsLink;
  warranties?: WarrantiesLink;
  /** Where the parked tabs live ("parkedTabs"). */
  persist: KeyValue;
  /** The older device-scoped parked list, read once at boot and removed after it moved. */
  legacyTabs?: { read(): unknown; remove(): void };
  settings(): { cashRounding?: number; pricing?: unknown; warrantyMonths?: number; usdRate?: number };
  emit(topic: string, payload: unknown): void;
  training(): boolean;
  /** A text of the shared dictionaries (the repair line's title). */
  text?(key: string): string;
}

export const PARKED_KEY = 'parkedTabs';

/**
 * The last invoice number each store has issued, keyed by the adapter itself
 * (never by the `io` proxy, which stays the same while a trainee's sign-in
 * swaps the practice shop in behind it). Reading the next number means a
 * pass over every invoice in the store (a second at 10,000 invoices on a
 * busy till), so it is read once per session and then counted on: this
 * service is the only writer of invoices. A failed batch forgets it, so the
 * next sale reads it again from the store.
 */
const lastInvoiceNo = new WeakMap<object, number>();

const B36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function secureRandom(): number {
  const c = (globalThis as { crypto?: { getRandomValues?: (a: Uint32Array) => Uint32Array } }).crypto;
  if (c?.getRandomValues) return c.getRandomValues(new Uint32Array(1))[0]! / 4294967296;
  return Math.random();
}

const live = isLive;
const text = (v: unknown): string => String(v ?? '').trim();

/**
 * What a sale leaves to do after its batch (everything that lives outside
 * its own records: warranties, repair closes, the instalment plan), kept on
 * the invoice itself as `after` (with `afterDue` "yes" while anything is
 * left), written in the sale's batch. A till that stops before they are
 * done finishes them when it sells again; `leftOver` lists them.
 */
interface AfterSale {
  invoice: Invoice;
  ctx: ActionContext;
  tradein: Tradein | null;
  tradeinUnit: Rec | null;
  /** The cart and payment the invoice was written for. */
  cartKey: string;
  steps: string[];
  plan: { months: number; markup: unknown; firstDueAt: unknown } | null;
  done: Set<string>;
  /** Every step done and the invoice told so. */
  finished: boolean;
  warranties: unknown[];
  planRecord: Rec | null;
}

/** What the invoice stores of it. */
interface StoredAfter {
  cartKey: string;
  steps: string[];
  plan: AfterSale['plan'];
}

/** What decides a sale: any change to the cart or the payment makes another sale. */
function cartKeyOf(cart: Cart, payment: Payment | null | undefined): string {
  const lines = (cart.lines ?? []).map((l) => [l.kind, l.refId, l.qty, l.price, l.warrantyMonths ?? null]);
  const tenders = (payment?.tenders ?? []).map((t) => [t.method, (t as { amount?: unknown }).amount ?? null, (t as { ref?: unknown }).ref ?? null]);
  return JSON.stringify([
    lines, cart.discount ?? null, cart.customer?.id ?? null, cart.floorOverride ?? null, payment?.mode ?? cart.mode ?? 'cash',
    tenders, payment?.tradein?.imei ?? null, (payment as { months?: unknown })?.months ?? null, (payment as { markup?: unknown })?.markup ?? null,
  ]);
}

export function createSalesService(deps: SalesDeps): SalesService & {
  /** Steps of sales left unfinished in this session, per tab (tests and the ledger check's hint). */
  unfinished(): { tabId: string; invoiceNo: string; left: string[] }[];
  /** Sales of the store with steps left after their batch (read from the invoices). */
  leftOver(): Promise<{ invoiceId: string; invoiceNo: string; tabId: string; left: string[] }[]>;
  /** Finishes them with the signed-in user's context (after a restart). */
  finishLeft(ctx: ActionContext): Promise<{ finished: string[]; failed: string[] }>;
  limits(user: unknown): SellerLimits;
} {
  const { io, rights } = deps;
  const logs = deps.logs;
  const storeKey = (): object => deps.adapter?.() ?? io;
  const random = deps.random ?? secureRandom;
  const markWrite = (at?: number) => deps.markWrite?.(at);
  const settings = () => {
    const s = deps.settings() ?? {};
    const step = num(s.cashRounding, 250);
    return {
      cashRounding: step >= 0 ? step : 250,
      pricing: (s.pricing ?? null) as Record<string, unknown> | null,
      warrantyMonths: Math.max(0, Math.trunc(num(s.warrantyMonths, 12))),
      usdRate: num(s.usdRate, 0),
    };
  };
  const can = (ctx: ActionContext, key: string) => rights.can(ctx.user, key);

  // ---------------------------------------------------------- one at a time

  let queue: Promise<unknown> = Promise.resolve();
  /** Runs `fn` after everything queued before it. */
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = queue.catch(() => undefined).then(fn);
    queue = run.catch(() => undefined);
    return run;
  }
  const inflight = new Map<string, Promise<unknown>>();
  /** A second call with the same key while the first runs gets the first's answer. */
  function once<T>(key: string, fn: () => Promise<T>): Promise<T> {
    const running = inflight.get(key);
    if (running) return running as Promise<T>;
    const p = serial(fn).finally(() => {
      if (inflight.get(key) === p) inflight.delete(key);
    });
    inflight.set(key, p);
    return p;
  }

  // ---------------------------------------------------------- helpers

  function checkCtx(ctx: ActionContext | null | undefined): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw new SaleError('MISSING_STAMP');
    if (ctx.readOnly) throw new SaleError('VIEW_AS_READONLY');
  }

  function need(ctx: ActionContext, key: string): void {
    if (!can(ctx, key)) throw new SaleError('FORBIDDEN:' + key);
  }

  function newId(prefix: string, at: number): string {
    let s = '';
    for (let i = 0; i < 8; i += 1) s += B36[Math.floor(random() * 36) % 36];
    return `${prefix}-${Math.max(0, at).toString(36)}-${s}`;
  }

  function stampFields(ctx: ActionContext, shiftId?: string | null): Rec {
    const out: Rec = {};
    for (const f of STAMP_FIELDS) out[f] = ctx.stamp[f];
    if (shiftId !== undefined) out.shiftId = shiftId;
    return out;
  }

  const withShift = (ctx: ActionContext, shiftId: string | null): ActionContext =>
    shiftId === ctx.stamp.shiftId ? ctx : { ...ctx, stamp: { ...ctx.stamp, shiftId } };

  /** A journal entry for the document's batch (the logs add nothing while training). */
  const entry = (type: string, severity: string, payload: Record<string, unknown>, ctx: ActionContext): AppendInput =>
    ({ type, severity, payload, stamp: ctx.stamp }) as AppendInput;

  /** The drawer movements of a new document, for its batch. */
  const postings = (collection: string, row: Rec, ctx: ActionContext): MovementInput[] =>
    deps.drawer.postingsOnCreate(collection, row).map((p) => ({ ...p, stamp: ctx.stamp }));

  /** Writes a document's batch with its journal entries and drawer movements. */
  async function write(ops: BatchOp[], entries: AppendInput[], movements: MovementInput[]): Promise<unknown[]> {
    const training = deps.training();
    const out = await batchWithLogs(io, { ops, journal: training ? [] : entries, ledger: training ? [] : movements }, logs);
    return out.results;
  }

  /**
   * A unit changed by someone else between the read and the batch (sold on
   * another screen, marked lost, sent on a transfer): the batch refused it.
   * Said as the sale's own "unit gone", with the state it is in now.
   */
  async function changedUnits(e: unknown, lines: readonly { refId: string; name: string; imei?: unknown }[]): Promise<never> {
    const msg = e instanceof Error ? e.message : String(e);
    if (!msg.startsWith('CHANGED:units:')) throw e;
    const id = msg.split(':')[2] ?? '';
    const u = await io.get<Rec>('units', id).catch(() => null);
    const l = lines.find((x) => x.refId === id);
    throw new SaleError('UNIT_GONE', {
      units: [{ id, name: l?.name ?? String(u?.modelName ?? ''), imei: String(u?.imei ?? l?.imei ?? ''), state: !u ? 'missing' : !live(u) ? 'void' : String(u.status) }],
    });
  }

  function limits(user: unknown): SellerLimits {
    const l = (k: string): number | null => {
      const v = rights.limit(user, k);
      return Number.isFinite(v) ? v : null;
    };
    return {
      discountMaxPct: l('discountMaxPct'),
      discountMaxAmount: l('discountMaxAmount'),
      creditMax: l('creditMax'),
      customerDebtCeiling: l('customerDebtCeiling'),
      creditMaxTier: rights.tier('creditMax'),
      customerDebtCeilingTier: rights.tier('customerDebtCeiling'),
    };
  }

  function price(cart: Cart, user: unknown, mode: SaleMode, customer: { debt?: unknown } | null = cart.customer): Priced {
    return priceCart({ lines: cart.lines, rule: settings().pricing as never, discount: cart.discount, customer, mode, limits: limits(user) });
  }

  /** Cash moves only into an open shift's drawer (when the shop keeps one). */
  function shiftFor(ctx: ActionContext, cash: number): string | null {
    if (cash > 0 && deps.moduleOn('drawer')) return deps.drawer.requireOpenShift();
    return ctx.stamp.shiftId ?? null;
  }

  const modeModule = (mode: SaleMode) => (mode === 'instalment' ? 'instalments' : 'credit');

  // ---------------------------------------------------------- lines

  async function unitLine(u: Rec): Promise<CartLine> {
    const model = u.modelId ? await io.get<Rec>('models', String(u.modelId)) : null;
    const months = model && model.warrantyMonths !== null && model.warrantyMonths !== undefined && model.warrantyMonths !== '' ? num(model.warrantyMonths) : settings().warrantyMonths;
    return {
      kind: 'unit', refId: String(u.id), name: unitLineName(String(u.modelName ?? ''), u.storage as string),
      price: num(u.price) > 0 ? whole(u.price) : whole(model?.price), qty: 1, floor: whole(model?.floor),
      cost: u.cost === null || u.cost === undefined ? null : whole(u.cost), imei: String(u.imei ?? ''),
      brand: String(model?.brand ?? ''), warrantyMonths: Math.max(0, Math.trunc(months)),
    };
  }

  function itemLine(i: Rec): CartLine {
    return {
      kind: 'item', refId: String(i.id), name: String(i.name ?? ''), price: whole(i.price), qty: 1, floor: whole(i.floor),
      cost: i.cost === null || i.cost === undefined ? null : whole(i.cost), brand: String(i.brand ?? ''), quality: (i.quality as string) ?? null,
      onHand: num(i.qty),
    };
  }

  function serviceLine(s: Rec): CartLine {
    return { kind: 'service', refId: String(s.id), name: String(s.name ?? ''), price: whole(s.price), qty: 1, floor: 0, cost: s.cost === null || s.cost === undefined ? null : whole(s.cost) };
  }

  function repairLine(j: Rec): CartLine {
    const title = deps.text?.('repair.title') ?? 'چاککردنەوە';
    // A job opened at the bench carries final 0 until it is collected: its price is the quote then.
    const price = whole(j.final) > 0 ? whole(j.final) : whole(j.estimate);
    return { kind: 'repair', refId: String(j.id), name: `${title} ${String(j.no ?? '')}`.trim(), price, qty: 1, floor: 0, cost: null, jobNo: String(j.no ?? '') };
  }

  async function readyJobs(): Promise<Rec[]> {
    if (deps.repairs) return (await deps.repairs.ready()).filter(live);
    return (await io.list<Rec>('repairs', { eq: { state: 'ready' } })).filter(live);
  }

  async function sellableUnit(digits: string): Promise<Rec> {
    const found = (await deps.units.unitsByImei(digits))[0] ?? null;
    if (!found) throw new SaleError('IMEI_NOT_FOUND');
    if (!live(found)) throw new SaleError('UNIT_NOT_FOR_SALE:void', { state: 'void' });
    if (found.status !== 'stock') throw new SaleError('UNIT_NOT_FOR_SALE:' + String(found.status), { state: found.status });
    return found;
  }

  async function search(q: string): Promise<SearchHit[]> {
    const needle = q.trim().toLowerCase();
    if (!needle) return [];
    const has = (...xs: unknown[]) => xs.some((x) => String(x ?? '').toLowerCase().includes(needle));
    const [units, items, services, jobs] = await Promise.all([
      io.list<Rec>('units', { eq: { status: 'stock' } }),
      io.list<Rec>('items'),
      io.list<Rec>('services'),
      readyJobs().catch(() => [] as Rec[]),
    ]);
    const hits: SearchHit[] = [];
    // How many of each model are in stock, beside each device found.
    const perModel = new Map<string, number>();
    for (const u of units) if (live(u)) perModel.set(String(u.modelId ?? u.modelName ?? ''), (perModel.get(String(u.modelId ?? u.modelName ?? '')) ?? 0) + 1);
    for (const u of units) {
      if (live(u) && has(u.modelName, u.storage, u.colour)) {
        hits.push({ kind: 'unit', refId: u.id, name: unitLineName(String(u.modelName ?? ''), u.storage as string), price: whole(u.price), detail: String(u.imei ?? ''), onHand: perModel.get(String(u.modelId ?? u.modelName ?? '')) ?? 1 });
      }
    }
    for (const i of items) if (live(i) && has(i.name, i.brand, i.forModel)) hits.push({ kind: 'item', refId: i.id, name: String(i.name ?? ''), price: whole(i.price), detail: String(i.kind ?? ''), onHand: num(i.qty) });
    for (const s of services) if (live(s) && has(s.name)) hits.push({ kind: 'service', refId: s.id, name: String(s.name ?? ''), price: whole(s.price) });
    for (const j of jobs) if (has(j.no, j.deviceName, j.customerName)) hits.push({ kind: 'repair', refId: j.id, name: repairLine(j).name, price: repairLine(j).price, detail: String(j.deviceName ?? '') });
    return hits;
  }

  async function lineForHit(hit: SearchHit): Promise<CartLine> {
    switch (hit.kind) {
      case 'unit': {
        const u = await io.get<Rec>('units', hit.refId);
        if (!u) throw new SaleError('IMEI_NOT_FOUND');
        if (!live(u) || u.status !== 'stock') throw new SaleError('UNIT_NOT_FOR_SALE:' + String(live(u) ? u.status : 'void'), { state: live(u) ? u.status : 'void' });
        return unitLine(u);
      }
      case 'service': {
        const s = await io.get<Rec>('services', hit.refId);
        if (!s || !live(s)) throw new SaleError('NOT_FOUND:services:' + hit.refId);
        return serviceLine(s);
      }
      case 'repair': {
        const j = (await readyJobs()).find((x) => x.id === hit.refId);
        if (!j) throw new SaleError('REPAIR_NOT_READY');
        return repairLine(j);
      }
      default: {
        const i = await io.get<Rec>('items', hit.refId);
        if (!i || !live(i)) throw new SaleError('NOT_FOUND:items:' + hit.refId);
        return itemLine(i);
      }
    }
  }

  function added(cart: Cart, line: CartLine): ScanResult {
    const r = addLine(cart, line);
    return r.raised ? { kind: 'raised', line, cart: r.cart } : { kind: 'added', line, cart: r.cart };
  }

  /**
   * The scan field, in order: an IMEI, a ready repair's number, an
   * accessory's barcode, else a search that adds its only hit.
   */
  async function scan(cart: Cart, code: string, ctx: ActionContext): Promise<ScanResult> {
    void ctx;
    const raw = String(code ?? '').trim();
    if (!raw) return { kind: 'none' };
    if (looksLikeImei(raw)) {
      const u = await sellableUnit(digitsOf(raw));
      return added(cart, await unitLine(u));
    }
    const jobs = await readyJobs().catch(() => [] as Rec[]);
    const job = jobs.find((j) => String(j.no ?? '').toLowerCase() === raw.toLowerCase());
    if (job) return added(cart, repairLine(job));
    const digits = digitsOf(raw);
    if (digits.length >= 6 && digits.length === raw.replace(/\s/g, '').length) {
      // A barcode stored as the scanner types it is one indexed lookup; one
      // stored with separators or other digits is still found by the pass.
      const exact = (await io.list<Rec>('items', { eq: { sku: digits, kind: 'accessory' } })).find(live);
      const item = exact ?? (await io.list<Rec>('items', { eq: { kind: 'accessory' } }))
        .find((i) => live(i) && i.sku && digitsOf(String(i.sku)) === digits);
      if (item) return added(cart, itemLine(item));
    }
    const hits = await search(raw);
    if (hits.length === 1) return added(cart, await lineForHit(hits[0]!));
    return hits.length ? { kind: 'hits', hits } : { kind: 'none' };
  }

  async function addHit(cart: Cart, hit: SearchHit, ctx: ActionContext): Promise<Cart> {
    void ctx;
    return addLine(cart, await lineForHit(hit)).cart;
  }

  async function handOver(cart: Cart, jobId: string, ctx: ActionContext): Promise<Cart> {
    void ctx;
    const job = (await readyJobs()).find((j) => j.id === jobId);
    if (!job) throw new SaleError('REPAIR_NOT_READY');
    const already = cart.lines.some((l) => lineKind(l.kind) === 'repair' && l.refId === jobId);
    let next = already ? cart : addLine(cart, repairLine(job)).cart;
    if (!next.customer && job.customerId) {
      const c = await io.get<Rec>('customers', String(job.customerId));
      if (c && live(c)) next = { ...next, customer: { id: String(c.id), name: String(c.name ?? ''), phone: String(c.phone ?? ''), debt: whole(c.debt) } };
    }
    return next;
  }

  // ---------------------------------------------------------- payment sheet

  function tender(input: TenderInput): Tender {
    const t = normaliseTender(input);
    if (!t) throw new SaleError('BAD_AMOUNT');
    return t;
  }

  function preview(cart: Cart, mode: SaleMode, tenderInputs: TenderInput[], tendered: number, ctx: ActionContext): PaymentPreview {
    const priced = price(cart, ctx.user, mode);
    const tenders = tenderInputs.map((t) => normaliseTender(t)).filter((t): t is Tender => !!t);
    const cash = cashPayable(priced.total, mode, tenders, settings().cashRounding);
    const paidSoFar = sumValues(tenders);
    const remaining = remainingAfter(cash.payable, tenders);
    const change = remaining === 0 ? tenderedAndChange(mode, tenders, tendered).change : 0;
    return { priced, cash, paidSoFar, remaining, change, quickCash: mode === 'cash' && cash.wholeCash ? quickCash(cash.payable) : [] };
  }

  // ---------------------------------------------------------- trade-ins

  async function assertBuyable(form: TradeinForm, ctx: ActionContext): Promise<void> {
    checkCtx(ctx);
    assertTradein(form, {
      can: (k) => can(ctx, k),
      limit: (k) => rights.limit(ctx.user, k),
      needsApproval: (k, a) => rights.needsApproval(ctx.user, k, a),
      readImei: deps.readImei,
    });
    // Refused here already, so the sheet says why before anything is written.
    tradeinHolder(await deps.units.unitsByImei(deps.readImei(form.imei).digits));
  }

  /**
   * The batch operations that buy a device: it is taken in as a used unit
   * (a device the shop had before comes back as the same record) and the
   * trade-in is recorded, linked to its invoice when it pays for one.
   */
  async function tradeinOps(form: TradeinForm, settlement: 'cash' | 'invoice', link: { id: string; no: string } | null, at: number, ctx: ActionContext, shiftId: string | null) {
    const reading = deps.readImei(form.imei);
    const holder = tradeinHolder(await deps.units.unitsByImei(reading.digits));
    const grade = ['A', 'B', 'C'].includes(String(form.grade ?? '').toUpperCase()) ? String(form.grade).toUpperCase() : 'B';
    const battery = form.batteryHealth === null || form.batteryHealth === undefined || (form.batteryHealth as unknown) === '' ? null : Math.trunc(num(form.batteryHealth));
    if (battery !== null && (battery < 1 || battery > 100)) throw new SaleError('BATTERY_RANGE');
    const paid = whole(form.paid);
    const resale = Math.max(0, whole(form.resale));
    const day = deps.businessDay(at);
    const no = await io.nextSeq('tradeins', 'no', 'X-');
    const tradeinId = newId('x', at);
    const fields: Rec = {
      imei2: null, serial: '', modelId: form.modelId ?? '', modelName: text(form.deviceName), storage: text(form.storage), colour: text(form.colour),
      condition: 'used', grade, batteryHealth: battery, cost: paid, price: resale, source: 'tradein', sourceName: text(form.sellerName),
      ownership: 'own', note: text(form.note), photo: '', imeiCheck: reading.check === true,
    };
    const by = { updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName };
    const ops: BatchOp[] = [];
    let unitId: string;
    let unit: Rec;
    if (holder) {
      unitId = String(holder.id);
      const patch: Rec = {
        ...fields, imei: reading.digits, status: 'stock', statusAt: at, statusRefId: tradeinId, statusRefNo: no, statusNote: '',
        receivedAt: at, receivedDay: day, soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
        returnedCount: num(holder.returnedCount) + 1, ...by,
      };
      // Bought only while it is still in the state it was read in.
      ops.push({ op: 'update', name: 'units', id: unitId, patch, expect: { status: holder.status ?? null } });
      unit = { ...holder, ...patch };
    } else {
      unitId = newId('u', at);
      unit = {
        id: unitId, ...stampFields(ctx, shiftId), day, ...fields, imei: reading.digits, status: 'stock', statusAt: at, statusRefId: tradeinId,
        statusRefNo: no, statusNote: '', receivedAt: at, receivedDay: day, soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null,
        customerId: null, returnedCount: 0, siteId: ctx.stamp.siteId ?? 'site-1', fromTransferId: null,
      };
      ops.push({ op: 'create', name: 'units', dto: unit, prefix: 'u' });
    }
    const checks = {
      icloud: form.checks?.icloud === true, imei: form.checks?.imei === true, works: form.checks?.works === true, id: form.checks?.id === true,
      ...(form.checks && 'noBlock' in form.checks ? { noBlock: form.checks.noBlock === true } : {}),
    };
    const tradein: Tradein = {
      ...stampFields(ctx, shiftId), id: tradeinId, no, at, day, unitId, imei: reading.digits, deviceName: text(form.deviceName),
      sellerName: text(form.sellerName), sellerPhone: text(form.sellerPhone), sellerId: text(form.sellerId), checks, grade,
      batteryHealth: battery, paid, resale, note: text(form.note), reusedUnit: !!holder, settlement,
      invoiceId: link?.id ?? null, invoiceNo: link?.no ?? null, voidedAt: null,
    };
    ops.push({ op: 'create', name: 'tradeins', dto: tradein, prefix: 'x' });
    return { ops, tradein, unit, reused: !!holder, reading };
  }

  function tradeinEntries(t: Tradein, unit: Rec, reused: boolean, ctx: ActionContext): AppendInput[] {
    return [
      entry(reused ? 'unit.reintake' : 'unit.intake', 'info', reused ? { id: unit.id, imei: t.imei } : { id: unit.id, imei: t.imei, cost: t.paid }, ctx),
      entry('tradeins.create', 'info', { id: t.id, no: t.no, amount: t.paid }, ctx),
      entry('tradein.buy', 'overCeiling', {
        id: t.id, no: t.no, imei: t.imei, paid: t.paid, settlement: t.settlement, invoiceNo: t.invoiceNo, seller: t.sellerName,
        sellerId: t.sellerId, checks: t.checks, imeiCheck: unit.imeiCheck === true,
      }, ctx),
    ];
  }

  /** Buys a device for cash from the drawer (a trade-in outside a sale). */
  async function buyTradein(form: TradeinForm, ctx: ActionContext): Promise<{ tradein: Tradein; unit: unknown }> {
    checkCtx(ctx);
    return serial(async () => {
      await assertBuyable(form, ctx);
      const at = deps.now();
      const shiftId = shiftFor(ctx, whole(form.paid));
      const sctx = withShift(ctx, shiftId);
      const { ops, tradein, unit, reused } = await tradeinOps(form, 'cash', null, at, sctx, shiftId);
      let out: unknown[];
      try {
        out = await write(ops, tradeinEntries(tradein, unit, reused, sctx), postings('tradeins', tradein, sctx));
      } catch (e) {
        // The device was taken in meanwhile (by another screen): the shop holds it.
        if (!(e instanceof Error && e.message.startsWith('CHANGED:units:'))) throw e;
        throw new SaleError('IMEI_TAKEN', { unit: await io.get<Rec>('units', String(unit.id)) });
      }
      markWrite(at);
      const stored = (out[out.length - 1] as Tradein) ?? tradein;
      deps.emit('units', { op: reused ? 'update' : 'create', row: unit });
      deps.emit('tradeins', { op: 'create', row: stored });
      return { tradein: stored, unit };
    });
  }

  // ---------------------------------------------------------- commit

  /**
   * This session's sales by tab, per adapter, and those of the store with
   * steps left (`loaded` once they were read this session).
   */
  const finishedBy = new WeakMap<object, { tabs: Map<string, AfterSale>; loaded: boolean }>();
  function finishedOf(): { tabs: Map<string, AfterSale>; loaded: boolean } {
    const key = storeKey();
    let f = finishedBy.get(key);
    if (!f) finishedBy.set(key, (f = { tabs: new Map(), loaded: false }));
    return f;
  }

  function afterOf(invoice: Invoice, ctx: ActionContext): AfterSale | null {
    const a = (invoice as unknown as { after?: StoredAfter | null }).after;
    if (!a || !Array.isArray(a.steps)) return null;
    return {
      invoice, ctx, tradein: null, tradeinUnit: null, cartKey: String(a.cartKey ?? ''), steps: a.steps.map(String), plan: a.plan ?? null,
      done: new Set(), finished: false, warranties: [], planRecord: null,
    };
  }

  /**
   * The sales of this store whose steps after the batch are not all done
   * (a till stopped, or a step failed): read once a session from the
   * invoices themselves, then kept in memory.
   */
  async function leftTabs(ctx: ActionContext): Promise<Map<string, AfterSale>> {
    const f = finishedOf();
    if (!f.loaded) {
      for (const inv of await io.list<Invoice>('invoices', { eq: { afterDue: 'yes' } })) {
        const s = afterOf(inv, ctx);
        if (s && !f.tabs.has(String(inv.tabId))) f.tabs.set(String(inv.tabId), s);
      }
      f.loaded = true;
    }
    return f.tabs;
  }

  function invoiceLine(l: CartLine, p: Priced['lines'][number], unitsById: Map<string, Rec>, itemsById: Map<string, Rec>): InvoiceLine {
    const kind = lineKind(l.kind);
    const u = kind === 'unit' ? unitsById.get(l.refId) : undefined;
    const i = kind === 'item' ? itemsById.get(l.refId) : undefined;
    const cost = u ? (u.cost === null || u.cost === undefined ? null : whole(u.cost)) : i ? (i.cost === null || i.cost === undefined ? null : whole(i.cost)) : l.cost ?? null;
    return {
      kind, refId: l.refId, name: l.name, qty: p.qty, price: p.unit, surcharge: p.surcharge, total: p.lineTotal, cost,
      imei: kind === 'unit' ? String(l.imei ?? u?.imei ?? '') : null,
      quality: kind === 'item' ? ((l.quality ?? i?.quality ?? null) as string | null) || null : null,
      warrantyMonths: kind === 'unit' ? Math.max(0, Math.trunc(num(l.warrantyMonths, settings().warrantyMonths))) : 0,
      repairId: kind === 'repair' ? l.refId : null,
    };
  }

  async function commitNow(cart: Cart, payment: Payment, ctx: ActionContext): Promise<CommitResult> {
    checkCtx(ctx);
    /** The manager who approved `key` on the spot for this cart's seller, if one did. */
    const spot = (key: string): OnTheSpot | null => {
      const vouch = rights.approvedNow;
      if (!vouch) return null;
      for (const token of cart?.approvedNow ?? []) {
        const m = vouch(token, key, String(ctx.stamp.userId));
        if (m) return m;
      }
      return null;
    };
    const left = await leftTabs(ctx);
    const pending = cart?.id ? left.get(cart.id) : undefined;
    if (pending) {
      // This tab's sale is written; what is left of it is finished either
      // way. A cart changed since then is another sale, and is never
      // answered with this invoice (its added goods would leave unpaid).
      const done = await finish(pending);
      if (pending.cartKey === cartKeyOf(cart, payment)) return done;
      throw new SaleError('SALE_WRITTEN', { no: pending.invoice.no });
    }
    if (!cart || !Array.isArray(cart.lines) || cart.lines.length === 0) throw new SaleError('EMPTY_CART');
    need(ctx, 'page:sale');
    const mode: SaleMode = (payment?.mode ?? cart.mode ?? 'cash') as SaleMode;
    const cfg = settings();

    let customer: Rec | null = null;
    if (cart.customer?.id) {
      customer = await io.get<Rec>('customers', cart.customer.id);
      if (!customer || !live(customer)) throw new SaleError('NOT_FOUND:customers:' + cart.customer.id);
    }
    // Priced here for the payment's mode and the customer's debt as stored,
    // so a stale preview can never decide what is written.
    const priced = price(cart, ctx.user, mode, customer);
    if (priced.lines.some((l) => !(l.qty > 0))) throw new SaleError('BAD_QTY');

    const unitLines = cart.lines.filter((l) => lineKind(l.kind) === 'unit');
    if (unitLines.length) need(ctx, 'unitSell');
    // A repair is sold once: a job closed or sold since the cart was filled is refused before anything is written.
    const repairCartLines = cart.lines.filter((l) => lineKind(l.kind) === 'repair');
    if (repairCartLines.length) {
      const ready = new Set((await readyJobs()).map((j) => String(j.id)));
      const stale = repairCartLines.filter((l) => !ready.has(l.refId));
      if (stale.length) throw new SaleError('REPAIR_NOT_READY', { jobs: stale.map((l) => l.name) });
    }
    const units = unitLines.length ? await io.getMany<Rec>('units', unitLines.map((l) => l.refId)) : [];
    const unitsById = new Map(units.map((u) => [String(u.id), u]));
    const gone = unitLines.filter((l) => {
      const u = unitsById.get(l.refId);
      return !u || !live(u) || u.status !== 'stock';
    });
    if (gone.length) {
      throw new SaleError('UNIT_GONE', {
        units: gone.map((l) => {
          const u = unitsById.get(l.refId);
          return { id: l.refId, name: l.name, imei: String(u?.imei ?? l.imei ?? ''), state: !u ? 'missing' : !live(u) ? 'void' : String(u.status) };
        }),
      });
    }

    const tenders = (payment?.tenders ?? []).map((t) => normaliseTender(t)).filter((t): t is Tender => !!t);
    const { payable, rounding } = cashPayable(priced.total, mode, tenders, cfg.cashRounding);

    if (isCredit(mode)) {
      if (!customer) throw new SaleError('CREDIT_NEEDS_CUSTOMER');
      if (!deps.moduleOn(modeModule(mode))) throw new SaleError('MODULE_OFF:' + modeModule(mode), { module: modeModule(mode) });
      need(ctx, mode === 'credit' ? 'credit' : 'instalmentOpen');
      const esc = priced.flags.creditEscalation;
      if (esc?.tier === 'block') {
        // A manager on the spot lifts the customer's ceiling to their own: the sale goes on only when it fits that.
        const m = spot('customerDebtCeiling');
        const theirs = m ? price(cart, m.user, mode, customer).flags.creditEscalation : esc;
        if (theirs?.tier === 'block') throw new SaleError('CREDIT_CEILING', { ...(theirs ?? esc) });
      }
      if (mode === 'instalment' && rights.needsApproval(ctx.user, 'instalmentMax', payable) && !spot('instalmentMax')) {
        throw new SaleError('INSTAL_CEILING', { ceiling: rights.limit(ctx.user, 'instalmentMax'), amount: payable });
      }
    }

    const floors = priced.flags.minPrice;
    if (floors.length) {
      if (!cart.floorOverride) throw new SaleError('UNDER_MIN_PRICE', { lines: floors });
      if (!spot('priceOverride')) need(ctx, 'priceOverride');
    }

    const goods = tenders.filter((t) => t.method === 'tradein');
    const form = payment?.tradein ?? null;
    if (goods.length && !form) throw new SaleError('TRADEIN_MISSING');
    if (form && !goods.length) throw new SaleError('TRADEIN_NOT_TENDERED');
    if (form) {
      await assertBuyable(form, ctx);
      if (Math.abs(whole(form.paid) - sumValues(goods)) > 1) throw new SaleError('TRADEIN_AMOUNT', { paid: whole(form.paid), tendered: sumValues(goods) });
    }

    const paid = paidAmount(mode, tenders, payable, payment ?? {});
    if (paid > payable + 1) throw new SaleError('OVER_TOTAL', { paid, payable });

    let planTerms: AfterSale['plan'] = null;
    if (mode === 'instalment') {
      if (!deps.plans) throw new SaleError('MODULE_OFF:instalments', { module: 'instalments' });
      const months = Math.trunc(num(payment.months, 6));
      if (!(months >= 1 && months <= deps.plans.maxMonths)) throw new SaleError('INSTAL_BAD_MONTHS');
      deps.plans.terms({ total: payable, down: paid, markup: payment.markup ?? null, firstDueAt: payment.firstDueAt, step: cfg.cashRounding, at: deps.now(), user: ctx.user });
      planTerms = { months, markup: payment.markup ?? null, firstDueAt: payment.firstDueAt };
    }

    for (const t of tenders) {
      if (!(TENDER_METHODS as readonly string[]).includes(t.method)) throw new SaleError('TENDER_METHOD:' + t.method, { method: t.method });
    }
    if (tenders.length) {
      const sum = sumValues(tenders);
      const expected = mode === 'cash' ? payable : paid;
      if (Math.abs(sum - expected) > 1) throw new SaleError('TENDER_TOTAL', { sum, expected });
    }
    const finalTenders = defaultTenders(tenders, paid);
    const { tendered, change } = tenderedAndChange(mode, finalTenders, payment?.tendered);

    // Everything is checked; from here the sale is written.
    const shiftId = shiftFor(ctx, cashValue(finalTenders));
    const sctx = withShift(ctx, shiftId);
    const at = deps.now();
    const day = deps.businessDay(at);
    const known = lastInvoiceNo.get(storeKey());
    const no = known !== undefined ? 'S' + (known + 1) : await io.nextSeq('invoices', 'no', 'S');
    const invoiceId = newId('s', at);
    const customerId = customer ? String(customer.id) : null;

    const selfApproved = can(ctx, 'approve');
    const flags: SaleFlag[] = [];
    const requests: (ApprovalNote & { refId: string; refNo: string; note: string | null; by: OnTheSpot | null })[] = [];
    // A request a manager approved on the spot is filed pending and decided in the same batch, in their name.
    const ask = (key: string, amount: number, ceiling: number | null, note: string | null = null, by: OnTheSpot | null = null) => {
      const mine = selfApproved || !by ? null : by;
      requests.push({
        id: `a-${at}-${invoiceId.slice(-8)}-${requests.length + 1}`, key, state: selfApproved ? 'selfApproved' : mine ? 'approved' : 'pending',
        amount, ceiling, refId: invoiceId, refNo: no, note, by: mine,
      });
    };
    if (priced.flags.overDiscountCeiling && cart.discount?.approved === true) {
      flags.push('overDiscount');
      const capBy = priced.discountCapBy ?? 'discountMaxPct';
      ask(capBy, priced.discount, priced.discountCap, null, spot(capBy));
    }
    if (floors.length) {
      flags.push('priceOverride');
      ask('priceOverride', payable, null, floors.map((f) => f.name).join('، '), can(ctx, 'priceOverride') ? null : spot('priceOverride'));
    }
    const esc = priced.flags.creditEscalation;
    if (isCredit(mode) && esc) {
      flags.push('overCredit');
      ask('creditMax', esc.debt + payable, esc.ceiling, null, spot('creditMax') ?? spot('customerDebtCeiling'));
    }

    const itemLines = cart.lines.filter((l) => lineKind(l.kind) === 'item');
    const items = itemLines.length ? await io.getMany<Rec>('items', [...new Set(itemLines.map((l) => l.refId))]) : [];
    const itemsById = new Map(items.map((i) => [String(i.id), i]));
    const soldOf = new Map<string, number>();
    for (const l of itemLines) soldOf.set(l.refId, (soldOf.get(l.refId) ?? 0) + lineQty(l));
    if ([...soldOf].some(([id, q]) => num(itemsById.get(id)?.qty) < q)) flags.push('outOfStock');

    const ops: BatchOp[] = [];
    let bought: Awaited<ReturnType<typeof tradeinOps>> | null = null;
    if (form) {
      bought = await tradeinOps(form, 'invoice', { id: invoiceId, no }, at, sctx, shiftId);
      ops.push(...bought.ops);
    }

    // The goods tender names the trade-in that paid it.
    const storedTenders = bought ? finalTenders.map((t) => (t.method === 'tradein' ? { ...t, ref: bought!.tradein.no } : t)) : finalTenders;
    const lines = cart.lines.map((l, i) => invoiceLine(l, priced.lines[i]!, unitsById, itemsById));
    const invoice = applyShapeDefaults('invoices', {
      ...stampFields(sctx, shiftId), id: invoiceId, no, at, day,
      customerId, customerName: customer ? String(customer.name ?? '') : WALK_IN_NAME, customerPhone: customer ? String(customer.phone ?? '') : '',
      items: lines.reduce((s, l) => s + l.qty, 0), lines,
      subtotal: priced.subtotal, surcharge: priced.surcharge, rounding,
      discount: { pct: num(cart.discount?.pct), amount: whole(cart.discount?.amount), applied: priced.discount },
      total: payable, paid, tendered, change, mode, state: mode === 'cash' ? 'paid' : mode,
      note: text(cart.note), tabId: cart.id, openedBy: cart.openedBy ?? null, openedShiftId: cart.openedShiftId ?? null,
      approval: requests.length ? (requests.some((r) => r.state === 'pending') ? 'pending' : requests.some((r) => r.state === 'approved') ? 'approved' : 'selfApproved') : null,
      approvals: requests.map(({ id, key, state, amount, ceiling }) => ({ id, key, state, amount, ceiling })),
      flags, tenders: storedTenders, voidedAt: null, voidReason: null,
    }, sctx.stamp) as Invoice;
    const invoiceAt = ops.length;
    ops.push({ op: 'create', name: 'invoices', dto: invoice, prefix: 's' });

    for (const l of unitLines) {
      ops.push(...await deps.units.opsForMove({ unit: unitsById.get(l.refId)!, to: 'sold', refId: invoiceId, refNo: no, customerId }, sctx));
    }
    if (itemLines.length) {
      ops.push(...await deps.stock.opsFor({
        lines: itemLines.map((l) => ({ itemId: l.refId, qty: -lineQty(l), name: l.name, cost: itemsById.get(l.refId)?.cost as number ?? null })),
        reason: 'sale', refId: invoiceId, refNo: no,
      }, sctx));
    }
    // The job is collected in the sale's own batch, whatever the seller's other rights.
    if (deps.repairs) {
      for (const l of repairCartLines) {
        const p = priced.lines[cart.lines.indexOf(l)]!;
        ops.push(...await deps.repairs.opsForSale({ jobId: l.refId, final: p.lineTotal, saleId: invoiceId, saleNo: no, at }, sctx));
      }
    }
    if (customerId) {
      const deltas = [{ id: customerId, field: 'invoices', by: 1 }];
      if (payable - paid !== 0) deltas.unshift({ id: customerId, field: 'debt', by: payable - paid });
      ops.push({ op: 'increment', name: 'customers', deltas });
      ops.push({ op: 'update', name: 'customers', id: customerId, patch: { lastAt: at } });
    }

    // What is left after the batch, decided now and stored on the invoice.
    const warrantyLines = lines.filter((l) => l.kind === 'unit' && l.warrantyMonths > 0 && !!l.imei);
    const steps: string[] = [];
    if (deps.warranties && can(ctx, 'warrantyIssue')) for (const l of warrantyLines) steps.push('warranty:' + l.refId);
    if (deps.repairs) for (const l of lines) if (l.kind === 'repair') steps.push('repair:' + l.refId);
    if (planTerms && customerId) steps.push('plan');
    const cartKey = cartKeyOf(cart, payment);
    if (steps.length) Object.assign(invoice, { after: { cartKey, steps, plan: planTerms } satisfies StoredAfter, afterDue: 'yes' });

    // The journal entries and drawer movements go in the same batch.
    const entries: AppendInput[] = [];
    const movements: MovementInput[] = [];
    if (bought) {
      entries.push(...tradeinEntries(bought.tradein, bought.unit, bought.reused, sctx));
      movements.push(...postings('tradeins', bought.tradein, sctx));
    }
    movements.push(...postings('invoices', invoice, sctx));
    entries.push(entry('invoices.create', 'info', { id: invoice.id, no: invoice.no, amount: invoice.total }, sctx));
    const filed = requests.map((r) => deps.approvals.entry({ id: r.id, key: r.key, amount: r.amount, ceiling: r.ceiling, refId: r.refId, refNo: r.refNo, note: r.note }, sctx));
    entries.push(...filed.map((f) => f.entry));
    requests.forEach((r, i) => {
      if (r.by) entries.push(deps.approvals.decisionEntry(filed[i]!.req, { ...sctx.stamp, userId: r.by.id, userName: r.by.name }));
    });
    if (floors.length) entries.push(entry('sale.priceOverride', 'priceOverride', { id: invoice.id, no: invoice.no, lines: floors.map((f) => f.name) }, sctx));

    let out: unknown[];
    try {
      out = await write(ops, entries, movements);
    } catch (e) {
      lastInvoiceNo.delete(storeKey());
      return changedUnits(e, unitLines);
    }
    lastInvoiceNo.set(storeKey(), Number(no.slice(1)));
    markWrite(at);
    const stored = (out[invoiceAt] as Invoice | undefined) ?? invoice;
    const state: AfterSale = {
      invoice: stored, ctx: sctx,
      tradein: bought ? ((out[invoiceAt - 1] as Tradein | undefined) ?? bought.tradein) : null,
      tradeinUnit: bought?.unit ?? null,
      cartKey, steps, plan: planTerms, done: new Set(), finished: steps.length === 0, warranties: [], planRecord: null,
    };
    if (!deps.training()) for (const f of filed) deps.emit('approvals', { op: 'request', request: f.req });
    deps.emit('invoices', { op: 'create', row: stored });
    if (unitLines.length || bought) deps.emit('units', { op: 'update' });
    if (itemLines.length) {
      deps.emit('items', { op: 'update' });
      deps.emit('stockMoves', { op: 'create' });
    }
    if (customerId) deps.emit('customers', { op: 'update', row: { id: customerId } });
    if (bought) deps.emit('tradeins', { op: 'create', row: state.tradein });
    // Kept for the tab's next press: the same cart is answered with this
    // invoice, a changed one is refused. Only the latest sales are kept.
    left.set(cart.id, state);
    if (left.size > 64) {
      for (const [k, v] of left) {
        if (left.size <= 64) break;
        if (v !== state && v.finished) left.delete(k);
      }
    }
    return finish(state);
  }

  function result(s: AfterSale): CommitResult {
    const { invoice } = s;
    return {
      invoice, approvals: invoice.approvals, change: invoice.change, warranties: s.warranties, plan: s.planRecord,
      tradein: s.tradein, tradeinUnit: s.tradeinUnit,
    };
  }

  /**
   * The steps after the batch, in order: warranties and repair closes
   * (failures ignored: the sale stands without them) and the plan. Each
   * runs once. When all are done the invoice says so; when one fails, the
   * invoice keeps the steps still left, and the same tab's next commit (or
   * the first sale after a restart) picks up from there.
   */
  async function finish(s: AfterSale): Promise<CommitResult> {
    const { invoice, ctx } = s;
    if (s.finished) return result(s);
    try {
      for (const name of s.steps) {
        if (s.done.has(name)) continue;
        const ref = name.slice(name.indexOf(':') + 1);
        if (name.startsWith('warranty:')) {
          const l = invoice.lines.find((x) => x.kind === 'unit' && x.refId === ref);
          if (l && deps.warranties) {
            try {
              s.warranties.push(await deps.warranties.issue({
                imei: String(l.imei), unitId: l.refId, months: l.warrantyMonths, startAt: invoice.at, source: 'shop', refId: invoice.id, refNo: invoice.no,
                customerId: invoice.customerId, customerName: invoice.customerName, deviceName: l.name,
              }, ctx));
            } catch {
              // A sale stands without its warranty card; it can be issued from the unit.
            }
          }
        } else if (name.startsWith('repair:')) {
          // The job was closed in the sale's batch; what is left is the bench's own note of it.
          if (deps.repairs) {
            try {
              await deps.repairs.sold({ jobId: ref }, ctx);
            } catch {
              // The job is closed either way.
            }
          }
        } else if (name === 'plan' && s.plan && deps.plans && invoice.customerId) {
          const first = invoice.lines.find((l) => l.kind === 'unit');
          s.planRecord = await deps.plans.open({
            customerId: invoice.customerId, total: invoice.total, down: invoice.paid, markup: s.plan.markup, firstDueAt: s.plan.firstDueAt,
            months: s.plan.months, invoiceId: invoice.id, invoiceNo: invoice.no, unitId: first?.refId ?? null, imei: first?.imei ?? null,
            deviceName: first?.name ?? null,
          }, ctx);
        }
        s.done.add(name);
      }
    } catch (e) {
      // Remember on the invoice only what is still left, so a restart does not do a step twice.
      const rest = s.steps.filter((n) => !s.done.has(n));
      await io.update('invoices', invoice.id, { after: { cartKey: s.cartKey, steps: rest, plan: s.plan } }).catch(() => undefined);
      throw e;
    }
    await io.update('invoices', invoice.id, { after: null, afterDue: null });
    s.finished = true;
    return result(s);
  }

  /** Sales of this store with steps left after their batch: the check a restart or the ledger screen runs. */
  async function leftOver(): Promise<{ invoiceId: string; invoiceNo: string; tabId: string; left: string[] }[]> {
    const all = await io.list<Invoice>('invoices', { eq: { afterDue: 'yes' } });
    return all.map((inv) => {
      const a = (inv as unknown as { after?: StoredAfter | null }).after;
      return { invoiceId: inv.id, invoiceNo: inv.no, tabId: String(inv.tabId), left: Array.isArray(a?.steps) ? a!.steps : [] };
    });
  }

  /** Finishes every sale of this store left unfinished (a restart), with the signed-in user's context. */
  async function finishLeft(ctx: ActionContext): Promise<{ finished: string[]; failed: string[] }> {
    checkCtx(ctx);
    return serial(async () => {
      const out = { finished: [] as string[], failed: [] as string[] };
      for (const s of [...(await leftTabs(ctx)).values()]) {
        if (s.finished) continue;
        try {
          await finish(s);
          out.finished.push(s.invoice.no);
        } catch {
          out.failed.push(s.invoice.no);
        }
      }
      return out;
    });
  }

  function commit(cart: Cart, priced: Priced, payment: Payment, ctx: ActionContext): Promise<CommitResult> {
    void priced;
    return once('commit:' + String(cart?.id), () => commitNow(cart, payment, ctx));
  }

  // ---------------------------------------------------------- returns

  const originOf = (r: Rec): string => String(r.originId ?? r.invoiceId ?? '');

  async function returnsOf(invoiceId: string): Promise<ReturnRecord[]> {
    const all = await io.list<ReturnRecord>('returns');
    return all.filter((r) => originOf(r) === invoiceId);
  }

  async function refundOffer(invoice: Invoice, picks: ReturnPick[]): Promise<RefundOffer> {
    const inv = (await io.get<Invoice>('invoices', invoice.id)) ?? invoice;
    const rets = (await returnsOf(inv.id)).filter(live);
    const already = rets.reduce((s, r) => s + whole(r.amount), 0);
    const goods = sumValues((inv.tenders ?? []).filter((t) => t.method === 'tradein'));
    const remaining = Math.max(0, whole(inv.total) - goods - already);
    return offerFor({ total: whole(inv.total), lines: inv.lines ?? [] }, picks, remaining, already, piecesLeft(inv.lines ?? [], rets));
  }

  async function refundNow(input: RefundInput, ctx: ActionContext): Promise<RefundResult> {
    checkCtx(ctx);
    const inv = input?.invoice?.id ? await io.get<Invoice>('invoices', input.invoice.id) : null;
    if (!inv) throw new SaleError('NO_INVOICE');
    // A voided sale already gave all its cash back; a refund would pay it twice.
    if (!live(inv)) throw new SaleError('ALREADY_VOID');
    const amount = whole(input.amount);
    if (!(amount > 0)) throw new SaleError('BAD_AMOUNT');
    const reason = text(input.reason);
    if (!reason) throw new SaleError('REFUND_NEEDS_REASON');
    need(ctx, 'returnsAllow');
    const rets = (await returnsOf(inv.id)).filter(live);
    // The invoice's live plan holds what is still owed on it: the return's debt part comes off the plan too.
    const plans = inv.customerId && deps.plans
      ? (await io.list<Rec>('instalments', { eq: { customerId: inv.customerId } })).filter((p) => live(p) && !p.closedAt && p.invoiceId === inv.id)
      : [];
    const split = refundSplit({
      total: whole(inv.total), paid: whole(inv.paid), goods: sumValues((inv.tenders ?? []).filter((t) => t.method === 'tradein')),
      already: rets.reduce((s, r) => s + whole(r.amount), 0), alreadyDebt: rets.reduce((s, r) => s + whole(r.debtAmount), 0),
      owed: plans.length ? plans.reduce((s, p) => s + deps.plans!.remaining(p), 0) : undefined,
      amount, settlement: input.settlement ?? 'auto', step: settings().cashRounding,
    });
    if (split.cashPart > 0) need(ctx, 'refundIssue');
    const shiftId = shiftFor(ctx, split.cashPart);
    const sctx = withShift(ctx, shiftId);
    const at = deps.now();
    const no = await io.nextSeq('returns', 'no', 'R-');
    const id = newId('r', at);
    const asks = rights.needsApproval(ctx.user, 'refundMax', amount);
    const approvalId = asks ? `a-${at}-${id.slice(-8)}-1` : null;
    const approvalState = asks ? (can(ctx, 'approve') ? 'selfApproved' : 'pending') : null;

    // A line comes back at most what was sold less what earlier returns took.
    const left = piecesLeft(inv.lines ?? [], rets);
    const picked: InvoiceLine[] = [];
    for (const p of input.lines ?? []) {
      const l = inv.lines?.[p.index];
      if (!l) continue;
      const q = Math.max(0, Math.trunc(num(p.qty)));
      if (q <= 0) continue;
      if (q > left[p.index]!) throw new SaleError('RETURN_OVER_SOLD', { name: l.name, left: left[p.index] });
      left[p.index]! -= q;
      picked.push({ ...l, qty: q, total: Math.round((whole(l.total) * q) / Math.max(1, Math.trunc(num(l.qty)))), index: p.index });
    }
    const ret = applyShapeDefaults('returns', {
      ...stampFields(sctx, shiftId), id, no, at, day: deps.businessDay(at), originId: inv.id, origin: inv.no,
      customerId: inv.customerId ?? null, customerName: inv.customerName ?? '', reason, amount,
      cashAmount: split.cashPart, debtAmount: split.debtPart, rounding: split.rounding, settlement: split.settlement, lines: picked,
      approval: approvalState, approvalId,
      tenders: split.cashPart > 0 ? [cashTender(split.cashPart)] : [], voidedAt: null,
    }, sctx.stamp) as ReturnRecord;

    const ops: BatchOp[] = [{ op: 'create', name: 'returns', dto: ret, prefix: 'r' }];
    const unitIds = picked.filter((l) => l.kind === 'unit').map((l) => l.refId);
    const units = unitIds.length ? await io.getMany<Rec>('units', unitIds) : [];
    for (const u of units) {
      // Only while this invoice sold it: a device resold since belongs to its new buyer.
      if (u.status !== 'sold' || u.soldInvoiceId !== inv.id) continue;
      try {
        ops.push(...await deps.units.opsForMove({ unit: u, to: 'returned', refId: ret.id, refNo: no, note: reason }, sctx));
      } catch {
        // A unit that cannot move back is left where it is; the money is what the return settles.
      }
    }
    if (input.restock !== false) {
      const back = picked.filter((l) => l.kind === 'item' && l.qty > 0);
      if (back.length) ops.push(...await deps.stock.opsFor({ lines: back.map((l) => ({ itemId: l.refId, qty: l.qty, name: l.name, cost: l.cost })), reason: 'refund', refId: ret.id, refNo: inv.no }, sctx));
    }
    if (inv.customerId && split.debtPart > 0) ops.push({ op: 'increment', name: 'customers', deltas: [{ id: inv.customerId, field: 'debt', by: -split.debtPart }] });
    const shrunk: { id: string; no: unknown; taken: number; cleared: boolean }[] = [];
    let planLeft = split.debtPart;
    for (const p of plans) {
      if (planLeft <= 0) break;
      const cut = deps.plans!.shrink(p, planLeft);
      if (cut.taken <= 0) continue;
      planLeft -= cut.taken;
      ops.push({ op: 'update', name: 'instalments', id: String(p.id), patch: {
        schedule: cut.schedule, closedAt: cut.cleared ? at : null, updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName,
      } });
      shrunk.push({ id: String(p.id), no: p.no, taken: cut.taken, cleared: cut.cleared });
    }
    // The return, its cash, its journal entries and its approval request are
    // one transaction: a failure anywhere writes none of them, so a retry
    // writes the return once.
    const entries = [
      entry('returns.create', 'info', { id: ret.id, no: ret.no, amount }, sctx),
      ...shrunk.map((p) => entry('instalment.shrink', 'info', { id: p.id, no: p.no, amount: p.taken, closed: p.cleared, returnNo: no }, sctx)),
    ];
    const filed = approvalId ? deps.approvals.entry({ id: approvalId, key: 'refundMax', amount, ceiling: rights.limit(ctx.user, 'refundMax'), refId: ret.id, refNo: no, note: inv.no }, sctx) : null;
    if (filed) entries.push(filed.entry);
    let out: unknown[];
    try {
      out = await write(ops, entries, postings('returns', ret, sctx));
    } catch (e) {
      return changedUnits(e, picked);
    }
    markWrite(at);
    const stored = (out[0] as ReturnRecord | undefined) ?? ret;
    if (filed && !deps.training()) deps.emit('approvals', { op: 'request', request: filed.req });
    deps.emit('returns', { op: 'create', row: stored });
    if (units.length) deps.emit('units', { op: 'update' });
    if (inv.customerId && split.debtPart > 0) deps.emit('customers', { op: 'update', row: { id: inv.customerId } });
    if (shrunk.length) deps.emit('instalments', { op: 'update' });
    return { ret: stored, cashAmount: split.cashPart, debtAmount: split.debtPart };
  }

  function refund(input: RefundInput, ctx: ActionContext): Promise<RefundResult> {
    const key = JSON.stringify([input?.invoice?.id, whole(input?.amount), input?.lines ?? [], input?.settlement ?? 'auto', text(input?.reason)]);
    return once('refund:' + key, () => refundNow(input, ctx));
  }

  // ---------------------------------------------------------- void

  async function voidNow(invoice: Invoice, reasonIn: string, ctx: ActionContext): Promise<Invoice> {
    checkCtx(ctx);
    const inv = invoice?.id ? await io.get<Invoice>('invoices', invoice.id) : null;
    if (!inv) throw new SaleError('NOT_FOUND:invoices:' + String(invoice?.id ?? ''));
    const reason = text(reasonIn);
    if (!reason) throw new SaleError('VOID_NEEDS_REASON');
    if (!live(inv)) throw new SaleError('ALREADY_VOID');
    need(ctx, 'voidOwn');
    // Staff void only their own sales; the owner and approvers anyone's.
    const exempt = rights.needsApproval(ctx.user, 'voidWindowMin', Number.MAX_SAFE_INTEGER) === false;
    if (!exempt && inv.userId && inv.userId !== ctx.stamp.userId) throw new SaleError('VOID_NOT_OWN', { by: inv.userName ?? null });
    const now = deps.now();
    const ageMin = ageMinutes(num(inv.at), now);
    if (rights.needsApproval(ctx.user, 'voidWindowMin', ageMin)) throw new SaleError('VOID_WINDOW', { ageMin, windowMin: rights.limit(ctx.user, 'voidWindowMin') });
    const rets = (await returnsOf(inv.id)).filter(live);
    if (rets.length) throw new SaleError('ALREADY_REFUNDED', { already: rets.reduce((s, r) => s + whole(r.amount), 0) });
    const goods = sumValues((inv.tenders ?? []).filter((t) => t.method === 'tradein'));
    if (goods > 0) throw new SaleError('VOID_HAS_TRADEIN', { amount: goods });
    const plans = inv.customerId
      ? (await io.list<Rec>('instalments', { eq: { customerId: inv.customerId } })).filter((p) => live(p) && p.invoiceId === inv.id)
      : [];
    const touched = plans.some((p) => p.closedAt || (Array.isArray(p.schedule) && p.schedule.some((x: Rec) => num(x.paid) > 0 || num(x.waived) > 0)));
    if (touched) throw new SaleError('VOID_HAS_INSTAL_PAYMENTS');

    const shiftId = shiftFor(ctx, cashValue(inv.tenders ?? []));
    const sctx = withShift(ctx, shiftId);
    const voidFields = { voidedAt: now, voidReason: reason, voidedBy: ctx.stamp.userId, voidedByName: ctx.stamp.userName };
    const ops: BatchOp[] = [{ op: 'update', name: 'invoices', id: inv.id, patch: voidFields }];
    const unitIds = (inv.lines ?? []).filter((l) => l.kind === 'unit').map((l) => l.refId);
    const units = unitIds.length ? await io.getMany<Rec>('units', unitIds) : [];
    for (const u of units) {
      // Only a unit this sale still holds goes back; one resold since is someone else's.
      if (u.status !== 'sold' || (u.soldInvoiceId && u.soldInvoiceId !== inv.id)) continue;
      ops.push(...await deps.units.opsForMove({ unit: u, to: 'returned', refId: inv.id, refNo: inv.no, note: reason, under: 'void' }, sctx));
      ops.push(...await deps.units.opsForMove({ unit: { ...u, status: 'returned' }, to: 'stock', refId: inv.id, refNo: inv.no, note: reason, under: 'void' }, sctx));
    }
    const itemLines = (inv.lines ?? []).filter((l) => l.kind === 'item' && num(l.qty) > 0);
    if (itemLines.length) ops.push(...await deps.stock.opsFor({ lines: itemLines.map((l) => ({ itemId: l.refId, qty: Math.trunc(num(l.qty)), name: l.name, cost: l.cost })), reason: 'void', refId: inv.id, refNo: inv.no }, sctx));
    const markups = plans.reduce((s, p) => s + whole(p.markup), 0);
    const debtBack = Math.max(0, whole(inv.total) - whole(inv.paid)) + markups;
    if (inv.customerId && debtBack > 0) ops.push({ op: 'increment', name: 'customers', deltas: [{ id: inv.customerId, field: 'debt', by: -debtBack }] });
    const planReason = 'void ' + inv.no;
    for (const p of plans) ops.push({ op: 'update', name: 'instalments', id: String(p.id), patch: { ...voidFields, voidReason: planReason } });
    let warranties: Rec[] = [];
    if (can(ctx, 'warrantyVoid') && unitIds.length) {
      const lists = await Promise.all(unitIds.map((id) => io.list<Rec>('warranties', { eq: { unitId: id } })));
      warranties = lists.flat().filter((w) => live(w) && (w.refId === inv.id || w.invoiceId === inv.id));
      for (const w of warranties) ops.push({ op: 'update', name: 'warranties', id: String(w.id), patch: voidFields });
    }
    const entries = [
      entry('invoices.void', 'void', { id: inv.id, no: inv.no, reason, amount: inv.total }, sctx),
      ...plans.map((p) => entry('instalments.void', 'void', { id: p.id, no: p.no ?? null, reason: planReason, amount: p.total ?? null }, sctx)),
      ...warranties.map((w) => entry('warranties.void', 'void', { id: w.id, imei: w.imei ?? null, reason, amount: null }, sctx)),
    ];
    const reversal = deps.drawer.postingsOnVoid('invoices', { ...inv, ...voidFields }, inv).map((p) => ({ ...p, stamp: sctx.stamp }));
    let out: unknown[];
    try {
      out = await write(ops, entries, reversal);
    } catch (e) {
      return changedUnits(e, (inv.lines ?? []).filter((l) => l.kind === 'unit'));
    }
    markWrite(now);
    const voided = (out[0] as Invoice | undefined) ?? { ...inv, ...voidFields };
    deps.emit('invoices', { op: 'void', row: voided });
    if (units.length) deps.emit('units', { op: 'update' });
    if (itemLines.length) deps.emit('items', { op: 'update' });
    if (inv.customerId) deps.emit('customers', { op: 'update', row: { id: inv.customerId } });
    if (plans.length) deps.emit('instalments', { op: 'void' });
    return voided;
  }

  function voidSale(invoice: Invoice, reason: string, ctx: ActionContext): Promise<Invoice> {
    return once('void:' + String(invoice?.id), () => voidNow(invoice, reason, ctx));
  }

  // ---------------------------------------------------------- parked tabs

  const modeOn = (m: SaleMode) => deps.moduleOn(modeModule(m));

  const tabs: SalesService['tabs'] = {
    async load() {
      return readTabs(await deps.persist.get(PARKED_KEY));
    },
    async save(list: Cart[], activeId: string | null) {
      await deps.persist.set(PARKED_KEY, { tabs: list, activeId });
      deps.emit('parkedTabs', { op: 'update' });
    },
    async clear() {
      await tabs.save([], null);
    },
    async boot() {
      const legacy = deps.legacyTabs?.read();
      if (!Array.isArray(legacy)) return;
      const now = await tabs.load();
      if (now.tabs.length) return;
      const moved = migrateLegacyTabs(legacy, deps.now(), random);
      await tabs.save(moved, moved[0]?.id ?? null);
      deps.legacyTabs?.remove();
    },
    async open() {
      return openTabs((await tabs.load()).tabs);
    },
    async count() {
      return (await tabs.open()).length;
    },
    async full() {
      return (await tabs.load()).tabs.length >= MAX_TABS;
    },
    async park(cart: Cart, ctx: ActionContext) {
      const state = await tabs.load();
      const total = cart.lines.length ? cashPayable(price(cart, ctx.user, 'cash').total, 'cash', [], settings().cashRounding).payable : 0;
      const next = parkTab(state, cart, deps.now(), total);
      if (next !== state) await tabs.save(next.tabs, next.activeId);
      return next;
    },
    async unpark(id: string, current: Cart | null, ctx: ActionContext) {
      let state = await tabs.load();
      if (current && current.lines.length && current.id !== id) {
        const total = cashPayable(price(current, ctx.user, 'cash').total, 'cash', [], settings().cashRounding).payable;
        // The picked tab leaves first, so swapping into a full list still fits.
        const out = unparkTab(state, id, modeOn);
        state = parkTab(out.tabs, current, deps.now(), total);
        await tabs.save(state.tabs, state.activeId);
        return { cart: out.cart, tabs: state, retired: out.retired };
      }
      const out = unparkTab(state, id, modeOn);
      await tabs.save(out.tabs.tabs, out.tabs.activeId);
      return out;
    },
  };

  // ---------------------------------------------------------- queries

  async function invoices(q: InvoiceQuery): Promise<Invoice[]> {
    const eq: Record<string, unknown> = {};
    if (q.day) eq.day = q.day;
    if (q.customerId) eq.customerId = q.customerId;
    let list = await io.list<Invoice>('invoices', { eq, includeVoided: q.includeVoided === true, sort: ['at', 'desc'] });
    if (q.from) list = list.filter((i) => String(i.day) >= q.from!);
    if (q.to) list = list.filter((i) => String(i.day) <= q.to!);
    const needle = text(q.text).toLowerCase();
    if (needle) {
      list = list.filter((i) => [i.no, i.customerName, i.customerPhone, ...(i.lines ?? []).flatMap((l) => [l.name, l.imei ?? ''])].some((x) => String(x ?? '').toLowerCase().includes(needle)));
    }
    return q.limit && q.limit > 0 ? list.slice(0, q.limit) : list;
  }

  async function invoiceByNo(no: string): Promise<Invoice | null> {
    const want = text(no).toUpperCase();
    if (!want) return null;
    const list = await io.list<Invoice>('invoices', { eq: { no: want }, includeVoided: true });
    return list[0] ?? null;
  }

  async function tradeinOf(invoiceId: string): Promise<Tradein | null> {
    const all = await io.list<Tradein>('tradeins', { includeVoided: true });
    return all.find((t) => t.invoiceId === invoiceId) ?? null;
  }

  // ---------------------------------------------------------- cart edits

  function newTab(ctx: ActionContext): Cart {
    return makeTab(deps.now(), { userId: ctx.stamp.userId ?? null, userName: ctx.stamp.userName ?? null, shiftId: ctx.stamp.shiftId ?? null }, random);
  }

  return {
    newTab,
    scan,
    search,
    addHit,
    handOver,
    setQty: setLineQty,
    setPrice: setLinePrice,
    setWarranty: setLineWarranty,
    removeLine: (cart, index) => ({ ...cart, lines: cart.lines.filter((_, i) => i !== index) }),
    setDiscount: setCartDiscount,
    setCustomer: (cart, customer: CartCustomer | null) => ({ ...cart, customer: customer ? { ...customer, debt: whole(customer.debt) } : null }),
    setMode: (cart, mode) => ({ ...cart, mode }),
    setNote: (cart, note) => ({ ...cart, note: String(note ?? '') }),
    setFloorOverride: (cart, on) => ({ ...cart, floorOverride: on === true }),
    priceCart: (cart, ctx, mode) => price(cart, ctx.user, mode ?? cart.mode ?? 'cash'),
    preview,
    tender,
    commit,
    refund,
    refundOffer,
    void: voidSale,
    assertBuyable,
    buyTradein,
    tabs,
    invoice: (id) => io.get<Invoice>('invoices', id),
    invoiceByNo,
    invoices,
    returnsOf,
    tradeinOf,
    unfinished: () => [...finishedOf().tabs.entries()]
      .map(([tabId, s]) => ({ tabId, invoiceNo: s.invoice.no, left: s.steps.filter((x) => !s.done.has(x)) }))
      .filter((x) => x.left.length > 0),
    leftOver,
    finishLeft,
    limits,
  };
}

export { tenderValue };
