/*
 * The bench and the warranties: the operations the screens and the sale
 * call. Each checks the context and the right first, then its inputs, then
 * writes (one batch where several records change), journals, and tells open
 * screens through the bus.
 *
 * Operations on one record run one after another, so a double tap on close
 * cannot book a job twice, and a claim and a settle on one warranty never
 * overwrite each other's list of claims.
 */
import type { Adapter, BatchOp, Rec } from '../../data/adapter';
import { emit as busEmit } from '../../data/bus';
import { businessDay as clockBusinessDay, markWrite as clockMarkWrite, now as clockNow } from '../../data/clock';
import { hooks } from '../../data/hooks';
import { io as pageIo, isTraining } from '../../data/io';
import { approvals as pageApprovals } from '../../data/journal_approvals';
import { services } from '../../data/services';
import type { ActionContext } from '../../data/stamp';
import { readSettings } from '../../data/settings';
import { catalogue, type Item, type StockLine, type Unit } from '../catalogue';
import { limit as staffLimit, needsApproval as staffNeedsApproval } from '../staff';
import { createPasscodeVault, type PasscodeVault } from './passcodes';
import {
  CLOSABLE_FROM, DAY, DEFAULT_RETURN_DAYS, closeFigures, coverEnd, coverLive, digitsOf, isKnownState, isLive, isOpenJob,
  isOpenState, num, promisedAt, quotePatch, readIntake, refOf, repairWindowCovers, repairWindows, sourceOf, stateOf,
  transitionKey, unitDeviceName, wholeAmount, type IntakeInput, type QuoteInput,
} from './rules';
import { RepairError, type Claim, type Cover, type PartUsed, type RepairJob, type Warranty, type WarrantySource } from './types';

export interface ApprovalsLike {
  request(input: { key: string; amount?: number | null; ceiling?: number | null; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): Promise<{ id: string; state: string }>;
}

/** What the bench needs of the catalogue: parts leaving stock, and the shop's own units by IMEI. */
export interface CatalogueLike {
  stock: { opsFor(input: { lines: readonly StockLine[]; reason: string; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): Promise<BatchOp[]> };
  units: { lookupByImei(text: unknown): Promise<Unit | null> };
}

export interface RepairsDeps {
  io?: Adapter;
  now?: () => number;
  businessDay?: (t: number) => string;
  markWrite?: (at?: number) => number;
  can?: (user: unknown, key: string) => boolean;
  limit?: (user: unknown, key: string) => number;
  needsApproval?: (user: unknown, key: string, amount: number) => boolean;
  append?: (entry: { type: string; severity?: string; payload?: Record<string, unknown>; stamp: ActionContext['stamp'] }) => Promise<unknown>;
  approvals?: ApprovalsLike;
  emit?: (topic: string, payload: unknown) => void;
  training?: () => boolean;
  catalogue?: CatalogueLike;
  passcodes?: PasscodeVault;
  /** The shop's default return window in days. */
  settings?: () => { repairWarrantyDays?: number };
}

export interface CloseInput {
  /** The price charged; the estimate when not given. */
  final?: unknown;
  reason?: string;
  /** The sale that closed it, when it was sold as a repair line. */
  saleId?: string | null;
  saleNo?: string | null;
}

export interface CloseResult { job: RepairJob; approvalId: string | null; discount: number }

export interface IssueInput {
  imei?: unknown;
  unitId?: string | null;
  source?: string;
  months?: unknown;
  startAt?: number | null;
  refId?: string | null;
  refNo?: string | null;
  purchaseId?: string | null;
  companyId?: string | null;
  customerId?: string | null;
  customerName?: string | null;
  deviceName?: string | null;
  note?: string | null;
}

export interface ClaimResult {
  /** The warranty with its new claim; null when the claim reopened a repair instead. */
  warranty: Warranty | null;
  /** The job a claim on a repair return window opened. */
  reopened: RepairJob | null;
}

function storedReturnDays(): number {
  const n = Number(readSettings().repairWarrantyDays);
  return Number.isInteger(n) && n >= 0 ? n : DEFAULT_RETURN_DAYS;
}

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

export function createRepairsService(deps: RepairsDeps = {}) {
  const io = deps.io ?? pageIo;
  const now = deps.now ?? clockNow;
  const businessDay = deps.businessDay ?? clockBusinessDay;
  const markWrite = deps.markWrite ?? clockMarkWrite;
  const can = deps.can ?? ((u: unknown, k: string) => hooks().can(u as never, k));
  const limit = deps.limit ?? ((u: unknown, k: string) => staffLimit(u as never, k));
  const needsApproval = deps.needsApproval ?? ((u: unknown, k: string, a: number) => staffNeedsApproval(u as never, k, a));
  const training = deps.training ?? isTraining;
  const appendRaw = deps.append ?? ((e) => hooks().append(e));
  const approvals = deps.approvals ?? pageApprovals;
  const emit = deps.emit ?? busEmit;
  const stock = (): CatalogueLike => deps.catalogue ?? catalogue();
  const codes = deps.passcodes ?? createPasscodeVault();
  const returnDays = () => {
    const n = deps.settings?.().repairWarrantyDays;
    return typeof n === 'number' && Number.isInteger(n) && n >= 0 ? n : storedReturnDays();
  };
  // A practice session writes records but nothing that counts.
  const append: NonNullable<RepairsDeps['append']> = async (e) => (training() ? null : appendRaw(e));

  const queues = new Map<string, Promise<unknown>>();
  function serial<T>(id: string, work: () => Promise<T>): Promise<T> {
    const prev = queues.get(id) ?? Promise.resolve();
    const run = prev.then(work, work);
    const tail = run.catch(() => undefined);
    queues.set(id, tail);
    void tail.then(() => { if (queues.get(id) === tail) queues.delete(id); });
    return run;
  }

  function check(ctx: ActionContext | null | undefined, keys: string | readonly string[]): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw new RepairError('MISSING_STAMP');
    if (ctx.readOnly) throw new RepairError('VIEW_AS_READONLY');
    const list = typeof keys === 'string' ? [keys] : keys;
    if (!list.some((k) => can(ctx.user, k))) throw new RepairError('FORBIDDEN:' + list.join('|'));
  }

  const by = (ctx: ActionContext) => ({ updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName });

  async function job(id: string): Promise<RepairJob> {
    const j = await io.get<RepairJob>('repairs', id);
    if (!j) throw new RepairError('NOT_FOUND:repairs:' + id);
    if (!isLive(j)) throw new RepairError('REPAIR_VOIDED');
    return j;
  }

  /** The job as screens read it: today's state spelling and whether this till holds its code. */
  function shown(j: RepairJob): RepairJob {
    return { ...j, state: stateOf(j), passcode: '', hasPasscode: isOpenJob(j) && codes.has(j.id) };
  }

  async function write(id: string, patch: Rec, ctx: ActionContext): Promise<RepairJob> {
    const row = await io.update<RepairJob>('repairs', id, { ...patch, ...by(ctx) });
    markWrite();
    emit('repairs', { op: 'update', row });
    return shown(row);
  }

  // ------------------------------------------------------------ jobs

  async function list(): Promise<RepairJob[]> {
    const all = await io.list<RepairJob>('repairs');
    // Codes of jobs that ended elsewhere go the first time the bench is looked at.
    codes.keepOnly(new Set(all.filter(isOpenJob).map((j) => j.id)));
    return all.map(shown);
  }

  async function get(id: string): Promise<RepairJob | null> {
    const j = await io.get<RepairJob>('repairs', id);
    return j ? shown(j) : null;
  }

  async function customerByPhone(phone: string): Promise<string | null> {
    if (!phone) return null;
    const found = await io.list<Rec>('customers', { eq: { phone } });
    return (found[0]?.id as string | undefined) ?? null;
  }

  async function open(input: IntakeInput, ctx: ActionContext): Promise<RepairJob> {
    check(ctx, 'repairOpen');
    const imei = digitsOf(input.imei);
    const unit = imei ? await stock().units.lookupByImei(imei) : null;
    const f = readIntake(input, returnDays(), unitDeviceName(unit as Rec | null));
    const at = now();
    const no = await io.nextSeq('repairs', 'no', 'J-');
    const customerId = input.customerId ?? await customerByPhone(f.customerPhone);
    const row = await services.repairs.create({
      no, at, day: businessDay(at), state: 'received', stateAt: at, stateNote: '', readyAt: null,
      imei: f.imei, unitId: unit?.id ?? null, modelId: (unit?.modelId as string | undefined) ?? null,
      deviceName: f.deviceName, customerId, customerName: f.customerName, customerPhone: f.customerPhone,
      fault: f.fault, diagnosis: '', checks: f.checks, passcode: '', hasPasscode: f.passcode !== '',
      estimate: f.estimate, final: 0, labour: 0, discount: 0, parts: [], technicianId: null, technicianName: null,
      promisedAt: promisedAt(at, f.promisedDays), warrantyDays: f.warrantyDays, reopenedFrom: input.reopenedFrom ?? null,
      collectedAt: null, collectedDay: null, approvalId: null,
    }, ctx) as RepairJob;
    if (f.passcode) codes.set(row.id, f.passcode);
    return shown(row);
  }

  /** Ends a job's secret: every path out of the open states comes through here. */
  function ended(id: string): void {
    codes.forget(id);
  }

  async function move(id: string, to: string, note: string | null | undefined, technician: boolean | undefined, ctx: ActionContext): Promise<RepairJob> {
    if (!ctx?.stamp?.userId) throw new RepairError('MISSING_STAMP');
    // Collected means handed back: only close books that (time, price, the code forgotten).
    if (to === 'collected') return (await close(id, { reason: note ?? '' }, ctx)).job;
    return serial(id, async () => {
      const j = await job(id);
      const from = stateOf(j);
      if (!isKnownState(to)) throw new RepairError('REPAIR_STATE:' + to, { to });
      if (from === to) return shown(j);
      const key = transitionKey(from, to);
      check(ctx, key);
      const at = now();
      const patch: Rec = { state: to, stateAt: at, stateNote: text(note) };
      if (to === 'ready') patch.readyAt = at;
      if (technician !== false) Object.assign(patch, { technicianId: ctx.stamp.userId, technicianName: ctx.stamp.userName });
      const row = await write(id, patch, ctx);
      if (!isOpenState(to)) ended(id);
      return row;
    });
  }

  async function quote(id: string, q: QuoteInput, ctx: ActionContext): Promise<RepairJob> {
    check(ctx, 'repairPrice');
    const patch = quotePatch(q);
    return serial(id, async () => {
      const j = await job(id);
      if (!isOpenState(stateOf(j))) throw new RepairError('REPAIR_CLOSED:' + stateOf(j));
      if (Object.keys(patch).length === 0) return shown(j);
      return write(id, patch, ctx);
    });
  }

  async function usePart(id: string, itemId: string, qty: unknown, note: string | null | undefined, ctx: ActionContext): Promise<RepairJob> {
    check(ctx, 'partUse');
    const n = Math.trunc(Number(digitsOf(qty) || qty));
    const count = Number.isFinite(n) && n >= 1 ? n : 1;
    return serial(id, async () => {
      const j = await job(id);
      if (!isOpenState(stateOf(j))) throw new RepairError('REPAIR_CLOSED:' + stateOf(j));
      const item = await io.get<Item>('items', itemId);
      if (!item || !isLive(item)) throw new RepairError('NOT_FOUND:items:' + itemId);
      if (num(item.qty) < count) throw new RepairError('PART_SHORT', { onHand: num(item.qty) });
      const at = now();
      const part: PartUsed = {
        itemId, name: String(item.name ?? ''), quality: String(item.quality ?? ''), qty: count,
        cost: num(item.cost), price: num(item.price), at,
      };
      const ops = await stock().stock.opsFor({
        lines: [{ itemId, qty: -count, name: part.name, cost: part.cost }], reason: 'repair', refId: j.id, refNo: j.no, note: text(note),
      }, ctx);
      const parts = [...(Array.isArray(j.parts) ? j.parts : []), part];
      await io.batch([...ops, { op: 'update', name: 'repairs', id, patch: { parts, ...by(ctx) } }]);
      markWrite();
      emit('items', { op: 'update' });
      emit('stockMoves', { op: 'create' });
      const row = (await io.get<RepairJob>('repairs', id))!;
      emit('repairs', { op: 'update', row });
      return shown(row);
    });
  }

  /** The sale's line that paid for job `id`, when `saleId` names a live invoice that sold it. */
  async function paidBy(id: string, saleId: string | null | undefined): Promise<{ total: number; no: string } | null> {
    if (!saleId) return null;
    const inv = await io.get<Rec>('invoices', saleId);
    if (!inv || !isLive(inv)) return null;
    const line = (Array.isArray(inv.lines) ? (inv.lines as Rec[]) : []).find((l) => l.kind === 'repair' && (l.refId === id || l.repairId === id));
    return line ? { total: num(line.total), no: String(inv.no ?? '') } : null;
  }

  /**
   * Hands a job back. A job closes at a price only with its money recorded:
   * a priced close names the sale whose repair line paid it (and closes at
   * that line's total); without one, only a close at nothing goes through
   * here, and a ready job with a price is sold at the sale screen, which
   * closes it in its own batch.
   */
  async function close(id: string, input: CloseInput, ctx: ActionContext): Promise<CloseResult> {
    check(ctx, 'repairClose');
    return serial(id, async () => {
      const j = await job(id);
      const from = stateOf(j);
      if (!CLOSABLE_FROM.includes(from as never)) throw new RepairError(`REPAIR_STATE:${from}->collected`, { from, to: 'collected' });
      const given = input.final === undefined || input.final === null || input.final === '' ? null : wholeAmount(input.final);
      const repaired = from === 'ready';
      const sold = await paidBy(id, input.saleId);
      const price = sold ? sold.total : given ?? (repaired ? num(j.estimate) : 0);
      if (price > 0 && !sold) throw new RepairError('REPAIR_UNPAID', { price });
      const fig = closeFigures(j, price);
      const reason = text(input.reason);
      let approvalId: string | null = null;
      if (fig.discount > 0 && needsApproval(ctx.user, 'repairDiscountMax', fig.discount)) {
        const ceiling = limit(ctx.user, 'repairDiscountMax');
        const a = await approvals.request({
          key: 'repairDiscountMax', amount: fig.discount, ceiling: Number.isFinite(ceiling) ? ceiling : null,
          refId: j.id, refNo: j.no, note: reason || null,
        }, ctx);
        approvalId = a.id;
      }
      const at = now();
      const row = await write(id, {
        state: 'collected', stateAt: at, stateNote: reason, collectedAt: at, collectedDay: businessDay(at),
        final: fig.final, discount: fig.discount, approvalId, passcode: '', hasPasscode: false,
        // A device handed back unrepaired had no repair to guarantee.
        ...(repaired ? {} : { warrantyDays: 0 }),
        ...(sold ? { saleId: input.saleId, saleNo: sold.no } : {}),
      }, ctx);
      ended(id);
      await append({
        type: 'repair.close', severity: approvalId ? 'overCeiling' : 'info',
        payload: { id: j.id, no: j.no, quoted: fig.quoted, final: fig.final, discount: fig.discount },
        stamp: ctx.stamp,
      });
      return { job: row, approvalId, discount: fig.discount };
    });
  }

  /**
   * The batch operation that closes a ready job sold as a sale's repair line,
   * so the job is collected in the same transaction as the invoice that paid
   * for it. Selling it is the right: the seller needs no `repairClose`, or a
   * sold job would stay ready and could be sold again.
   */
  async function saleOps(input: { jobId: string; final: number; saleId: string; saleNo: string; at: number }, ctx: ActionContext): Promise<BatchOp[]> {
    if (!ctx?.stamp?.userId) throw new RepairError('MISSING_STAMP');
    const j = await io.get<RepairJob>('repairs', input.jobId);
    if (!j || !isLive(j) || stateOf(j) !== 'ready') throw new RepairError('REPAIR_NOT_READY', { jobId: input.jobId, state: j ? stateOf(j) : 'missing' });
    const fig = closeFigures(j, wholeAmount(input.final));
    return [{
      op: 'update', name: 'repairs', id: j.id, patch: {
        state: 'collected', stateAt: input.at, stateNote: '', collectedAt: input.at, collectedDay: businessDay(input.at),
        final: fig.final, discount: fig.discount, approvalId: null, passcode: '', hasPasscode: false,
        saleId: input.saleId, saleNo: input.saleNo, ...by(ctx),
      },
    }];
  }

  /** After the sale's batch closed a job: its journal entry, the discount's request when over the limit, the code forgotten. */
  async function saleClosed(input: { jobId: string }, ctx: ActionContext): Promise<CloseResult> {
    const j = await io.get<RepairJob>('repairs', input.jobId);
    if (!j) throw new RepairError('NOT_FOUND:repairs:' + input.jobId);
    ended(j.id);
    const quoted = num(j.estimate);
    const discount = num(j.discount);
    let approvalId: string | null = null;
    let row = j;
    if (discount > 0 && needsApproval(ctx.user, 'repairDiscountMax', discount)) {
      const ceiling = limit(ctx.user, 'repairDiscountMax');
      const a = await approvals.request({
        key: 'repairDiscountMax', amount: discount, ceiling: Number.isFinite(ceiling) ? ceiling : null, refId: j.id, refNo: j.no, note: String(j.saleNo ?? '') || null,
      }, ctx);
      approvalId = a.id;
      row = await io.update<RepairJob>('repairs', j.id, { approvalId, ...by(ctx) });
    }
    await append({
      type: 'repair.close', severity: approvalId ? 'overCeiling' : 'info',
      payload: { id: j.id, no: j.no, quoted, final: num(j.final), discount, saleNo: j.saleNo ?? null },
      stamp: ctx.stamp,
    });
    emit('repairs', { op: 'update', row });
    return { job: shown(row), approvalId, discount };
  }

  async function reopen(id: string, fault: string | null | undefined, ctx: ActionContext): Promise<RepairJob> {
    check(ctx, 'repairOpen');
    const old = await job(id);
    if (stateOf(old) !== 'collected') throw new RepairError('REPAIR_NOT_COLLECTED:' + stateOf(old));
    const covered = repairWindowCovers(old, now());
    const next = await open({
      imei: old.imei, deviceName: old.deviceName, customerId: old.customerId, customerName: old.customerName,
      customerPhone: old.customerPhone, fault: text(fault) || old.fault, checks: old.checks,
      estimate: covered ? 0 : num(old.estimate), warrantyDays: num(old.warrantyDays), reopenedFrom: old.id,
    }, ctx);
    // The new job keeps the old one's unit and model even when the unit has left the shop's records.
    const linked = next.unitId || !old.unitId ? next : await write(next.id, { unitId: old.unitId, modelId: old.modelId ?? null }, ctx);
    await append({
      type: 'repair.reopen', severity: 'info',
      payload: { from: old.id, fromNo: old.no, to: next.id, no: next.no, covered },
      stamp: ctx.stamp,
    });
    return linked;
  }

  /** Voids a job taken in by mistake; its code goes with it. */
  async function voidJob(id: string, reason: string, ctx: ActionContext): Promise<RepairJob> {
    const row = await services.repairs.void(id, reason, ctx) as RepairJob;
    ended(id);
    return shown(row);
  }

  /** The unlock code of an open job, for a user who works on it. */
  function passcode(id: string, ctx: ActionContext): string {
    check(ctx, ['repairDiagnose', 'repairOpen']);
    return codes.get(id);
  }

  // ------------------------------------------------------------ warranties

  async function covers(): Promise<Cover[]> {
    const [stored, jobs] = await Promise.all([io.list<Warranty>('warranties'), io.list<RepairJob>('repairs')]);
    return [...stored.map((w) => ({ ...w, source: sourceOf(w), claims: Array.isArray(w.claims) ? w.claims : [] })), ...repairWindows(jobs)];
  }

  async function forImei(imei: unknown): Promise<Cover[]> {
    const d = digitsOf(imei);
    if (!d) return [];
    const [stored, jobs] = await Promise.all([
      io.list<Warranty>('warranties', { eq: { imei: d } }), io.list<RepairJob>('repairs', { eq: { imei: d } }),
    ]);
    return [...stored.map((w) => ({ ...w, source: sourceOf(w) })), ...repairWindows(jobs)];
  }

  async function issue(input: IssueInput, ctx: ActionContext): Promise<Warranty | null> {
    check(ctx, 'warrantyIssue');
    const months = Math.trunc(num(input.months));
    if (!(months > 0)) return null;
    const imei = digitsOf(input.imei) || null;
    const source: WarrantySource = sourceOf({ source: input.source === 'repair' ? undefined : input.source });
    const refId = input.refId ?? null;
    return serial('issue:' + (imei ?? '') + ':' + (refId ?? ''), async () => {
      if (imei) {
        const same = (await io.list<Warranty>('warranties', { eq: { imei } }))
          .find((w) => isLive(w) && sourceOf(w) === source && refOf(w).id === refId);
        if (same) return same;
      }
      const startAt = typeof input.startAt === 'number' && input.startAt > 0 ? input.startAt : now();
      const record = {
        imei, unitId: input.unitId ?? null, source, months, startAt, startDay: businessDay(startAt),
        endsAt: coverEnd({ startAt, months, days: 0 }),
        refId, refNo: input.refNo ?? null, purchaseId: input.purchaseId ?? null, companyId: input.companyId ?? null,
        customerId: input.customerId ?? null, customerName: text(input.customerName), deviceName: text(input.deviceName),
        note: text(input.note), claims: [],
      };
      return await services.warranties.create(record, ctx) as Warranty;
    });
  }

  async function claim(recordId: string, fault: string, repairId: string | null | undefined, ctx: ActionContext): Promise<ClaimResult> {
    check(ctx, 'warrantyClaim');
    const why = text(fault);
    if (!why) throw new RepairError('WARRANTY_FAULT_REQUIRED');
    if (recordId.startsWith('rw-')) {
      // A return window is the job's own promise: the claim is the job coming back.
      const reopened = await reopen(recordId.slice(3), why, ctx);
      return { warranty: null, reopened };
    }
    return serial(recordId, async () => {
      const w = await io.get<Warranty>('warranties', recordId);
      if (!w || !isLive(w)) throw new RepairError('NOT_FOUND:warranties:' + recordId);
      const at = now();
      const wasLive = coverLive(w, at);
      const c: Claim = {
        id: 'cl-' + at.toString(36), at, day: businessDay(at), fault: why, repairId: repairId ?? null, state: 'open',
        wasLive, by: ctx.stamp.userId, byName: ctx.stamp.userName,
      };
      const claims = [...(Array.isArray(w.claims) ? w.claims : []), c];
      const row = await io.update<Warranty>('warranties', recordId, { claims, ...by(ctx) });
      markWrite();
      await append({ type: 'warranty.claim', severity: 'info', payload: { id: recordId, imei: w.imei ?? null, live: wasLive }, stamp: ctx.stamp });
      emit('warranties', { op: 'update', row });
      return { warranty: row, reopened: null };
    });
  }

  async function settle(recordId: string, claimId: string, accepted: boolean, reason: string | null | undefined, ctx: ActionContext): Promise<Warranty> {
    check(ctx, accepted ? 'warrantyClaim' : 'warrantyVoid');
    const why = text(reason);
    if (!accepted && !why) throw new RepairError('WARRANTY_REASON_REQUIRED');
    return serial(recordId, async () => {
      const w = await io.get<Warranty>('warranties', recordId);
      if (!w || !isLive(w)) throw new RepairError('NOT_FOUND:warranties:' + recordId);
      const claims = Array.isArray(w.claims) ? w.claims : [];
      const c = claims.find((x) => x.id === claimId);
      if (!c) throw new RepairError('NOT_FOUND:claims:' + claimId);
      if (c.state !== 'open') throw new RepairError('CLAIM_SETTLED:' + c.state);
      const at = now();
      const next = claims.map((x) => (x.id === claimId ? {
        ...x, state: accepted ? 'accepted' : 'refused', settledAt: at, reason: why,
        settledBy: ctx.stamp.userId, settledByName: ctx.stamp.userName,
      } as Claim : x));
      const row = await io.update<Warranty>('warranties', recordId, { claims: next, ...by(ctx) });
      markWrite();
      await append({
        type: accepted ? 'warranty.accept' : 'warranty.refuse', severity: accepted ? 'info' : 'overCeiling',
        payload: { id: recordId, imei: w.imei ?? null, claimId, reason: why },
        stamp: ctx.stamp,
      });
      emit('warranties', { op: 'update', row });
      return row;
    });
  }

  /** Parts the sheet may take: items of kind part with some on hand. */
  async function partsInStock(): Promise<Item[]> {
    const items = await io.list<Item>('items', { eq: { kind: 'part' } });
    return items.filter((i) => isLive(i) && num(i.qty) > 0).sort((a, b) => String(a.name).localeCompare(String(b.name)));
  }

  return {
    jobs: { list, get, open, move, quote, usePart, close, saleOps, saleClosed, reopen, void: voidJob, passcode, partsInStock },
    warranties: { list: covers, forImei, issue, claim, settle },
    /** Days to milliseconds, for screens that show a promised date. */
    day: DAY,
  };
}

export type RepairsService = ReturnType<typeof createRepairsService>;

let shared: RepairsService | null = null;

/** The page's bench service over the active adapter. */
export function repairsService(): RepairsService {
  shared ??= createRepairsService();
  return shared;
}

/** Replaces the page's service (tests, the practice till); null goes back to the default. */
export function useRepairsService(s: RepairsService | null): void {
  shared = s;
}
