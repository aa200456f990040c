import { beforeEach, describe, expect, it } from 'vitest';
import { INBOX_KEY, MAX_HELD } from './inbox';
import { makeIdentity } from './keys';
import { refOf } from './rules';
import { netEnv, type NetEnv } from './testkit';
import type { InboxEntry, Order } from './types';

const c = globalThis.crypto;
let env: NetEnv;
beforeEach(async () => { env = await netEnv(); });

const LIST = { kind: 'vorn.pricelist', supplierName: 'Zana', issuedAt: '2026-12-01', items: [{ sku: 'A', name: 'A', price: 100 }] };
const note = (over: Record<string, unknown> = {}) => ({ kind: 'vorn.delivery', v: 1, orderNo: 'PO1', lines: [{ sku: 'A', qty: 2 }], ...over });

async function placed(): Promise<Order> {
  return (await env.orders.placeOrder({ list: null, company: env.company, shop: { name: 'S', phone: '' }, lines: [{ sku: 'A', qty: 5, name: 'A', price: 100 }] }, env.ctx(env.owner))).record;
}
const stored = () => JSON.parse(env.kvMap.get(INBOX_KEY) ?? '{"data":[]}') as InboxEntry[] | { data: InboxEntry[] };
const entries = (): InboxEntry[] => { const s = stored(); return Array.isArray(s) ? s : s.data; };

describe('filing collected documents', () => {
  it('keeps one entry per document: a copy collected twice is one, two unnumbered notes are two', async () => {
    await placed();
    const a = await env.signed(note());
    const b = await env.signed(note({ lines: [{ sku: 'A', qty: 3 }] }));
    expect(refOf(a)).not.toBe(refOf(b));
    for (const d of [a, a, b, { kind: 'vorn.order', no: 'PO1' }]) expect(await env.inbox.fileIncoming(d, { id: 'm', at: 42 })).toBe(true);
    expect(entries().map((e) => [e.kind, e.state, e.orderNo, e.count, e.at])).toEqual([
      ['vorn.delivery', 'held', 'PO1', 1, 42], ['vorn.delivery', 'held', 'PO1', 1, 42],
    ]);
    // Two unsigned lists of one date from one sender differ too.
    expect(refOf({ ...LIST, supplierId: 'x' })).not.toBe(refOf({ ...LIST, supplierId: 'x', items: [] }));
    expect(refOf({ ...LIST })).toBe(refOf({ ...LIST }));
  });

  it('blocks with the reason and re-decides on each listing', async () => {
    const stranger = await makeIdentity(c, 7);
    const cases: Array<[string, Record<string, unknown>, string]> = [
      ['a note for an order not placed yet', await env.signed(note({ no: 'N1' })), 'unknownOrder'],
      ['a list from a key no company holds', await env.signed(LIST, stranger), 'unknownSupplier'],
      // Its `from` copied off the supplier's public card, signed by someone else.
      ['a forged sender', { ...(await env.signed(LIST, stranger)), from: env.supplier.publicKey }, 'badSignature'],
      ['a list without a signature', { ...LIST, from: env.supplier.publicKey }, 'unsigned'],
    ];
    for (const [, doc] of cases) await env.inbox.fileIncoming(doc);
    expect(entries().map((e) => e.reason)).toEqual(cases.map((x) => x[2]));
    await expect(env.inbox.apply(entries()[0]!.id, env.ctx(env.owner))).rejects.toThrow('INBOX_UNKNOWNORDER');
    await expect(env.inbox.apply(entries()[2]!.id, env.ctx(env.owner))).rejects.toThrow('INBOX_BADSIGNATURE');
    await expect(env.inbox.apply('in-none', env.ctx(env.owner))).rejects.toThrow('INBOX_NOT_FOUND');

    await placed(); // PO1 now exists
    await env.records.update('companies', env.company.id, { publicKey: stranger.publicKey, boxKey: stranger.boxKey });
    const listed = await env.inbox.list();
    expect(listed.map((e) => [e.state, e.reason])).toEqual([
      ['blocked', 'badSignature'], // its order's company now holds the stranger's key, which did not sign it
      ['held', null],
      ['blocked', 'unknownSupplier'],
      ['blocked', 'unknownSupplier'],
    ]);
    expect(entries().map((e) => e.state)).toEqual(listed.map((e) => e.state));
  });

  it('records a note against its order and a list for its company, and dismisses', async () => {
    const order = await placed();
    await env.inbox.fileIncoming(await env.signed(note({ no: 'DN-1' })));
    await env.inbox.fileIncoming(await env.signed(LIST));
    await env.inbox.fileIncoming(await env.signed(note({ no: 'DN-2', orderNo: 'PO2' })));
    const [n, l, other] = entries();
    await env.inbox.apply(n!.id, env.ctx(env.owner));
    expect((await env.records.get<Order>('orders', order.id))!).toMatchObject({ state: 'part', deliveries: [{ no: 'DN-1' }] });
    await env.inbox.apply(l!.id, env.ctx(env.owner));
    expect((await env.records.list('supplierLists')).map((r) => [r.companyId, r.verified])).toEqual([[env.company.id, true]]);
    expect(await env.inbox.dismiss(other!.id)).toBe(true);
    expect(entries()).toEqual([]);
    // Cancelled and received orders block their notes.
    await env.inbox.fileIncoming(await env.signed(note({ no: 'DN-3' })));
    await env.orders.cancelOrder({ orderId: order.id, reason: 'x' }, env.ctx(env.owner));
    await expect(env.inbox.apply(entries()[0]!.id, env.ctx(env.owner))).rejects.toThrow('INBOX_ORDERCANCELLED');
    expect(entries()[0]).toMatchObject({ state: 'blocked', reason: 'orderCancelled' });
  });

  it('keeps the last 200 and says when it cannot write', async () => {
    for (let i = 0; i <= MAX_HELD; i++) await env.inbox.fileIncoming({ kind: 'vorn.delivery', no: 'D' + i, supplierId: 's', lines: [] });
    expect(entries()).toHaveLength(MAX_HELD);
    expect(entries()[0]!.title).toBe('D1');
    expect(await env.inbox.count()).toBe(MAX_HELD);
    env.kvMap.set(INBOX_KEY, '{"broken"');
    expect(await env.inbox.fileIncoming(note({ no: 'X' }))).toBe(false);
  });
});
