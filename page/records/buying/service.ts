/*
 * Buying: supplier companies, purchases entered and later received, and
 * payments that settle what the shop owes. Every operation checks the
 * context and rights, then its inputs, then writes; the devices and goods
 * that arrive go through the catalogue's own intake and goods-in, so stock
 * changes in one place only.
 *
 * Two rules hold the receipt together. Each unit taken in carries the
 * purchase's id and each goods-in move names it, so what has arrived is
 * always rebuilt from the store: a screen left half way loses nothing.
 * And numbers and payments are made one at a time, so two saves never
 * share a number and two payments never settle the same debt twice.
 */
import type { BatchOp, Rec } from '../../data/adapter';
import { emit as busEmit } from '../../data/bus';
import { businessDay as clockDay, markWrite as clockMarkWrite, now as clockNow } from '../../data/clock';
import { applyShapeDefaults } from '../../data/defaults';
import { io as pageIo, isTraining } from '../../data/io';
import type { CollectionService } from '../../data/service';
import { codeError, type ServiceDeps } from '../../data/record';
import { STAMP_FIELDS, type ActionContext } from '../../data/stamp';
import {
  allocatePayment, checkQty, companyCard, companyOwing, companyRows, isLive, lineProgress, MAX_AMOUNT, num,
  owingOf, priceLines, reorderDevices, reorderItems, type CompanyCard, type CompanyRow,
} from './rules';
import type { Company, DraftLine, LineProgress, PayFrom, PaymentPart, Purchase, SupplierPayment } from './types';

export interface IntakeLoad {
  imei: unknown;
  condition?: unknown;
  grade?: unknown;
  batteryHealth?: unknown;
}

export interface BuyingDeps extends ServiceDeps {
  can: (user: unknown, key: string) => boolean;
  limit: (user: unknown, key: string) => number;
  journal: (e: { type: string; severity: string; payload: Record<string, unknown>; stamp: ActionContext['stamp'] }) => Promise<unknown>;
  services: { purchases: CollectionService; companies: CollectionService };
  /** The catalogue's intake and goods-in. */
  units: { intake(input: Rec, ctx: ActionContext): Promise<{ unit: Rec; reused: boolean; check: boolean }> };
  stock: { receive(input: { lines: Array<{ itemId: string; qty: number; cost?: number; name?: string }>; refId: string; refNo: string; note: string }, ctx: ActionContext): Promise<unknown> };
  /** The drawer: the open shift, and the ledger posting of a document written in a batch. */
  drawer: { requireOpenShift(): string; postDocument(collection: string, row: Rec, ctx: ActionContext): Promise<unknown> };
  /** The cash box's balance now. */
  cashBox: () => Promise<number>;
}

export interface NewPurchase {
  companyId: string;
  lines: DraftLine[];
  note?: string;
}

export interface PayInput {
  companyId: string;
  amount: unknown;
  from: PayFrom;
  /** Settled first; then the company's oldest purchases still owed. */
  purchaseId?: string | null;
  note?: string;
}

export interface Receipt {
  purchase: Purchase;
  lines: LineProgress[];
  units: Rec[];
}

const text = (v: unknown): string => String(v ?? '').trim();

/**
 * The id of a payment's money record, made before the batch so the
 * purchases it settles can name it in the same batch. Random from the
 * system's secure source, as every id.
 */
function paymentId(prefix: string, at: number): string {
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(6));
  return `${prefix}-${Math.max(0, at).toString(36)}-${[...bytes].map((b) => b.toString(36).padStart(2, '0')).join('')}`;
}

export function createBuyingService(deps: BuyingDeps) {
  const io = deps.io ?? pageIo;
  const now = deps.now ?? clockNow;
  const businessDay = deps.businessDay ?? ((at: number) => clockDay(at));
  const markWrite = deps.markWrite ?? ((at?: number) => clockMarkWrite(at));
  const emit = deps.emit ?? busEmit;
  const training = deps.training ?? isTraining;

  function check(ctx: ActionContext | null | undefined, ...keys: string[]): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw codeError('MISSING_STAMP');
    if (ctx.readOnly) throw codeError('VIEW_AS_READONLY');
    for (const k of keys) if (!deps.can(ctx.user, k)) throw codeError('FORBIDDEN:' + k);
  }

  async function journal(type: string, severity: string, payload: Record<string, unknown>, ctx: ActionContext): Promise<void> {
    // A trainee's practice writes nothing that counts.
    if (!training()) await deps.journal({ type, severity, payload, stamp: ctx.stamp });
  }

  let queue: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = queue.catch(() => {}).then(fn);
    queue = run;
    return run;
  }

  // ------------------------------------------------------------ companies

  async function liveCompany(id: string | null | undefined): Promise<Company> {
    const c = id ? await io.get<Company>('companies', id) : null;
    if (!c || !isLive(c)) throw codeError('COMPANY_NOT_FOUND');
    return c;
  }

  async function checkName(name: string, except: string | null): Promise<void> {
    if (!name) throw codeError('COMPANY_NAME');
    const key = name.toLowerCase().replace(/\s+/g, ' ');
    const all = await io.list<Company>('companies');
    if (all.some((c) => c.id !== except && String(c.name ?? '').trim().toLowerCase().replace(/\s+/g, ' ') === key)) {
      throw codeError('COMPANY_EXISTS', { name });
    }
  }

  async function addCompany(input: { name: unknown; phone?: unknown; note?: unknown }, ctx: ActionContext): Promise<Company> {
    check(ctx, 'compAdd');
    const name = text(input.name);
    await checkName(name, null);
    return (await deps.services.companies.create({ name, phone: text(input.phone), note: text(input.note), owing: 0 }, ctx)) as Company;
  }

  async function editCompany(id: string, input: { name?: unknown; phone?: unknown; note?: unknown }, ctx: ActionContext): Promise<Company> {
    check(ctx, 'compEdit');
    await liveCompany(id);
    const patch: Rec = {};
    if (input.name !== undefined) {
      patch.name = text(input.name);
      await checkName(patch.name, id);
    }
    if (input.phone !== undefined) patch.phone = text(input.phone);
    if (input.note !== undefined) patch.note = text(input.note);
    return (await deps.services.companies.update(id, patch, ctx)) as Company;
  }

  async function companies(): Promise<CompanyRow[]> {
    const [list, purchases] = await Promise.all([io.list<Company>('companies'), io.list<Purchase>('purchases')]);
    return companyRows(list, purchases);
  }

  /** A company's card: its figures, purchases (newest first) and payments (newest first). */
  async function card(id: string): Promise<{ company: Company; card: CompanyCard; purchases: Purchase[]; payments: SupplierPayment[] }> {
    const company = await liveCompany(id);
    const [purchases, models, money, bank] = await Promise.all([
      io.list<Purchase>('purchases', { eq: { companyId: id } }),
      io.list('models', { includeVoided: true }),
      io.list('money', { eq: { companyId: id } }),
      io.list('bank', { eq: { companyId: id } }),
    ]);
    const payments: SupplierPayment[] = [...money, ...bank].map((r) => ({
      id: String(r.id), at: num(r.at), amount: Math.round(num(r.amount)), from: r.to === 'supplier' ? 'box' : 'drawer',
      note: text(r.note), userName: text(r.userName), purchases: Array.isArray(r.purchaseNos) ? r.purchaseNos.map(String) : [],
    }));
    return {
      company,
      card: companyCard(id, purchases, models),
      purchases: [...purchases].sort((a, b) => num(b.at) - num(a.at)),
      payments: payments.sort((a, b) => b.at - a.at),
    };
  }

  // ------------------------------------------------------------ purchases

  /** Checks each line against the catalogue and names it as the catalogue does. */
  async function checkLines(lines: readonly DraftLine[]): Promise<DraftLine[]> {
    if (!Array.isArray(lines) || lines.length === 0) throw codeError('PURCHASE_EMPTY');
    const modelIds = [...new Set(lines.filter((l) => l.kind !== 'item').map((l) => String(l.modelId ?? '')))];
    const itemIds = [...new Set(lines.filter((l) => l.kind === 'item').map((l) => String(l.itemId ?? '')))];
    const models = new Map((await io.getMany('models', modelIds.filter(Boolean))).filter(isLive).map((m) => [String(m.id), m]));
    const items = new Map((await io.getMany('items', itemIds.filter(Boolean))).filter(isLive).map((i) => [String(i.id), i]));
    return lines.map((l) => {
      if (l.kind === 'item') {
        const i = items.get(String(l.itemId ?? ''));
        if (!i) throw codeError('ITEM_NOT_FOUND');
        return { kind: 'item', itemId: i.id, name: text(i.name), category: text(i.category), quality: text(i.quality), qty: l.qty, cost: l.cost };
      }
      const m = models.get(String(l.modelId ?? ''));
      if (!m) throw codeError('MODEL_NOT_FOUND');
      return { modelId: m.id, name: text(l.name) || text(m.name), qty: l.qty, cost: l.cost };
    });
  }

  /**
   * Saves a new purchase. Its number is the next "B" number over every
   * purchase in the store, taken one save at a time: the shop sees the same
   * "B" form, and no two purchases share one.
   */
  async function create(input: NewPurchase, ctx: ActionContext): Promise<Purchase> {
    check(ctx, 'buyAdd');
    const company = await liveCompany(input.companyId);
    const priced = priceLines(await checkLines(input.lines));
    return serial(async () => {
      const no = await io.nextSeq('purchases', 'no', 'B');
      const at = now();
      const row = (await deps.services.purchases.create({
        no, at, day: businessDay(at), companyId: company.id, companyName: text(company.name),
        lines: priced.lines, items: priced.items, total: priced.total, paid: 0, remaining: priced.total,
        paidFromDrawer: false, received: false, receivedAt: null, note: text(input.note), payments: [], receipt: null,
      }, ctx)) as Purchase;
      return row;
    });
  }

  async function livePurchase(id: string): Promise<Purchase> {
    const p = await io.get<Purchase>('purchases', id);
    if (!p || !isLive(p)) throw codeError('PURCHASE_NOT_FOUND');
    return p;
  }

  async function list(): Promise<Purchase[]> {
    return io.list<Purchase>('purchases');
  }

  /** A purchase with how much of each line has arrived, and the units it brought. */
  async function receipt(id: string): Promise<Receipt> {
    const purchase = await livePurchase(id);
    const [units, moves] = await Promise.all([
      io.list('units', { eq: { purchaseId: id } }),
      io.list('stockMoves', { eq: { refId: id } }),
    ]);
    return { purchase, lines: lineProgress(purchase, units, moves), units: [...units].sort((a, b) => num(a.receivedAt) - num(b.receivedAt)) };
  }

  function lineAt(p: Purchase, index: number) {
    const line = p.lines[index];
    if (!line) throw codeError('PURCHASE_LINE');
    return line;
  }

  /**
   * Takes one scanned device of a device line in, at once, through the
   * catalogue's intake: model, name, storage and colour from the model, the
   * line's cost, the model's price, the company as its source, and the
   * purchase's id on the unit.
   */
  async function receiveUnit(id: string, index: number, load: IntakeLoad, ctx: ActionContext) {
    check(ctx, 'buyReceive', 'unitAdd');
    const r = await receipt(id);
    const line = lineAt(r.purchase, index);
    if (line.kind === 'item') throw codeError('PURCHASE_LINE');
    if (r.lines[index]!.received >= r.lines[index]!.ordered) throw codeError('RECEIVE_LINE_FULL');
    const model = line.modelId ? await io.get('models', line.modelId) : null;
    if (!model) throw codeError('MODEL_NOT_FOUND');
    return deps.units.intake({
      imei: load.imei, modelId: model.id, modelName: [model.brand, model.name].map(text).filter(Boolean).join(' '),
      storage: text(model.storage), colour: text(model.colour), condition: load.condition ?? 'new', grade: load.grade,
      batteryHealth: load.batteryHealth, cost: line.cost, price: Math.round(num(model.price)), source: 'supplier',
      sourceName: r.purchase.companyName, purchaseId: r.purchase.id, statusRefId: r.purchase.id, statusRefNo: r.purchase.no,
    }, ctx);
  }

  /** Counts an item line in as goods in at the line's cost (the moving average follows). */
  async function receiveItems(id: string, index: number, qty: unknown, ctx: ActionContext): Promise<void> {
    check(ctx, 'buyReceive', 'stockReceive');
    const n = checkQty(qty);
    const r = await receipt(id);
    const line = lineAt(r.purchase, index);
    if (line.kind !== 'item' || !line.itemId) throw codeError('PURCHASE_LINE');
    const left = r.lines[index]!.ordered - r.lines[index]!.received;
    if (n > left) throw codeError('RECEIVE_OVER', { left });
    await deps.stock.receive({
      lines: [{ itemId: line.itemId, qty: n, cost: line.cost, name: line.name }],
      refId: r.purchase.id, refNo: r.purchase.no, note: r.purchase.companyName,
    }, ctx);
  }

  /**
   * Marks the purchase received, complete or not. What arrived is counted
   * from the store, and the scans that failed on the screen are kept on the
   * purchase, so a receipt short of its lines says so wherever it is shown.
   */
  async function finishReceipt(id: string, failed: Array<{ imei: string; code: string }>, ctx: ActionContext): Promise<Purchase> {
    check(ctx, 'buyReceive');
    const r = await receipt(id);
    const ordered = r.lines.reduce((s, l) => s + l.ordered, 0);
    const received = r.lines.reduce((s, l) => s + l.received, 0);
    const summary = {
      ordered, received, complete: received >= ordered,
      failed: (failed ?? []).slice(0, 200).map((f) => ({ imei: text(f.imei), code: text(f.code) })),
    };
    const at = now();
    const row = await io.update<Purchase>('purchases', id, {
      received: true, receivedAt: at, receipt: summary, updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName,
    });
    markWrite(at);
    await journal('buy.receive', summary.complete && summary.failed.length === 0 ? 'info' : 'warn', {
      id, no: r.purchase.no, ordered, received, failed: summary.failed.length,
    }, ctx);
    emit('purchases', { op: 'update', row });
    return row;
  }

  /** Voids a purchase that nothing arrived for and nothing was paid on. */
  async function voidPurchase(id: string, reason: string, ctx: ActionContext): Promise<Purchase> {
    check(ctx, 'buyEdit');
    const r = await receipt(id);
    if (r.lines.some((l) => l.received > 0) || num(r.purchase.paid) > 0) throw codeError('PURCHASE_IN_USE');
    return (await deps.services.purchases.void(id, reason, ctx)) as Purchase;
  }

  /** What the entry screen picks from: companies by name, models (up to 400) and items (up to 600). */
  async function pickers(): Promise<{ companies: Company[]; models: Rec[]; items: Rec[] }> {
    const [cs, ms, is] = await Promise.all([io.list<Company>('companies'), io.list('models'), io.list('items')]);
    const byName = (a: Rec, b: Rec) => String(a.name ?? '').localeCompare(String(b.name ?? ''));
    return {
      companies: cs.filter(isLive).sort(byName),
      models: ms.filter(isLive).sort((a, b) => String(a.brand ?? '').localeCompare(String(b.brand ?? '')) || byName(a, b)).slice(0, 400),
      items: is.filter(isLive).sort(byName).slice(0, 600),
    };
  }

  // ------------------------------------------------------------ reorder

  async function suggest(skip: { models?: Iterable<string>; items?: Iterable<string> } = {}) {
    const [units, models, items] = await Promise.all([io.list('units'), io.list('models'), io.list('items')]);
    return [
      ...reorderDevices({ units, models, now: now(), skip: new Set(skip.models ?? []) }),
      ...reorderItems(items, new Set(skip.items ?? [])),
    ];
  }

  // ------------------------------------------------------------ paying

  function stampFields(ctx: ActionContext): Rec {
    const out: Rec = {};
    for (const f of STAMP_FIELDS) out[f] = ctx.stamp[f];
    return out;
  }

  /**
   * Pays a company from the drawer (a "payout" in the drawer ledger, under
   * the open shift) or from the cash box. The money record and the
   * purchases it settles are written in one batch; if the drawer posting
   * then fails, the batch is undone, so no payment stands without its cash.
   */
  async function pay(input: PayInput, ctx: ActionContext): Promise<{ payment: Rec; parts: Array<{ id: string; no: string; amount: number }> }> {
    check(ctx, 'supplierPay');
    const amount = num(input.amount);
    if (!Number.isInteger(amount) || amount <= 0) throw codeError('BAD_AMOUNT');
    if (amount > MAX_AMOUNT) throw codeError('AMOUNT_TOO_LARGE');
    const max = deps.limit(ctx.user, 'supplierPayMax');
    if (amount > max) throw codeError('OVER_LIMIT', { limit: max, key: 'supplierPayMax' });
    if (input.from !== 'drawer' && input.from !== 'box') throw codeError('PAY_FROM');
    const company = await liveCompany(input.companyId);
    const shiftId = input.from === 'drawer' ? deps.drawer.requireOpenShift() : ctx.stamp.shiftId ?? null;
    const sctx: ActionContext = { ...ctx, stamp: { ...ctx.stamp, shiftId } };
    return serial(async () => {
      if (input.from === 'box') {
        const balance = await deps.cashBox();
        if (amount > balance) throw codeError('CASHBOX_SHORT', { balance });
      }
      const purchases = await io.list<Purchase>('purchases', { eq: { companyId: company.id } });
      const split = allocatePayment(purchases, company.id, amount, input.purchaseId ?? null);
      const byId = new Map(purchases.map((p) => [p.id, p]));
      const at = now();
      const day = businessDay(at);
      const collection = input.from === 'drawer' ? 'money' : 'bank';
      const nos = split.map((s) => byId.get(s.id)!.no);
      const note = text(input.note) || [text(company.name), ...nos].join(' · ');
      const doc = applyShapeDefaults(collection, {
        id: paymentId(collection === 'money' ? 'n' : 'g', at), ...stampFields(sctx), at, day, dir: 'out', amount, note, companyId: company.id, companyName: text(company.name),
        purchaseNos: nos, purpose: 'supplier',
        ...(input.from === 'drawer' ? { customerId: null, customerName: '' } : { to: 'supplier' }),
      }, sctx.stamp);
      const ops: BatchOp[] = [{ op: 'create', name: collection, dto: doc, prefix: collection === 'money' ? 'n' : 'g' }];
      const undo: BatchOp[] = [];
      const parts: Array<{ id: string; no: string; amount: number }> = [];
      for (const s of split) {
        const p = byId.get(s.id)!;
        const paid = Math.round(num(p.paid)) + s.amount;
        const part: PaymentPart = { id: String(doc.id), at, amount: s.amount, from: input.from, by: text(ctx.stamp.userName) };
        ops.push({ op: 'update', name: 'purchases', id: p.id, patch: {
          paid, remaining: owingOf({ total: p.total, paid }), payments: [...(p.payments ?? []), part],
          updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName,
        } });
        undo.push({ op: 'update', name: 'purchases', id: p.id, patch: { paid: p.paid, remaining: p.remaining, payments: p.payments ?? [] } });
        parts.push({ id: p.id, no: p.no, amount: s.amount });
      }
      const out = await io.batch(ops);
      markWrite(at);
      const payment = (out[0] ?? doc) as Rec;
      if (input.from === 'drawer' && !training()) {
        try {
          await deps.drawer.postDocument('money', payment, sctx);
        } catch (e) {
          await io.batch([...undo, { op: 'update', name: 'money', id: String(payment.id), patch: {
            voidedAt: now(), voidReason: 'ROLLBACK:' + (e instanceof Error ? e.message : String(e)), voidedBy: ctx.stamp.userId, voidedByName: ctx.stamp.userName,
          } }]).catch(() => {});
          throw e;
        }
      }
      await journal('buy.pay', 'info', {
        id: payment.id, companyId: company.id, company: text(company.name), amount, from: input.from, purchases: parts,
      }, sctx);
      emit('purchases', { op: 'update' });
      emit(collection, { op: 'create', row: payment });
      return { payment, parts };
    });
  }

  async function owing(companyId: string): Promise<number> {
    return companyOwing(companyId, await io.list('purchases', { eq: { companyId } }));
  }

  return {
    addCompany, editCompany, companies, card, owing,
    create, list, pickers, receipt, receiveUnit, receiveItems, finishReceipt, voidPurchase, suggest,
    pay,
  };
}

export type BuyingService = ReturnType<typeof createBuyingService>;
