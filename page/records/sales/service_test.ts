import { beforeEach, describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import type { User } from '../staff/types';
import { customersService, planRemaining } from '../customers';
import { imei, itemLine, saleEnv, tradeinForm, unitLine, type SaleEnv } from './testkit';
import type { Cart, Invoice, Payment } from './types';

const cash = (amount: number) => ({ method: 'cash', amount });
const pay = (p: Partial<Payment> = {}): Payment => ({ tenders: [], tradein: null, ...p });
const MIN = 60_000;

async function codeOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
    return 'ok';
  } catch (e) {
    return (e as Error).message;
  }
}

let e: SaleEnv;
let owner: User;
let cashier: User;

beforeEach(async () => {
  e = await saleEnv();
  owner = e.users.owner!;
  cashier = e.users.cashier!;
  await e.svc.open({ float: 100_000, note: '' }, e.ctx(owner));
});

async function sale(u: User, cart: Cart, payment: Payment = pay()): Promise<Invoice> {
  return (await e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(u), payment.mode), payment, e.ctx(u))).invoice;
}

describe('a cash sale', () => {
  it('writes the invoice, the sold unit, the stock move and the customer in one batch, then cash and journal', async () => {
    const u = await e.unit(1);
    const i = await e.item({ qty: 10 });
    const c = await e.customer({ debt: 5_000 });
    const cart = e.cart(cashier, [unitLine(u), itemLine(i, 2)], { customer: { id: c.id, name: 'Shvan', debt: 5_000 } });
    e.batches.length = 0;
    const res = await e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(cashier)), pay({ tenders: [cash(510_000)], tendered: 520_000 }), e.ctx(cashier));
    const inv = res.invoice;
    expect(inv).toMatchObject({
      no: 'S1', total: 510_000, subtotal: 510_000, rounding: 0, paid: 510_000, tendered: 520_000, change: 10_000, mode: 'cash', state: 'paid',
      items: 3, customerId: c.id, tabId: cart.id, shiftId: e.svc.currentId(), approval: null, flags: [],
    });
    expect(inv.lines.map((l) => [l.kind, l.qty, l.total, l.cost, l.imei, l.warrantyMonths])).toEqual([['unit', 1, 500_000, 400_000, u.imei, 12], ['item', 2, 10_000, 2_000, null, 0]]);
    expect(e.batches).toHaveLength(1);
    expect(e.batches[0]!.map((op) => ('name' in op ? `${op.op}:${op.name}` : `${op.op}:${op.key.replace(/\.seg\..*/, '.seg')}`))).toEqual([
      'create:invoices', 'update:units', 'increment:items', 'create:stockMoves', 'increment:customers', 'update:customers',
      // The journal entry and the drawer movement ride in the same batch.
      'dataWrite:journal.seg', 'dataWrite:journal.anchor', 'dataWrite:ledger.seg', 'dataWrite:ledger.anchor',
    ]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'sold', soldInvoiceId: inv.id, soldNo: 'S1', customerId: c.id });
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 8 });
    expect((await e.list('stockMoves'))[0]).toMatchObject({ itemId: i.id, qty: -2, reason: 'sale', refId: inv.id, refNo: 'S1' });
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 5_000, invoices: 1 });
    expect(e.movements().filter((m) => m.kind === 'sale')).toMatchObject([{ amount: 510_000, refId: inv.id, note: 'S1' }]);
    expect((await e.svc.expected()).expected).toBe(610_000);
    expect(e.journalTypes()).toContain('invoices.create');
    expect(res.change).toBe(10_000);
    expect(e.issued).toMatchObject([{ imei: u.imei, months: 12, refId: inv.id }]);
  });

  it('rounds a whole-cash sale to the cash step and keeps a card sale exact', async () => {
    const i = await e.item({ price: 101_100, qty: 5 });
    const a = await sale(owner, e.cart(owner, [itemLine(i)]), pay({ tenders: [cash(101_000)] }));
    expect(a).toMatchObject({ total: 101_000, rounding: -100, subtotal: 101_100 });
    const b = await sale(owner, e.cart(owner, [itemLine(i)]), pay({ tenders: [{ method: 'card', amount: 101_100, ref: '77' }] }));
    expect(b).toMatchObject({ total: 101_100, rounding: 0 });
  });

  it('a dollar tender settles the payable to the dinar and books the dinars taken', async () => {
    const i = await e.item({ price: 101_000 });
    const inv = await sale(owner, e.cart(owner, [itemLine(i)]), pay({ tenders: [{ method: 'cash', currency: 'USD', rate: 1450, dinars: 101_000 }] }));
    expect(inv.tenders).toEqual([{ method: 'cash', amount: 69.66, currency: 'USD', rate: 1450, ref: null, value: 101_000 }]);
    expect(inv.paid).toBe(101_000);
    expect(e.movements().find((m) => m.refId === inv.id)?.amount).toBe(101_000);
  });

  it('a credit sale paying nothing gets no cash tender and moves no cash', async () => {
    const c = await e.customer();
    const i = await e.item({ price: 90_000 });
    const inv = await sale(owner, e.cart(owner, [itemLine(i)], { customer: { id: c.id, name: 'Shvan', debt: 0 } }), pay({ mode: 'credit', paid: 0 }));
    expect(inv).toMatchObject({ paid: 0, tenders: [], mode: 'credit', state: 'credit', total: 90_000 });
    expect(e.movements().filter((m) => m.refId === inv.id)).toEqual([]);
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 90_000 });
  });
});

describe('commit guards', () => {
  it.each<[string, (x: SaleEnv) => Promise<[User, Cart, Payment]>, string]>([
    ['empty cart', async (x) => [x.users.owner!, x.cart(x.users.owner!, []), pay()], 'EMPTY_CART'],
    ['a line with no pieces', async (x) => [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item(), 0)]), pay()], 'BAD_QTY'],
    ['a device without unitSell', async (x) => [x.users.accountant!, x.cart(x.users.accountant!, [unitLine(await x.unit(5))]), pay()], 'FORBIDDEN:page:sale'],
    ['credit without a customer', async (x) => [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item())]), pay({ mode: 'credit' })], 'CREDIT_NEEDS_CUSTOMER'],
    ['credit with the module off', async (x) => {
      x.modules.credit = false;
      const c = await x.customer();
      return [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item())], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit' })];
    }, 'MODULE_OFF:credit'],
    ['over the customer ceiling', async (x) => {
      const c = await x.customer({ debt: 1_400_000 });
      return [x.users.cashier!, x.cart(x.users.cashier!, [itemLine(await x.item({ price: 200_000 }))], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit' })];
    }, 'CREDIT_CEILING'],
    ['under the floor, not overridden', async (x) => [x.users.owner!, x.cart(x.users.owner!, [unitLine(await x.unit(6), { price: 400_000 })]), pay()], 'UNDER_MIN_PRICE'],
    ['under the floor without priceOverride', async (x) => [x.users.cashier!, x.cart(x.users.cashier!, [unitLine(await x.unit(7), { price: 400_000 })], { floorOverride: true }), pay()], 'FORBIDDEN:priceOverride'],
    ['a trade-in tender without the device', async (x) => [x.extra.seller!, x.cart(x.extra.seller!, [itemLine(await x.item({ price: 300_000 }))]), pay({ tenders: [{ method: 'tradein', amount: 200_000 }, cash(100_000)] })], 'TRADEIN_MISSING'],
    ['a device not tendered', async (x) => [x.extra.seller!, x.cart(x.extra.seller!, [itemLine(await x.item({ price: 300_000 }))]), pay({ tenders: [cash(300_000)], tradein: tradeinForm(90) })], 'TRADEIN_NOT_TENDERED'],
    ['a device tendered at another price', async (x) => [x.extra.seller!, x.cart(x.extra.seller!, [itemLine(await x.item({ price: 300_000 }))]), pay({ tenders: [{ method: 'tradein', amount: 150_000 }, cash(150_000)], tradein: tradeinForm(91) })], 'TRADEIN_AMOUNT'],
    ['paid above the total', async (x) => {
      const c = await x.customer();
      return [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item({ price: 10_000 }))], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit', tenders: [cash(20_000)] })];
    }, 'OVER_TOTAL'],
    ['an unknown method', async (x) => [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item({ price: 10_000 }))]), pay({ tenders: [{ method: 'cheque', amount: 10_000 }] })], 'TENDER_METHOD:cheque'],
    ['tenders short of the payable', async (x) => [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item({ price: 10_000 }))]), pay({ tenders: [{ method: 'card', amount: 9_000, ref: '1' }] })], 'TENDER_TOTAL'],
    ['cash with no open shift', async (x) => {
      await x.svc.close({ counted: 100_000, note: '', force: true }, x.ctx(x.users.owner!));
      return [x.users.owner!, x.cart(x.users.owner!, [itemLine(await x.item({ price: 10_000 }))]), pay()];
    }, 'NO_OPEN_SHIFT'],
  ])('%s', async (_l, make, code) => {
    const [u, cart, payment] = await make(e);
    e.batches.length = 0;
    expect(await codeOf(e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(u)), payment, e.ctx(u)))).toBe(code);
    expect(e.batches).toEqual([]);
    expect(await e.list('invoices')).toEqual([]);
  });

  it('refuses a read-only or unsigned context', async () => {
    const cart = e.cart(owner, [itemLine(await e.item())]);
    expect(await codeOf(e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(owner)), pay(), e.ctx(owner, { readOnly: true })))).toBe('VIEW_AS_READONLY');
    const noStamp = { ...e.ctx(owner), stamp: { ...e.ctx(owner).stamp, userId: null } };
    expect(await codeOf(e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(owner)), pay(), noStamp))).toBe('MISSING_STAMP');
  });

  it('a device held in two carts is sold once; the other cart learns it is gone', async () => {
    const u = await e.unit(8);
    const a = e.cart(cashier, [unitLine(u)]);
    const b = e.cart(cashier, [unitLine(u)]);
    const first = await sale(cashier, a);
    try {
      await sale(cashier, b);
      expect.unreachable();
    } catch (err) {
      expect((err as Error).message).toBe('UNIT_GONE');
      expect((err as { units: Rec[] }).units).toEqual([{ id: u.id, name: 'Samsung Galaxy A56 256GB', imei: u.imei, state: 'sold' }]);
    }
    expect((await e.list('invoices')).map((i) => i.id)).toEqual([first.id]);
  });

  it('a manager over their credit limit but under the ceiling sells and files a request', async () => {
    const c = await e.customer({ debt: 1_400_000 });
    const m = e.extra.creditManager!;
    const inv = await sale(m, e.cart(m, [itemLine(await e.item({ price: 200_000 }))], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit' }));
    expect(inv.flags).toEqual(['overCredit']);
    expect(inv.approvals).toMatchObject([{ key: 'creditMax', amount: 1_600_000, ceiling: 1_500_000, state: 'pending' }]);
    expect(inv.approval).toBe('pending');
    expect(e.approvalsFiled).toMatchObject([{ id: inv.approvals[0]!.id, key: 'creditMax', refId: inv.id, refNo: inv.no }]);
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 1_600_000 });
  });

  it('a floor overridden by a user allowed to files the request and journals it', async () => {
    const s = e.extra.seller!;
    const u = await e.unit(9);
    const inv = await sale(s, e.cart(s, [unitLine(u, { price: 400_000 })], { floorOverride: true }));
    expect(inv.flags).toEqual(['priceOverride']);
    expect(inv.approvals).toMatchObject([{ key: 'priceOverride', amount: 400_000, ceiling: null }]);
    expect(e.journalTypes()).toContain('sale.priceOverride');
  });
});

describe('one sale, once', () => {
  it('a double press makes exactly one invoice with one number', async () => {
    const i = await e.item({ price: 20_000 });
    const cart = e.cart(owner, [itemLine(i)]);
    const ctx = e.ctx(owner);
    const [a, b] = await Promise.all([e.sales.commit(cart, e.sales.priceCart(cart, ctx), pay(), ctx), e.sales.commit(cart, e.sales.priceCart(cart, ctx), pay(), ctx)]);
    const c = await e.sales.commit(cart, e.sales.priceCart(cart, ctx), pay(), ctx);
    expect(a.invoice.id).toBe(b.invoice.id);
    expect(c.invoice.id).toBe(a.invoice.id);
    expect((await e.list('invoices')).map((x) => x.no)).toEqual(['S1']);
    expect(e.movements().filter((m) => m.kind === 'sale')).toHaveLength(1);
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 9 });
  });

  it('two different sales at once get two numbers', async () => {
    const i = await e.item({ price: 20_000 });
    const ctx = e.ctx(owner);
    const carts = [e.cart(owner, [itemLine(i)]), e.cart(owner, [itemLine(i)])];
    await Promise.all(carts.map((c) => e.sales.commit(c, e.sales.priceCart(c, ctx), pay(), ctx)));
    expect((await e.list('invoices')).map((x) => x.no).sort()).toEqual(['S1', 'S2']);
  });

  it('numbers continue after the store\'s highest, and a failed sale does not use one up', async () => {
    await e.records.create('invoices', { no: 'S1500', at: 0, total: 0, lines: [] }, 's');
    const i = await e.item({ price: 20_000 });
    expect((await sale(owner, e.cart(owner, [itemLine(i)]))).no).toBe('S1501');
    e.failBatch.next = true;
    expect(await codeOf(sale(owner, e.cart(owner, [itemLine(i)])))).toBe('STORE_DOWN');
    expect((await sale(owner, e.cart(owner, [itemLine(i)]))).no).toBe('S1502');
  });

  it('a store failure writes nothing: the unit stays in stock and the same cart sells on retry', async () => {
    const u = await e.unit(10);
    const cart = e.cart(owner, [unitLine(u)]);
    e.failBatch.next = true;
    expect(await codeOf(sale(owner, cart))).toBe('STORE_DOWN');
    expect(await e.list('invoices')).toEqual([]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'stock' });
    expect(e.movements().filter((m) => m.kind === 'sale')).toEqual([]);
    expect((await sale(owner, cart)).no).toBe('S1');
  });

  it('a drawer-ledger write that fails fails the whole sale: nothing is left half-written, and confirming again sells once', async () => {
    const u = await e.unit(11);
    const i = await e.item();
    const cart = e.cart(owner, [unitLine(u), itemLine(i, 2)]);
    const journalBefore = await e.journal.count();
    e.store.failNext = true; // the ledger's segment write inside the sale's batch
    expect(await codeOf(sale(owner, cart))).toBe('STORE_DOWN');
    expect(await e.list('invoices')).toEqual([]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'stock' });
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 10 });
    expect(await e.list('stockMoves')).toEqual([]);
    expect(await e.journal.count()).toBe(journalBefore);
    expect((await e.svc.ledgerCheck()).clean).toBe(true);
    const again = await sale(owner, cart);
    expect(again.no).toBe('S1');
    expect((await e.svc.ledgerCheck()).clean).toBe(true);
    expect(e.movements().filter((m) => m.kind === 'sale')).toHaveLength(1);
    expect(e.journalTypes().filter((t) => t === 'invoices.create')).toHaveLength(1);
    expect(await e.list('invoices')).toHaveLength(1);
  });
});

describe('trade-in inside a sale', () => {
  it('the device is taken in and the trade-in linked in the sale batch; only the cash part enters the drawer', async () => {
    const s = e.extra.seller!;
    const i = await e.item({ price: 300_000 });
    const cart = e.cart(s, [itemLine(i)]);
    const res = await e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(s)), pay({ tenders: [{ method: 'tradein', amount: 200_000 }, cash(100_000)], tradein: tradeinForm(77) }), e.ctx(s));
    expect(e.batches.at(-1)!.filter((op) => 'name' in op).map((op) => `${op.op}:${'name' in op ? op.name : ''}`).slice(0, 3)).toEqual(['create:units', 'create:tradeins', 'create:invoices']);
    expect(res.tradein).toMatchObject({ no: 'X-1', settlement: 'invoice', invoiceId: res.invoice.id, invoiceNo: res.invoice.no, paid: 200_000 });
    expect(res.invoice.tenders.find((t) => t.method === 'tradein')).toMatchObject({ ref: 'X-1', value: 200_000 });
    const unit = (await e.list('units')).find((u) => u.imei === imei(77));
    expect(unit).toMatchObject({ status: 'stock', condition: 'used', cost: 200_000, price: 236_000, source: 'tradein', sourceName: 'Karwan' });
    expect(e.movements().filter((m) => m.refId === res.invoice.id || m.refId === res.tradein!.id).map((m) => [m.kind, m.amount])).toEqual([['sale', 100_000]]);
    expect(e.journalTypes()).toEqual(expect.arrayContaining(['unit.intake', 'tradeins.create', 'tradein.buy', 'invoices.create']));
    expect(await codeOf(e.sales.void(res.invoice, 'mistake', e.ctx(s)))).toBe('VOID_HAS_TRADEIN');
  });

  it('a device the shop still holds is refused before anything is written; a sold one is bought back as the same record', async () => {
    const s = e.extra.seller!;
    const held = await e.unit(79, { status: 'returned' });
    const lost = await e.unit(80, { status: 'lost' });
    const sold = await e.unit(81, { status: 'sold' });
    const i = await e.item({ price: 300_000 });
    const cart = e.cart(s, [itemLine(i)]);
    const before = e.batches.length;
    const tradeIn = (n: number) => pay({ tenders: [{ method: 'tradein', amount: 200_000 }, cash(100_000)], tradein: tradeinForm(n) });
    expect(await codeOf(e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(s)), tradeIn(79), e.ctx(s)))).toBe('TRADEIN_HELD:returned');
    expect(await codeOf(e.sales.buyTradein(tradeinForm(80), e.ctx(s)))).toBe('TRADEIN_HELD:lost');
    expect(await codeOf(e.sales.assertBuyable(tradeinForm(79), e.ctx(s)))).toBe('TRADEIN_HELD:returned');
    expect(e.batches.length).toBe(before);
    expect(e.movements().filter((m) => m.kind === 'payout')).toEqual([]);
    expect(await e.records.get('units', held.id)).toMatchObject({ status: 'returned' });
    expect(await e.records.get('units', lost.id)).toMatchObject({ status: 'lost' });
    const { unit } = await e.sales.buyTradein(tradeinForm(81), e.ctx(s));
    expect(unit).toMatchObject({ id: sold.id, status: 'stock', returnedCount: 1 });
  });

  it('a trade-in for cash pays out of the drawer', async () => {
    const s = e.extra.seller!;
    const { tradein } = await e.sales.buyTradein(tradeinForm(78, { paid: 150_000 }), e.ctx(s));
    expect(tradein).toMatchObject({ settlement: 'cash', invoiceId: null });
    expect(e.movements().filter((m) => m.refId === tradein.id).map((m) => [m.kind, m.amount])).toEqual([['payout', -150_000]]);
  });
});

describe('refunds', () => {
  async function creditSale(total: number, paid: number): Promise<{ inv: Invoice; c: Rec }> {
    const c = await e.customer();
    const i = await e.item({ price: total, qty: 5 });
    const inv = await sale(owner, e.cart(owner, [itemLine(i)], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit', tenders: paid ? [cash(paid)] : [] }));
    return { inv, c };
  }

  it.each([
    ['auto takes the unpaid part off the debt', 'auto', 50_000, { cashAmount: 0, debtAmount: 50_000, settlement: 'debt' }, 50_000, 0],
    ['auto past the unpaid part pays the rest', 'auto', 150_000, { cashAmount: 50_000, debtAmount: 100_000, settlement: 'split' }, 0, -50_000],
    ['cash pays it all out', 'cash', 50_000, { cashAmount: 50_000, debtAmount: 0, settlement: 'cash' }, 100_000, -50_000],
  ] as const)('%s', async (_l, settlement, amount, want, debtAfter, cashMove) => {
    const { inv, c } = await creditSale(300_000, 200_000);
    const r = await e.sales.refund({ invoice: inv, amount, reason: 'changed mind', lines: [{ index: 0, qty: 1 }], settlement }, e.ctx(owner));
    expect(r.ret).toMatchObject({ ...want, originId: inv.id, origin: inv.no, amount });
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: debtAfter });
    const moved = e.movements().filter((m) => m.refId === r.ret.id).reduce((s, m) => s + m.amount, 0);
    expect(moved).toBe(cashMove);
  });

  it('a voided sale is never refunded: its cash already went back', async () => {
    const i = await e.item({ price: 40_000 });
    const inv = await sale(owner, e.cart(owner, [itemLine(i)]));
    await e.sales.void(inv, 'wrong', e.ctx(owner));
    expect(await codeOf(e.sales.refund({ invoice: inv, amount: 40_000, reason: 'x', lines: [] }, e.ctx(owner)))).toBe('ALREADY_VOID');
    expect(await e.list('returns')).toEqual([]);
  });

  it('returns put the unit and the pieces back and stop at the invoice total', async () => {
    const u = await e.unit(20);
    const i = await e.item({ qty: 10 });
    const inv = await sale(owner, e.cart(owner, [unitLine(u), itemLine(i, 3)]));
    const r = await e.sales.refund({ invoice: inv, amount: 505_000, reason: 'faulty', lines: [{ index: 0, qty: 1 }, { index: 1, qty: 1 }] }, e.ctx(owner));
    expect(r.ret.lines.map((l) => [l.kind, l.qty, l.total])).toEqual([['unit', 1, 500_000], ['item', 1, 5_000]]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'returned' });
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 8 });
    expect(await codeOf(e.sales.refund({ invoice: inv, amount: 20_000, reason: 'more', lines: [] }, e.ctx(owner)))).toBe('OVER_INVOICE');
    expect(await codeOf(e.sales.void(inv, 'x', e.ctx(owner)))).toBe('ALREADY_REFUNDED');
  });

  it.each([
    // Each row: pieces taken back by successive returns of one line of 3 pieces; null marks a refusal.
    ['the whole line twice', [3, 3], [3, null], 7],
    ['the same line three times', [3, 3, 3], [3, null, null], 7],
    ['one, then two, then one more', [1, 2, 1], [1, 2, null], 7],
    ['two, then two', [2, 2], [2, null], 6],
  ] as const)('a line comes back at most what was sold less earlier returns: %s', async (_l, asks, took, stockAfter) => {
    const i = await e.item({ qty: 7, price: 1_000 });
    const inv = await sale(owner, e.cart(owner, [itemLine(i, 3)]), pay({ tenders: [cash(3_000)] }));
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 4 });
    const got: (number | null)[] = [];
    for (const q of asks) {
      const code = await codeOf(e.sales.refund({ invoice: inv, amount: 100 * (got.length + 1), reason: 'back ' + got.length, lines: [{ index: 0, qty: q }] }, e.ctx(owner)));
      got.push(code === 'ok' ? q : code === 'RETURN_OVER_SOLD' ? null : -1);
    }
    expect(got).toEqual(took);
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: stockAfter });
    const offer = await e.sales.refundOffer(inv, [{ index: 0, qty: 3 }]);
    expect(offer.left).toEqual([3 - (stockAfter - 4)]);
  });

  it('a device returned and sold again is not moved by a second return on its first invoice', async () => {
    const u = await e.unit(21);
    const a = await e.customer({ name: 'A' });
    const b = await e.customer({ name: 'B' });
    const first = await sale(owner, e.cart(owner, [unitLine(u)], { customer: { id: a.id, name: 'A', debt: 0 } }));
    await e.sales.refund({ invoice: first, amount: 100_000, reason: 'swap', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner));
    await e.records.update('units', u.id, { status: 'stock' });
    const second = await sale(owner, e.cart(owner, [unitLine(u)], { customer: { id: b.id, name: 'B', debt: 0 } }));
    expect(await codeOf(e.sales.refund({ invoice: first, amount: 1_000, reason: 'again', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner)))).toBe('RETURN_OVER_SOLD');
    // A return that names no line (money only) never moves a device either.
    await e.sales.refund({ invoice: first, amount: 1_000, reason: 'goodwill', lines: [] }, e.ctx(owner));
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'sold', soldInvoiceId: second.id, customerId: b.id });
    expect((await e.sales.refundOffer(first, [])).left).toEqual([0]);
    expect((await e.sales.refundOffer(second, [])).left).toEqual([1]);
  });

  it('a device sold by another invoice since is left alone even when a return names its line', async () => {
    const u = await e.unit(22);
    const first = await sale(owner, e.cart(owner, [unitLine(u)]));
    // As an older till left it: the device resold without any return on the first invoice.
    await e.records.update('units', u.id, { soldInvoiceId: 's-other', soldNo: 'S99' });
    const r = await e.sales.refund({ invoice: first, amount: 1_000, reason: 'x', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner));
    expect(r.ret.lines).toMatchObject([{ kind: 'unit', index: 0 }]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'sold', soldInvoiceId: 's-other' });
  });

  it('a double press refunds once; a cashier over the refund limit files a request; cash needs refundIssue', async () => {
    const i = await e.item({ price: 100_000 });
    const inv = await sale(cashier, e.cart(cashier, [itemLine(i)]));
    const input = { invoice: inv, amount: 60_000, reason: 'x', lines: [{ index: 0, qty: 1 }] };
    const [a, b] = await Promise.all([e.sales.refund(input, e.ctx(cashier)), e.sales.refund(input, e.ctx(cashier))]);
    expect(a.ret.id).toBe(b.ret.id);
    expect(await e.list('returns')).toHaveLength(1);
    expect(a.ret).toMatchObject({ approval: 'pending' });
    expect(e.approvalsFiled).toMatchObject([{ key: 'refundMax', amount: 60_000, ceiling: 50_000, refId: a.ret.id, note: inv.no }]);
    expect(await codeOf(e.sales.refund({ ...input, amount: 1_000 }, e.ctx(e.extra.creditManager!)))).toBe('FORBIDDEN:returnsAllow');
  });
});

describe('void', () => {
  it('puts everything back in one batch and books the cash out', async () => {
    const u = await e.unit(30);
    const i = await e.item({ qty: 4 });
    const c = await e.customer();
    const inv = await sale(owner, e.cart(owner, [unitLine(u), itemLine(i, 2)], { customer: { id: c.id, name: 'c', debt: 0 } }), pay({ mode: 'credit', tenders: [cash(100_000)] }));
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 410_000 });
    e.batches.length = 0;
    const voided = await e.sales.void(inv, 'wrong customer', e.ctx(owner));
    expect(voided).toMatchObject({ voidReason: 'wrong customer', voidedBy: owner.id });
    expect(e.batches).toHaveLength(1);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'stock', soldInvoiceId: null, soldAt: null, customerId: null });
    expect(await e.records.get('items', i.id)).toMatchObject({ qty: 4 });
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 0 });
    expect(e.movements().filter((m) => m.refId === inv.id).map((m) => [m.kind, m.amount])).toEqual([['sale', 100_000], ['refund', -100_000]]);
    expect(await e.records.get('invoices', inv.id)).toMatchObject({ voidedAt: voided.voidedAt });
    expect(await codeOf(e.sales.void(inv, 'again', e.ctx(owner)))).toBe('ALREADY_VOID');
  });

  it.each([
    ['a cashier within ten minutes', 'cashier', 10, 'ok'],
    ['a cashier after ten minutes', 'cashier', 11, 'VOID_WINDOW'],
    ['the owner a day later', 'owner', 24 * 60, 'ok'],
    ['a manager (approver) a day later', 'manager', 24 * 60, 'ok'],
  ])('window: %s', async (_l, who, minutes, want) => {
    const i = await e.item({ price: 10_000 });
    const inv = await sale(cashier, e.cart(cashier, [itemLine(i)]));
    e.clock.advance(minutes * MIN);
    const u = who === 'manager' ? ({ ...e.users.manager!, perms: { ...e.users.manager!.perms, voidOwn: true } } as User) : e.users[who]!;
    expect(await codeOf(e.sales.void(inv, 'x', e.ctx(u)))).toBe(want);
  });

  it('staff void only their own sales; a blank reason is refused; a double press voids once', async () => {
    const i = await e.item({ price: 10_000 });
    const inv = await sale(cashier, e.cart(cashier, [itemLine(i)]));
    expect(await codeOf(e.sales.void(inv, 'x', e.ctx(e.users.cashier2!)))).toBe('VOID_NOT_OWN');
    expect(await codeOf(e.sales.void(inv, '  ', e.ctx(cashier)))).toBe('VOID_NEEDS_REASON');
    const [a, b] = await Promise.all([e.sales.void(inv, 'x', e.ctx(cashier)), e.sales.void(inv, 'x', e.ctx(cashier))]);
    expect(a.voidedAt).toBe(b.voidedAt);
    expect(e.movements().filter((m) => m.kind === 'refund')).toHaveLength(1);
  });

  it('a return on an instalment sale takes its debt part off the plan in the same batch, and closes it when nothing is owed', async () => {
    const c = await e.customer();
    const i = await e.item({ price: 600_000, qty: 5 });
    const p = pay({ mode: 'instalment', down: 200_000, months: 6, markup: { kind: 'percent', value: 10 } });
    const inv = await sale(owner, e.cart(owner, [itemLine(i, 2)], { customer: { id: c.id, name: 'c', debt: 0 } }), p);
    const plan = (await e.list('instalments'))[0]!;
    const debt = async () => Number((await e.records.get('customers', c.id))!.debt);
    const asks = async () => planRemaining((await e.records.get('instalments', plan.id)) as never);
    expect([await debt(), await asks()]).toEqual([1_100_000, 1_100_000]);
    // Nor may the card spread that debt a second time.
    expect(await codeOf(customersService().openPlan({ customerId: c.id, total: 500_000, months: 3 }, e.ctx(owner)))).toBe('INSTAL_OVER_DEBT');
    const first = Number(plan.schedule[0].amount);
    await customersService().collect(plan.id, { amount: first }, e.ctx(owner));

    e.batches.length = 0;
    const a = await e.sales.refund({ invoice: inv, amount: 600_000, reason: 'one back', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner));
    expect(e.batches).toHaveLength(1);
    expect(e.batches[0]!.map((op) => `${op.op}:${'name' in op ? op.name : op.key}`)).toContain('update:instalments');
    expect(a).toMatchObject({ debtAmount: 600_000, cashAmount: 0 });
    expect(await debt()).toBe(1_100_000 - first - 600_000);
    expect(await asks()).toBe(await debt());

    // The second piece: only what the plan still asks comes off the debt; the rest is paid back.
    const owed = await asks();
    const b = await e.sales.refund({ invoice: inv, amount: 600_000, reason: 'both back', lines: [{ index: 0, qty: 1 }] }, e.ctx(owner));
    expect(b).toMatchObject({ debtAmount: owed, cashAmount: 600_000 - owed });
    expect(await debt()).toBe(0);
    expect(await e.records.get('instalments', plan.id)).toMatchObject({ closedAt: expect.any(Number) });
    expect(await codeOf(customersService().waive(plan.id, 'x', e.ctx(owner)))).toBe('PLAN_CLOSED');
    expect(await debt()).toBe(0);
  });

  it('an instalment sale with a payment cannot be voided; one without voids its plan and markup', async () => {
    const c = await e.customer();
    const i = await e.item({ price: 1_200_000 });
    const p = pay({ mode: 'instalment', down: 200_000, months: 6, markup: { kind: 'percent', value: 10 } });
    const inv = await sale(owner, e.cart(owner, [itemLine(i)], { customer: { id: c.id, name: 'c', debt: 0 } }), p);
    const [plan] = await e.list('instalments');
    expect(plan).toMatchObject({ invoiceId: inv.id, financed: 1_000_000, markup: 100_000, months: 6 });
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 1_100_000 });
    await e.sales.void(inv, 'x', e.ctx(owner));
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 0 });
    expect((await e.list('instalments'))[0]).toMatchObject({ voidReason: 'void ' + inv.no });

    const inv2 = await sale(owner, e.cart(owner, [itemLine(i)], { customer: { id: c.id, name: 'c', debt: 0 } }), p);
    const plan2 = (await e.list('instalments')).find((x) => x.invoiceId === inv2.id)!;
    await e.records.update('instalments', plan2.id, { schedule: plan2.schedule.map((x: Rec, n: number) => (n === 0 ? { ...x, paid: 1 } : x)) });
    expect(await codeOf(e.sales.void(inv2, 'x', e.ctx(owner)))).toBe('VOID_HAS_INSTAL_PAYMENTS');
  });
});

describe('scanning and carts', () => {
  it.each([
    ['an IMEI in stock adds its device', async () => imei(40), 'added'],
    ['an IMEI typed in groups', async () => imei(40).replace(/^(\d{2})(\d{6})(\d{6})(\d)$/, '$1 $2/$3-$4'), 'added'],
    ['an unknown IMEI', async () => imei(41), 'IMEI_NOT_FOUND'],
    ['a sold device', async () => {
      await e.unit(42, { status: 'sold' });
      return imei(42);
    }, 'UNIT_NOT_FOR_SALE:sold'],
    ['an accessory barcode', async () => String((await e.item({ sku: '6291041500213' })).sku), 'added'],
    ['an accessory barcode stored with separators', async () => {
      await e.item({ sku: '6291041-500220' });
      return '6291041500220';
    }, 'added'],
    ['a ready repair by number, any case', async () => {
      await e.records.create('repairs', { no: 'J-9', state: 'ready', estimate: 30_000, final: null, deviceName: 'A14' }, 'j');
      return 'j-9';
    }, 'added'],
  ])('%s', async (_l, code, want) => {
    await e.unit(40);
    const c = await code();
    const out = await e.sales.scan(e.cart(owner, []), c, e.ctx(owner)).then((r) => r.kind, (err: Error) => err.message);
    expect(out).toBe(want);
  });

  it('the same accessory twice is one line of two; the same device twice is refused', async () => {
    const it = await e.item({ sku: '6291041500213', qty: 10 });
    await e.unit(43);
    let cart = e.cart(owner, []);
    cart = ((await e.sales.scan(cart, '6291041500213', e.ctx(owner))) as { cart: Cart }).cart;
    cart = ((await e.sales.scan(cart, '6291041500213', e.ctx(owner))) as { cart: Cart }).cart;
    expect(cart.lines).toMatchObject([{ kind: 'item', refId: it.id, qty: 2 }]);
    cart = ((await e.sales.scan(cart, imei(43), e.ctx(owner))) as { cart: Cart }).cart;
    expect(cart.lines[1]).toMatchObject({ kind: 'unit', name: 'Samsung Galaxy A56 256GB', price: 500_000, floor: 450_000, warrantyMonths: 12 });
    expect(await codeOf(e.sales.scan(cart, imei(43), e.ctx(owner)))).toBe('DUPLICATE_UNIT');
  });

  it('a seller without repairClose sells a repair: the job is collected in the sale batch and never sells twice', async () => {
    const seller = e.extra.noUnits!;
    const j = await e.records.create('repairs', { no: 'J-11', state: 'ready', estimate: 30_000, final: 0, passcode: '', imei: '' }, 'j');
    const cart = (await e.sales.scan(e.cart(seller, []), 'J-11', e.ctx(seller)) as { cart: Cart }).cart;
    const again = e.cart(seller, cart.lines);
    e.batches.length = 0;
    const inv = await sale(seller, cart);
    expect(e.batches[0]!.filter((op) => 'name' in op).map((op) => `${op.op}:${'name' in op ? op.name : ''}`)).toEqual(['create:invoices', 'update:repairs']);
    expect(await e.records.get('repairs', j.id)).toMatchObject({ state: 'collected', final: 30_000, saleId: inv.id, saleNo: inv.no, collectedAt: inv.at });
    expect(e.journalTypes()).toContain('repair.close');
    expect(await codeOf(e.sales.commit(again, e.sales.priceCart(again, e.ctx(seller)), pay(), e.ctx(seller)))).toBe('REPAIR_NOT_READY');
    expect((await e.list('invoices')).length).toBe(1);
    expect(await e.sales.scan(e.cart(seller, []), 'J-11', e.ctx(seller))).not.toMatchObject({ kind: 'added' });
  });

  it('a repair line closes its job at the line total', async () => {
    const j = await e.records.create('repairs', { no: 'J-10', state: 'ready', estimate: 30_000, final: 25_000 }, 'j');
    const r = await e.sales.scan(e.cart(owner, []), 'J-10', e.ctx(owner));
    const inv = await sale(owner, (r as { cart: Cart }).cart);
    expect(inv.lines[0]).toMatchObject({ kind: 'repair', repairId: j.id, total: 25_000 });
    expect(e.closed).toEqual([[j.id, 25_000]]);
  });
});

describe('parked tabs', () => {
  it('parks up to eight, refuses a ninth, and swaps the current cart in when one is picked', async () => {
    const i = await e.item({ price: 10_100 });
    for (let n = 0; n < 8; n += 1) await e.sales.tabs.park(e.cart(owner, [itemLine(i)]), e.ctx(owner));
    expect(await e.sales.tabs.full()).toBe(true);
    expect(await codeOf(e.sales.tabs.park(e.cart(owner, [itemLine(i)]), e.ctx(owner)))).toBe('PARK_FULL');
    const { tabs } = await e.sales.tabs.load();
    expect(tabs[0]).toMatchObject({ parkedTotal: 10_000 });
    const current = e.cart(owner, [itemLine(i, 2)]);
    const out = await e.sales.tabs.unpark(tabs[3]!.id, current, e.ctx(owner));
    expect(out.cart.id).toBe(tabs[3]!.id);
    const after = await e.sales.tabs.load();
    expect(after.tabs).toHaveLength(8);
    expect(after.tabs[0]!.id).toBe(current.id);
  });

  it('brings back a credit tab as cash when credit was switched off', async () => {
    const i = await e.item();
    const cart = e.cart(owner, [itemLine(i)], { mode: 'credit' });
    await e.sales.tabs.park(cart, e.ctx(owner));
    e.modules.credit = false;
    expect(await e.sales.tabs.unpark(cart.id, null, e.ctx(owner))).toMatchObject({ retired: true, cart: { mode: 'cash' } });
  });

  it('adopts the older parked list once, when none are stored', async () => {
    let legacy: unknown = [{ lines: [{ kind: 'item', refId: 'i-1', name: 'x', price: 1, qty: 1, floor: 0, cost: null }], parkedAt: 5 }];
    const f = await saleEnv({ legacyTabs: { read: () => legacy, remove: () => { legacy = null; } } });
    await f.sales.tabs.boot();
    expect((await f.sales.tabs.load()).tabs).toMatchObject([{ id: 't-legacy-0', openedAt: 5 }]);
    expect(legacy).toBeNull();
  });
});
