/*
 * The selling rules, pure: pricing a cart, cash rounding, tenders, what a
 * payment pays, refund settlements, the void window, trade-in checks and
 * the parked tabs. No reads, no clock: every input comes in as a value, so
 * the screens preview with the same functions the service commits with.
 *
 * Money is whole dinars and every total is worked out on integers (BigInt
 * where a product could pass 2^53). Percentages come in as numbers with at
 * most two decimals and are taken as hundredths of a percent, so 12 % of
 * 100,000 is exactly 12,000 and never 12,000.000000000002.
 */
import { CodedError as SaleError, foldDigits, num } from '../../data/record';
import type {
  Cart, CartDiscount, CartLine, CashPayable, CreditEscalation, LineKind, MinPriceLine, ParkedTabs, PricedLine, Priced,
  PricingRule, RefundOffer, ReturnPick, SaleMode, SellerLimits, Tender, TenderInput, TradeinChecks, TradeinForm,
} from './types';
import { checkAmount, checkQty } from '../../data/bounds';

export const MAX_TABS = 8;
export const TENDER_METHODS = ['cash', 'card', 'fib', 'fastpay', 'zaincash', 'qicard', 'tradein'] as const;
/** Methods whose tender must carry the payment's reference. */
export const REF_METHODS: ReadonlySet<string> = new Set(['card', 'fib', 'fastpay', 'zaincash', 'qicard']);
export const REQUIRED_CHECKS = ['icloud', 'imei', 'works', 'id'] as const;
export const OPTIONAL_CHECKS = ['noBlock'] as const;
export const DEFAULT_RULE: PricingRule = { pct: 0, applyTo: 'none', roundTo: 250, showOnInvoice: false };
export const DEFAULT_CASH_STEP = 250;
/** The stored name of a sale without a customer on file. */
export const WALK_IN_NAME = 'فرۆشتنی ڕاستەوخۆ';

/** A failure whose message is a code; the details ride on the error (the page's one coded error). */
export { SaleError };

// ------------------------------------------------------------ integer arithmetic

/** A stored value as a number, else `d` (the record layer's rule). */
export { num };

/** Whole dinars: rounded half away from zero, never -0. */
export function whole(v: unknown): number {
  const n = num(v);
  const r = n < 0 ? -Math.round(-n) : Math.round(n);
  return r === 0 ? 0 : r;
}

/** A percentage in hundredths (12.5 % -> 1250), cut to two decimals the way it was typed. */
export function hundredths(pct: unknown): number {
  const n = num(pct);
  return Math.round(n * 100);
}

const big = (n: number): bigint => BigInt(Math.trunc(n));

/** a × b ÷ c rounded half up, for a, b ≥ 0 and c > 0. */
export function mulDivRound(a: number, b: number, c: number): number {
  const n = big(a) * big(b);
  const d = big(c);
  return Number((2n * n + d) / (2n * d));
}

/** a × b ÷ c rounded up, for a, b ≥ 0 and c > 0. */
export function mulDivCeil(a: number, b: number, c: number): number {
  const n = big(a) * big(b);
  const d = big(c);
  return Number((n + d - 1n) / d);
}

/** a ÷ step rounded to the nearest whole step (halves up), times step. */
export function roundToStep(a: number, step: number): number {
  if (!(step > 0)) return a;
  return mulDivRound(a, 1, step) * step;
}

/** Cash paid back for `exact` dinars: rounded to the shop's cash step as a cash sale's total is. */
export function refundCash(exact: number, step: number): number {
  return roundToStep(whole(exact), whole(step));
}

/** a rounded up to a multiple of step. */
export function ceilToStep(a: number, step: number): number {
  if (!(step > 0)) return a;
  return mulDivCeil(a, 1, step) * step;
}

// ------------------------------------------------------------ pricing

export interface PriceInput {
  lines: readonly CartLine[];
  rule?: Partial<PricingRule> | null;
  discount?: Partial<CartDiscount> | null;
  customer?: { debt?: unknown } | null;
  mode?: SaleMode | string | null;
  limits: SellerLimits;
}

const ONE_PIECE: ReadonlySet<string> = new Set(['unit', 'repair']);

/** Anything but the four kinds is sold as an item. */
export function lineKind(k: unknown): LineKind {
  return k === 'unit' || k === 'service' || k === 'repair' ? k : 'item';
}

export function lineQty(l: Pick<CartLine, 'kind' | 'qty'>): number {
  return ONE_PIECE.has(lineKind(l.kind)) ? 1 : Math.trunc(num(l.qty));
}

function surchargeApplies(rule: PricingRule, mode: string): boolean {
  if (!(rule.pct > 0)) return false;
  if (rule.applyTo === 'all') return true;
  return rule.applyTo === 'credit' && (mode === 'credit' || mode === 'instalment');
}

export function normaliseRule(r: Partial<PricingRule> | null | undefined): PricingRule {
  const applyTo = r?.applyTo === 'all' || r?.applyTo === 'credit' ? r.applyTo : 'none';
  return {
    pct: Math.max(0, num(r?.pct)),
    applyTo,
    roundTo: Math.max(0, whole(r?.roundTo ?? DEFAULT_RULE.roundTo)),
    showOnInvoice: r?.showOnInvoice === true,
  };
}

const capOf = (v: number | null | undefined): number | null => (v === null || v === undefined || !Number.isFinite(v) ? null : Math.max(0, v));

/**
 * Prices a cart: surcharge per line, the discount within the seller's caps,
 * floor prices and the customer's credit. Pure and exact on whole dinars.
 */
export function priceCart(input: PriceInput): Priced {
  const rule = normaliseRule(input.rule);
  const mode = String(input.mode ?? 'cash');
  const pctH = hundredths(rule.pct);
  const surcharged = surchargeApplies(rule, mode);
  const lines: PricedLine[] = input.lines.map((l) => {
    const qty = checkQty(lineQty(l));
    const unit = checkAmount(Math.max(0, whole(l.price)));
    // Both factors are bounded, so the product is exact until it is itself held to the bound.
    const base = checkAmount(unit * Math.max(0, qty));
    let lineTotal = base;
    if (surcharged && base > 0) {
      // base × (1 + pct/100), up to the rule's step (a whole dinar without one).
      const step = rule.roundTo > 0 ? rule.roundTo : 1;
      lineTotal = checkAmount(mulDivCeil(base, 10_000 + pctH, 10_000 * step) * step);
    }
    return {
      kind: lineKind(l.kind), refId: String(l.refId ?? ''), name: String(l.name ?? ''), qty, unit, base,
      surcharge: lineTotal - base, lineTotal, floor: Math.max(0, whole(l.floor)),
      cost: l.cost === null || l.cost === undefined ? null : whole(l.cost),
    };
  });
  const subtotal = lines.reduce((s, l) => s + l.base, 0);
  const surcharge = lines.reduce((s, l) => s + l.surcharge, 0);
  const gross = checkAmount(subtotal + surcharge);

  const d = input.discount ?? {};
  const dPct = Math.min(10_000, Math.max(0, hundredths(d.pct)));
  const dAmount = checkAmount(Math.max(0, whole(d.amount)));
  const wanted = (dPct > 0 ? mulDivRound(gross, dPct, 10_000) : 0) + dAmount;

  const maxPct = capOf(input.limits.discountMaxPct);
  const maxAmount = capOf(input.limits.discountMaxAmount);
  const pctCap = maxPct === null ? null : mulDivRound(gross, hundredths(maxPct), 10_000);
  const amountCap = maxAmount === null ? null : whole(maxAmount);
  let cap: number | null = null;
  let capBy: Priced['discountCapBy'] = null;
  if (pctCap !== null && amountCap !== null) {
    cap = Math.min(pctCap, amountCap);
    capBy = amountCap <= pctCap ? 'discountMaxAmount' : 'discountMaxPct';
  } else if (pctCap !== null) {
    cap = pctCap;
    capBy = 'discountMaxPct';
  } else if (amountCap !== null) {
    cap = amountCap;
    capBy = 'discountMaxAmount';
  }
  const over = cap !== null && wanted > cap;
  const taken = Math.min(gross, d.approved === true || cap === null ? wanted : Math.min(wanted, cap));
  const total = gross - taken;

  const minPrice: MinPriceLine[] = [];
  for (const l of lines) {
    if (!(l.qty > 0) || !(l.floor > 0)) continue;
    // lineTotal × (total ÷ gross) ÷ qty < floor, compared without dividing.
    const below = gross > 0 ? big(l.lineTotal) * big(total) < big(l.floor) * big(l.qty) * big(gross) : l.lineTotal < l.floor * l.qty;
    if (!below) continue;
    const netUnit = gross > 0 ? Number((big(l.lineTotal) * big(total)) / (big(gross) * big(l.qty))) : Math.floor(l.lineTotal / l.qty);
    minPrice.push({ kind: l.kind, refId: l.refId, name: l.name, netUnit, floor: l.floor });
  }

  let creditEscalation: CreditEscalation | null = null;
  if (mode === 'credit' || mode === 'instalment') {
    const debt = whole(input.customer?.debt);
    const creditMax = capOf(input.limits.creditMax);
    const ceilingLimit = capOf(input.limits.customerDebtCeiling);
    const allowed = Math.min(creditMax ?? Infinity, ceilingLimit ?? Infinity);
    if (debt + total > allowed) {
      const overCeiling = ceilingLimit !== null && debt + total > ceilingLimit;
      creditEscalation = {
        debt, total, ceiling: allowed, over: debt + total - allowed,
        creditMax, customerDebtCeiling: ceilingLimit,
        tier: overCeiling ? input.limits.customerDebtCeilingTier ?? 'block' : input.limits.creditMaxTier ?? 'deferred',
      };
    }
  }

  const costed = lines.filter((l) => l.cost !== null);
  const cost = costed.reduce((s, l) => s + (l.cost as number) * Math.max(0, l.qty), 0);
  return {
    lines, subtotal, surcharge, gross, discount: taken, discountWanted: wanted, discountCap: cap, discountCapBy: capBy,
    total,
    profit: costed.length ? { cost, margin: total - cost } : null,
    flags: { overDiscountCeiling: over, minPrice, creditEscalation },
  };
}

// ------------------------------------------------------------ tenders and cash rounding

/** A tender's dinars: its stored value when it has one, else amount × rate rounded once. */
export function tenderValue(t: Partial<Tender> | null | undefined): number {
  if (!t) return 0;
  if (typeof t.value === 'number' && Number.isFinite(t.value)) return whole(t.value);
  const cents = Math.round(num(t.amount) * 100);
  const rateC = Math.round(num(t.rate, 1) * 100);
  if (cents <= 0 || rateC <= 0) return whole(num(t.amount) * num(t.rate, 1));
  return mulDivRound(cents, rateC, 10_000);
}

/**
 * A tender as stored, or null when it is worth nothing. A dollar tender
 * keeps the dinars the cashier entered as its value and the dollars (to the
 * cent) beside them, so a sale paid in dollars settles to the dinar.
 */
export function normaliseTender(t: TenderInput): Tender | null {
  const method = typeof t.method === 'string' && t.method.trim() ? t.method.trim() : 'cash';
  const currency = String(t.currency ?? 'IQD').toUpperCase() === 'USD' ? 'USD' : 'IQD';
  const refText = typeof t.ref === 'string' ? t.ref.trim() : t.ref === null || t.ref === undefined ? '' : String(t.ref).trim();
  const ref = refText === '' ? null : refText;
  if (currency === 'IQD') {
    const value = checkAmount(whole(t.dinars ?? t.amount));
    if (!(value > 0)) return null;
    return { method, amount: value, currency, rate: 1, ref, value };
  }
  const rate = num(t.rate);
  if (!(rate > 0)) throw new SaleError('BAD_RATE');
  const rateC = Math.round(rate * 100);
  let value: number;
  let cents: number;
  if (t.dinars !== undefined && t.dinars !== null) {
    value = whole(t.dinars);
    cents = mulDivRound(Math.max(0, value), 10_000, rateC);
  } else {
    cents = Math.round(num(t.amount) * 100);
    value = cents > 0 ? mulDivRound(cents, rateC, 10_000) : 0;
  }
  if (!(value > 0)) return null;
  checkAmount(value);
  return { method, amount: cents / 100, currency, rate, ref, value };
}

export const cashTender = (value: number): Tender => ({ method: 'cash', amount: value, currency: 'IQD', rate: 1, ref: null, value });

export function isCredit(mode: unknown): boolean {
  return mode === 'credit' || mode === 'instalment';
}

/**
 * The amount a sale asks for: a cash sale paid all in cash is rounded to
 * the shop's cash step; anything else is the total as priced.
 */
export function cashPayable(total: number, mode: SaleMode | string, tenders: readonly Pick<Tender, 'method'>[], step: number = DEFAULT_CASH_STEP): CashPayable {
  const wholeCash = tenders.every((t) => (t.method ?? 'cash') === 'cash');
  const t = whole(total);
  if (wholeCash && !isCredit(mode) && step > 0) {
    const payable = roundToStep(t, whole(step));
    return { wholeCash, payable, rounding: payable - t };
  }
  return { wholeCash, payable: t, rounding: 0 };
}

export const sumValues = (ts: readonly Partial<Tender>[]): number => ts.reduce((s, t) => s + tenderValue(t), 0);
export const cashValue = (ts: readonly Partial<Tender>[]): number => ts.filter((t) => t.method === 'cash').reduce((s, t) => s + tenderValue(t), 0);

/**
 * What the sale pays now: the tenders when there are any; otherwise the
 * instalment's down payment, the credit sale's `paid`, or the whole payable
 * for cash. A missing `paid` or `down` is none, not the total.
 */
export function paidAmount(mode: SaleMode, tenders: readonly Tender[], payable: number, payment: { paid?: unknown; down?: unknown }): number {
  if (tenders.length) return sumValues(tenders);
  const clamp = (v: number) => Math.min(payable, Math.max(0, v));
  if (mode === 'instalment') return clamp(whole(payment.down));
  if (mode === 'credit') return clamp(whole(payment.paid));
  return payable;
}

/** The tenders an invoice is stored with: the sheet's, else one cash tender of what was paid (none for nothing paid). */
export function defaultTenders(tenders: readonly Tender[], paid: number): Tender[] {
  if (tenders.length) return [...tenders];
  return paid > 0 ? [cashTender(paid)] : [];
}

/**
 * Cash handed over and change. In a cash sale the cashier types what was
 * handed over for the dinar cash part, whether the rest was paid by card,
 * wallet, dollars or a trade-in or not: the change is what was handed over
 * past that part, and it is stored so the receipt and the day's figures can
 * say it. Credit and instalment sales give no change.
 */
export function tenderedAndChange(mode: SaleMode, tenders: readonly Tender[], handed: unknown): { tendered: number; change: number } {
  const cash = cashValue(tenders);
  if (mode !== 'cash') return { tendered: cash, change: 0 };
  const dinarCash = tenders.filter((t) => t.method === 'cash' && (t.currency ?? 'IQD') === 'IQD').reduce((s, t) => s + tenderValue(t), 0);
  const change = dinarCash > 0 ? Math.max(0, whole(handed) - dinarCash) : 0;
  return { tendered: cash + change, change };
}

/**
 * What a sale added to its customer's debt: what was left unpaid and, for
 * an instalment sale, the plan's markup on it (the plan's total is what the
 * customer owes). Before the plan is opened, only the unpaid part.
 */
export function debtAdded(inv: { total: number; paid: number; mode?: string }, plan: { markup?: unknown } | null | undefined): number {
  const unpaid = Math.max(0, whole(inv.total) - whole(inv.paid));
  return unpaid + (inv.mode === 'instalment' && plan ? Math.max(0, whole(plan.markup)) : 0);
}

/** Quick cash choices: the exact payable, then rounded up to larger notes when that differs; at most four. */
export function quickCash(payable: number): number[] {
  const out: number[] = [];
  if (!(payable > 0)) return out;
  out.push(payable);
  for (const step of [5_000, 10_000, 25_000, 50_000]) {
    const v = ceilToStep(payable, step);
    if (v > payable && !out.includes(v)) out.push(v);
    if (out.length === 4) break;
  }
  return out;
}

/** Remaining to pay after the tenders so far (never below 0). */
export function remainingAfter(payable: number, tenders: readonly Partial<Tender>[]): number {
  return Math.max(0, payable - sumValues(tenders));
}

// ------------------------------------------------------------ refunds

export interface RefundSplitInput {
  total: number;
  paid: number;
  /** Value of the invoice's trade-in tenders. */
  goods: number;
  /** Sum of live returns' amounts. */
  already: number;
  /** Sum of live returns' debt parts: what earlier returns already took off this invoice's debt. */
  alreadyDebt?: number;
  /** What is still owed on this invoice where a plan spreads it (the plan's open amount): the debt part never passes it. */
  owed?: number;
  amount: number;
  settlement?: string;
  /** The shop's cash step: cash paid out is rounded to it as a cash sale's total is. */
  step?: number;
}

export interface RefundSplit {
  remaining: number;
  unpaid: number;
  debtPart: number;
  /** Cash paid out, rounded to the cash step. */
  cashPart: number;
  /** What the rounding added to (or took off) the cash part. */
  rounding: number;
  settlement: 'cash' | 'debt' | 'split';
}

/**
 * How a refund is settled. The part of the invoice still owed is taken off
 * the debt first (unless the refund is to be paid all in cash), the rest is
 * paid out. What earlier returns took off the debt is no longer owed, so a
 * second return cannot take it again and drive the debt below zero.
 */
export function refundSplit(i: RefundSplitInput): RefundSplit {
  const total = whole(i.total);
  const amount = checkAmount(whole(i.amount));
  if (!(amount > 0)) throw new SaleError('BAD_AMOUNT');
  const already = whole(i.already);
  const remaining = Math.max(0, total - whole(i.goods) - already);
  if (already + amount > total) throw new SaleError('OVER_INVOICE', { already, remaining });
  const unpaid = Math.max(0, Math.min(total - whole(i.paid) - whole(i.alreadyDebt ?? 0), i.owed === undefined ? Infinity : whole(i.owed)));
  const debtPart = i.settlement === 'cash' ? 0 : Math.min(amount, unpaid);
  // The drawer holds no coins below the cash step: a refund of 5,183 in cash
  // is paid as 5,250, as a sale of 5,183 is taken, so the drawer's expected
  // cash stays a sum it can hold.
  const exact = amount - debtPart;
  const cashPart = exact > 0 ? refundCash(exact, i.step ?? DEFAULT_CASH_STEP) : 0;
  return { remaining, unpaid, debtPart, cashPart, rounding: cashPart - exact, settlement: debtPart === 0 ? 'cash' : exact === 0 ? 'debt' : 'split' };
}

export interface OfferLine { qty: number; total: number }

type LineRef = { kind?: unknown; refId?: unknown; qty?: unknown; index?: unknown };

/**
 * Pieces of each invoice line that may still come back: what was sold minus
 * what the earlier (live) returns took. A return line names its invoice
 * line by `index`; older returns that did not are matched by kind and
 * record, filling the first line that still has pieces.
 */
export function piecesLeft(lines: readonly LineRef[], earlier: readonly { lines?: readonly LineRef[] | null }[]): number[] {
  const left = lines.map((l) => Math.max(0, Math.trunc(num(l.qty))));
  for (const r of earlier) {
    for (const b of r.lines ?? []) {
      let q = Math.max(0, Math.trunc(num(b.qty)));
      const at = typeof b.index === 'number' && lines[b.index] && lines[b.index]!.refId === b.refId ? [b.index] : lines.map((_, i) => i);
      for (const i of at) {
        if (q <= 0) break;
        const l = lines[i]!;
        if (lineKind(l.kind) !== lineKind(b.kind) || String(l.refId) !== String(b.refId)) continue;
        const took = Math.min(q, left[i]!);
        left[i]! -= took;
        q -= took;
      }
    }
  }
  return left;
}

/**
 * The amount the returns sheet offers for the picked lines: each line's
 * value per piece times the pieces back, spread over the invoice's discount
 * and rounding in proportion, capped at what remains refundable. The
 * proportion is the invoice total over its line totals (surcharges
 * included), so a surcharged line never comes back worth more than it sold for.
 */
export function refundOffer(inv: { total: number; lines: readonly OfferLine[] }, picks: readonly ReturnPick[], remaining: number, already = 0, left?: readonly number[]): RefundOffer {
  const can = left ?? inv.lines.map((l) => Math.max(0, Math.trunc(num(l.qty))));
  let picked = 0;
  for (const p of picks) {
    const l = inv.lines[p.index];
    if (!l) continue;
    const q = Math.max(0, Math.min(Math.trunc(num(p.qty)), can[p.index] ?? 0));
    if (q <= 0 || !(num(l.qty) > 0)) continue;
    picked += mulDivRound(Math.max(0, whole(l.total)), q, Math.trunc(num(l.qty)));
  }
  const lineSum = inv.lines.reduce((s, l) => s + Math.max(0, whole(l.total)), 0);
  const total = Math.max(0, whole(inv.total));
  const proRata = lineSum > 0 && lineSum !== total;
  const fair = lineSum > 0 ? mulDivRound(picked, total, lineSum) : picked;
  const capped = fair > remaining;
  return { picked, offered: Math.min(fair, Math.max(0, remaining)), remaining, already, proRata, capped, left: [...can] };
}

// ------------------------------------------------------------ void

/** Whole minutes since the sale (never negative). */
export function ageMinutes(at: number, now: number): number {
  return Math.max(0, Math.floor((now - at) / 60_000));
}

// ------------------------------------------------------------ trade-ins

export function missingChecks(checks: Partial<TradeinChecks> | null | undefined): string[] {
  return REQUIRED_CHECKS.filter((k) => checks?.[k] !== true);
}

/** The resale price the form suggests: paid plus 18 %, up to a multiple of 250. */
export function suggestedResale(paid: number): number {
  const p = Math.max(0, whole(paid));
  return p > 0 ? mulDivCeil(p, 118, 100 * 250) * 250 : 0;
}

export function tradeinMargin(paid: number, resale: number): number {
  return Math.max(0, whole(resale) - whole(paid));
}

export interface TradeinRights {
  can(key: string): boolean;
  limit(key: string): number;
  needsApproval(key: string, amount: number): boolean;
  /** Reads an IMEI as the catalogue does. */
  readImei(text: unknown): { accepted: boolean; reason?: string | null; digits: string };
}

/**
 * The unit a trade-in buys back, from every unit record carrying its IMEI:
 * null for an IMEI the shop never held, else the one it sold. A device the
 * shop still holds in any way (in stock, returned, lost, in repair, on a
 * transfer, reserved) is refused with its state: the drawer would pay for a
 * device the shop already owns. Voided records were entered in error and
 * hold nothing.
 */
export function tradeinHolder<U extends { status?: unknown; voidedAt?: unknown }>(units: readonly U[]): U | null {
  const held = units.filter((u) => u.voidedAt === null || u.voidedAt === undefined || u.voidedAt === 0);
  const kept = held.find((u) => u.status !== 'sold');
  if (kept) throw new SaleError('TRADEIN_HELD:' + String(kept.status), { state: String(kept.status), unit: kept });
  return held[0] ?? null;
}

/** Fails with the first thing that stops buying this device. */
export function assertTradein(form: TradeinForm, r: TradeinRights): void {
  if (!r.can('tradeIn')) throw new SaleError('FORBIDDEN:tradeIn');
  const missing = missingChecks(form.checks);
  if (missing.length) throw new SaleError('TRADEIN_CHECKS', { missing });
  const reading = r.readImei(form.imei);
  if (!reading.accepted) throw new SaleError('IMEI_INVALID:' + String(reading.reason ?? ''), { reason: reading.reason });
  const paid = checkAmount(whole(form.paid));
  if (!(paid > 0)) throw new SaleError('BAD_AMOUNT');
  checkAmount(whole(form.resale));
  if (r.needsApproval('tradeInMax', paid)) throw new SaleError('TRADEIN_CEILING', { ceiling: r.limit('tradeInMax'), amount: paid });
  if (!String(form.sellerName ?? '').trim()) throw new SaleError('TRADEIN_NEEDS_SELLER');
  if (!String(form.sellerId ?? '').trim()) throw new SaleError('TRADEIN_NEEDS_ID');
}

// ------------------------------------------------------------ carts and parked tabs

export function emptyDiscount(): CartDiscount {
  return { pct: 0, amount: 0, approved: false };
}

export const EMPTY: Readonly<Cart> = Object.freeze({
  id: '', lines: [], customer: null, discount: emptyDiscount(), mode: 'cash', note: '', floorOverride: false,
  openedBy: null, openedByName: null, openedShiftId: null, openedAt: 0, approvalId: null,
}) as Readonly<Cart>;

const B36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/** "t-" + opening time + "-" + five random base-36 characters. */
export function tabId(at: number, random: () => number): string {
  let s = '';
  for (let i = 0; i < 5; i += 1) s += B36[Math.floor(random() * 36) % 36];
  return `t-${at}-${s}`;
}

export interface Opener {
  userId: string | null;
  userName: string | null;
  shiftId: string | null;
}

export function newTab(at: number, who: Opener, random: () => number): Cart {
  return {
    id: tabId(at, random), lines: [], customer: null, discount: emptyDiscount(), mode: 'cash', note: '', floorOverride: false,
    openedBy: who.userId, openedByName: who.userName, openedShiftId: who.shiftId, openedAt: at, approvalId: null,
  };
}

const isTabLike = (t: unknown): t is Cart =>
  !!t && typeof t === 'object' && typeof (t as Cart).id === 'string' && Array.isArray((t as Cart).lines);

/** Parked tabs as stored; anything that is not a list of tabs reads as none. */
export function readTabs(stored: unknown): ParkedTabs {
  const v = stored && typeof stored === 'object' ? (stored as { tabs?: unknown; activeId?: unknown }) : null;
  const list = v && Array.isArray(v.tabs) ? v.tabs : [];
  const tabs = list.every(isTabLike) ? (list as Cart[]) : [];
  const activeId = typeof v?.activeId === 'string' && tabs.some((t) => t.id === v.activeId) ? v.activeId : tabs[0]?.id ?? null;
  return { tabs, activeId };
}

/** Tabs that still hold a sale. */
export function openTabs(tabs: readonly Cart[]): Cart[] {
  return tabs.filter((t) => t.lines.length > 0);
}

/** Parks `cart` in front. A full list refuses; an empty cart parks nothing. */
export function parkTab(state: ParkedTabs, cart: Cart, at: number, parkedTotal: number): ParkedTabs {
  if (cart.lines.length === 0) return state;
  const rest = state.tabs.filter((t) => t.id !== cart.id);
  if (rest.length >= MAX_TABS) throw new SaleError('PARK_FULL', { max: MAX_TABS });
  const parked: Cart = { ...cart, parkedAt: at, parkedTotal };
  return { tabs: [parked, ...rest], activeId: parked.id };
}

/**
 * Takes a parked tab out. A tab sold on credit or by instalments whose
 * module has since been switched off comes back as a cash sale.
 */
export function unparkTab(state: ParkedTabs, id: string, modeOn: (mode: SaleMode) => boolean): { cart: Cart; tabs: ParkedTabs; retired: boolean } {
  const found = state.tabs.find((t) => t.id === id);
  if (!found) throw new SaleError('NOT_FOUND:parkedTabs:' + id);
  const tabs = state.tabs.filter((t) => t.id !== id);
  const { parkedAt: _a, parkedTotal: _b, ...cart } = found;
  const retired = isCredit(cart.mode) && !modeOn(cart.mode);
  return {
    cart: retired ? { ...cart, mode: 'cash' } : { ...cart },
    tabs: { tabs, activeId: tabs[0]?.id ?? null },
    retired,
  };
}

/**
 * Carts left in the older device-scoped list, as parked tabs: at most
 * eight, each completed from a new tab, opened when it was parked, with a
 * stable id when it had none.
 */
export function migrateLegacyTabs(legacy: unknown, at: number, random: () => number): Cart[] {
  const list = Array.isArray(legacy) ? legacy : [];
  const out: Cart[] = [];
  list.slice(0, MAX_TABS).forEach((raw, i) => {
    if (!raw || typeof raw !== 'object') return;
    const old = raw as Record<string, unknown>;
    const openedAt = num(old.parkedAt, num(old.at, at));
    const base = newTab(openedAt, { userId: null, userName: null, shiftId: null }, random);
    const id = typeof old.id === 'string' && old.id ? old.id : `t-legacy-${i}`;
    out.push({
      ...base, ...(old as Partial<Cart>), id, openedAt,
      lines: Array.isArray(old.lines) ? (old.lines as CartLine[]) : [],
      discount: { ...emptyDiscount(), ...((old.discount as Partial<CartDiscount>) ?? {}) },
    });
  });
  return out;
}

// ------------------------------------------------------------ cart edits

/** The display name of a unit line: model and storage (left out when empty or a dash). */
export function unitLineName(modelName: string, storage: string | null | undefined): string {
  const s = String(storage ?? '').trim();
  return s === '' || s === '—' || s === '-' || s === '–' ? String(modelName) : `${modelName} ${s}`;
}

/** Adds a line: items and services already there go up by one piece; a unit or repair twice is refused. */
export function addLine(cart: Cart, line: CartLine): { cart: Cart; raised: boolean } {
  const kind = lineKind(line.kind);
  const at = cart.lines.findIndex((l) => lineKind(l.kind) === kind && l.refId === line.refId);
  if (at >= 0) {
    if (ONE_PIECE.has(kind)) throw new SaleError('DUPLICATE_UNIT', { name: cart.lines[at]!.name });
    const lines = cart.lines.map((l, i) => (i === at ? { ...l, qty: checkQty(lineQty(l) + Math.max(1, lineQty(line))) } : l));
    return { cart: { ...cart, lines }, raised: true };
  }
  const qty = ONE_PIECE.has(kind) ? 1 : Math.max(1, lineQty(line));
  return { cart: { ...cart, lines: [...cart.lines, { ...line, kind, qty }] }, raised: false };
}

/** Sets a piece count on an item or service line; 0 removes it. Units and repairs stay at one. */
export function setLineQty(cart: Cart, index: number, qty: number): Cart {
  const l = cart.lines[index];
  if (!l || ONE_PIECE.has(lineKind(l.kind))) return cart;
  const q = checkQty(Math.trunc(num(qty)));
  if (q <= 0) return { ...cart, lines: cart.lines.filter((_, i) => i !== index) };
  return { ...cart, lines: cart.lines.map((x, i) => (i === index ? { ...x, qty: q } : x)) };
}

export function setLinePrice(cart: Cart, index: number, price: number): Cart {
  if (!cart.lines[index]) return cart;
  const p = checkAmount(Math.max(0, whole(price)));
  return { ...cart, lines: cart.lines.map((x, i) => (i === index ? { ...x, price: p } : x)) };
}

export function setLineWarranty(cart: Cart, index: number, months: number): Cart {
  const l = cart.lines[index];
  if (!l || lineKind(l.kind) !== 'unit') return cart;
  const m = Math.max(0, Math.trunc(num(months)));
  return { ...cart, lines: cart.lines.map((x, i) => (i === index ? { ...x, warrantyMonths: m } : x)) };
}

export function setCartDiscount(cart: Cart, pct: number, amount: number): Cart {
  const p = Math.min(100, Math.max(0, num(pct)));
  const a = checkAmount(Math.max(0, whole(amount)));
  return { ...cart, discount: { pct: p, amount: a, approved: false } };
}

/** Digits of a scanned code, Eastern Arabic digits read as ASCII. */
export function digitsOf(text: string): string {
  return foldDigits(String(text ?? '')).replace(/\D/g, '');
}

/** An IMEI as the scanner gives it: 15 digits, maybe split by spaces, "/" or "-". */
export function looksLikeImei(text: string): boolean {
  const t = foldDigits(String(text ?? '').trim());
  return /^[0-9][0-9 /-]*$/.test(t) && digitsOf(t).length === 15;
}
