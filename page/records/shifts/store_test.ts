/*
 * The drawer over the real store (the till's bridge script in front of
 * kestrova-call): the page's own shift service with its postings installed,
 * the stored ledger and journal in the store's key-value data, and shift
 * and close records whose figures cross the bridge as text. Skipped when
 * the client is not built.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createJournal, installJournal, useJournal, type Journal } from '../../data/journal';
import { createLedger, useLedger, type Ledger } from '../../data/ledger';
import { createPersist, usePersist, type Persist } from '../../data/persist';
import { services } from '../../data/services';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { installRights } from '../staff/rights';
import type { User } from '../staff';
import { installShifts, shifts } from './index';
import { cashTender, otherTender } from './testkit';
import type { DrawerClose, Shift } from './types';

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const owner = { id: 'u-own', name: 'Aras', role: 'owner', perms: {}, limits: {}, pages: [] } as unknown as User;
const cashier = {
  id: 'u-cash', name: 'Diyar', role: 'staff', pages: ['sale', 'shift'],
  perms: { drawerClose: true }, limits: { drawerVarianceTolerance: 0 },
} as unknown as User;

describe.skipIf(!binary)('the drawer over the real store', () => {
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
  const ctx = (u: User): ActionContext => ({
    user: u, readOnly: false,
    stamp: { userId: u.id, userName: u.name, shiftId: shifts.currentId(), siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t },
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
    // Services check rights through the data layer, which refuses all until the staff module installs its check.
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

  it('opens, sells part by card, pays an expense, closes short, and finds the open shift again at boot', async () => {
    expect(await shifts.boot()).toBeNull();
    const opened = await shifts.open({ float: 100_000 }, ctx(cashier));
    // As after a restart: the open shift is found through the store.
    expect((await shifts.boot())?.id).toBe(opened.id);

    t += 60_000;
    await services.invoices.create({ no: 'S1', total: 250_000, paid: 250_000, tenders: [otherTender('card', 200_000), cashTender(50_000)] }, ctx(cashier));
    t += 60_000;
    await shifts.addCost({ category: 'power', amount: 20_000, note: 'مۆلیدە' }, ctx(owner));
    t += 3_600_000;
    const r = await shifts.close({ denominations: { 50000: 2, 10000: 2, 5000: 1 } }, ctx(cashier));
    expect(r).toMatchObject({ expected: 130_000, counted: 125_000, variance: -5_000 });
    expect(r.approval?.state).toBe('pending');

    const close = (await io.get<DrawerClose>('drawerCloses', r.close.id))!;
    expect(close).toMatchObject({
      shiftId: opened.id, expected: 130_000, counted: 125_000, diff: -5_000, float: 100_000, movements: 3, opens: 0, unreconciled: 0,
      denominations: { 50000: 2, 10000: 2, 5000: 1 }, nonCash: [{ method: 'card', amount: 200_000 }], approvalId: r.approval!.id,
    });
    const shift = (await io.get<Shift>('shifts', opened.id))!;
    expect(shift).toMatchObject({ state: 'closed', counted: 125_000, expected: 130_000, variance: -5_000, closedAt: t, openedAt: T0 });
    expect(await shifts.boot()).toBeNull();

    await ledger.reload();
    const moves = await ledger.list();
    expect(moves.map((m) => [m.kind, m.amount])).toEqual([['deposit', 100_000], ['sale', 50_000], ['expense', -20_000], ['adjust', -5_000]]);
    expect(moves.reduce((s, m) => s + m.amount, 0)).toBe(125_000);
    expect((await journal.verify()).ok).toBe(true);
    expect((await journal.list()).map((e) => e.type)).toEqual([
      'shift.open', 'invoices.create', 'costs.create', 'approval.request', 'drawerCloses.create', 'shift.close',
    ]);
  });

  it('repairs a missing expense once, at its own time', async () => {
    const at = t - 2 * 86_400_000;
    const cost = await io.create('costs', { at, category: 'rent', amount: 15_000, note: '', fromDrawer: true, userId: owner.id, userName: owner.name }, 'e');
    const check = await shifts.ledgerCheck();
    expect(check.gaps.map((g) => [g.id, g.amount])).toEqual([[cost.id, 15_000]]);
    expect((await shifts.ledgerFix(ctx(owner))).written).toBe(1);
    expect((await shifts.ledgerFix(ctx(owner))).written).toBe(0);
    await ledger.reload();
    const replayed = (await ledger.byRef(cost.id))[0]!;
    expect(replayed).toMatchObject({ kind: 'expense', amount: -15_000, at });
  });
});
