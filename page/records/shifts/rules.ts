/*
 * The drawer's arithmetic, with no storage and no clock: which movement each
 * document posts, what a shift or a day should hold, the blind count, the
 * variance, the non-cash takings, parked tabs at a close or handover, the
 * ledger check, the drawer-close report and the phone snapshot.
 *
 * Every figure is whole dinars. A foreign tender's value is rounded once,
 * where it is turned into dinars, so sums of whole numbers stay exact.
 */
import { isMovementKind, signedAmount as storedAmount } from '../../data/ledger';
import {
  type BankDir, type Denominations, type ExpectedCash,
  type LedgerCheck, type LedgerDayFilter, type LedgerGap, type LedgerMismatch, type Movement, type MovementKind, type NonCashLine,
  type ParkedTab, type PhoneSnapshot, type PostingInput, type Shift, type TabSummary,
} from './types';

type Rec = Record<string, any>;

/** The page's one coded error (page/data/record). */
import { codeError } from '../../data/record';
export { codeError };

export const isKind = isMovementKind;

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};

export const isLive = (r: Rec | null | undefined): boolean => !!r && (r.voidedAt === null || r.voidedAt === undefined);

/**
 * The amount stored for a movement. Every kind but "adjust" forces its own
 * sign, so a caller passing a negative expense cannot turn it into income.
 */
export function signedAmount(kind: string, amount: unknown): number {
  if (!isKind(kind)) throw codeError('LEDGER_KIND:' + String(kind), { kind });
  return storedAmount(kind, Math.round(num(amount)));
}

/** The ledger screen's filters over movements, by business day. */
export function filterMovements(all: readonly Movement[], f: LedgerDayFilter): Movement[] {
  return all.filter(
    (m) =>
      (!f.day || m.day === f.day) &&
      (!f.from || m.day >= f.from) &&
      (!f.to || m.day <= f.to) &&
      (!f.kind || m.kind === f.kind) &&
      (!f.user || m.userId === f.user),
  );
}

/* ---------------- tenders and document cash ---------------- */

/**
 * A tender's value in dinars: the `value` the sale stored when it has one (a
 * dollar tender keeps the dinars the cashier took, which dollars rounded to
 * the cent can miss by a few dinars), else amount × rate, rounded once.
 */
export function tenderValue(t: Rec | null | undefined): number {
  if (!t) return 0;
  if (typeof t.value === 'number' && Number.isFinite(t.value)) return Math.round(t.value);
  const rate = t.rate === undefined || t.rate === null || t.rate === '' ? 1 : num(t.rate);
  return Math.round(num(t.amount) * rate);
}

/** Methods that put nothing in the drawer and are not money either. */
const GOODS_METHODS = new Set(['tradein']);

/**
 * The cash an invoice put in the drawer: its cash tenders. An invoice saved
 * without tenders (older pages) was paid in cash, so its `paid` counts.
 */
export function invoiceCashValue(inv: Rec): number {
  const tenders = Array.isArray(inv.tenders) ? inv.tenders : null;
  if (!tenders || tenders.length === 0) return Math.round(num(inv.paid));
  let sum = 0;
  for (const t of tenders) if (t && t.method === 'cash') sum += tenderValue(t);
  return sum;
}

/** Non-cash takings of some invoices by method, largest first; voided invoices count for nothing. */
export function nonCashTakings(invoices: readonly Rec[]): NonCashLine[] {
  const by = new Map<string, number>();
  for (const inv of invoices) {
    if (!isLive(inv) || !Array.isArray(inv.tenders)) continue;
    for (const t of inv.tenders) {
      const method = t?.method;
      if (typeof method !== 'string' || method === 'cash' || GOODS_METHODS.has(method)) continue;
      by.set(method, (by.get(method) ?? 0) + tenderValue(t));
    }
  }
  return [...by.entries()]
    .map(([method, amount]) => ({ method, amount }))
    .filter((l) => l.amount !== 0)
    .sort((a, b) => b.amount - a.amount || a.method.localeCompare(b.method));
}

/* ---------------- postings by document ---------------- */

/** The collections whose documents move cash, in the order the ledger check walks them. */
export const POSTING_COLLECTIONS = [
  'invoices', 'returns', 'purchases', 'tradeins', 'instalmentPays', 'costs', 'money', 'bank',
] as const;
export type PostingCollection = (typeof POSTING_COLLECTIONS)[number];

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

/** Demo and older records say "paidFrom: drawer" where the screen writes `fromDrawer`. */
export function costFromDrawer(c: Rec): boolean {
  return c.fromDrawer === true || (c.fromDrawer === undefined && c.paidFrom === 'drawer');
}

/** "in" (drawer to cash box) or "out"; the demo's "deposit" / "withdraw" read the same way. */
export function bankDir(b: Rec): BankDir | null {
  if (b.dir === 'in' || b.dir === 'deposit') return 'in';
  if (b.dir === 'out' || b.dir === 'withdraw') return 'out';
  return null;
}

function one(kind: MovementKind, amount: number, refId: string, note: string): PostingInput[] {
  return amount > 0 ? [{ kind, amount, refId, note }] : [];
}

/**
 * The movement a newly created document posts, or none. Nothing is posted
 * when the amount is not above 0: a fully credited sale moved no cash.
 */
export function postingsOnCreate(collection: string, r: Rec): PostingInput[] {
  const id = String(r.id);
  switch (collection) {
    case 'invoices':
      return one('sale', invoiceCashValue(r), id, text(r.no));
    case 'returns':
      return one('refund', Math.round(num(r.cashAmount)), id, text(r.no));
    case 'purchases':
      return r.paidFromDrawer === true ? one('payout', Math.round(num(r.paid)), id, text(r.no)) : [];
    case 'tradeins':
      return r.settlement === 'cash' ? one('payout', Math.round(num(r.paid)), id, 'trade-in ' + text(r.no)) : [];
    case 'instalmentPays':
      return r.waived ? [] : one('debtIn', Math.round(num(r.amount)), id, text(r.planNo ?? r.no));
    case 'costs':
      return costFromDrawer(r) ? one('expense', Math.round(num(r.amount)), id, text(r.note)) : [];
    case 'money': {
      const kind = r.dir === 'in' ? 'debtIn' : r.dir === 'out' ? 'payout' : null;
      return kind ? one(kind, Math.round(num(r.amount)), id, text(r.note)) : [];
    }
    case 'bank': {
      const dir = bankDir(r);
      // A supplier paid out of the cash box: the box is lighter, the drawer untouched.
      if (r.to === 'supplier') return [];
      // Money into the cash box leaves the drawer, and the other way round.
      const kind = dir === 'in' ? 'withdraw' : dir === 'out' ? 'deposit' : null;
      return kind ? one(kind, Math.round(num(r.amount)), id, text(r.note)) : [];
    }
    default:
      return [];
  }
}

/**
 * The movement a void posts. Only sales and cash trade-ins are reversed in
 * the drawer; other documents are corrected by documents of their own.
 */
export function postingsOnVoid(collection: string, voided: Rec, old: Rec = voided): PostingInput[] {
  const id = String(voided.id ?? old.id);
  switch (collection) {
    case 'invoices':
      return one('refund', invoiceCashValue(old), id, 'void ' + text(old.no));
    case 'tradeins':
      return old.settlement === 'cash' ? one('sale', Math.round(num(old.paid)), id, 'void ' + text(old.no)) : [];
    default:
      return [];
  }
}

/* ---------------- expected cash ---------------- */

function totals(movs: readonly Movement[], float: number): ExpectedCash {
  let sum = 0;
  let opens = 0;
  for (const m of movs) {
    sum += num(m.amount);
    if (m.kind === 'drawerOpen') opens++;
  }
  return { expected: float + sum, movements: sum, float, opens, count: movs.length };
}

/** What the drawer should hold for a business day, starting from `float`. */
export function dayExpected(movs: readonly Movement[], day: string, float = 0): ExpectedCash {
  return totals(movs.filter((m) => m.day === day), num(float));
}

/**
 * A shift's movements: from its opening on, stamped with it or with no shift
 * at all (a posting made while no shift was open still went into this drawer).
 */
export function shiftMovements(movs: readonly Movement[], shift: Pick<Shift, 'id' | 'openedAt'>): Movement[] {
  const from = num(shift.openedAt);
  return movs.filter((m) => num(m.at) >= from && (m.shiftId === null || m.shiftId === undefined || m.shiftId === shift.id));
}

/**
 * A shift's expected cash: the sum of its movements, the float's deposit
 * included. The float is reported on its own and taken out of `movements`.
 */
export function shiftExpected(movs: readonly Movement[], shift: Pick<Shift, 'id' | 'openedAt' | 'float'>): ExpectedCash {
  const own = shiftMovements(movs, shift);
  const t = totals(own, 0);
  const float = Math.round(num(shift.float));
  return { expected: t.movements, movements: t.movements - float, float, opens: t.opens, count: t.count };
}

/* ---------------- the blind count ---------------- */

/**
 * Whether a user may see what the drawer should hold. The count at a close is
 * blind: whoever counts must not know the figure to count towards, so staff
 * accounts (who count the drawer) never see it while the shift runs; the
 * owner and managers, who check the count, do. Seen in another's rights,
 * the other's rule holds.
 */
export function seesExpected(user: { role?: unknown } | null | undefined): boolean {
  return user?.role === 'owner' || user?.role === 'manager';
}

/**
 * Whether the ledger tab is shown. Its rows add up to the expected cash, so it
 * is kept from a counter only while there is a drawer still to count; with no
 * shift open the count is over and the close result has already shown the
 * figure, so staff may read the ledger to see where a shortfall came from.
 */
export function seesLedger(user: { role?: unknown } | null | undefined, shiftOpen: boolean): boolean {
  return seesExpected(user) || !shiftOpen;
}

/** The dinar notes counted at a close, largest first. */
export const NOTES = [50_000, 25_000, 10_000, 5_000, 1_000, 500, 250] as const;
/** Dollar notes a drawer may also hold (cash tenders in dollars). */
export const USD_NOTES = [100, 50, 20, 10, 5, 1] as const;

export const noteKey = (value: number): string => String(value);
export const usdKey = (value: number): string => 'usd' + value;

/**
 * A count must be a whole number of notes, not below 0 ("BAD_COUNT" names
 * the note otherwise); a blank counts as none.
 */
export function cleanDenominations(d: Record<string, unknown> | null | undefined): Denominations {
  const out: Denominations = {};
  if (!d) return out;
  const known = new Set<string>([...NOTES.map(noteKey), ...USD_NOTES.map(usdKey)]);
  for (const [k, v] of Object.entries(d)) {
    if (!known.has(k)) throw codeError('BAD_COUNT:' + k, { note: k });
    if (v === null || v === undefined || v === '') continue;
    const n = typeof v === 'number' ? v : Number(v);
    if (!Number.isInteger(n) || n < 0) throw codeError('BAD_COUNT:' + k, { note: k });
    if (n > 0) out[k] = n;
  }
  return out;
}

/**
 * The dinar total of a banknote count. Dollars are worth the shop's rate;
 * the dollar part is rounded once, so a count of several notes never picks
 * up a rounding per note.
 */
export function countTotal(d: Denominations | null | undefined, usdRate = 0): number {
  if (!d) return 0;
  let iqd = 0;
  let usd = 0;
  for (const v of NOTES) iqd += v * num(d[noteKey(v)]);
  for (const v of USD_NOTES) usd += v * num(d[usdKey(v)]);
  return iqd + (usd > 0 ? Math.round(usd * num(usdRate)) : 0);
}

/** Counted minus expected: below 0 the drawer is short, above 0 over. */
export function variance(counted: number, expected: number): number {
  return Math.round(num(counted)) - Math.round(num(expected));
}

export type VarianceKind = 'clean' | 'over' | 'short';
export function varianceKind(v: number): VarianceKind {
  return v === 0 ? 'clean' : v > 0 ? 'over' : 'short';
}

/** A float must be a number not below 0. */
export function checkFloat(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : v === undefined || v === null || v === '' ? 0 : NaN;
  if (!Number.isFinite(n) || n < 0) throw codeError('BAD_FLOAT');
  return Math.round(n);
}

/** A counted amount must be a number not below 0. */
export function checkCount(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n) || n < 0) throw codeError('BAD_COUNT');
  return Math.round(n);
}

/** A close is worth the owner's attention when the drawer was off or tabs were left open. */
export function closeSeverity(v: number, unreconciled: number): 'info' | 'overCeiling' {
  return v === 0 && unreconciled === 0 ? 'info' : 'overCeiling';
}

/* ---------------- parked tabs ---------------- */

/** Parked sales that hold something: empty carts never stop a close. */
export function openTabs(tabs: readonly ParkedTab[] | null | undefined): ParkedTab[] {
  return (tabs ?? []).filter((t) => t && Array.isArray(t.lines) && t.lines.length > 0);
}

export function tabSummary(t: ParkedTab): TabSummary {
  return {
    id: t.id,
    lines: Array.isArray(t.lines) ? t.lines.length : 0,
    customer: t.customer?.name ?? null,
    openedByName: t.openedByName ?? null,
  };
}

/** Fails with PARKED_TABS (listing them) when open tabs exist and the close is not forced. */
export function checkParked(tabs: readonly ParkedTab[] | null | undefined, force: boolean): ParkedTab[] {
  const open = openTabs(tabs);
  if (open.length > 0 && !force) throw codeError('PARKED_TABS', { tabs: open.map(tabSummary) });
  return open;
}

export interface TabDecision { transfer?: readonly string[] | null; voidTabs?: readonly string[] | null }

/** Every open tab must be named to transfer or to void before a handover ("TABS_UNDECIDED"). */
export function checkTabsDecided(tabs: readonly ParkedTab[] | null | undefined, d: TabDecision): void {
  const decided = new Set([...(d.transfer ?? []), ...(d.voidTabs ?? [])]);
  const undecided = openTabs(tabs).filter((t) => !decided.has(t.id));
  if (undecided.length > 0) throw codeError('TABS_UNDECIDED', { tabs: undecided.map(tabSummary) });
}

export interface HandoverTabs {
  transfer?: readonly string[] | null;
  voidTabs?: readonly string[] | null;
  toShiftId: string;
  toUser: { id: string; name: string };
}

/**
 * The parked tabs after a handover. Voided tabs are dropped; transferred
 * ones become the receiver's, and lose any approval, which the receiver has
 * not been given. A tab named in both lists is voided: keeping it would
 * hand over a sale its cashier wanted gone.
 */
export function handOverTabs(tabs: readonly ParkedTab[], h: HandoverTabs): { tabs: ParkedTab[]; transferred: string[]; voided: string[] } {
  const voidSet = new Set(h.voidTabs ?? []);
  const transferSet = new Set(h.transfer ?? []);
  const out: ParkedTab[] = [];
  const transferred: string[] = [];
  const voided: string[] = [];
  for (const t of tabs) {
    if (voidSet.has(t.id)) {
      voided.push(t.id);
      continue;
    }
    if (transferSet.has(t.id)) {
      transferred.push(t.id);
      out.push({
        ...t,
        openedShiftId: h.toShiftId,
        openedBy: h.toUser.id,
        openedByName: h.toUser.name,
        transferredFrom: t.openedByName || t.openedBy || null,
        approvalId: null,
      });
      continue;
    }
    out.push(t);
  }
  return { tabs: out, transferred, voided };
}

/* ---------------- the ledger check ---------------- */

export interface CheckInput {
  /** Every record of each posting collection, voided ones included. */
  records: Partial<Record<PostingCollection, readonly Rec[]>>;
  movements: readonly Movement[];
  businessDay: (at: number) => string;
  /** Shifts already counted and closed. */
  closedShifts?: ReadonlySet<string>;
}

/**
 * Finds documents whose create posting is missing from the ledger (gaps),
 * and postings whose amount disagrees with the document (mismatched). A
 * voided document without its movement is skipped: its cash never stayed
 * in the drawer, so writing it now would make the drawer wrong. A gap in a
 * closed shift is set apart: that shift's count already booked the cash.
 */
export function checkLedger(input: CheckInput): LedgerCheck {
  const closed = input.closedShifts ?? new Set<string>();
  const first = new Map<string, Movement>();
  for (const m of input.movements) {
    const key = `${m.refId}\u0000${m.kind}`;
    if (m.refId !== null && m.refId !== undefined && !first.has(key)) first.set(key, m);
  }
  const gaps: LedgerGap[] = [];
  const mismatched: LedgerMismatch[] = [];
  const skippedVoided: LedgerCheck['skippedVoided'] = [];
  const unplaceable: LedgerCheck['unplaceable'] = [];
  const inClosedShift: LedgerGap[] = [];
  let checked = 0;
  for (const collection of POSTING_COLLECTIONS) {
    for (const r of input.records[collection] ?? []) {
      if (!r || typeof r.id !== 'string') continue;
      for (const p of postingsOnCreate(collection, r)) {
        checked++;
        const no = r.no === undefined || r.no === null ? null : String(r.no);
        const m = first.get(`${p.refId}\u0000${p.kind}`);
        if (m) {
          const ledger = p.kind === 'adjust' ? num(m.amount) : Math.abs(num(m.amount));
          const document = p.kind === 'adjust' ? signedAmount('adjust', p.amount) : Math.abs(p.amount);
          if (Math.abs(ledger - document) > 0.5) mismatched.push({ collection, id: r.id, no, kind: p.kind, ledger, document });
          continue;
        }
        if (!isLive(r)) {
          skippedVoided.push({ collection, id: r.id, no, kind: p.kind });
          continue;
        }
        const at = typeof r.at === 'number' ? r.at : Number(r.at);
        if (!Number.isFinite(at) || at <= 0) {
          unplaceable.push({ collection, id: r.id, no, kind: p.kind });
          continue;
        }
        const day = typeof r.day === 'string' && r.day ? r.day : input.businessDay(at);
        const gap = { collection, id: r.id, no, at, day, kind: p.kind, amount: p.amount, note: p.note };
        if (typeof r.shiftId === 'string' && closed.has(r.shiftId)) inClosedShift.push(gap);
        else gaps.push(gap);
      }
    }
  }
  gaps.sort((a, b) => a.at - b.at || a.id.localeCompare(b.id));
  const days = [...new Set(gaps.map((g) => g.day))].sort();
  const delta = gaps.reduce((s, g) => s + signedAmount(g.kind, g.amount), 0);
  return { gaps, mismatched, skippedVoided, unplaceable, inClosedShift, checked, days, delta, clean: gaps.length === 0 };
}

/* ---------------- drawer-close report ---------------- */

export const REPORT_PERIODS = ['today', 'week', 'month', 'year'] as const;
export type ReportPeriod = (typeof REPORT_PERIODS)[number];

function addDays(day: string, n: number): string {
  const [y, m, d] = day.split('-').map(Number);
  const t = new Date(Date.UTC(y!, m! - 1, d! + n));
  return `${String(t.getUTCFullYear()).padStart(4, '0')}-${String(t.getUTCMonth() + 1).padStart(2, '0')}-${String(t.getUTCDate()).padStart(2, '0')}`;
}

/** The first business day of a period that ends today. */
export function periodStart(period: ReportPeriod, today: string): string {
  switch (period) {
    case 'today': return today;
    case 'week': return addDays(today, -6);
    case 'month': return today.slice(0, 8) + '01';
    case 'year': return today.slice(0, 5) + '01-01';
  }
}

export interface CloseReportRow {
  id: string;
  shiftId: string;
  day: string;
  closedAt: number;
  closedByName: string;
  float: number;
  expected: number;
  counted: number;
  diff: number;
  status: VarianceKind;
  nonCash: NonCashLine[];
  opens: number;
  movements: number;
  approvalId: string | null;
}

export interface CloseReport {
  period: ReportPeriod;
  from: string;
  to: string;
  rows: CloseReportRow[];
  closes: number;
  shortfall: number;
  shortDays: number;
}

/** The drawer closes of a period, newest first, with the shortfall and the days that were short. */
export function closeReport(closes: readonly Rec[], period: ReportPeriod, today: string): CloseReport {
  const from = periodStart(period, today);
  const rows: CloseReportRow[] = closes
    .filter((c) => isLive(c) && typeof c.day === 'string' && c.day >= from && c.day <= today)
    .map((c) => {
      const diff = Math.round(num(c.diff ?? c.variance));
      return {
        id: String(c.id),
        shiftId: text(c.shiftId),
        day: c.day,
        closedAt: num(c.closedAt ?? c.at),
        closedByName: text(c.closedByName ?? c.userName),
        float: num(c.float),
        expected: num(c.expected),
        counted: num(c.counted),
        diff,
        status: varianceKind(diff),
        nonCash: Array.isArray(c.nonCash) ? c.nonCash : [],
        opens: num(c.opens),
        movements: num(c.movements),
        approvalId: c.approvalId ?? null,
      };
    })
    .sort((a, b) => (a.day === b.day ? b.closedAt - a.closedAt : a.day < b.day ? 1 : -1));
  const shortDays = new Set(rows.filter((r) => r.diff < 0).map((r) => r.day));
  return {
    period,
    from,
    to: today,
    rows,
    closes: rows.length,
    shortfall: rows.reduce((s, r) => s + (r.diff < 0 ? -r.diff : 0), 0),
    shortDays: shortDays.size,
  };
}

/* ---------------- cash box ---------------- */

/** The cash box holds what went in from the drawer less what came back out. */
export function cashBoxBalance(moves: readonly Rec[]): { deposits: number; withdrawals: number; balance: number } {
  let deposits = 0;
  let withdrawals = 0;
  for (const b of moves) {
    if (!isLive(b)) continue;
    const dir = bankDir(b);
    if (dir === 'in') deposits += Math.round(num(b.amount));
    else if (dir === 'out') withdrawals += Math.round(num(b.amount));
  }
  return { deposits, withdrawals, balance: deposits - withdrawals };
}

/* ---------------- phone snapshot ---------------- */

export interface SnapshotInput {
  shopName: string;
  day: string;
  at: number;
  drawer: number;
  /** The latest invoices (the builder takes at most 400, newest first). */
  invoices: readonly Rec[];
  customers: readonly Rec[];
  units: readonly Rec[];
  repairs: readonly Rec[];
}

export const SNAPSHOT_INVOICES = 400;

export function phoneSnapshot(s: SnapshotInput): PhoneSnapshot {
  const today = s.invoices.filter((i) => isLive(i) && i.day === s.day);
  return {
    shopName: String(s.shopName ?? '').slice(0, 60),
    day: s.day,
    salesToday: today.reduce((sum, i) => sum + Math.round(num(i.total)), 0),
    invoicesToday: today.length,
    drawer: Math.round(num(s.drawer)),
    debt: s.customers.filter(isLive).reduce((sum, c) => sum + Math.round(num(c.debt)), 0),
    unitsInStock: s.units.filter((u) => isLive(u) && u.status === 'stock').length,
    repairsReady: s.repairs.filter((r) => isLive(r) && r.state === 'ready').length,
    at: s.at,
  };
}
