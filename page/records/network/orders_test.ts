import { beforeEach, describe, expect, it } from 'vitest';
import { makeIdentity, verifyDoc } from './keys';
import { netEnv, type NetEnv } from './testkit';
import type { Order } from './types';

const c = globalThis.crypto;
let env: NetEnv;
beforeEach(async () => { env = await netEnv(); });

const LIST = {
  kind: 'vorn.pricelist', supplierName: 'Zana Trading', issuedAt: '2026-12-01', validUntil: '2099-01-01', currency: 'IQD',
  items: [{ sku: 'A', name: 'Case A', price: 2_500, moq: 5 }, { sku: 'B', name: 'Cable B', price: 4_000, moq: 0 }, { sku: 'C', name: 'Glass C', price: 1_000 }],
};

async function imported(doc: Record<string, unknown> = LIST) {
  return env.orders.importPriceList(await env.signed(doc), env.company, env.ctx(env.owner));
}

async function place(lines: Array<{ sku: string; qty: unknown; price?: number; name?: string }>, over: Record<string, unknown> = {}) {
  const { record: list } = await imported();
  return env.orders.placeOrder({
    list, company: env.company, shop: { name: 'Kestrova Shop', phone: '0750 111' },
    lines: lines.map((l) => ({ name: l.sku + ' name', price: list.items.find((i) => i.sku === l.sku)?.price ?? 0, ...l })), ...over,
  }, env.ctx(env.owner));
}

describe('importing a price list', () => {
  it('verifies a signed list, keeps an unsigned one as unverified and refuses a bad signature', async () => {
    const good = await imported();
    expect(good.verified).toBe(true);
    expect(good.record).toMatchObject({
      companyId: env.company.id, companyName: env.company.name, count: 3, currency: 'IQD', verified: true,
      issuedAt: Date.parse('2026-12-01'), validUntil: '2099-01-01',
    });
    const unsigned = await env.orders.importPriceList({ ...LIST }, env.company, env.ctx(env.owner));
    expect([unsigned.verified, unsigned.reason]).toEqual([false, 'unsigned']);
    const noKey = await env.orders.importPriceList(await env.signed(LIST), await env.addCompany(), env.ctx(env.owner));
    expect([noKey.verified, noKey.reason]).toEqual([false, 'noKey']);

    const stranger = await makeIdentity(c, 2);
    const tampered = { ...(await env.signed(LIST)), items: [{ sku: 'A', name: 'Case A', price: 1 }] };
    for (const [doc, company, code] of [
      [await env.signed(LIST, stranger), env.company, 'LIST_BAD_SIGNATURE'],
      [tampered, env.company, 'LIST_BAD_SIGNATURE'],
      [{ ...LIST, kind: 'vorn.delivery' }, env.company, 'LIST_WRONG_KIND'],
      [LIST, null, 'LIST_UNKNOWN_SUPPLIER'],
    ] as const) {
      await expect(env.orders.importPriceList(doc as never, company, env.ctx(env.owner))).rejects.toThrow(code);
    }
    // Only the collection's own create entries: two lists kept, nothing for the refusals.
    expect(env.journalTypes().filter((t) => t.startsWith('supplierLists.'))).toEqual(['supplierLists.create', 'supplierLists.create', 'supplierLists.create']);
  });
});

describe('placing an order', () => {
  it('numbers PO1 then PO2, keeps whole quantities and signs the document it saves', async () => {
    const first = await place([{ sku: 'A', qty: 5.9 }, { sku: 'B', qty: 0 }, { sku: ' C ', name: ' C name ', qty: '2' }], { note: 'n'.repeat(300), fxRate: 1.25 });
    expect(first.record).toMatchObject({
      no: 'PO1', state: 'placed', count: 7, total: 5 * 2_500, deliveries: [], receivedAt: null, fxRate: 1.25, currency: 'IQD',
    });
    expect(first.record.lines).toEqual([{ sku: 'A', name: 'A name', qty: 5, price: 2_500 }, { sku: 'C', name: 'C name', qty: 2, price: 0 }]);
    expect(first.doc).toMatchObject({ kind: 'vorn.order', v: 1, no: 'PO1', shopId: 'shop-t', shopName: 'Kestrova Shop', shopPhone: '0750 111', supplierId: env.company.id });
    expect(first.doc.note).toHaveLength(200);
    const me = await env.net.loadIdentity();
    expect(await verifyDoc(c, first.doc, me!.publicKey)).toBe('ok');
    expect(first.record.doc).toEqual(first.doc);
    const second = await place([{ sku: 'B', qty: 1 }], { fxRate: 'x' });
    expect([second.record.no, second.record.fxRate]).toEqual(['PO2', 1]);
    expect(env.entries('order.place').map((e) => e.payload)).toEqual([
      { id: first.record.id, no: 'PO1', companyId: env.company.id, count: 7, total: 12_500, currency: 'IQD' },
      { id: second.record.id, no: 'PO2', companyId: env.company.id, count: 1, total: 4_000, currency: 'IQD' },
    ]);
  });

  it('refuses what cannot be ordered', async () => {
    const cases: Array<[string, Array<{ sku: string; qty: unknown }>, Record<string, unknown>, string]> = [
      ['no company', [{ sku: 'A', qty: 5 }], { company: null }, 'ORDER_NO_SUPPLIER'],
      ['nothing above 0', [{ sku: 'A', qty: 0 }, { sku: 'B', qty: -2 }], {}, 'ORDER_EMPTY'],
      ['under the minimum of 5', [{ sku: 'B', qty: 1 }, { sku: 'A', qty: 3 }], {}, 'ORDER_BELOW_MOQ:A'],
      ['an expired list', [{ sku: 'A', qty: 5 }], { expired: true }, 'ORDER_LIST_EXPIRED'],
    ];
    for (const [name, lines, over, code] of cases) {
      const { record: list } = await imported();
      const l = over.expired ? { ...list, validUntil: '2020-01-01' } : list;
      await expect(env.orders.placeOrder({ list: l, company: env.company, shop: { name: '', phone: '' }, lines, ...over } as never, env.ctx(env.owner)), name).rejects.toThrow(code);
    }
    // moq 0 or absent means at least 1: one B and one C go through.
    expect((await place([{ sku: 'B', qty: 1 }, { sku: 'C', qty: 1 }])).record.no).toBe('PO1');
    await expect(env.orders.placeOrder({ list: null, company: env.company, shop: { name: '', phone: '' }, lines: [{ sku: 'A', qty: 1 }] }, env.ctx(env.users.cashier!)))
      .rejects.toThrow('FORBIDDEN:orderPlace');
    await expect(env.orders.placeOrder({ list: null, company: env.company, shop: { name: '', phone: '' }, lines: [{ sku: 'A', qty: 1 }] }, env.ctx(env.owner, { readOnly: true })))
      .rejects.toThrow('VIEW_AS_READONLY');
  });
});

describe('receiving and cancelling', () => {
  it('10 A and 4 B: 10 A makes it part with one short line, then 4 B by note makes it received', async () => {
    const { record } = await place([{ sku: 'A', qty: 10 }, { sku: 'B', qty: 4 }]);
    const part = await env.orders.receiveOrder({ orderId: record.id, lines: [{ sku: 'A', qty: 10 }, { sku: 'B', qty: 0 }] }, env.ctx(env.owner));
    expect(part.record.state).toBe('part');
    expect(part.outstanding.map((l) => [l.sku, l.delivered, l.outstanding])).toEqual([['B', 0, 4]]);
    expect(part.delivery).toMatchObject({ no: expect.stringMatching(/^DN-\d+$/), orderNo: 'PO1', supplierId: env.company.id, receivedBy: env.owner.name });
    const note = await env.signed({ kind: 'vorn.delivery', v: 1, no: 'DN-77', orderNo: 'PO1', shippedAt: '2026-12-10', lines: [{ sku: 'B', name: 'B', qty: 6 }] });
    const full = await env.orders.receiveOrder({ orderId: record.id, doc: note }, env.ctx(env.owner));
    expect(full.record).toMatchObject({ state: 'received', receivedAt: expect.any(Number) });
    expect(full.delivery).toMatchObject({ no: 'DN-77', shippedAt: Date.parse('2026-12-10') });
    expect(full.outstanding).toEqual([]); // 6 of 4 arrived: nothing below 0
    expect(env.entries('order.receive').map((e) => [e.severity, e.payload.took, e.payload.shortLines, e.payload.complete])).toEqual([
      ['stockOut', 10, 1, false], ['info', 6, 0, true],
    ]);
    await expect(env.orders.receiveOrder({ orderId: record.id, lines: [{ sku: 'A', qty: 1 }] }, env.ctx(env.owner))).rejects.toThrow('ORDER_CLOSED');
    await expect(env.orders.cancelOrder({ orderId: record.id, reason: 'late' }, env.ctx(env.owner))).rejects.toThrow('ORDER_CLOSED');
  });

  it('refuses notes that do not belong to the order', async () => {
    const { record } = await place([{ sku: 'A', qty: 10 }]);
    const stranger = await makeIdentity(c, 3);
    const note = { kind: 'vorn.delivery', v: 1, orderNo: 'PO1', lines: [{ sku: 'A', qty: 1 }] };
    const cases: Array<[string, Record<string, unknown> | null, unknown, string]> = [
      ['another order', await env.signed({ ...note, orderNo: 'PO9' }), null, 'DELIVERY_WRONG_ORDER'],
      ['not a delivery', await env.signed({ ...note, kind: 'vorn.pricelist' }), null, 'DELIVERY_WRONG_KIND'],
      ['signed by someone else', await env.signed(note, stranger), null, 'DELIVERY_BAD_SIGNATURE'],
      ['a sku never ordered', await env.signed({ ...note, lines: [{ sku: 'A', qty: 1 }, { sku: 'Z', qty: 2 }] }), null, 'DELIVERY_NOT_ORDERED:Z'],
      ['nothing in it', await env.signed({ ...note, lines: [{ sku: 'A', qty: 0.5 }] }), null, 'DELIVERY_EMPTY'],
      ['nothing typed', null, [{ sku: 'A', qty: 0 }], 'DELIVERY_EMPTY'],
    ];
    for (const [name, doc, lines, code] of cases) {
      await expect(env.orders.receiveOrder({ orderId: record.id, doc, lines: lines as never }, env.ctx(env.owner)), name).rejects.toThrow(code);
    }
    await expect(env.orders.receiveOrder({ orderId: 'po-none', lines: [{ sku: 'A', qty: 1 }] }, env.ctx(env.owner))).rejects.toThrow('ORDER_NOT_FOUND');
    // An unsigned note opened by hand passes, as the warned unverified import.
    const byHand = await env.orders.receiveOrder({ orderId: record.id, doc: note }, env.ctx(env.owner));
    expect(byHand.record.state).toBe('part');
    expect((await env.records.get<Order>('orders', record.id))!.deliveries).toHaveLength(1);
  });

  it('cancels once, with a reason, and then refuses receipts and a second cancel', async () => {
    const { record } = await place([{ sku: 'A', qty: 10 }, { sku: 'B', qty: 2 }]);
    await expect(env.orders.cancelOrder({ orderId: record.id, reason: '  ' }, env.ctx(env.owner))).rejects.toThrow('ORDER_NEEDS_REASON');
    const done = await env.orders.cancelOrder({ orderId: record.id, reason: 'price changed' }, env.ctx(env.owner));
    expect(done).toMatchObject({ state: 'cancelled', cancelReason: 'price changed', cancelledAt: expect.any(Number) });
    await expect(env.orders.cancelOrder({ orderId: record.id, reason: 'again' }, env.ctx(env.owner))).rejects.toThrow('ORDER_CANCELLED');
    await expect(env.orders.receiveOrder({ orderId: record.id, lines: [{ sku: 'A', qty: 1 }] }, env.ctx(env.owner))).rejects.toThrow('ORDER_CANCELLED');
    const stored = (await env.records.get<Order>('orders', record.id))!;
    expect([stored.cancelReason, stored.cancelledAt]).toEqual(['price changed', done.cancelledAt]);
    expect(env.entries('order.cancel').map((e) => [e.severity, e.payload])).toEqual([['void', { id: record.id, no: 'PO1', reason: 'price changed', outstanding: 2 }]]);
  });
});
