/*
 * The selling service over the real store (the till's bridge script in
 * front of kestrova-call, outbox on): a sale's batch is one transaction with
 * its outbox ops, money fields cross the bridge as text and come back as
 * numbers, the drawer ledger and the journal live in the store's key-value
 * data, and a void puts it all back. Skipped when the client is not built.
 */
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createJournal, installJournal, useJournal, type Journal } from '../../data/journal';
import { createLedger, useLedger, type Ledger } from '../../data/ledger';
import { createPersist, usePersist, type Persist } from '../../data/persist';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { installShifts, shifts } from '../shifts';
import { installRights } from '../staff/rights';
import { createSalesService } from './index';
import { imei } from './testkit';
import type { Invoice } from './types';

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const cashier: UserRef = {
  id: 'u-cash', name: 'Diyar', role: 'staff', pages: ['sale', 'returns', 'shift'],
  perms: { unitSell: true, voidOwn: true, returnsAllow: true, refundIssue: true, drawerClose: true, credit: true },
  limits: { discountMaxPct: 3, discountMaxAmount: 15_000, creditMax: 250_000, customerDebtCeiling: 1_500_000, voidWindowMin: 10, refundMax: 500_000 },
};

function sql(dir: string, q: string): string {
  return execFileSync('sqlite3', [join(dir, 'shop.sqlite'), q], { encoding: 'utf8' }).trim();
}

describe.skipIf(!binary)('selling over the real store', () => {
  let t = T0;
  let bridge: StoreBridge;
  let io: Adapter;
  let prevAdapter: Adapter;
  let prevClock: Clock;
  let prevLedger: Ledger;
  let prevPersist: Persist;
  let prevJournal: Journal;
  let prevHooks: Hooks;
  let ledger: Ledger;
  let journal: Journal;
  const ctx = (u: UserRef): ActionContext => ({
    user: u, readOnly: false,
    stamp: { userId: u.id, userName: u.name, shiftId: shifts.currentId(), siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t },
  });

  beforeAll(() => {
    setLocalStore(memoryStorage());
    bridge = openStoreBridge(binary!, { outbox: true });
    io = createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t });
    prevAdapter = setActiveAdapter(io);
    const storage = memoryStorage();
    prevClock = useClock(createClock({ wall: () => t, storage: () => storage }));
    prevPersist = usePersist(createPersist({ vorn: () => bridge.vorn as never, now: () => t }));
    ledger = createLedger({ now: () => t, training: () => false, deviceId: () => 'dev-t' });
    prevLedger = useLedger(ledger);
    journal = createJournal({ now: () => t, training: () => false });
    prevJournal = useJournal(journal);
    prevHooks = setHooks({});
    installRights();
    installJournal();
    installShifts();
  });

  afterAll(async () => {
    setHooks(prevHooks);
    useJournal(prevJournal);
    useLedger(prevLedger);
    usePersist(prevPersist);
    setActiveAdapter(prevAdapter);
    useClock(prevClock);
    await bridge?.close();
  });

  it('sells a device and an accessory for cash with change, refunds the accessory, voids the sale', async () => {
    const sales = createSalesService({ now: () => t });
    await shifts.open({ float: 100_000 }, ctx(cashier));
    const model = await io.create<Rec>('models', { kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: '', tac: '', cost: 400_000, price: 515_000, floor: 450_000, warrantyMonths: 12, proposedPrice: 0, photo: '' }, 'm');
    const unit = await io.create<Rec>('units', {
      imei: imei(700), imei2: null, modelId: model.id, modelName: 'Samsung Galaxy A56', storage: '256GB', colour: '', condition: 'new', grade: 'A',
      batteryHealth: null, cost: 400_000, price: 515_000, status: 'stock', statusAt: T0, receivedAt: T0, receivedDay: '2026-09-17',
      soldInvoiceId: null, soldAt: null, customerId: null, returnedCount: 0, imeiCheck: true, ownership: 'own',
    }, 'u');
    const item = await io.create<Rec>('items', { kind: 'accessory', name: 'Glass A56', category: 'glass', brand: '', quality: 'good', sku: '6291041500213', forModel: '', qty: 10, cost: 2_000, price: 6_100, floor: 0, reorderAt: 3, photo: '' }, 'i');

    t += 60_000;
    let cart = sales.newTab(ctx(cashier));
    for (const code of [imei(700), '6291041500213']) {
      const r = await sales.scan(cart, code, ctx(cashier));
      if (r.kind !== 'added') throw new Error('scan did not add ' + code);
      cart = r.cart;
    }
    const preview = sales.preview(cart, 'cash', [], 550_000, ctx(cashier));
    expect(preview.cash).toEqual({ wholeCash: true, payable: 521_000, rounding: -100 });
    const before = Number(sql(bridge.dataDir, 'SELECT COUNT(*) FROM sync_outbox'));
    const res = await sales.commit(cart, preview.priced, { tenders: [{ method: 'cash', amount: 521_000 }], tradein: null, tendered: 550_000 }, ctx(cashier));
    const inv = (await io.get<Invoice>('invoices', res.invoice.id))!;
    expect(inv).toMatchObject({ no: 'S1', total: 521_000, subtotal: 521_100, rounding: -100, paid: 521_000, tendered: 550_000, change: 29_000, items: 2 });
    expect(typeof inv.total).toBe('number');
    expect(await io.get('units', unit.id)).toMatchObject({ status: 'sold', soldInvoiceId: inv.id, soldNo: 'S1' });
    expect(await io.get('items', item.id)).toMatchObject({ qty: 9 });
    expect(await io.list('stockMoves', { eq: { itemId: item.id } })).toMatchObject([{ qty: -1, reason: 'sale', refId: inv.id }]);
    // One op per document the sale's batch wrote, then the drawer ledger's and the journal's key-value writes.
    const ops = sql(bridge.dataDir, `SELECT coll || ':' || id FROM sync_outbox ORDER BY rowid LIMIT -1 OFFSET ${before}`).split('\n');
    expect(ops.slice(0, 4).map((o) => o.split(':')[0])).toEqual(['invoices', 'units', 'items', 'stockMoves']);
    expect(ops[0]).toBe('invoices:' + inv.id);
    expect(ops.some((o) => o.startsWith('kv:ledger'))).toBe(true);
    expect(ops.some((o) => o.startsWith('kv:journal'))).toBe(true);

    await ledger.reload();
    expect((await ledger.list()).map((m) => [m.kind, m.amount])).toEqual([['deposit', 100_000], ['sale', 521_000]]);
    expect((await shifts.expected()).expected).toBe(621_000);
    expect((await journal.list()).map((e) => e.type)).toEqual(['shift.open', 'invoices.create']);

    t += 60_000;
    const ret = await sales.refund({ invoice: inv, amount: 6_000, reason: 'broken', lines: [{ index: 1, qty: 1 }] }, ctx(cashier));
    expect(await io.get('returns', ret.ret.id)).toMatchObject({ no: 'R-1', cashAmount: 6_000, debtAmount: 0, originId: inv.id });
    expect(await io.get('items', item.id)).toMatchObject({ qty: 10 });
    expect(await sales.refundOffer(inv, [{ index: 0, qty: 1 }])).toMatchObject({ remaining: 515_000, already: 6_000 });

    // A sale with a return cannot be voided; a fresh one can, and everything goes back.
    expect(await sales.void(inv, 'x', ctx(cashier)).catch((e: Error) => e.message)).toBe('ALREADY_REFUNDED');
    const unit2 = await io.create<Rec>('units', { ...unit, id: undefined, imei: imei(701), status: 'stock' }, 'u');
    let cart2 = sales.newTab(ctx(cashier));
    cart2 = ((await sales.scan(cart2, imei(701), ctx(cashier))) as { cart: typeof cart2 }).cart;
    const inv2 = (await sales.commit(cart2, sales.priceCart(cart2, ctx(cashier)), { tenders: [], tradein: null }, ctx(cashier))).invoice;
    t += 5 * 60_000;
    await sales.void(inv2, 'wrong device', ctx(cashier));
    expect(await io.get('units', unit2.id)).toMatchObject({ status: 'stock', soldInvoiceId: null });
    expect(Number(sql(bridge.dataDir, `SELECT voided_at IS NOT NULL FROM invoices WHERE id = '${inv2.id}'`))).toBe(1);
    await ledger.reload();
    expect((await ledger.list()).map((m) => [m.kind, m.amount])).toEqual([['deposit', 100_000], ['sale', 521_000], ['refund', -6_000], ['sale', 515_000], ['refund', -515_000]]);
    expect((await shifts.expected()).expected).toBe(615_000);
    expect((await shifts.ledgerCheck()).clean).toBe(true);
    expect((await journal.verify()).ok).toBe(true);
  });
});
