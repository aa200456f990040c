/*
 * Buying over the real store (the till's bridge script in front of
 * kestrova-call), with the page's own wiring: a purchase entered, received
 * (two devices by IMEI, accessories counted in) and half paid from the
 * drawer under an open shift. The units, the stock moves, the drawer's
 * payout and the journal are read back from the store itself. Skipped when
 * the client is not built.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createJournal, installJournal, useJournal, type Journal } from '../../data/journal';
import { createLedger, useLedger, type Ledger } from '../../data/ledger';
import { createPersist, usePersist, type Persist } from '../../data/persist';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { imei } from '../sales/testkit';
import { installShifts, shifts } from '../shifts';
import { installRights } from '../staff/rights';
import type { User } from '../staff';
import { buyingService } from './index';

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const clerk = {
  id: 'u-clerk', name: 'Bakhtiar', role: 'staff', pages: ['buying', 'companies', 'shift'],
  perms: { buyAdd: true, buyReceive: true, unitAdd: true, stockReceive: true, supplierPay: true, drawerClose: true },
  limits: { supplierPayMax: 5_000_000 },
} as unknown as User;

describe.skipIf(!binary)('buying over the real store', () => {
  let t = T0;
  let bridge: StoreBridge;
  let io: Adapter;
  let prevAdapter: Adapter;
  let prevClock: Clock;
  let prevLedger: Ledger;
  let prevPersist: Persist;
  let prevJournal: Journal;
  let ledger: Ledger;
  let journal: Journal;
  const ctx = (): ActionContext => ({
    user: clerk, readOnly: false,
    stamp: { userId: clerk.id, userName: clerk.name, shiftId: shifts.currentId(), siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t },
  });

  beforeAll(() => {
    setLocalStore(memoryStorage());
    bridge = openStoreBridge(binary!);
    io = createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t });
    prevAdapter = setActiveAdapter(io);
    const storage = memoryStorage();
    prevClock = useClock(createClock({ wall: () => t, storage: () => storage }));
    prevPersist = usePersist(createPersist({ vorn: () => bridge.vorn as never, now: () => t }));
    ledger = createLedger({ now: () => t, training: () => false, deviceId: () => 'dev-t', segmentSize: 3 });
    prevLedger = useLedger(ledger);
    journal = createJournal({ now: () => t, training: () => false });
    prevJournal = useJournal(journal);
    installShifts();
    installRights();
    installJournal();
  });

  afterAll(async () => {
    useJournal(prevJournal);
    useLedger(prevLedger);
    usePersist(prevPersist);
    setActiveAdapter(prevAdapter);
    useClock(prevClock);
    await bridge?.close();
  });

  it('enters, receives and pays half from the drawer; everything is in the store file', async () => {
    const company = await io.create('companies', { name: 'Asia', phone: '0750', note: '', owing: 0 }, 'k');
    const model = await io.create('models', { kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: 'Black', cost: 390_000, price: 500_000, floor: 0, warrantyMonths: 12 }, 'm');
    const item = await io.create('items', { kind: 'accessory', name: 'Glass A56', category: 'glass', quality: 'good', sku: '', qty: 4, cost: 6_000, price: 10_000, floor: 0, reorderAt: 5 }, 'i');
    await shifts.open({ float: 1_000_000 }, ctx());

    t += 60_000;
    const svc = buyingService();
    const p = await svc.create({ companyId: company.id, lines: [
      { modelId: model.id, name: 'Samsung Galaxy A56 256GB', qty: 3, cost: 400_000 },
      { kind: 'item', itemId: item.id, name: 'Glass A56', qty: 6, cost: 5_000 },
    ] }, ctx());
    expect(p).toMatchObject({ no: 'B1', total: 1_230_000, remaining: 1_230_000 });

    t += 60_000;
    await svc.receiveUnit(p.id, 0, { imei: imei(1) }, ctx());
    await svc.receiveUnit(p.id, 0, { imei: imei(2) }, ctx());
    await svc.receiveItems(p.id, 1, 6, ctx());
    const saved = await svc.finishReceipt(p.id, [], ctx());
    expect(saved.receipt).toMatchObject({ ordered: 9, received: 8, complete: false });

    t += 60_000;
    const { payment } = await svc.pay({ companyId: company.id, amount: 615_000, from: 'drawer', purchaseId: p.id }, ctx());

    // Read back from the store: numbers cross the bridge as the store keeps them.
    const stored = (await io.get<Rec>('purchases', p.id))!;
    expect(stored).toMatchObject({ received: true, paid: 615_000, remaining: 615_000, payments: [{ id: payment.id, amount: 615_000, from: 'drawer' }] });
    const units = (await io.list<Rec>('units', { eq: { purchaseId: p.id } })).map((u) => [u.imei, u.cost, u.price, u.sourceName, u.status]);
    expect(units.sort()).toEqual([[imei(1), 400_000, 500_000, 'Asia', 'stock'], [imei(2), 400_000, 500_000, 'Asia', 'stock']]);
    const moves = await io.list<Rec>('stockMoves', { eq: { refId: p.id } });
    expect(moves.map((m) => [m.itemId, m.qty, m.cost, m.reason, m.refNo, m.note])).toEqual([[item.id, 6, 5_000, 'goodsIn', 'B1', 'Asia']]);
    expect(await io.get<Rec>('items', item.id)).toMatchObject({ qty: 10, cost: 5_400 });
    const money = (await io.get<Rec>('money', String(payment.id)))!;
    expect(money).toMatchObject({ dir: 'out', amount: 615_000, companyId: company.id, shiftId: shifts.currentId() });

    await ledger.reload();
    expect((await ledger.list()).map((m) => [m.kind, m.amount, m.refId])).toEqual([
      ['deposit', 1_000_000, shifts.currentId()], ['payout', -615_000, payment.id],
    ]);
    expect((await shifts.expected()).expected).toBe(385_000);
    expect((await shifts.ledgerCheck()).clean).toBe(true);
    expect((await journal.verify()).ok).toBe(true);
    expect((await journal.list()).map((e) => e.type)).toEqual([
      'shift.open', 'purchases.create', 'unit.intake', 'unit.intake', 'buy.receive', 'buy.pay',
    ]);
  });
});
