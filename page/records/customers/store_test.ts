/*
 * The customers service over the real store (the till's bridge script in
 * front of kestrova-call): debts move by store-side increments on fields the
 * store keeps as text, schedules travel nested, and a plan's new schedule
 * and the customer's debt change are written in one batch. Skipped when the
 * client is not built.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks, type JournalEntryInput } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createLedger, useLedger, type Ledger } from '../../data/ledger';
import { createPersist, usePersist, type Persist } from '../../data/persist';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { installRights } from '../staff/rights';
import { installShifts } from '../shifts';
import { DAY } from './rules';
import { createCustomersService } from './service';
import type { Customer, Plan } from './types';

// The drawer posts money received and given through the collection services' after-create actions.
installShifts();

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const owner: UserRef = { id: 'u-own', name: 'Aras', role: 'owner' };
const cashier: UserRef = {
  id: 'u-cash', name: 'Diyar', role: 'staff',
  perms: { custAdd: true, recvCustomerDebt: true, instalmentCollect: true }, limits: { recvMax: 500_000 },
};

describe.skipIf(!binary)('customers over the real store', () => {
  let t = T0;
  let bridge: StoreBridge;
  let prevAdapter: Adapter;
  let prevClock: Clock;
  let prevHooks: Hooks;
  let ledger: Ledger;
  let prevLedger: Ledger;
  let prevPersist: Persist;
  const journal: JournalEntryInput[] = [];
  const ctx = (u: UserRef): ActionContext => ({
    user: u, readOnly: false,
    stamp: { userId: u.id, userName: u.name, shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t },
  });

  beforeAll(() => {
    setLocalStore(memoryStorage());
    bridge = openStoreBridge(binary!);
    prevAdapter = setActiveAdapter(createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t }));
    const storage = memoryStorage();
    prevClock = useClock(createClock({ wall: () => t, storage: () => storage }));
    prevHooks = setHooks({ append: async (e) => { journal.push(e); return e; } });
    // The drawer-ledger postings are the shift module's, over a ledger in the real store.
    prevPersist = usePersist(createPersist({ vorn: () => bridge.vorn as never, now: () => t }));
    ledger = createLedger({ now: () => t, training: () => false, deviceId: () => 'dev-t' });
    prevLedger = useLedger(ledger);
    // Services check rights through the data layer, which refuses all until the staff module installs its check.
    installRights();
  });

  afterAll(async () => {
    useLedger(prevLedger);
    usePersist(prevPersist);
    setActiveAdapter(prevAdapter);
    useClock(prevClock);
    setHooks(prevHooks);
    await bridge?.close();
  });

  it('receives, opens, collects and shows it all on the card and in the drawer ledger', async () => {
    const svc = createCustomersService({ now: () => t, settings: () => ({ shopName: 'K', dueSoonDays: 7, cashRounding: 250 }) });
    const io = createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t });
    const c = await svc.addCustomer({ name: 'ئارام', phone: '+964 ٧٥٠ ١٢٣ ٤٥٦٧' }, ctx(cashier));
    expect(c.phone).toBe('07501234567');
    await io.increment('customers', [{ id: c.id, field: 'debt', by: 1_200_000 }]);

    await svc.receive({ amount: 200_000, customerId: c.id }, ctx(cashier));
    const plan = await svc.openPlan({ customerId: c.id, total: 1_000_000, markup: { kind: 'percent', value: 10 }, months: 6 }, ctx(owner));
    expect((await io.get<Customer>('customers', c.id))!.debt).toBe(1_100_000);

    t += 35 * DAY;
    const r = await svc.collect(plan.id, { amount: 300_000 }, ctx(cashier));
    expect(r.remaining).toBe(800_000);
    const stored = (await io.get<Plan>('instalments', plan.id))!;
    expect(stored.schedule.map((s) => s.paid)).toEqual([183_250, 116_750, 0, 0, 0, 0]);
    expect(stored.schedule[0]!.paidAt).toBe(t);
    expect((await io.get<Customer>('customers', c.id))!.debt).toBe(800_000);

    const card = await svc.card(c.id);
    expect([card.payments.length, card.plans.length, card.planPays.length]).toEqual([1, 1, 1]);
    expect(card.planPays[0]).toMatchObject({ amount: 300_000, planNo: 'Q-1' });
    const moves = await ledger.list({});
    expect(moves.map((m) => [m.kind, m.amount])).toEqual([['debtIn', 200_000], ['debtIn', 300_000]]);
    expect(moves[1]!.refId).toBe(r.payment.id);
    expect(journal.map((e) => e.type)).toEqual([
      'customers.create', 'money.create', 'instalments.create', 'instalment.open', 'instalmentPays.create', 'instalments.update',
    ]);
  });
});
