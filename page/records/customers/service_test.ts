import type { ShellAnswer } from '../../data/bridge';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks, type JournalEntryInput } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { services } from '../../data/services';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { DAY, localDate } from './rules';
import { installRights } from '../staff/rights';
import { createCustomersService, type CustomersService } from './service';
import type { Customer, Plan } from './types';

const T0 = new Date(2026, 8, 17, 10, 0).getTime(); // 10:00 local (Baghdad)

const cashier: UserRef = {
  id: 'u-cash', name: 'Diyar', role: 'staff',
  perms: { custAdd: true, saleCustomer: true, recvCustomerDebt: true, instalmentOpen: true, instalmentCollect: true, sendGive: true },
  limits: { recvMax: 500_000, sendMax: 0, instalmentMax: 1_500_000 },
};
const owner: UserRef = { id: 'u-own', name: 'Aras', role: 'owner' };

function ctx(user: UserRef): ActionContext {
  return { user, stamp: { userId: user.id, userName: user.name, shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t }, readOnly: false };
}

let t = T0;
let adapter: Adapter;
let prevAdapter: Adapter;
let prevClock: Clock;
let prevHooks: Hooks;
let journal: JournalEntryInput[];
let posted: Array<[string, Rec]>;
let opened: string[];
let openAnswer: ShellAnswer | Error;
let svc: CustomersService;

beforeEach(() => {
  t = T0;
  setLocalStore(memoryStorage());
  adapter = createMemoryAdapter('mock', { now: () => t });
  prevAdapter = setActiveAdapter(adapter);
  const storage = memoryStorage();
  prevClock = useClock(createClock({ wall: () => t, storage: () => storage }));
  journal = [];
  prevHooks = setHooks({ append: async (e) => { journal.push(e); return e; } });
  installRights(); // the real check, as boot installs it
  // Stand-ins for the drawer-ledger postings: record what the services hand over.
  posted = [];
  services.money.setActions({ afterCreate: (row) => { posted.push(['money', row]); } });
  services.instalmentPays.setActions({ afterCreate: (row) => { posted.push(['instalmentPays', row]); } });
  opened = [];
  openAnswer = { ok: false, error: 'BRIDGE_UNBOUND' };
  svc = createCustomersService({
    now: () => t,
    settings: () => ({ shopName: 'Kestrova', dueSoonDays: 7, cashRounding: 250 }),
    openExternal: async (url) => { opened.push(url); if (openAnswer instanceof Error) throw openAnswer; return openAnswer; },
  });
});

afterEach(() => {
  services.money.setActions({ afterCreate: undefined });
  services.instalmentPays.setActions({ afterCreate: undefined });
  setActiveAdapter(prevAdapter);
  useClock(prevClock);
  setHooks(prevHooks);
});

async function customerOwing(debt: number, phone = '0750 123 4567'): Promise<Customer> {
  const c = await svc.addCustomer({ name: 'ئارام کەریم', phone }, ctx(cashier));
  if (debt) await adapter.increment('customers', [{ id: c.id, field: 'debt', by: debt }]);
  return (await adapter.get<Customer>('customers', c.id))!;
}

const debtOf = async (id: string) => (await adapter.get<Customer>('customers', id))!.debt;
const types = () => journal.map((e) => e.type);

describe('customers', () => {
  it('keeps one form of the number and refuses it again in any other form, except from the sale', async () => {
    const c = await customerOwing(0);
    expect(c).toMatchObject({ phone: '07501234567', debt: 0, invoices: 0, lastAt: T0 });
    let err: any;
    try { await svc.addCustomer({ name: 'Other', phone: '+964 ٧٥٠ ١٢٣ ٤٥٦٧' }, ctx(cashier)); } catch (e) { err = e; }
    expect([err?.message, err?.name]).toEqual(['PHONE_TAKEN', 'ئارام کەریم']);
    const quick = await svc.addCustomer({ name: 'Other', phone: '00964 750 123 4567', quick: true }, ctx(cashier));
    expect(quick.phone).toBe('07501234567');
    expect((await svc.listCustomers({ query: '+964 750 123' })).map((x) => x.id).sort()).toEqual([c.id, quick.id].sort());
  });

  it.each([
    [{ name: ' ', phone: '0750' }, cashier, 'NAME_REQUIRED'],
    [{ name: 'A', phone: ' - ' }, cashier, 'PHONE_REQUIRED'],
    [{ name: 'A', phone: '0750' }, { ...cashier, perms: {} }, 'FORBIDDEN:custAdd|saleCustomer'],
  ])('refuses %o', async (input, user, code) => {
    await expect(svc.addCustomer(input, ctx(user))).rejects.toThrow(code);
    expect(await adapter.count('customers')).toBe(0);
  });
});

describe('money received and given', () => {
  it('lowers the customer debt by what was received and hands the record to the ledger posting', async () => {
    const c = await customerOwing(120_000);
    const row = await svc.receive({ amount: 50_000, customerId: c.id, note: 'cash' }, ctx(cashier));
    expect(row).toMatchObject({ dir: 'in', amount: 50_000, customerId: c.id, customerName: c.name, day: '2026-09-17' });
    expect(await debtOf(c.id)).toBe(70_000);
    expect(posted).toEqual([['money', expect.objectContaining({ id: row.id, dir: 'in', amount: 50_000 })]]);
    expect(types()).toContain('money.create');
  });

  it('holds staff to their limits (0 allows nothing) but not the owner', async () => {
    const c = await customerOwing(900_000);
    let err: any;
    try { await svc.receive({ amount: 500_001, customerId: c.id }, ctx(cashier)); } catch (e) { err = e; }
    expect([err?.message, err?.limit]).toEqual(['OVER_LIMIT', 500_000]);
    await expect(svc.give({ amount: 1 }, ctx(cashier))).rejects.toThrow('OVER_LIMIT');
    await expect(svc.give({ amount: 1000 }, ctx({ ...cashier, perms: { recvCustomerDebt: true } }))).rejects.toThrow('FORBIDDEN:sendGive');
    await expect(svc.receive({ amount: 0 }, ctx(cashier))).rejects.toThrow('BAD_AMOUNT');
    await expect(svc.receive({ amount: 5, customerId: 'c-none' }, ctx(cashier))).rejects.toThrow('NOT_FOUND:customers:c-none');
    expect(await adapter.count('money')).toBe(0);
    await svc.receive({ amount: 800_000, customerId: c.id }, ctx(owner));
    await svc.give({ amount: 20_000, note: 'tea' }, ctx(owner));
    expect(await debtOf(c.id)).toBe(100_000);
    expect((await svc.listMoney()).map((m) => [m.dir, m.amount]).sort()).toEqual([['in', 800_000], ['out', 20_000]]);
  });
});

describe('plans', () => {
  it('opens a plan on existing debt from the card: numbered, journalled, the debt rising by the markup only', async () => {
    const c = await customerOwing(1_000_000);
    const p = await svc.openPlan({ customerId: c.id, total: 1_000_000, markup: { kind: 'percent', value: 10 }, months: 6 }, ctx(cashier));
    expect(p).toMatchObject({ no: 'Q-1', financed: 1_000_000, markup: 100_000, months: 6, customerPhone: '07501234567', closedAt: null, invoiceId: '' });
    expect(p.schedule.map((s) => s.amount)).toEqual([183_250, 183_250, 183_250, 183_250, 183_250, 183_750]);
    expect(localDate(p.firstDueAt)).toBe('2026-10-17');
    expect(await debtOf(c.id)).toBe(1_100_000);
    expect(types()).toEqual(['customers.create', 'instalments.create', 'instalment.open']);
    expect(journal[2]!.payload).toMatchObject({ id: p.id, no: 'Q-1', total: 1_000_000, markup: 100_000, months: 6, customerId: c.id });
    // A second plan spreads only new debt: the first one holds all of the old.
    await adapter.increment('customers', [{ id: c.id, field: 'debt', by: 100_000 }]);
    const second = await svc.openPlan({ customerId: c.id, total: 100_000, months: 2 }, ctx(cashier));
    expect(second.no).toBe('Q-2');
  });

  it('spreads only debt that no live plan holds, and opens one plan per sale', async () => {
    const c = await customerOwing(600_000);
    const first = await svc.openPlan({ customerId: c.id, total: 600_000, months: 3 }, ctx(owner));
    // The same 600,000 again would be chased twice, and collecting both would leave -600,000.
    const err = await svc.openPlan({ customerId: c.id, total: 600_000, months: 3 }, ctx(owner)).catch((e) => e);
    expect(err).toMatchObject({ message: 'INSTAL_OVER_DEBT', debt: 0 });
    await svc.collect(first.id, { amount: 200_000 }, ctx(owner));
    await expect(svc.openPlan({ customerId: c.id, total: 1, months: 1 }, ctx(owner))).rejects.toThrow('INSTAL_OVER_DEBT');
    await adapter.increment('customers', [{ id: c.id, field: 'debt', by: 50_000 }]);
    await expect(svc.openPlan({ customerId: c.id, total: 50_001, months: 1 }, ctx(owner))).rejects.toThrow('INSTAL_OVER_DEBT');
    expect((await svc.openPlan({ customerId: c.id, total: 50_000, months: 1 }, ctx(owner))).financed).toBe(50_000);
    // At a sale: opening its plan again (a retried sale) answers with the plan it has.
    const sale = { customerId: c.id, total: 300_000, months: 3, invoiceId: 's-7', invoiceNo: 'S7' };
    const a = await svc.openPlan(sale, ctx(owner));
    const b = await svc.openPlan(sale, ctx(owner));
    expect(b.id).toBe(a.id);
    expect((await adapter.list<Plan>('instalments')).filter((p) => p.invoiceId === 's-7')).toHaveLength(1);
  });

  it('refuses a plan without a customer, beyond the debt it spreads, or above the ceiling', async () => {
    const c = await customerOwing(300_000);
    const cases: Array<[Parameters<CustomersService['openPlan']>[0], string]> = [
      [{ customerId: null, total: 1000, months: 3 }, 'INSTAL_NEEDS_CUSTOMER'],
      [{ customerId: c.id, total: 0, months: 3 }, 'BAD_AMOUNT'],
      [{ customerId: c.id, total: 300_001, months: 3 }, 'INSTAL_OVER_DEBT'],
      [{ customerId: c.id, total: 1000, months: 121 }, 'INSTAL_BAD_MONTHS'],
      [{ customerId: c.id, total: 1_600_000, months: 3, invoiceId: 's-1' }, 'INSTAL_CEILING'],
    ];
    for (const [input, code] of cases) await expect(svc.openPlan(input, ctx(cashier)), code).rejects.toThrow(code);
    expect(await adapter.count('instalments')).toBe(0);
    // At a sale the financed part is already debt; the plan may exceed the old debt.
    const p = await svc.openPlan({ customerId: c.id, total: 900_000, down: 200_000, months: 3, invoiceId: 's-1', invoiceNo: 'S1001' }, ctx(cashier));
    expect([p.financed, p.invoiceNo, await debtOf(c.id)]).toEqual([700_000, 'S1001', 300_000]);
  });

  it('collects oldest first, books the payment and lowers the debt; a double tap cannot pay twice', async () => {
    const c = await customerOwing(1_000_000);
    const p = await svc.openPlan({ customerId: c.id, total: 1_000_000, markup: { kind: 'percent', value: 10 }, months: 6 }, ctx(owner));
    t += 40 * DAY;
    const r = await svc.collect(p.id, { amount: 300_000 }, ctx(cashier));
    expect(r.plan.schedule.map((s) => s.paid)).toEqual([183_250, 116_750, 0, 0, 0, 0]);
    expect([r.cleared, r.remaining]).toEqual([false, 800_000]);
    expect(r.payment).toMatchObject({ planId: p.id, planNo: 'Q-1', amount: 300_000, waived: false, customerId: c.id });
    expect(posted).toEqual([['instalmentPays', expect.objectContaining({ id: r.payment.id, amount: 300_000 })]]);
    expect(await debtOf(c.id)).toBe(800_000);

    const both = await Promise.allSettled([
      svc.collect(p.id, { amount: 800_000 }, ctx(cashier)),
      svc.collect(p.id, { amount: 800_000 }, ctx(cashier)),
    ]);
    expect(both.map((x) => x.status)).toEqual(['fulfilled', 'rejected']);
    expect((both[1] as PromiseRejectedResult).reason.message).toBe('OVER_REMAINING');
    const done = (await adapter.get<Plan>('instalments', p.id))!;
    expect(done.closedAt).toBe(t);
    expect(await debtOf(c.id)).toBe(0);
    expect(await adapter.count('instalmentPays')).toBe(2);
  });

  it('lets only the owner waive; the rest leaves the debt and the journal flags it', async () => {
    const c = await customerOwing(600_000);
    const p = await svc.openPlan({ customerId: c.id, total: 600_000, months: 3 }, ctx(owner));
    await svc.collect(p.id, { amount: 250_000 }, ctx(cashier));
    await expect(svc.waive(p.id, '', ctx(cashier))).rejects.toThrow('FORBIDDEN:instalmentWaive');
    t += DAY;
    const r = await svc.waive(p.id, '', ctx(owner));
    expect(r.waived).toBe(350_000);
    expect(r.plan).toMatchObject({ closedAt: t, waivedAmount: 350_000, waiveReason: '' });
    expect(await debtOf(c.id)).toBe(0);
    const entry = journal.find((e) => e.type === 'instalment.waive')!;
    expect([entry.severity, entry.payload]).toEqual(['overCeiling', { id: p.id, no: 'Q-1', amount: 350_000, reason: '', customerId: c.id }]);
    await expect(svc.waive(p.id, '', ctx(owner))).rejects.toThrow('PLAN_CLOSED');
    await expect(svc.collect(p.id, { amount: 1 }, ctx(owner))).rejects.toThrow('OVER_REMAINING');
  });

  it('waiving never takes the debt below nothing, even when the debt fell outside the plan', async () => {
    const c = await customerOwing(600_000);
    const p = await svc.openPlan({ customerId: c.id, total: 600_000, months: 3 }, ctx(owner));
    await adapter.increment('customers', [{ id: c.id, field: 'debt', by: -500_000 }]);
    const r = await svc.waive(p.id, 'settled outside', ctx(owner));
    expect(r.waived).toBe(600_000);
    expect(await debtOf(c.id)).toBe(0);
  });

  it('sorts the tabs against now and sums the screen figures', async () => {
    const c = await customerOwing(900_000);
    const a = await svc.openPlan({ customerId: c.id, total: 300_000, months: 3 }, ctx(owner));
    t += 10 * DAY;
    const b = await svc.openPlan({ customerId: c.id, total: 300_000, months: 3 }, ctx(owner));
    t = T0 + 35 * DAY; // a is 5 days late, b due in 5 days
    const plans = await svc.listPlans();
    expect(svc.planTab(plans, 'late').map((p) => p.id)).toEqual([a.id]);
    expect(svc.planTab(plans, 'due').map((p) => p.id)).toEqual([a.id, b.id]);
    expect(svc.planTab(plans, 'all').map((p) => p.id)).toEqual([b.id, a.id]);
    expect(svc.summary(plans)).toEqual({ remaining: 600_000, lateCount: 1, lateTotal: 300_000, paid: 0 });
  });
});

describe('reminder links', () => {
  it('opens the link in the system browser, or says it could not so the link can be copied', async () => {
    const c = await customerOwing(300_000, '+964 750 123 4567');
    const p = await svc.openPlan({ customerId: c.id, total: 300_000, months: 3 }, ctx(owner));
    t += 29 * DAY;
    const r = svc.planReminder(p);
    expect(r.due).toBe(true);
    expect(r.link).toMatch(/^https:\/\/wa\.me\/9647501234567\?text=/);
    expect(await svc.openLink(r.link!)).toEqual({ opened: false, link: r.link });
    openAnswer = { ok: true, value: { ok: true } };
    expect((await svc.openLink(r.link!)).opened).toBe(true);
    openAnswer = new Error('NO_WINDOW');
    expect((await svc.openLink(r.link!)).opened).toBe(false);
    expect(opened).toHaveLength(3);
  });

  it('lists debtors with links for usable numbers only', async () => {
    await customerOwing(50_000);
    await svc.addCustomer({ name: 'No phone', phone: '12345' }, ctx(cashier)).then((x) => adapter.increment('customers', [{ id: x.id, field: 'debt', by: 90_000 }]));
    const sheet = await svc.debtSheet();
    expect(sheet.rows.map((r) => r.customer.name)).toEqual(['No phone', 'ئارام کەریم']);
    expect(sheet.reachable).toBe(1);
    expect(decodeURIComponent(sheet.rows[1]!.link!)).toContain('50,000');
    expect(sheet.rows[1]!.message).toContain('50,000');
  });

  it('asks only what is due now: instalments not yet due stay off the reminder', async () => {
    const c = await customerOwing(650_000);
    // 600,000 of it spread over three months from a month on: nothing of that is due today.
    const p = await svc.openPlan({ customerId: c.id, total: 600_000, months: 3 }, ctx(owner));
    const row = async () => (await svc.debtSheet(t)).rows.find((r) => r.customer.id === c.id)!;
    expect(await row()).toMatchObject({ customer: { debt: 650_000 }, due: 50_000 });
    // The first instalment falls due: it is asked too, the next two are not.
    t = p.schedule[0]!.dueAt + 1;
    expect((await row()).due).toBe(50_000 + p.schedule[0]!.amount);
    expect(decodeURIComponent((await row()).link!)).toContain((50_000 + p.schedule[0]!.amount).toLocaleString('en-US'));
    // Only plan instalments not yet due: nothing to ask, nothing to send.
    await svc.receive({ amount: 50_000, customerId: c.id }, ctx(cashier));
    await svc.collect(p.id, { amount: p.schedule[0]!.amount }, ctx(owner));
    expect(await row()).toMatchObject({ due: 0, message: null, link: null });
  });
});

describe('customer card', () => {
  it('gathers the customer records and nobody else', async () => {
    const c = await customerOwing(400_000);
    const other = await svc.addCustomer({ name: 'Other', phone: '0770 000 0000' }, ctx(cashier));
    await adapter.create('invoices', { customerId: c.id, no: 'S1', total: 400_000, at: T0 - DAY });
    await adapter.create('invoices', { customerId: other.id, no: 'S2', total: 5, at: T0 });
    await adapter.create('repairs', { customerId: c.id, no: 'J-1', at: T0 - 2 * DAY });
    await adapter.create('units', { customerId: c.id, imei: '1' });
    await svc.receive({ amount: 100_000, customerId: c.id }, ctx(cashier));
    const p = await svc.openPlan({ customerId: c.id, total: 300_000, months: 3 }, ctx(owner));
    await svc.collect(p.id, { amount: 1000 }, ctx(owner));
    const card = await svc.card(c.id);
    expect(card.invoices.map((i) => i.no)).toEqual(['S1']);
    expect([card.payments.length, card.plans.length, card.planPays.length, card.repairs.length, card.warranties.length, card.devices]).toEqual([1, 1, 1, 1, 0, 1]);
    expect(card.customer.debt).toBe(299_000);
  });
});
