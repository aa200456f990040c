/*
 * Shifts and the money around the drawer: opening with a float, the blind
 * close, the handover, the no-sale opening, expenses, the cash box, the
 * ledger check and repair, the drawer-close report and the phone snapshot.
 *
 * Every operation follows the page's one order: check the context and
 * rights, check inputs, write, journal, post to the drawer ledger, tell the
 * screens. Everything it touches comes in through `deps`, so tests run it
 * over page memory with a stepping clock.
 */
import type { BatchOp, Query, Rec } from '../../data/adapter';
import { batchWithLogs, type BatchLogs } from '../../data/batch_logs';
import { documentId } from '../../data/ids';
import type { AppendInput } from '../../data/journal';
import type { ShellAnswer } from '../../data/bridge';
import type { CollectionService, Postings } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import type { Ledger } from '../../data/ledger';
import {
  POSTING_COLLECTIONS, SNAPSHOT_INVOICES, cashBoxBalance, checkCount, checkFloat, checkLedger, checkParked,
  checkTabsDecided, cleanDenominations, closeReport, closeSeverity, codeError, countTotal, handOverTabs,
  isLive, nonCashTakings, openTabs, phoneSnapshot, postingsOnCreate, postingsOnVoid, shiftExpected,
  shiftMovements, tabSummary, variance, type CloseReport, type ReportPeriod,
} from './rules';
import {
  COST_CATEGORIES, type BankDir, type Cost, type BankMove, type Denominations, type DrawerClose, type LedgerCheck,
  type Movement, type NonCashLine, type ParkedTab, type PostingInput, type PhoneSnapshot, type Shift, type TabSummary,
} from './types';
import { shiftSummary, splitCount } from './summary';

/** The user record as far as shifts need it (the staff module's `User` fits). */
export interface ShiftUser {
  id: string;
  name: string;
  role?: string;
  disabled?: boolean;
  [k: string]: unknown;
}

export type PinCheck =
  | { ok: true; user: ShiftUser }
  | { ok: false; reason: string; remainingMs?: number };

export interface ApprovalLike { id: string; state: string; key?: string; amount?: number | null }

export interface ShiftsDeps {
  now: () => number;
  businessDay: (at?: number) => string;
  /** The drawer ledger (the data layer's stored one, or one over a test store). */
  ledger: Pick<Ledger, 'append' | 'within' | 'replay' | 'list' | 'byRef' | 'expected'>;
  /** Record reads (every collection) and the direct writes of `shifts`. */
  records: {
    list<T extends Rec = Rec>(collection: any, query?: Query): Promise<T[]>;
    create<T extends Rec = Rec>(collection: any, record: Rec, prefix?: string): Promise<T>;
    update<T extends Rec = Rec>(collection: any, id: string, patch: Rec): Promise<T>;
    void<T extends Rec = Rec>(collection: any, id: string, reason: string, stamp: Rec | null): Promise<T>;
    /** Writes its operations in one transaction (a document with its journal and drawer entries). */
    batch(ops: BatchOp[]): Promise<unknown[]>;
  };
  /** The collection services this module writes through. */
  services: { drawerCloses: CollectionService; costs: CollectionService; bank: CollectionService };
  journal: {
    append(e: JournalInput): Promise<unknown>;
    /** The key-value writes that append `entries`, for a document's own batch (see page/data/batch_logs). */
    within: BatchLogs['journal']['within'];
  };
  approvals: { request(input: { key: string; amount?: number | null; ceiling?: number | null; refId?: string | null; refNo?: string | null; note?: string | null }, ctx: ActionContext): Promise<ApprovalLike> };
  rights: {
    can(user: unknown, key: string): boolean;
    limit(user: unknown, key: string): number;
    needsApproval(user: unknown, key: string, amount: number): boolean;
  };
  /** The parked sales ("parkedTabs"); the sales module owns their shape. */
  tabs: {
    load(): Promise<{ tabs: ParkedTab[]; activeId: string | null }>;
    save(tabs: ParkedTab[], activeId: string | null): Promise<unknown>;
  };
  users: {
    get(id: string): ShiftUser | null;
    /** The receiver's PIN under the sign-in rules (counting, lock-out). */
    checkPin(user: ShiftUser, pin: string, now: number): Promise<PinCheck>;
  };
  training: () => boolean;
  /**
   * Fails (TRAINING_MODE:<key>) when the active adapter refuses `key`: a
   * practice session may not open or close the real drawer's shift.
   */
  guard: (key: string) => void;
  /** True while the shop holds demo records: repairing their ledger would book invented cash. */
  sampleData: () => boolean;
  emit: (topic: string, payload: unknown) => void;
  /** Opens the cash drawer; its answer is ignored (a till without one is fine). */
  openDrawer: () => Promise<unknown>;
  /** Hands the snapshot to the shell ("remotePublish"): true, or false while the phone view is off. */
  publish: (snapshot: PhoneSnapshot) => Promise<ShellAnswer>;
  settings: () => { shopName?: string; usdRate?: number };
  /** The label of an expense category now, kept on the record. */
  categoryLabel: (category: string) => string;
}

export interface OpenInput { float?: number | string | null; note?: string | null }

export interface CloseInput {
  /** Counted cash; when absent the banknote count's total is used. */
  counted?: number | string | null;
  note?: string | null;
  denominations?: Record<string, unknown> | null;
  force?: boolean;
  /** Cash left in the drawer for the next shift; the rest of the count is taken out. Absent: all of it stays. */
  floatLeft?: number | string | null;
}

export interface CloseResult {
  close: DrawerClose;
  expected: number;
  counted: number;
  variance: number;
  approval: ApprovalLike | null;
  nonCash: NonCashLine[];
  unreconciled: number;
}

export interface HandoverInput extends CloseInput {
  to: string;
  /** The receiver's PIN: the new shift is opened in their name, so they must be at the till. */
  pin: string;
  float?: number | string | null;
  transfer?: string[] | null;
  voidTabs?: string[] | null;
}

export interface ShiftStatus {
  open: boolean;
  shiftId: string | null;
  day: string | null;
  openedAt: number | null;
  openedBy: string | null;
  openedByName: string | null;
  opens: number;
  movementCount: number;
}

export interface Timers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const DEFAULT_TIMERS: Timers = {
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export type PublishResult = { published: true; snapshot: PhoneSnapshot } | { published: false; reason: 'off' | 'unavailable' | 'failed' | 'training'; snapshot: PhoneSnapshot | null };

function checkContext(ctx: ActionContext | null | undefined, can: ShiftsDeps['rights']['can'], key?: string): asserts ctx is ActionContext {
  if (!ctx?.stamp?.userId) throw codeError('MISSING_STAMP');
  if (ctx.readOnly) throw codeError('VIEW_AS_READONLY');
  if (key && !can(ctx.user, key)) throw codeError('FORBIDDEN:' + key);
}

const withShift = (ctx: ActionContext, shiftId: string | null): ActionContext => ({ ...ctx, stamp: { ...ctx.stamp, shiftId } });

/** A positive whole amount of dinars ("BAD_AMOUNT" otherwise). */
function checkAmount(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n) || n <= 0) throw codeError('BAD_AMOUNT');
  return Math.round(n);
}

type JournalInput = { type: string; severity?: string; payload?: Record<string, unknown>; stamp: Rec };

export function createShiftsService(deps: ShiftsDeps) {
  let current: Shift | null = null;

  function post(p: PostingInput, stamp: Rec): Promise<Movement | null> {
    return deps.ledger.append(p.kind, p.amount, p.refId, p.note, stamp);
  }

  /**
   * Writes `ops` with their journal entries and drawer movements in one
   * store batch, so a till that stops leaves all of them or none; while
   * training the logs add nothing.
   */
  async function logged(ops: BatchOp[], entries: JournalInput[], moves: Array<PostingInput & { stamp: Rec }>): Promise<{ results: unknown[]; movements: Movement[] }> {
    const training = deps.training();
    const out = await batchWithLogs(deps.records, {
      ops, journal: training ? [] : entries as AppendInput[], ledger: training ? [] : moves,
    }, { journal: deps.journal, ledger: deps.ledger });
    return { results: out.results, movements: out.movements };
  }
  // Opening, closing and handing over change which shift is current; two of
  // them at once (a double tap) must not both see "no shift open".
  let busy: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = busy.then(fn, fn);
    busy = run.catch(() => {});
    return run;
  }

  async function openedShifts(): Promise<Shift[]> {
    const all = await deps.records.list<Shift>('shifts', { eq: { state: 'open' } });
    return all.filter((s) => isLive(s) && s.state === 'open').sort((a, b) => a.openedAt - b.openedAt);
  }

  /**
   * Opens a shift for `opener`: the shift, its float's deposit and `entry`
   * (the journal's word for it, if the caller has one) in one batch, so a
   * shift is never open without its float in the ledger. The caller has
   * checked rights.
   */
  async function openFor(opener: { id: string; name: string }, floatIn: unknown, note: string, ctx: ActionContext, entry?: (shiftId: string, float: number) => JournalInput): Promise<Shift> {
    const float = checkFloat(floatIn);
    if (current) throw codeError('SHIFT_ALREADY_OPEN');
    const at = deps.now();
    const id = documentId('s', at);
    const stamp = { ...ctx.stamp, shiftId: id };
    const dto: Rec = {
      id,
      userId: ctx.stamp.userId,
      userName: ctx.stamp.userName,
      siteId: ctx.stamp.siteId,
      shopId: ctx.stamp.shopId,
      deviceId: ctx.stamp.deviceId,
      at,
      state: 'open',
      openedAt: at,
      day: deps.businessDay(at),
      openedBy: opener.id,
      openedByName: opener.name,
      float,
      note,
      closedAt: null,
    };
    const deposit = float > 0 ? [{ kind: 'deposit' as const, amount: float, refId: id, note: 'float', stamp }] : [];
    const written = await logged([{ op: 'create', name: 'shifts', dto, prefix: 's' }], entry ? [entry(id, float)] : [], deposit);
    const shift = written.results[0] as Shift;
    current = shift;
    deps.emit('shifts', { op: 'create', row: shift });
    return shift;
  }

  async function expectedOf(shift: Shift) {
    return shiftExpected(await deps.ledger.list({ from: shift.openedAt }), shift);
  }

  /** The sales stamped with the shift; the store picks them, so a close never reads every invoice of the shop. */
  async function shiftInvoices(shift: Shift): Promise<Rec[]> {
    return deps.records.list('invoices', { eq: { shiftId: shift.id } });
  }

  /** The close, once the caller has checked rights and the open shift. */
  async function closeNow(shift: Shift, input: CloseInput, ctx: ActionContext): Promise<CloseResult> {
    const denominations = input.denominations ? cleanDenominations(input.denominations) : null;
    const counted = checkCount(
      input.counted === undefined || input.counted === null || input.counted === ''
        ? denominations
          ? countTotal(denominations, deps.settings().usdRate ?? 0)
          : undefined
        : input.counted,
    );
    const floatAsked = input.floatLeft === undefined || input.floatLeft === null || input.floatLeft === '' ? null : checkFloat(input.floatLeft);
    const { floatLeft, takenOut } = splitCount(counted, floatAsked);
    const { tabs } = await deps.tabs.load();
    const left = checkParked(tabs, input.force === true);
    const movs = await deps.ledger.list({ from: shift.openedAt });
    const exp = shiftExpected(movs, shift);
    const v = variance(counted, exp.expected);
    const closedAt = deps.now();
    const invoices = await shiftInvoices(shift);
    const nonCash = nonCashTakings(invoices);
    const summary = shiftSummary(shiftMovements(movs, shift), invoices);
    const sctx = withShift(ctx, shift.id);

    let approval: ApprovalLike | null = null;
    // The tolerance is a "block" limit, yet a count cannot be refused: the
    // cash is what it is. The close goes on and a manager is asked to look.
    if (v !== 0 && deps.rights.needsApproval(ctx.user, 'drawerVarianceTolerance', Math.abs(v))) {
      const ceiling = deps.rights.limit(ctx.user, 'drawerVarianceTolerance');
      approval = await deps.approvals.request(
        { key: 'drawerVarianceTolerance', amount: Math.abs(v), ceiling: Number.isFinite(ceiling) ? ceiling : null, refId: shift.id, refNo: null, note: input.note ?? null },
        sctx,
      );
    }

    // The close record's after-create posts the "adjust" (postings.ts), so
    // a failed posting takes the record back with it.
    const close = (await deps.services.drawerCloses.create({
      at: closedAt,
      day: deps.businessDay(closedAt),
      shiftId: shift.id,
      openedAt: shift.openedAt,
      closedAt,
      openedBy: shift.openedBy,
      closedBy: ctx.stamp.userId,
      closedByName: ctx.stamp.userName ?? '',
      float: exp.float,
      expected: exp.expected,
      counted,
      diff: v,
      opens: exp.opens,
      movements: exp.count,
      denominations: denominations && Object.keys(denominations).length > 0 ? denominations : null,
      usdRate: denominations && Object.keys(denominations).some((k) => k.startsWith('usd')) ? deps.settings().usdRate ?? null : undefined,
      note: input.note ?? '',
      nonCash,
      summary,
      floatLeft,
      takenOut,
      unreconciled: left.length,
      approvalId: approval?.id ?? null,
    }, sctx)) as DrawerClose;

    // The shift is marked closed before the journal entry: a failing journal
    // must not leave a shift open whose close and adjust are already booked.
    await deps.records.update('shifts', shift.id, {
      state: 'closed', closedAt, closedBy: ctx.stamp.userId, counted, expected: exp.expected, variance: v,
      updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName,
    });
    if (current?.id === shift.id) current = null;
    deps.emit('shifts', { op: 'update', row: { ...shift, state: 'closed' } });
    if (!deps.training()) {
      await deps.journal.append({
        type: 'shift.close',
        severity: closeSeverity(v, left.length),
        payload: { shiftId: shift.id, expected: exp.expected, counted, variance: v, opens: exp.opens, unreconciled: left.length, approvalId: approval?.id ?? null, floatLeft, takenOut },
        stamp: sctx.stamp,
      });
    }
    return { close, expected: exp.expected, counted, variance: v, approval, nonCash, unreconciled: left.length };
  }

  const api = {
    /** At start: the open shift, if any, becomes current. */
    async boot(): Promise<Shift | null> {
      current = (await openedShifts())[0] ?? null;
      return current;
    },
    current: (): Shift | null => current,
    currentId: (): string | null => current?.id ?? null,
    isOpen: (): boolean => current !== null,

    open(input: OpenInput, ctx: ActionContext): Promise<Shift> {
      return serial(async () => {
        checkContext(ctx, deps.rights.can);
        deps.guard('shift');
        if (current) throw codeError('SHIFT_ALREADY_OPEN');
        const float = checkFloat(input.float);
        return openFor({ id: ctx.stamp.userId!, name: ctx.stamp.userName ?? '' }, float, input.note ?? '', ctx,
          (shiftId, amount) => ({ type: 'shift.open', payload: { shiftId, float: amount }, stamp: { ...ctx.stamp, shiftId } }));
      });
    },

    async status(): Promise<ShiftStatus> {
      const s = current;
      if (!s) return { open: false, shiftId: null, day: null, openedAt: null, openedBy: null, openedByName: null, opens: 0, movementCount: 0 };
      const e = await expectedOf(s);
      return { open: true, shiftId: s.id, day: s.day, openedAt: s.openedAt, openedBy: s.openedBy, openedByName: s.openedByName, opens: e.opens, movementCount: e.count };
    },

    async expected(): Promise<{ open: boolean; expected: number; movements: number; float: number; opens: number; count: number }> {
      const s = current;
      if (!s) return { open: false, expected: 0, movements: 0, float: 0, opens: 0, count: 0 };
      return { open: true, ...(await expectedOf(s)) };
    },

    /** The current shift's movements, for the close screen's detail after the count. */
    async movements(): Promise<Movement[]> {
      const s = current;
      return s ? shiftMovements(await deps.ledger.list({ from: s.openedAt }), s) : [];
    },

    /** Open parked sales, for the close screen's warning and the handover's choices. */
    async openTabs(): Promise<TabSummary[]> {
      return openTabs((await deps.tabs.load()).tabs).map(tabSummary);
    },

    close(input: CloseInput, ctx: ActionContext): Promise<CloseResult> {
      return serial(async () => {
        checkContext(ctx, deps.rights.can, 'drawerClose');
        deps.guard('shift');
        const shift = current;
        if (!shift) throw codeError('NO_OPEN_SHIFT');
        return closeNow(shift, input, ctx);
      });
    },

    /**
     * Closes the shift and opens one for the receiver, who must type their
     * PIN here: the new shift, and the cash in it, are theirs from now on.
     */
    handover(input: HandoverInput, ctx: ActionContext): Promise<CloseResult & { shift: Shift; transferred: string[]; voided: string[] }> {
      return serial(async () => {
        checkContext(ctx, deps.rights.can, 'drawerClose');
        deps.guard('shift');
        const shift = current;
        if (!shift) throw codeError('NO_OPEN_SHIFT');
        if (!input.to) throw codeError('HANDOVER_NEEDS_USER');
        if (input.to === ctx.stamp.userId) throw codeError('HANDOVER_TO_SELF');
        const to = deps.users.get(input.to);
        if (!to || to.disabled) throw codeError('HANDOVER_NEEDS_USER');
        const stored = await deps.tabs.load();
        checkTabsDecided(stored.tabs, { transfer: input.transfer, voidTabs: input.voidTabs });
        const floatGiven = input.float === undefined || input.float === null || input.float === '' ? null : checkFloat(input.float);
        const pin = await deps.users.checkPin(to, String(input.pin ?? ''), deps.now());
        if (!pin.ok) throw codeError('HANDOVER_PIN:' + pin.reason, { reason: pin.reason, remainingMs: pin.remainingMs });

        const closed = await closeNow(shift, { ...input, force: true }, ctx);
        // The counted cash never leaves the drawer: it leaves the giver's shift here and comes
        // back as the receiver's float, so the day's figure counts it once, not twice.
        if (closed.counted > 0) await post({ kind: 'withdraw', amount: closed.counted, refId: shift.id, note: 'handover' }, { ...ctx.stamp, shiftId: shift.id });
        const receiver = { id: to.id, name: to.name };
        // The receiver proved they are here; the new shift's float is booked in their name.
        const rctx: ActionContext = { ...ctx, stamp: { ...ctx.stamp, userId: to.id, userName: to.name, shiftId: null } };
        const next = await openFor(receiver, floatGiven ?? closed.counted, input.note ?? '', rctx);
        const moved = handOverTabs(stored.tabs, { transfer: input.transfer, voidTabs: input.voidTabs, toShiftId: next.id, toUser: receiver });
        const activeId = moved.tabs.some((t) => t.id === stored.activeId) ? stored.activeId : moved.tabs[0]?.id ?? null;
        await deps.tabs.save(moved.tabs, activeId);
        deps.emit('parkedTabs', { op: 'handover', tabs: moved.tabs });
        if (!deps.training()) {
          await deps.journal.append({
            type: 'shift.handover',
            severity: 'overCeiling',
            payload: {
              fromShiftId: shift.id, toShiftId: next.id, fromUser: ctx.stamp.userId, fromUserName: ctx.stamp.userName ?? null,
              toUser: to.id, toUserName: to.name, counted: closed.counted, variance: closed.variance,
              transferred: moved.transferred.length, voided: moved.voided.length,
            },
            stamp: { ...ctx.stamp, shiftId: shift.id },
          });
        }
        return { ...closed, shift: next, transferred: moved.transferred, voided: moved.voided };
      });
    },

    async openDrawerNoSale(reason: string, ctx: ActionContext): Promise<Movement | null> {
      checkContext(ctx, deps.rights.can, 'drawerOpenNoSale');
      const why = String(reason ?? '').trim();
      if (!why) throw codeError('REASON_REQUIRED');
      const shiftId = current?.id ?? null;
      const stamp = { ...ctx.stamp, shiftId };
      // The opening and its journal entry are one write: neither is on record without the other.
      const written = await logged([],
        [{ type: 'drawer.noSale', severity: 'drawerOpen', payload: { reason: why, shiftId }, stamp }],
        [{ kind: 'drawerOpen' as const, amount: 0, refId: shiftId, note: why, stamp }]);
      const m = written.movements[0] ?? null;
      try {
        await deps.openDrawer();
      } catch {
        // The opening is on record; a till without a drawer kick is fine.
      }
      return m;
    },

    /* ---------------- expenses and the cash box ---------------- */

    /** An expense paid from the drawer. */
    async addCost(input: { category: string; amount: number | string; note?: string | null }, ctx: ActionContext): Promise<Cost> {
      checkContext(ctx, deps.rights.can);
      if (!(COST_CATEGORIES as readonly string[]).includes(input.category)) throw codeError('BAD_CATEGORY');
      const amount = checkAmount(input.amount);
      const at = deps.now();
      return (await deps.services.costs.create({
        at, day: deps.businessDay(at), category: input.category, categoryName: deps.categoryLabel(input.category),
        amount, note: String(input.note ?? '').trim(), fromDrawer: true,
      }, withShift(ctx, current?.id ?? null))) as Cost;
    },

    /**
     * A cash-box move. Taking cash out of the box needs `bankWithdraw` even
     * though the collection takes either right for any record: a deposit
     * right alone must not empty the box.
     */
    async moveCashBox(input: { dir: BankDir; amount: number | string; note?: string | null }, ctx: ActionContext): Promise<BankMove> {
      if (input.dir !== 'in' && input.dir !== 'out') throw codeError('BAD_DIR');
      checkContext(ctx, deps.rights.can, input.dir === 'in' ? 'bankDeposit' : 'bankWithdraw');
      const amount = checkAmount(input.amount);
      const at = deps.now();
      return (await deps.services.bank.create({
        at, day: deps.businessDay(at), dir: input.dir, amount, note: String(input.note ?? '').trim(),
      }, withShift(ctx, current?.id ?? null))) as BankMove;
    },

    async costs(): Promise<Cost[]> {
      const all = await deps.records.list<Cost>('costs', { sort: ['at', 'desc'] });
      return all.filter(isLive);
    },

    async cashBox(): Promise<{ moves: BankMove[]; deposits: number; withdrawals: number; balance: number }> {
      const moves = (await deps.records.list<BankMove>('bank', { sort: ['at', 'desc'] })).filter(isLive);
      return { moves, ...cashBoxBalance(moves) };
    },

    /* ---------------- ledger check and repair ---------------- */

    async ledgerCheck(): Promise<LedgerCheck> {
      const records: Record<string, Rec[]> = {};
      for (const c of POSTING_COLLECTIONS) records[c] = await deps.records.list(c, { includeVoided: true });
      const closes = await deps.records.list<Rec>('drawerCloses', { includeVoided: true });
      const closedShifts = new Set(closes.map((c) => c.shiftId).filter((id): id is string => typeof id === 'string'));
      return checkLedger({ records, movements: await deps.ledger.list(), businessDay: (at) => deps.businessDay(at), closedShifts });
    },

    /** Books every gap the check finds, at the document's own time; a second run writes nothing. */
    async ledgerFix(ctx: ActionContext, reason?: string): Promise<LedgerCheck & { written: number }> {
      if (!ctx?.stamp?.userId) throw codeError('MISSING_STAMP');
      if (ctx.readOnly) throw codeError('VIEW_AS_READONLY');
      if (ctx.user?.role !== 'owner') throw codeError('FORBIDDEN:ownerOnly');
      if (deps.training()) throw codeError('RECONCILE_IN_TRAINING');
      if (deps.sampleData()) throw codeError('RECONCILE_ON_SAMPLE_DATA');
      const check = await api.ledgerCheck();
      const why = reason && reason.trim() ? reason.trim() : undefined;
      let written = 0;
      const records = new Map<string, Rec>();
      for (const c of POSTING_COLLECTIONS) for (const r of await deps.records.list(c, { includeVoided: true })) records.set(c + ':' + r.id, r);
      for (const g of check.gaps) {
        const doc = records.get(g.collection + ':' + g.id) ?? {};
        // The movement belongs to the document's user and shift, so shift
        // and user filters see it where the cash really moved.
        const stamp = {
          ...ctx.stamp,
          ...(doc.userId ? { userId: doc.userId, userName: doc.userName ?? null } : {}),
          shiftId: doc.shiftId ?? null,
        };
        const m = await deps.ledger.replay(g.kind, g.amount, g.id, g.note, g.at, g.day, stamp, why);
        if (m) written++;
      }
      await deps.journal.append({
        type: 'ledger.reconcile',
        severity: 'warn',
        payload: {
          written, delta: check.delta, days: check.days, checked: check.checked,
          mismatched: check.mismatched.length, skippedVoided: check.skippedVoided.length, inClosedShift: check.inClosedShift.length, reason: why ?? null,
        },
        stamp: ctx.stamp,
      });
      return { ...check, written };
    },

    /* ---------------- report and phone snapshot ---------------- */

    /** The latest close, for the next opening: what it left in the drawer, and who. */
    async lastClose(): Promise<DrawerClose | null> {
      const closes = await deps.records.list<DrawerClose>('drawerCloses', { sort: ['at', 'desc'], limit: 1 });
      return closes.find((c) => isLive(c)) ?? null;
    },

    async closeReport(period: ReportPeriod): Promise<CloseReport> {
      const closes = await deps.records.list('drawerCloses', { sort: ['at', 'desc'] });
      return closeReport(closes, period, deps.businessDay(deps.now()));
    },

    async phoneSnapshot(): Promise<PhoneSnapshot> {
      const at = deps.now();
      const day = deps.businessDay(at);
      const [invoices, customers, units, repairs, drawer] = await Promise.all([
        deps.records.list('invoices', { sort: ['at', 'desc'], limit: SNAPSHOT_INVOICES }),
        deps.records.list('customers'),
        deps.records.list('units'),
        deps.records.list('repairs'),
        deps.ledger.expected(day, 0),
      ]);
      return phoneSnapshot({ shopName: deps.settings().shopName ?? '', day, at, drawer: drawer.expected, invoices, customers, units, repairs });
    },

    /**
     * Builds and publishes the snapshot. The shell answers false while the
     * phone view is off; that is a normal answer, not a failure. Nothing is
     * sent while training.
     */
    async publishSnapshot(): Promise<PublishResult> {
      let snapshot: PhoneSnapshot | null = null;
      // A practice shop's figures would reach the owner's phone as the
      // real shop's: nothing is built or sent while training.
      if (deps.training()) return { published: false, reason: 'training', snapshot: null };
      try {
        snapshot = await api.phoneSnapshot();
        const res = await deps.publish(snapshot);
        if (res.ok && res.value === true) return { published: true, snapshot };
        if (res.ok) return { published: false, reason: 'off', snapshot };
        return { published: false, reason: res.error === 'BRIDGE_UNBOUND' ? 'unavailable' : 'failed', snapshot };
      } catch {
        return { published: false, reason: 'failed', snapshot };
      }
    },

    /**
     * Publishes the snapshot now and then every `everyMs` until the returned
     * function is called: for as long as the phone view is on (the phone
     * module keeps it running while the view is on, whichever screen shows). Each round's answer goes to `onResult`;
     * failures are values there, never thrown.
     */
    startPublishing(everyMs = 30_000, timers: Timers = DEFAULT_TIMERS, onResult?: (r: PublishResult) => void): () => void {
      let stopped = false;
      let running = false;
      const round = async () => {
        if (stopped || running) return;
        running = true;
        try {
          const r = await api.publishSnapshot();
          if (!stopped) onResult?.(r);
        } finally {
          running = false;
        }
      };
      void round();
      const handle = timers.setInterval(() => void round(), everyMs);
      return () => {
        stopped = true;
        timers.clearInterval(handle);
      };
    },

    /* ---------------- the ledger postings of documents ---------------- */

    /**
     * What a new document of `collection` moves in the drawer, for the
     * collection service to write in the document's own batch (installed by
     * `installPostings`); a drawer close posts the "adjust" that makes the
     * ledger agree with the counted cash.
     */
    postingsFor(collection: string): Postings {
      const onCreate = collection === 'drawerCloses'
        ? (close: Rec) => {
          const diff = Math.round(Number(close.diff) || 0);
          return diff === 0 ? [] : [{ kind: 'adjust', amount: diff, refId: String(close.id), note: 'close ' + String(close.shiftId) }];
        }
        : (row: Rec) => postingsOnCreate(collection, row);
      return { onCreate, ledger: deps.ledger };
    },

    /** Posts what a new document moved in the drawer (installed as the collections' after-create). */
    async postCreated(collection: string, row: Rec, ctx: ActionContext): Promise<Movement[]> {
      const out: Movement[] = [];
      for (const p of postingsOnCreate(collection, row)) {
        const m = await post(p, ctx.stamp);
        if (m) out.push(m);
      }
      return out;
    },

    /** Posts the reversal of a voided document (installed as the collections' after-void). */
    async postVoided(collection: string, voided: Rec, old: Rec, ctx: ActionContext): Promise<Movement[]> {
      const out: Movement[] = [];
      for (const p of postingsOnVoid(collection, voided, old)) {
        const m = await post(p, ctx.stamp);
        if (m) out.push(m);
      }
      return out;
    },

    /** The "adjust" of a drawer close: after it the ledger agrees with the counted cash. */
    async postClose(close: Rec, ctx: ActionContext): Promise<Movement | null> {
      const diff = Math.round(Number(close.diff) || 0);
      if (diff === 0) return null;
      return post({ kind: 'adjust', amount: diff, refId: String(close.id), note: 'close ' + String(close.shiftId) }, ctx.stamp);
    },
  };
  return api;
}

export type ShiftsService = ReturnType<typeof createShiftsService>;
export type { Denominations };
