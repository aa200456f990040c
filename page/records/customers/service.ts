/*
 * Customers, the cashbook and instalment plans: the operations the screens
 * (and the sale) call. Every operation checks the context and rights first,
 * then its inputs, then writes; money records and plan payments are created
 * through their collection services, whose after-create actions post them
 * to the drawer ledger, so cash bookings live in one place.
 *
 * A customer's debt is a running figure: each operation moves it by exactly
 * the amount it books (store-side increments, so two tills' changes add up).
 */
import type { Rec } from '../../data/adapter';
import { shellChannel, shellHas, type ShellAnswer } from '../../data/bridge';
import { emit } from '../../data/bus';
import { businessDay, now as clockNow } from '../../data/clock';
import { hooks } from '../../data/hooks';
import { io, isTraining } from '../../data/io';
import { checkContext } from '../../data/service';
import { services } from '../../data/services';
import type { ActionContext } from '../../data/stamp';
import { readSettings } from '../../data/settings';
import { limit } from '../staff';
import {
  DAY, MAX_MONTHS, amountDueNow, applyPayment, applyWaiver, byLastVisit, debtDueNow, debtFreeOfPlans, debtors, dueSoon, groupThousands, isLive,
  lateTotal, matchesCustomer, normalisePhone, num, phoneKey, planLateDays, planNext, planPaid, planRemaining,
  planSchedule, planState, planTerms, positiveAmount, reminderDue, reminderText, waLink, waNumber, waNumberLoose,
  type TextFn, type Terms,
} from './rules';
import { CUSTOMER_TEXTS } from './texts';
import { codeError, type Customer, type Markup, type MoneyRecord, type Plan, type PlanPayment } from './types';

/** The shop settings these operations read. */
export interface ShopBits {
  shopName: string;
  dueSoonDays: number;
  cashRounding: number;
}

export interface CustomersDeps {
  now?: () => number;
  settings?: () => ShopBits;
  /** Texts of the reminder messages, in the language the screens show. */
  text?: TextFn;
  /** Hands a link to the system's browser; its answer's value has `ok` true when it did. */
  openExternal?: (url: string) => Promise<ShellAnswer>;
}

export interface NewCustomer {
  name: string;
  phone: string;
  note?: string;
  /** The sale's quick-add: a number already on file is accepted. */
  quick?: boolean;
}

export interface OpenPlanInput {
  customerId: string | null | undefined;
  total: unknown;
  down?: unknown;
  markup?: Partial<Markup> | null;
  firstDueAt?: unknown;
  months: unknown;
  invoiceId?: string | null;
  invoiceNo?: string | null;
  unitId?: string | null;
  imei?: string | null;
  deviceName?: string | null;
}

export type PlanTab = 'due' | 'late' | 'live' | 'all';

export interface PlanSummary {
  remaining: number;
  lateCount: number;
  lateTotal: number;
  paid: number;
}

export interface CustomerCard {
  customer: Customer;
  invoices: Rec[];
  payments: MoneyRecord[];
  plans: Plan[];
  planPays: PlanPayment[];
  repairs: Rec[];
  warranties: Rec[];
  devices: number;
}

export interface LinkResult {
  opened: boolean;
  link: string;
}

/** One debtor on the reminder sheet: what they owe now, and the message to read before it is sent. */
export interface DebtSheetRow {
  customer: Customer;
  due: number;
  message: string | null;
  link: string | null;
}

function fill(text: string, params?: Record<string, unknown>): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, k: string) => (params[k] === undefined ? whole : String(params[k])));
}

/** Kurdish texts of this area, for use before the screens hand in their own lookup. */
const kurdish: TextFn = (key, params) => {
  const own = CUSTOMER_TEXTS.ku[key] ?? (key === 'money.unit' ? 'دینار' : key);
  return fill(own, params);
};

function storedSettings(): ShopBits {
  const s: Partial<ShopBits> = readSettings();
  const soon = Number(s?.dueSoonDays);
  const step = Number(s?.cashRounding);
  return {
    shopName: typeof s?.shopName === 'string' && s.shopName ? s.shopName : 'Kestrova',
    dueSoonDays: Number.isFinite(soon) && soon >= 0 ? soon : 7,
    cashRounding: Number.isFinite(step) && step >= 0 ? step : 250,
  };
}

async function defaultOpenExternal(url: string): Promise<ShellAnswer> {
  // A practice shop keeps to the page, as it always has.
  if (shellHas('openExternal') && !isTraining()) return shellChannel('openExternal', url);
  // A plain browser has no shell: a new window is its system browser.
  const w = (globalThis as { window?: { open?: (u: string, t: string) => { opener: unknown } | null } }).window;
  const opened = w?.open?.(url, '_blank') ?? null;
  if (opened) opened.opener = null;
  return { ok: true, value: { ok: opened !== null } };
}

const byNewest = <T extends Rec>(list: T[]): T[] =>
  [...list].sort((a, b) => num(b.at ?? b.createdAt) - num(a.at ?? a.createdAt));

function cleanText(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

export function createCustomersService(deps: CustomersDeps = {}) {
  const now = deps.now ?? clockNow;
  const settings = deps.settings ?? storedSettings;
  const text = deps.text ?? kurdish;
  const openExternal = deps.openExternal ?? defaultOpenExternal;
  // Operations on one plan run one after another, so a double tap cannot
  // apply one payment twice against the same open amounts.
  const planQueue = new Map<string, Promise<unknown>>();

  function queued<T>(planId: string, run: () => Promise<T>): Promise<T> {
    const before = planQueue.get(planId) ?? Promise.resolve();
    const next = before.catch(() => {}).then(run);
    planQueue.set(planId, next);
    return next.finally(() => {
      if (planQueue.get(planId) === next) planQueue.delete(planId);
    });
  }

  async function journal(type: string, severity: string, payload: Record<string, unknown>, ctx: ActionContext) {
    if (isTraining()) return;
    await hooks().append({ type, severity, payload, stamp: ctx.stamp });
  }

  async function liveCustomer(id: string | null | undefined): Promise<Customer | null> {
    if (!id) return null;
    const c = await io.get<Customer>('customers', id);
    return c && isLive(c) ? c : null;
  }

  async function checkPhoneFree(phone: string, exceptId: string | null): Promise<void> {
    const key = phoneKey(phone);
    const all = await io.list<Customer>('customers');
    const other = all.find((c) => c.id !== exceptId && phoneKey(c.phone) === key);
    if (other) throw codeError('PHONE_TAKEN', { name: other.name });
  }

  async function moveDebt(customerId: string, by: number): Promise<void> {
    if (!by) return;
    const [r] = await io.increment('customers', [{ id: customerId, field: 'debt', by }]);
    if (r) emit('customers', { op: 'update', row: { id: customerId, debt: r.to } });
  }

  // ------------------------------------------------------------ customers

  async function addCustomer(input: NewCustomer, ctx: ActionContext): Promise<Customer> {
    checkContext(ctx, ['custAdd', 'saleCustomer']);
    const name = cleanText(input?.name);
    if (!name) throw new Error('NAME_REQUIRED');
    const phone = normalisePhone(input?.phone);
    if (!phone) throw new Error('PHONE_REQUIRED');
    if (!input.quick) await checkPhoneFree(phone, null);
    return services.customers.create(
      { name, phone, debt: 0, invoices: 0, lastAt: now(), note: cleanText(input.note) },
      ctx,
    ) as Promise<Customer>;
  }

  async function editCustomer(id: string, input: Partial<NewCustomer>, ctx: ActionContext): Promise<Customer> {
    checkContext(ctx, 'custEdit');
    const old = await liveCustomer(id);
    if (!old) throw new Error('NOT_FOUND:customers:' + id);
    const patch: Rec = {};
    if (input.name !== undefined) {
      patch.name = cleanText(input.name);
      if (!patch.name) throw new Error('NAME_REQUIRED');
    }
    if (input.phone !== undefined) {
      patch.phone = normalisePhone(input.phone);
      if (!patch.phone) throw new Error('PHONE_REQUIRED');
      if (phoneKey(patch.phone) !== phoneKey(old.phone)) await checkPhoneFree(patch.phone, id);
    }
    if (input.note !== undefined) patch.note = cleanText(input.note);
    return services.customers.update(id, patch, ctx) as Promise<Customer>;
  }

  /** The customers list (or the debtors view), narrowed by a typed search. */
  async function listCustomers(opts: { query?: string; debtorsOnly?: boolean } = {}): Promise<Customer[]> {
    const all = await io.list<Customer>('customers');
    const list = opts.debtorsOnly ? debtors(all) : byLastVisit(all);
    const q = opts.query ?? '';
    return q.trim() ? list.filter((c) => matchesCustomer(c, q)) : list;
  }

  /** How many devices each customer owns (units sold to them). */
  async function devicesByCustomer(): Promise<Map<string, number>> {
    const out = new Map<string, number>();
    for (const u of await io.list('units')) {
      if (u.customerId) out.set(u.customerId, (out.get(u.customerId) ?? 0) + 1);
    }
    return out;
  }

  /** Everything on file about a customer, newest first in each list. */
  async function card(id: string): Promise<CustomerCard> {
    const customer = await io.get<Customer>('customers', id);
    if (!customer) throw new Error('NOT_FOUND:customers:' + id);
    const by = { eq: { customerId: id } };
    const invoices = await io.list('invoices', by);
    const payments = await io.list<MoneyRecord>('money', by);
    const plans = await io.list<Plan>('instalments', by);
    const planPays = await io.list<PlanPayment>('instalmentPays', by);
    const repairs = await io.list('repairs', by);
    const warranties = await io.list('warranties', by);
    const devices = (await io.list('units', by)).length;
    return {
      customer,
      invoices: byNewest(invoices),
      payments: byNewest(payments),
      plans: byNewest(plans),
      planPays: byNewest(planPays),
      repairs: byNewest(repairs),
      warranties: byNewest(warranties),
      devices,
    };
  }

  // ------------------------------------------------------------ the cashbook

  function checkLimit(ctx: ActionContext, key: 'recvMax' | 'sendMax', amount: number): void {
    const max = limit(ctx.user, key);
    if (amount > max) throw codeError('OVER_LIMIT', { limit: max, key });
  }

  /** Money received, optionally from a customer (whose debt falls by it). */
  async function receive(input: { amount: unknown; customerId?: string | null; note?: string }, ctx: ActionContext): Promise<MoneyRecord> {
    checkContext(ctx, 'recvCustomerDebt');
    const amount = positiveAmount(input?.amount);
    checkLimit(ctx, 'recvMax', amount);
    let customer: Customer | null = null;
    if (input.customerId) {
      customer = await liveCustomer(input.customerId);
      if (!customer) throw new Error('NOT_FOUND:customers:' + input.customerId);
    }
    const at = now();
    const row = (await services.money.create({
      at, day: businessDay(at), dir: 'in', amount,
      customerId: customer?.id ?? null, customerName: customer?.name ?? '', note: cleanText(input.note),
    }, ctx)) as MoneyRecord;
    if (customer) await moveDebt(customer.id, -amount);
    return row;
  }

  /** Money given out of the drawer. */
  async function give(input: { amount: unknown; note?: string }, ctx: ActionContext): Promise<MoneyRecord> {
    checkContext(ctx, 'sendGive');
    const amount = positiveAmount(input?.amount);
    checkLimit(ctx, 'sendMax', amount);
    const at = now();
    return (await services.money.create({
      at, day: businessDay(at), dir: 'out', amount, customerId: null, customerName: '', note: cleanText(input.note),
    }, ctx)) as MoneyRecord;
  }

  async function listMoney(): Promise<MoneyRecord[]> {
    return byNewest(await io.list<MoneyRecord>('money'));
  }

  // ------------------------------------------------------------ plans

  /**
   * Opens a plan. A plan made at a sale finances the unpaid part the sale
   * already added to the debt; a plan opened from the customer card spreads
   * debt the customer already has, so it may not be larger than that debt.
   * Either way the debt rises only by the markup.
   */
  async function openPlan(input: OpenPlanInput, ctx: ActionContext): Promise<Plan> {
    checkContext(ctx, 'instalmentOpen');
    const customer = await liveCustomer(input?.customerId);
    if (!customer) throw new Error('INSTAL_NEEDS_CUSTOMER');
    if (!(Math.round(num(input.total)) > 0)) throw new Error('BAD_AMOUNT');
    const months = Number(input.months);
    if (!Number.isFinite(months) || Math.trunc(months) < 1 || months > MAX_MONTHS) throw new Error('INSTAL_BAD_MONTHS');
    const at = now();
    const terms: Terms = planTerms({
      total: input.total, down: input.down, markup: input.markup, firstDueAt: input.firstDueAt,
      step: settings().cashRounding, at, user: ctx.user,
    });
    const invoiceId = cleanText(input.invoiceId);
    const theirs = (await io.list<Plan>('instalments', { eq: { customerId: customer.id } })).filter((p) => isLive(p) && !p.closedAt);
    if (invoiceId) {
      // One live plan per sale: finishing a sale a second time answers with the plan it opened.
      const same = theirs.find((p) => p.invoiceId === invoiceId);
      if (same) return same;
    } else {
      if (terms.down !== 0) throw new Error('BAD_AMOUNT');
      // Only debt that no live plan already spreads: one debt is never chased twice.
      const debt = debtFreeOfPlans(customer.debt, theirs);
      if (terms.financed > debt) throw codeError('INSTAL_OVER_DEBT', { debt });
    }
    const schedule = planSchedule({ ...terms, months, startAt: at });
    const no = await io.nextSeq('instalments', 'no', 'Q-');
    const plan = (await services.instalments.create({
      no, at, day: businessDay(at),
      invoiceId, invoiceNo: cleanText(input.invoiceNo),
      customerId: customer.id, customerName: customer.name, customerPhone: customer.phone,
      unitId: input.unitId ?? null, imei: cleanText(input.imei), deviceName: cleanText(input.deviceName),
      total: terms.total, down: terms.down, financed: terms.financed, markup: terms.markup,
      markupKind: terms.markupKind, markupValue: terms.markupValue,
      firstDueAt: schedule[0]?.dueAt ?? 0, months: schedule.length || Math.trunc(months),
      schedule, closedAt: schedule.length ? null : at,
    }, ctx)) as Plan;
    await journal('instalment.open', 'info', {
      id: plan.id, no, total: terms.total, markup: terms.markup, months: plan.months, customerId: customer.id, imei: plan.imei,
    }, ctx);
    if (terms.markup > 0) await moveDebt(customer.id, terms.markup);
    return plan;
  }

  async function livePlan(id: string): Promise<Plan> {
    const plan = await io.get<Plan>('instalments', id);
    if (!plan) throw new Error('NOT_FOUND:instalments:' + id);
    if (!isLive(plan)) throw new Error('PLAN_CLOSED');
    return plan;
  }

  /** Writes a plan's new schedule and the customer's debt change together. */
  async function settlePlan(plan: Plan, patch: Rec, debtBy: number, ctx: ActionContext): Promise<Plan> {
    const [row] = (await io.batch([
      { op: 'update', name: 'instalments', id: plan.id, patch: { ...patch, updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName } },
      { op: 'increment', name: 'customers', deltas: [{ id: plan.customerId, field: 'debt', by: debtBy }] },
    ])) as [Plan];
    await journal('instalments.update', 'info', { id: plan.id, fields: Object.keys(patch) }, ctx);
    emit('instalments', { op: 'update', row });
    emit('customers', { op: 'update', row: { id: plan.customerId } });
    return row;
  }

  /** Takes a payment on a plan, oldest instalment first. */
  async function collect(planId: string, input: { amount: unknown; note?: string }, ctx: ActionContext) {
    checkContext(ctx, 'instalmentCollect');
    return queued(planId, async () => {
      const plan = await livePlan(planId);
      const at = now();
      const applied = applyPayment(plan, input?.amount, at);
      const payment = (await services.instalmentPays.create({
        planId: plan.id, planNo: plan.no, customerId: plan.customerId, customerName: plan.customerName,
        at, day: businessDay(at), amount: applied.amount, note: cleanText(input.note), waived: false,
      }, ctx)) as PlanPayment;
      const row = await settlePlan(plan, { schedule: applied.schedule, closedAt: applied.cleared ? at : null }, -applied.amount, ctx);
      return { plan: row, payment, cleared: applied.cleared, remaining: applied.remaining };
    });
  }

  /** Waives whatever a plan still asks; the owner's decision, journalled as an exception. */
  async function waive(planId: string, reason: string, ctx: ActionContext) {
    checkContext(ctx, 'instalmentWaive');
    return queued(planId, async () => {
      const plan = await livePlan(planId);
      const at = now();
      const { schedule, waived } = applyWaiver(plan, at);
      if (waived <= 0) throw new Error('PLAN_CLOSED');
      const why = cleanText(reason);
      // The plan asks nothing more; the debt falls by as much, but never below nothing.
      const debt = Math.max(0, Math.round(num((await io.get<Customer>('customers', plan.customerId))?.debt)));
      const row = await settlePlan(plan, { schedule, closedAt: at, waivedAmount: waived, waiveReason: why }, -Math.min(waived, debt), ctx);
      await journal('instalment.waive', 'overCeiling', { id: plan.id, no: plan.no, amount: waived, reason: why, customerId: plan.customerId }, ctx);
      return { plan: row, waived };
    });
  }

  async function listPlans(): Promise<Plan[]> {
    return io.list<Plan>('instalments');
  }

  /** One tab of the instalments screen. */
  function planTab(plans: readonly Plan[], tab: PlanTab, at: number = now()): Plan[] {
    const live = plans.filter((p) => isLive(p));
    switch (tab) {
      case 'due':
        return dueSoon(live, settings().dueSoonDays, at);
      case 'late':
        return live
          .filter((p) => planLateDays(p, at) > 0)
          .sort((a, b) => planLateDays(b, at) - planLateDays(a, at));
      case 'live':
        return live
          .filter((p) => planRemaining(p) > 0)
          .sort((a, b) => num(planNext(a)?.dueAt) - num(planNext(b)?.dueAt));
      default:
        return byNewest([...plans]);
    }
  }

  function summary(plans: readonly Plan[], at: number = now()): PlanSummary {
    const live = plans.filter((p) => isLive(p));
    return {
      remaining: live.reduce((s, p) => s + planRemaining(p), 0),
      lateCount: live.filter((p) => planLateDays(p, at) > 0).length,
      lateTotal: lateTotal(live, at),
      paid: live.reduce((s, p) => s + planPaid(p), 0),
    };
  }

  // ------------------------------------------------------------ reminders

  const words = () => ({ shop: settings().shopName, text });

  /** The reminder of a plan: its text, and its link when the number is usable. */
  function planReminder(plan: Plan, at: number = now()): { due: boolean; text: string | null; link: string | null } {
    const due = reminderDue(plan, at, settings().dueSoonDays);
    const message = reminderText(plan, at, words());
    const number = waNumber(plan.customerPhone);
    return { due, text: message, link: message && number ? waLink(number, message) : null };
  }

  /**
   * Debtors with what each owes now (their debt less the instalments not
   * yet due), the reminder's text to read before sending, and its link when
   * the number is usable. Nothing is asked of one who owes nothing yet.
   */
  async function debtSheet(at: number = now()): Promise<{ rows: DebtSheetRow[]; reachable: number }> {
    const [customers, plans] = await Promise.all([io.list<Customer>('customers'), io.list<Plan>('instalments')]);
    const byCustomer = new Map<string, Plan[]>();
    for (const p of plans) byCustomer.set(String(p.customerId), [...(byCustomer.get(String(p.customerId)) ?? []), p]);
    const rows = debtors(customers).map((customer): DebtSheetRow => {
      const due = debtDueNow(num(customer.debt), byCustomer.get(customer.id) ?? [], at);
      const number = waNumberLoose(customer.phone);
      const message = due > 0 ? text('wa.msg', {
        name: customer.name, shop: settings().shopName,
        amount: `${groupThousands(due)} ${text('money.unit')}`,
      }) : null;
      return { customer, due, message, link: number && message ? waLink(number, message) : null };
    });
    return { rows, reachable: rows.filter((r) => r.link).length };
  }

  /**
   * Hands a link to the system's browser. When the till answers that it
   * cannot (links are off, no window yet), the screen shows the link so it
   * can be copied instead.
   */
  async function openLink(link: string): Promise<LinkResult> {
    let ok = false;
    try {
      const answer = await openExternal(link);
      ok = answer.ok && (answer.value as { ok?: unknown } | null)?.ok === true;
    } catch {
      ok = false;
    }
    return { opened: ok, link };
  }

  return {
    addCustomer, editCustomer, listCustomers, devicesByCustomer, card,
    receive, give, listMoney,
    openPlan, collect, waive, listPlans, planTab, summary,
    planReminder, debtSheet, openLink,
    planState: (p: Plan, at: number = now()) => planState(p, at),
    amountDueNow: (p: Plan, at: number = now()) => amountDueNow(p, at),
    settings,
  };
}

export type CustomersService = ReturnType<typeof createCustomersService>;

export { DAY };

let shared: CustomersService | null = null;

/** The page's one service (the screens and the sale share it). */
export function customersService(): CustomersService {
  shared ??= createCustomersService();
  return shared;
}

/** Replaces the shared service (the module hands in the screens' texts); returns the previous one. */
export function useCustomersService(s: CustomersService | null): CustomersService | null {
  const prev = shared;
  shared = s;
  return prev;
}
