/*
 * A document in one transaction, and what is left after it: sales, refunds,
 * voids and trade-ins write their records, journal entries and drawer
 * movements in one batch; a unit changed since it was read refuses the
 * batch; what a sale leaves to do after it is kept on the invoice, per
 * store, and never answers another cart.
 */
import { beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { activeAdapter, io, setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { customersService, MAX_MONTHS, planRemaining, planTerms, shrinkPlan } from '../customers';
import type { User } from '../staff/types';
import { createSalesService } from './service';
import { itemLine, saleEnv, tradeinForm, unitLine, type SaleEnv } from './testkit';
import type { Payment } from './types';

const pay = (p: Partial<Payment> = {}): Payment => ({ tenders: [], tradein: null, ...p });

async function codeOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
    return 'ok';
  } catch (e) {
    return (e as Error).message;
  }
}

/** Plans that can be made to fail, over the customers module's real plans. */
function flakyPlans(fail: { next: boolean }) {
  return {
    terms: (i: unknown) => planTerms(i as never),
    maxMonths: Math.min(36, MAX_MONTHS),
    remaining: (p: Rec) => planRemaining(p as never),
    shrink: (p: Rec, by: number) => shrinkPlan(p as never, by),
    open: async (i: unknown, ctx: never) => {
      if (fail.next) {
        fail.next = false;
        throw new Error('PLAN_DOWN');
      }
      return customersService().openPlan(i as never, ctx) as unknown as Rec;
    },
  };
}

let e: SaleEnv;
let owner: User;

async function start(over: Parameters<typeof saleEnv>[0] = {}): Promise<void> {
  e = await saleEnv(over);
  owner = e.users.owner!;
  await e.svc.open({ float: 100_000, note: '' }, e.ctx(owner));
}

describe('a unit changed since it was read is refused in the batch', () => {
  beforeEach(() => start());

  /** Runs `change` right after the document read its units, before its batch. */
  function meanwhile(change: () => Promise<unknown>): void {
    const getMany = e.records.getMany.bind(e.records);
    let once = true;
    e.records.getMany = (async (c: never, ids: string[]) => {
      const out = await getMany(c, ids);
      if (c === 'units' && once) {
        once = false;
        await change();
      }
      return out;
    }) as Adapter['getMany'];
  }

  it.each([
    ['a sale of a unit marked lost meanwhile', 'sale', 'stock', 'lost'],
    ['a void of a sale whose unit was sent on a transfer meanwhile', 'void', 'sold', 'transfer'],
    ['a refund of a unit marked lost meanwhile', 'refund', 'sold', 'lost'],
  ] as const)('%s', async (_label, doc, _from, to) => {
    const u = await e.unit(31);
    const i = await e.item();
    let inv = null as null | Awaited<ReturnType<SaleEnv['sales']['commit']>>['invoice'];
    if (doc !== 'sale') inv = (await e.sales.commit(e.cart(owner, [unitLine(u), itemLine(i)]), null as never, pay(), e.ctx(owner))).invoice;
    const invoicesBefore = await e.list('invoices');
    const journalBefore = await e.journal.count();
    const movesBefore = e.movements().length;
    meanwhile(() => e.records.update('units', u.id, { status: to }));
    const run = doc === 'sale'
      ? e.sales.commit(e.cart(owner, [unitLine(u), itemLine(i)]), null as never, pay(), e.ctx(owner))
      : doc === 'void'
        ? e.sales.void(inv!, 'wrong', e.ctx(owner))
        : e.sales.refund({ invoice: inv!, amount: 500_000, reason: 'faulty', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner));
    const err = await run.then(() => null, (x: Error & { units?: Rec[] }) => x);
    expect(err?.message).toBe('UNIT_GONE');
    expect(err?.units).toMatchObject([{ id: u.id, state: to }]);
    // Nothing of the document stayed: no record, no stock, no cash, no journal entry.
    expect(await e.list('invoices')).toEqual(invoicesBefore);
    expect(await e.list('returns')).toEqual([]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: to });
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: doc === 'sale' ? 10 : 9 });
    expect(e.movements()).toHaveLength(movesBefore);
    expect(await e.journal.count()).toBe(journalBefore);
  });

  it('a trade-in of a device that came back into stock meanwhile', async () => {
    const held = await e.unit(77, { status: 'sold' });
    // Taken back into stock by another screen after every read, just before the batch.
    const batch = e.records.batch.bind(e.records);
    e.records.batch = (async (ops: never) => {
      await e.records.update('units', held.id, { status: 'stock' });
      return batch(ops);
    }) as Adapter['batch'];
    const form = tradeinForm(77, { imei: String(held.imei) });
    expect(await codeOf(e.sales.buyTradein(form, e.ctx(owner)))).toBe('IMEI_TAKEN');
    expect(await e.list('tradeins')).toEqual([]);
    expect(e.movements().filter((m) => m.kind === 'payout')).toEqual([]);
  });
});

describe('a refund is one transaction', () => {
  beforeEach(() => start());

  it('a drawer write that fails writes nothing, and the retry writes one return, one restock and one approval request', async () => {
    const i = await e.item({ qty: 10, price: 100_000 });
    const inv = (await e.sales.commit(e.cart(owner, [itemLine(i, 2)]), null as never, pay(), e.ctx(owner))).invoice;
    const seller = e.extra.seller!; // refunds above 50,000 ask the owner
    const input = { invoice: inv, amount: 100_000, reason: 'faulty', lines: [{ index: 0, qty: 1 }] };
    e.store.failNext = true; // the ledger's segment, inside the refund's batch
    expect(await codeOf(e.sales.refund(input, e.ctx(seller)))).toBe('STORE_DOWN');
    expect(await e.list('returns')).toEqual([]);
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 8 });
    const r = await e.sales.refund(input, e.ctx(seller));
    expect(await e.list('returns')).toHaveLength(1);
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 9 });
    expect(e.movements().filter((m) => m.refId === r.ret.id).map((m) => m.amount)).toEqual([-100_000]);
    const asked = (await e.journal.list({ type: 'approval.request' })).filter((x) => x.payload.refId === r.ret.id);
    expect(asked).toHaveLength(1);
    expect(e.journalTypes().filter((t) => t === 'returns.create')).toHaveLength(1);
  });
});

describe('what a sale leaves after its batch', () => {
  const fail = { next: false };
  beforeEach(async () => {
    fail.next = false;
    await start({ plans: flakyPlans(fail) });
  });

  async function instalmentSale() {
    const c = await e.customer();
    const i = await e.item({ price: 1_200_000 });
    const cart = e.cart(owner, [itemLine(i)], { customer: { id: c.id, name: 'c', debt: 0 } });
    const p = pay({ mode: 'instalment', down: 200_000, months: 6, markup: { kind: 'percent', value: 10 } });
    return { c, i, cart, p };
  }

  it('an edited cart is never answered with the invoice written before: the rest is finished and the new cart refused', async () => {
    const { i, cart, p } = await instalmentSale();
    fail.next = true;
    expect(await codeOf(e.sales.commit(cart, null as never, p, e.ctx(owner)))).toBe('PLAN_DOWN');
    const [inv] = await e.list('invoices');
    expect(inv).toMatchObject({ afterDue: 'yes', after: { steps: ['plan'] } });
    const edited = { ...cart, lines: [...cart.lines, itemLine(await e.item({ price: 30_000 }))] };
    const err = await e.sales.commit(edited, null as never, p, e.ctx(owner)).then(() => null, (x: Error & { no?: string }) => x);
    expect(err?.message).toBe('SALE_WRITTEN');
    expect(err?.no).toBe(inv!.no);
    // The first sale was finished on the way: its plan is open, once.
    expect((await e.list('instalments')).filter((x) => x.invoiceId === inv!.id)).toHaveLength(1);
    expect(await e.records.get('invoices', inv!.id)).toMatchObject({ afterDue: null, after: null });
    expect(await e.list('invoices')).toHaveLength(1);
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 9 });
    // The same cart again is that sale, as it was.
    expect((await e.sales.commit(cart, null as never, p, e.ctx(owner))).invoice.id).toBe(inv!.id);
  });

  it('steps left are on the invoice: after a restart the check finds them and the next sale finishes them, once', async () => {
    const { cart, p } = await instalmentSale();
    fail.next = true;
    expect(await codeOf(e.sales.commit(cart, null as never, p, e.ctx(owner)))).toBe('PLAN_DOWN');
    const [inv] = await e.list('invoices');
    // A restart: a new service over the same store remembers nothing in memory.
    const again = createSalesService({ ...e.salesDeps, plans: flakyPlans(fail) });
    expect(await again.leftOver()).toEqual([{ invoiceId: inv!.id, invoiceNo: inv!.no, tabId: cart.id, left: ['plan'] }]);
    expect(await again.finishLeft(e.ctx(owner))).toEqual({ finished: [inv!.no], failed: [] });
    expect(await again.leftOver()).toEqual([]);
    expect((await e.list('instalments')).filter((x) => x.invoiceId === inv!.id)).toHaveLength(1);
    // Finished means finished: the restarted service's next press of that tab is the same sale.
    expect((await again.commit(cart, null as never, p, e.ctx(owner))).invoice.id).toBe(inv!.id);
    expect((await e.list('instalments')).filter((x) => x.invoiceId === inv!.id)).toHaveLength(1);
  });

  it('the approval a sale asks for is written in its batch, so a stop after it loses no request', async () => {
    const i = await e.item({ price: 500_000, floor: 450_000 });
    const seller = e.extra.seller!;
    const cart = e.cart(seller, [itemLine(i, 1, { price: 400_000 })], { floorOverride: true });
    const inv = (await e.sales.commit(cart, null as never, pay(), e.ctx(seller))).invoice;
    expect(inv.approval).toBe('pending');
    const batch = e.batches.at(-1)!;
    const journalSeg = batch.find((op) => op.op === 'dataWrite' && op.key.startsWith('journal.seg.'));
    expect(JSON.stringify(journalSeg)).toContain('approval.request');
    expect((await e.journal.list({ type: 'approval.request' })).map((x) => x.payload.refId)).toEqual([inv.id]);
  });
});

describe('what the service remembers is kept per store', () => {
  it('a trainee session behind the same io does not move the real shop\'s invoice numbers', async () => {
    await start();
    const real = activeAdapter();
    // The page's wiring: the service sees the `io` proxy, and asks which adapter is behind it.
    const sales = createSalesService({ ...e.salesDeps, io, adapter: activeAdapter });
    const i = await e.item({ price: 20_000 });
    const sell = async () => (await sales.commit(e.cart(owner, [itemLine(i)]), null as never, pay(), e.ctx(owner))).invoice.no;
    expect([await sell(), await sell()]).toEqual(['S1', 'S2']);
    const practice = createMemoryAdapter('training', { now: e.clock.now });
    setActiveAdapter(practice);
    e.training.on = true;
    try {
      const pi = await practice.create('items', { name: 'Practice case', qty: 50, price: 20_000, cost: 1, kind: 'accessory', sku: '1', floor: 0 }, 'i');
      for (let n = 0; n < 5; n += 1) await sales.commit(e.cart(owner, [itemLine(pi)]), null as never, pay(), e.ctx(owner));
      expect((await practice.list('invoices')).map((x) => x.no)).toEqual(['S1', 'S2', 'S3', 'S4', 'S5']);
    } finally {
      e.training.on = false;
      setActiveAdapter(real);
    }
    expect(await sell()).toBe('S3');
    expect((await e.list('invoices')).map((x) => x.no)).toEqual(['S1', 'S2', 'S3']);
  });
});
