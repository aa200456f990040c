/*
 * The arithmetic of debts and instalment plans, and the reading of phone
 * numbers. Pure: nothing here reads the clock or the store; every time is
 * passed in, so the same tables test every rule.
 *
 * Calendar arithmetic (month steps, "today", printed dates) uses the till's
 * local time zone, which is the shop's.
 */
import { addMonths, DAY, foldDigits as asciiDigits, isLive, num, readNumber } from '../../data/record';
import { limit, needsApproval, type RightsUser } from '../staff';
import { codeError, type Customer, type DueNow, type Instalment, type Markup, type Plan, type PlanState } from './types';

// The record layer's rules, under the names this module's callers know.
export { addMonths, asciiDigits, DAY, isLive, num };
export const DEFAULT_STEP = 250;
/** How far ahead a first instalment may be put off. */
export const FIRST_DUE_MAX_DAYS = 92;
/** Longest plan the shop offers; also keeps a mistyped number from building a huge schedule. */
export const MAX_MONTHS = 120;

/** A usable rounding step: a finite number not below 0, else the shop default. */
export function normaliseStep(step: unknown): number {
  const s = typeof step === 'number' ? step : step === undefined || step === null || step === '' ? NaN : Number(step);
  return Number.isFinite(s) && s >= 0 ? s : DEFAULT_STEP;
}

/** Nearest multiple of `step`; a whole number when the step is 0. */
export function roundToStep(v: number, step: number): number {
  if (!(step > 0)) return Math.round(v);
  return Math.round(v / step) * step;
}

// ---------------------------------------------------------------- calendar

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

/** Local midnight at the start of the calendar day of `t`. */
export function startOfLocalDay(t: number): number {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** The local calendar date of `t` as YYYY-MM-DD (not the business day). */
export function localDate(t: number): string {
  const d = new Date(t);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// ---------------------------------------------------------------- terms

export interface TermsInput {
  total: unknown;
  down?: unknown;
  markup?: Partial<Markup> | null;
  /** 0, null or missing: one month after the plan opens. */
  firstDueAt?: unknown;
  step?: unknown;
  /** Now. */
  at: number;
  /** Whose instalment ceiling applies; none skips the ceiling (tests of the amounts alone). */
  user?: RightsUser | null;
}

export interface Terms {
  total: number;
  down: number;
  financed: number;
  markup: number;
  markupKind: 'percent' | 'amount' | '';
  markupValue: number;
  payable: number;
  /** 0 when not given. */
  firstDueAt: number;
  step: number;
}

/**
 * Validates a plan's terms and works out its amounts. Fails with
 * INSTAL_BAD_MARKUP, INSTAL_BAD_FIRST_DUE or INSTAL_CEILING (with `ceiling`
 * and `amount`).
 */
export function planTerms(input: TermsInput): Terms {
  const step = normaliseStep(input.step);
  const total = Math.round(num(input.total));
  const down = Math.round(num(input.down));
  const financed = Math.max(0, total - down);

  const kind = input.markup?.kind;
  const rawValue = input.markup?.value;
  // A markup typed as text is read as typed (١٠ is ten); one that is not a number is refused, never taken as none.
  const value = readNumber(rawValue) ?? 0;
  if (Number.isNaN(value) || value < 0) throw new Error('INSTAL_BAD_MARKUP');
  const given = value > 0;
  if (given) {
    if (kind !== 'percent' && kind !== 'amount') throw new Error('INSTAL_BAD_MARKUP');
    if (!Number.isFinite(value)) throw new Error('INSTAL_BAD_MARKUP');
    if (kind === 'percent' && value > 100) throw new Error('INSTAL_BAD_MARKUP');
    if (kind === 'amount' && value > financed) throw new Error('INSTAL_BAD_MARKUP');
  }
  let markup = 0;
  if (given && financed > 0) {
    const raw = kind === 'amount' ? value : (financed * value) / 100;
    markup = Math.max(0, roundToStep(raw, step));
  }

  const fd = input.firstDueAt;
  let firstDueAt = 0;
  if (fd !== undefined && fd !== null && fd !== 0 && fd !== '') {
    const t = Number(fd);
    if (!Number.isFinite(t) || t < startOfLocalDay(input.at) || t > input.at + FIRST_DUE_MAX_DAYS * DAY) {
      throw new Error('INSTAL_BAD_FIRST_DUE');
    }
    firstDueAt = t;
  }

  if (input.user !== undefined) {
    const amount = total + markup;
    if (needsApproval(input.user, 'instalmentMax', amount)) {
      throw codeError('INSTAL_CEILING', { ceiling: limit(input.user, 'instalmentMax'), amount });
    }
  }

  return {
    total, down, financed, markup,
    markupKind: given ? (kind as 'percent' | 'amount') : '',
    markupValue: given ? value : 0,
    payable: financed + markup,
    firstDueAt, step,
  };
}

export interface ScheduleInput {
  financed: number;
  payable: number;
  firstDueAt?: number;
  step?: unknown;
  months: unknown;
  startAt: number;
}

/** The whole number of months asked for, at least 1. */
export function wholeMonths(months: unknown): number {
  const n = Math.trunc(num(months));
  return n >= 1 ? n : 1;
}

/**
 * The amounts of `n` instalments adding up exactly to `payable`. Each but the
 * last is the monthly share rounded to the step and the last takes the rest.
 * When rounding up would leave the last below 0 (22,500 over 36 at 250), the
 * steps are shared out instead: the earlier instalments take one step more
 * until they are used up, and the last takes what is under one step.
 */
export function splitAmounts(payable: number, n: number, stepIn: unknown): number[] {
  const step = normaliseStep(stepIn);
  const unit = step > 0 ? step : 1;
  const regular = roundToStep(payable / n, step);
  if (regular * (n - 1) <= payable) {
    const out = Array<number>(n).fill(regular);
    out[n - 1] = payable - regular * (n - 1);
    return out;
  }
  const units = Math.floor(payable / unit);
  const base = Math.floor(units / n);
  const extra = units - base * n;
  const out: number[] = [];
  let sum = 0;
  for (let k = 0; k < n - 1; k += 1) {
    const a = (base + (k < extra ? 1 : 0)) * unit;
    out.push(a);
    sum += a;
  }
  out.push(payable - sum);
  return out;
}

/** The schedule: empty when nothing is financed. Instalment k is due k − 1 months after the first. */
export function planSchedule(input: ScheduleInput): Instalment[] {
  if (!(input.financed > 0)) return [];
  const n = wholeMonths(input.months);
  const first = input.firstDueAt && input.firstDueAt > 0 ? input.firstDueAt : addMonths(input.startAt, 1);
  return splitAmounts(input.payable, n, input.step).map((amount, i) => ({
    n: i + 1,
    dueAt: i === 0 ? first : addMonths(first, i),
    amount,
    paid: 0,
    paidAt: null,
    waived: 0,
    waivedAt: null,
  }));
}

// ---------------------------------------------------------------- plan queries

type PlanLike = Pick<Plan, 'schedule'> & { voidedAt?: unknown; at?: unknown };

function scheduleOf(plan: PlanLike | null | undefined): Instalment[] {
  return Array.isArray(plan?.schedule) ? plan!.schedule.filter((s) => s && typeof s === 'object') : [];
}

/** What was waived of an instalment; an older form marks a whole waived instalment with `true`. */
export function waivedOf(s: Partial<Omit<Instalment, 'waived'>> & { waived?: unknown }): number {
  return s.waived === true ? Math.max(0, num(s.amount) - num(s.paid)) : num(s.waived);
}

/** What an instalment still asks for. */
export function openOf(s: Partial<Omit<Instalment, 'waived'>> & { waived?: unknown }): number {
  return num(s.amount) - num(s.paid) - waivedOf(s);
}

export function planRemaining(plan: PlanLike): number {
  return scheduleOf(plan).reduce((sum, s) => (openOf(s) > 0 ? sum + openOf(s) : sum), 0);
}

export function planPaid(plan: PlanLike): number {
  return scheduleOf(plan).reduce((sum, s) => sum + num(s.paid), 0);
}

export function planNext(plan: PlanLike): Instalment | null {
  return scheduleOf(plan).find((s) => openOf(s) > 0) ?? null;
}

/** Whole days the oldest unpaid instalment is past due; 0 when none is. */
export function planLateDays(plan: PlanLike, now: number): number {
  const next = planNext(plan);
  if (!next || !(num(next.dueAt) < now)) return 0;
  return Math.floor((now - num(next.dueAt)) / DAY);
}

export function planState(plan: PlanLike, now: number): PlanState {
  if (planRemaining(plan) <= 0) return 'done';
  return planLateDays(plan, now) > 0 ? 'late' : 'live';
}

/** Plans to chase: late, or next due within `days`; most late first, then earliest due. */
export function dueSoon<P extends PlanLike>(plans: readonly P[], days: number, now: number): P[] {
  const horizon = now + days * DAY;
  const picked = plans
    .filter((p) => isLive(p) && planRemaining(p) > 0)
    .map((p) => ({ p, late: planLateDays(p, now), due: num(planNext(p)?.dueAt) }))
    .filter((x) => x.late > 0 || x.due <= horizon);
  picked.sort((a, b) => b.late - a.late || a.due - b.due);
  return picked.map((x) => x.p);
}

export function lateTotal(plans: readonly PlanLike[], now: number): number {
  return plans.filter((p) => isLive(p) && planLateDays(p, now) > 0).reduce((s, p) => s + planRemaining(p), 0);
}

/** The overdue total from the first overdue instalment, else the next instalment; null when nothing remains. */
export function amountDueNow(plan: PlanLike, now: number): DueNow | null {
  if (planRemaining(plan) <= 0) return null;
  const open = scheduleOf(plan).filter((s) => openOf(s) > 0);
  const overdue = open.filter((s) => num(s.dueAt) < now);
  if (overdue.length > 0) {
    return {
      amount: overdue.reduce((sum, s) => sum + openOf(s), 0),
      dueAt: num(overdue[0]!.dueAt),
      late: planLateDays(plan, now),
    };
  }
  const next = open[0]!;
  return { amount: openOf(next), dueAt: num(next.dueAt), late: 0 };
}

export function reminderDue(plan: PlanLike, now: number, soonDays: number): boolean {
  const due = amountDueNow(plan, now);
  return !!due && (due.late > 0 || due.dueAt <= now + soonDays * DAY);
}

// ---------------------------------------------------------------- collecting and waiving

/** A whole-dinar amount to take: rounded, and above 0 (else BAD_AMOUNT). */
export function positiveAmount(v: unknown): number {
  const n = Math.round(typeof v === 'number' ? v : Number(v));
  if (!Number.isFinite(n) || n <= 0) throw new Error('BAD_AMOUNT');
  return n;
}

export interface Collected {
  schedule: Instalment[];
  amount: number;
  remaining: number;
  cleared: boolean;
}

/**
 * Applies a payment oldest instalment first. Fails with BAD_AMOUNT, or
 * OVER_REMAINING (with `remaining`) when it is more than the plan still asks.
 */
export function applyPayment(plan: PlanLike, amountIn: unknown, now: number): Collected {
  const amount = positiveAmount(amountIn);
  const before = planRemaining(plan);
  if (amount > before + 0.5) throw codeError('OVER_REMAINING', { remaining: before });
  let left = amount;
  const schedule = scheduleOf(plan).map((s) => {
    const open = openOf(s);
    const copy: Instalment = { ...s, paid: num(s.paid), waived: waivedOf(s), paidAt: s.paidAt ?? null, waivedAt: s.waivedAt ?? null };
    if (left > 0 && open > 0) {
      const take = Math.min(left, open);
      copy.paid += take;
      copy.paidAt = now;
      left -= take;
    }
    return copy;
  });
  const remaining = planRemaining({ schedule });
  return { schedule, amount, remaining, cleared: remaining <= 0 };
}

/** Waives every open amount; `waived` is what remained. */
export function applyWaiver(plan: PlanLike, now: number): { schedule: Instalment[]; waived: number } {
  const waived = planRemaining(plan);
  const schedule = scheduleOf(plan).map((s) => {
    const open = openOf(s);
    const copy: Instalment = { ...s, paid: num(s.paid), waived: waivedOf(s), paidAt: s.paidAt ?? null, waivedAt: s.waivedAt ?? null };
    if (open > 0) {
      copy.waived += open;
      copy.waivedAt = now;
    }
    return copy;
  });
  return { schedule, waived };
}

/**
 * Takes `by` off what a plan still asks, because the debt it spreads fell
 * by that much (goods of its sale came back): the last instalments shrink
 * first, never below what was paid or waived of them. `cleared` when
 * nothing is left to ask, so the plan closes with the debt it spread.
 */
export function shrinkPlan(plan: PlanLike, by: number): { schedule: Instalment[]; taken: number; remaining: number; cleared: boolean } {
  let left = Math.max(0, Math.round(num(by)));
  const schedule = scheduleOf(plan).map((s) => ({ ...s }));
  for (let i = schedule.length - 1; i >= 0 && left > 0; i -= 1) {
    const s = schedule[i]!;
    const open = openOf(s);
    if (open <= 0) continue;
    const take = Math.min(left, open);
    s.amount = num(s.amount) - take;
    left -= take;
  }
  const remaining = planRemaining({ schedule });
  return { schedule, taken: Math.max(0, Math.round(num(by))) - left, remaining, cleared: remaining <= 0 };
}

/**
 * Debt of a customer that no live plan spreads yet: the debt less what
 * every live plan still asks. A new plan from the card may spread only
 * this, so one debt is never chased twice.
 */
export function debtFreeOfPlans(debt: unknown, plans: readonly (PlanLike & { customerId?: unknown })[]): number {
  const held = plans.filter((p) => isLive(p)).reduce((sum, p) => sum + planRemaining(p), 0);
  return Math.max(0, Math.round(num(debt)) - held);
}

// ---------------------------------------------------------------- phone numbers

function digitsOf(raw: unknown): { plus: boolean; d: string } {
  const s = asciiDigits(String(raw ?? '')).trim();
  return { plus: s.startsWith('+'), d: s.replace(/\D/g, '') };
}

/**
 * The ten national digits (7XXXXXXXXX) of an Iraqi mobile typed in any of
 * the usual ways: 07xx, 7xx, +964 7xx, 00964 7xx, 964 7xx, even +964 07xx;
 * null for anything else.
 */
export function iraqiMobile(raw: unknown): string | null {
  const { plus, d: all } = digitsOf(raw);
  let d = all;
  if (plus || d.startsWith('00')) {
    if (d.startsWith('00')) d = d.slice(2);
    if (!d.startsWith('964')) return null;
    d = d.slice(3);
  } else if (d.startsWith('964') && d.length >= 12) {
    d = d.slice(3);
  }
  if (/^07\d{9}$/.test(d)) d = d.slice(1);
  return /^7\d{9}$/.test(d) ? d : null;
}

/** The one stored form: an Iraqi mobile as 07XXXXXXXXX; anything else its digits (a leading + kept). */
export function normalisePhone(raw: unknown): string {
  const mobile = iraqiMobile(raw);
  if (mobile) return '0' + mobile;
  const { plus, d } = digitsOf(raw);
  return d ? (plus ? '+' : '') + d : '';
}

/** A comparison key: two ways of writing one number give the same key. */
export function phoneKey(raw: unknown): string {
  const mobile = iraqiMobile(raw);
  if (mobile) return '964' + mobile;
  const { d } = digitsOf(raw);
  return d.startsWith('00') ? d.slice(2) : d;
}

/** The digits a typed search stands for, without the country code or the leading 0. */
function searchDigits(query: string): string {
  let d = asciiDigits(query).replace(/\D/g, '');
  if (d.startsWith('00')) d = d.slice(2);
  if (d.startsWith('964')) d = d.slice(3);
  if (d.startsWith('0')) d = d.slice(1);
  return d;
}

/** True when the typed query (whole or part, any form) is in the number. */
export function phoneMatches(phone: unknown, query: string): boolean {
  const q = searchDigits(query);
  if (!q) return false;
  return phoneKey(phone).includes(q);
}

/** The number for a reminder link, or null when it cannot be reached. */
export function waNumber(raw: unknown): string | null {
  const mobile = iraqiMobile(raw);
  if (mobile) return '964' + mobile;
  const { plus, d: all } = digitsOf(raw);
  let d = all;
  if (plus || d.startsWith('00')) {
    if (d.startsWith('00')) d = d.slice(2);
    return d.length >= 8 ? d : null;
  }
  if (d.startsWith('964') && d.length >= 12) return d;
  if (d.startsWith('0') && d.length === 11) return '964' + d.slice(-10);
  if (d.startsWith('7') && d.length === 10) return '964' + d;
  if (d.startsWith('0') && d.length >= 9) return '964' + d.slice(1);
  if (d.length >= 11) return d;
  return null;
}

/** The number for the debt and messages sheet's links, or null. */
export function waNumberLoose(raw: unknown): string | null {
  const mobile = iraqiMobile(raw);
  if (mobile) return '964' + mobile;
  let { d } = digitsOf(raw);
  if (d.length < 8) return null;
  if (d.startsWith('00')) d = d.slice(2);
  if (d.startsWith('0')) d = '964' + d.slice(1);
  if (d.length <= 10 && !d.startsWith('964')) d = '964' + d;
  return d.length >= 8 && d.length <= 15 ? d : null;
}

/** A WhatsApp click-to-chat link. */
export function waLink(number: string, text: string): string {
  return `https://wa.me/${number}?text=${encodeURIComponent(text)}`;
}

// ---------------------------------------------------------------- reminders

/** 1250000 → "1,250,000". */
export function groupThousands(n: number): string {
  const sign = n < 0 ? '-' : '';
  return sign + String(Math.round(Math.abs(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

export type TextFn = (key: string, params?: Record<string, unknown>) => string;

export interface ReminderWords {
  shop: string;
  /** The shop's texts in the chosen language. */
  text: TextFn;
}

/** The reminder message of a plan, or null when nothing is due. */
export function reminderText(plan: PlanLike & Pick<Plan, 'customerName'>, now: number, words: ReminderWords): string | null {
  const due = amountDueNow(plan, now);
  if (!due) return null;
  return words.text(due.late > 0 ? 'instal.waLate' : 'instal.waSoon', {
    name: plan.customerName,
    shop: words.shop,
    amount: `${groupThousands(due.amount)} ${words.text('money.unit')}`,
    // The calendar date the customer sees on their own phone, in the shop's zone.
    date: localDate(due.dueAt),
    days: due.late,
  });
}

/** The reminder link of a plan, or null when nothing is due or the number is unusable. */
export function reminderLink(plan: PlanLike & Pick<Plan, 'customerName' | 'customerPhone'>, now: number, words: ReminderWords): string | null {
  const number = waNumber(plan.customerPhone);
  const text = reminderText(plan, now, words);
  return number && text ? waLink(number, text) : null;
}

// ---------------------------------------------------------------- customers

/** Customers whose name or phone matches a typed search, in any form. */
export function matchesCustomer(c: Pick<Customer, 'name' | 'phone'>, query: string): boolean {
  const q = asciiDigits(query).trim().toLowerCase();
  if (!q) return true;
  if (String(c.name ?? '').toLowerCase().includes(q)) return true;
  return /\d/.test(q) && phoneMatches(c.phone, q);
}

/** Debtors: owing above 0, largest debt first. */
export function debtors<C extends Pick<Customer, 'debt'> & { voidedAt?: unknown }>(list: readonly C[]): C[] {
  return list.filter((c) => isLive(c) && num(c.debt) > 0).sort((a, b) => num(b.debt) - num(a.debt));
}

/**
 * What a customer owes now: their debt less the instalments of their plans
 * that are not yet due. A reminder asks for this, never for next month's
 * instalment; a plan's part already due (or overdue) is asked, and so is
 * debt from credit sales. Never below 0 nor above the debt.
 */
export function debtDueNow(debt: number, plans: readonly PlanLike[], now: number): number {
  let notYet = 0;
  for (const p of plans) {
    if (!isLive(p) || (p as { closedAt?: unknown }).closedAt) continue;
    for (const s of scheduleOf(p)) if (num(s.dueAt) > now && openOf(s) > 0) notYet += openOf(s);
  }
  return Math.max(0, Math.min(Math.round(num(debt)), Math.round(num(debt)) - notYet));
}

/** The customers list: most recent visit first. */
export function byLastVisit<C extends Pick<Customer, 'lastAt'>>(list: readonly C[]): C[] {
  return [...list].sort((a, b) => num(b.lastAt) - num(a.lastAt));
}

/**
 * What customers owe the shop: debts above 0 only, as on the home tile. A
 * customer in credit is money the shop holds for them, not a smaller debt
 * of the others, so it is told apart (`totalCredit`).
 */
export function totalDebt(list: readonly (Pick<Customer, 'debt'> & { voidedAt?: unknown })[]): number {
  return list.filter((c) => isLive(c) && num(c.debt) > 0).reduce((s, c) => s + Math.round(num(c.debt)), 0);
}

/** What the shop holds for customers in credit, as a positive amount. */
export function totalCredit(list: readonly (Pick<Customer, 'debt'> & { voidedAt?: unknown })[]): number {
  return list.filter((c) => isLive(c) && num(c.debt) < 0).reduce((s, c) => s - Math.round(num(c.debt)), 0);
}
