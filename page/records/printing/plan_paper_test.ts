/*
 * The customer's paper for an instalment plan, from a plan the customers
 * module made and stored: the sale receipt's plan block (markup with its
 * percentage, first due date) and the payment receipt's next due date.
 */
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../../data/adapter';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import type { Page } from '../../print';
import { LRI, PDI } from '../../print/units';
import { createCustomersService, type CustomersService, type Plan } from '../customers';
import { can, installRights } from '../staff';
import { createPrintService, sampleInvoice } from './service';

const DAY = 86_400_000;
const T0 = new Date(2026, 11, 15, 11, 0).getTime(); // 11:00 in Baghdad
let t = T0;
let adapter: Adapter;
let prev: { adapter: Adapter; clock: Clock; hooks: Hooks };
let customers: CustomersService;

const owner = { id: 'u-own', name: 'Aras', role: 'owner' };
const ctx = (): ActionContext => ({
  user: owner, stamp: { userId: owner.id, userName: owner.name, shiftId: null, siteId: 's', shopId: 'p', deviceId: 'd', at: t }, readOnly: false,
}) as unknown as ActionContext;

beforeEach(() => {
  t = T0;
  setLocalStore(memoryStorage());
  adapter = createMemoryAdapter('mock', { now: () => t });
  const storage = memoryStorage();
  prev = {
    adapter: setActiveAdapter(adapter),
    clock: useClock(createClock({ wall: () => t, storage: () => storage })),
    hooks: setHooks({ append: async (e) => e }),
  };
  installRights();
  customers = createCustomersService({ now: () => t, settings: () => ({ shopName: 'Asô', dueSoonDays: 7, cashRounding: 250 }) });
});

afterEach(() => {
  setActiveAdapter(prev.adapter);
  useClock(prev.clock);
  setHooks(prev.hooks);
});

/** The print service with a fake printer that keeps the pages it was asked to draw. */
function printer() {
  const pages: Page[] = [];
  const svc = createPrintService({
    settings: () => ({ shopName: 'Asô', phone: '', address: '', taxNo: '', printer: 'R', a4Printer: 'A', paperMm: 80,
      printAuto: true, previewBeforePrint: false, receiptLang: 'ku', logo: null }),
    tr: () => (k) => k,
    render: async (p) => { pages.push(p); return 'data:image/png;base64,QUJD'; },
    send: async () => ({ state: 'printed' }),
    append: async () => undefined,
    training: () => false,
    preview: async () => true,
    fonts: async () => undefined,
    can: (u, k) => can(u as Parameters<typeof can>[0], k),
    shop: () => adapter,
  });
  /** The label and value of each pair on the last page, in order. */
  const pairs = (): [string, string][] => {
    const texts = pages.at(-1)!.ops.flatMap((o) => (o.k === 'text' ? [o] : []));
    const out: [string, string][] = [];
    for (const l of texts.filter((x) => x.align === 'right')) {
      const v = texts.find((x) => x.align === 'left' && x.y === l.y);
      if (v) out.push([l.text, v.text]);
    }
    return out;
  };
  return { svc, pairs };
}

async function planAtSale(markup: { kind: string; value: number }): Promise<Plan> {
  const c = await customers.addCustomer({ name: 'ئارام کەریم', phone: '0750 123 4567' }, ctx());
  return customers.openPlan({
    customerId: c.id, total: 1_299_000, down: 299_000, markup, months: 4, invoiceId: 's-1', invoiceNo: 'S0001',
    imei: '356938035643809', deviceName: 'iPhone 14 128GB',
  }, ctx());
}

describe('the plan on paper', () => {
  it('prints the markup with its percentage and the first due date on the sale receipt', async () => {
    const plan = await planAtSale({ kind: 'percent', value: 12 });
    const p = printer();
    const out = await p.svc.printSaleReceipt({ ...sampleInvoice('2026-12-15'), id: 's-1', no: 'S0001' }, { ctx: ctx(), plan });
    expect(out.state).toBe('printed');
    const rows = new Map(p.pairs());
    expect(rows.get('print.markup ' + LRI + '12%' + PDI)).toBe(LRI + '+120,000' + PDI);
    // A month after the sale, on the till's calendar.
    expect(rows.get('print.firstDue')).toBe(LRI + '2027-01-15' + PDI);
    expect(rows.get('print.months')).toBe(LRI + '4' + PDI);
  });

  it('prints a fixed markup without a percentage', async () => {
    const plan = await planAtSale({ kind: 'amount', value: 50_000 });
    const p = printer();
    await p.svc.printSaleReceipt({ ...sampleInvoice('2026-12-15'), id: 's-1', no: 'S0001' }, { ctx: ctx(), plan });
    expect(p.pairs()).toContainEqual(['print.markup', LRI + '+50,000' + PDI]);
  });

  it('prints the next due date and what it asks after a payment, and "cleared" after the last', async () => {
    const plan = await planAtSale({ kind: 'percent', value: 12 });
    t += 40 * DAY;
    const first = await customers.collect(plan.id, { amount: plan.schedule[0]!.amount }, ctx());
    const p = printer();
    await p.svc.printPaymentReceipt(first.plan, first.payment, { ctx: ctx() });
    const rows = new Map(p.pairs());
    expect(rows.get('print.nextDue')).toBe(LRI + '2027-02-15' + PDI);
    expect(rows.get('print.amount')).toBe(LRI + plan.schedule[1]!.amount.toLocaleString('en-US') + PDI);
    const last = await customers.collect(plan.id, { amount: first.remaining }, ctx());
    await p.svc.printPaymentReceipt(last.plan, last.payment, { ctx: ctx() });
    expect(p.pairs().map(([k]) => k)).not.toContain('print.nextDue');
  });
});
