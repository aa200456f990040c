import { describe, expect, it } from 'vitest';
import { cashTender, journalEntries, otherTender, shiftEnv, type ShiftEnv } from './testkit';
import type { ParkedTab } from './types';

const HOUR = 3_600_000;

async function sell(e: ShiftEnv, tenders: unknown[], no = 'S1001', who = e.users.cashier!) {
  e.clock.advance(60_000);
  return e.services.invoices!.create({ no, total: 250_000, paid: 250_000, tenders }, e.ctx(who));
}

async function caught(p: Promise<unknown>): Promise<any> {
  try {
    await p;
  } catch (err) {
    return err;
  }
  throw new Error('expected a failure');
}

describe('a shift from float to blind close', () => {
  it('float 100,000, a cash sale of 250,000 and an expense of 20,000 expect 330,000; counting 320,000 books an adjust of -10,000', async () => {
    const e = await shiftEnv();
    const { cashier, owner } = e.users;
    const shift = await e.svc.open({ float: 100_000 }, e.ctx(cashier!));
    await sell(e, [cashTender(250_000)]);
    e.clock.advance(60_000);
    await e.svc.addCost({ category: 'power', amount: 20_000, note: 'مۆلیدە' }, e.ctx(owner!));
    expect(await e.svc.expected()).toMatchObject({ open: true, expected: 330_000, movements: 230_000, float: 100_000, count: 3 });

    e.clock.advance(HOUR);
    const r = await e.svc.close({ denominations: { 50000: 6, 10000: 2 } }, e.ctx(cashier!));
    expect(r).toMatchObject({ expected: 330_000, counted: 320_000, variance: -10_000, unreconciled: 0 });
    expect(r.close).toMatchObject({ shiftId: shift.id, diff: -10_000, float: 100_000, movements: 3, denominations: { 50000: 6, 10000: 2 } });
    expect(e.movements().map((m) => [m.kind, m.amount, m.note])).toEqual([
      ['deposit', 100_000, 'float'], ['sale', 250_000, 'S1001'], ['expense', -20_000, 'مۆلیدە'], ['adjust', -10_000, 'close ' + shift.id],
    ]);
    // After the close the ledger agrees with the cash that was counted.
    expect(e.movements().reduce((s, m) => s + m.amount, 0)).toBe(320_000);
    expect(e.svc.isOpen()).toBe(false);
    const stored = await e.records.get('shifts', shift.id);
    expect(stored).toMatchObject({ state: 'closed', counted: 320_000, expected: 330_000, variance: -10_000, closedBy: cashier!.id });
    const types = e.journalTypes();
    expect(types).toEqual(['shift.open', 'invoices.create', 'costs.create', 'approval.request', 'drawerCloses.create', 'shift.close']);
    const close = journalEntries(e).find((x) => x.type === 'shift.close')!;
    expect(close.severity).toBe('overCeiling');
    expect(close.payload).toMatchObject({ shiftId: shift.id, expected: 330_000, counted: 320_000, variance: -10_000, approvalId: r.approval!.id });
  });

  it('a sale of 200,000 by card and 50,000 in cash books 50,000 and lists the card under non-cash takings', async () => {
    const e = await shiftEnv();
    await e.svc.open({ float: 0 }, e.ctx(e.users.cashier!));
    await sell(e, [otherTender('card', 200_000), cashTender(50_000)]);
    await sell(e, [otherTender('fib', 30_000), cashTender(20_000)], 'S1002');
    const voided = await sell(e, [otherTender('card', 999_000)], 'S1003');
    await e.services.invoices!.void(voided.id, 'wrong customer', e.ctx(e.users.cashier!));
    expect(e.movements().map((m) => m.amount)).toEqual([50_000, 20_000]);
    const r = await e.svc.close({ counted: 70_000 }, e.ctx(e.users.cashier!));
    expect(r.variance).toBe(0);
    expect(r.nonCash).toEqual([{ method: 'card', amount: 200_000 }, { method: 'fib', amount: 30_000 }]);
    expect(r.approval).toBeNull();
    expect(journalEntries(e).find((x) => x.type === 'shift.close')!.severity).toBe('info');
  });

  it.each([
    ['cashier short by 250 needs a manager', 'cashier', {}, 250, 'pending'],
    ['cashier within a tolerance of 1,000 goes through', 'cashier', { drawerVarianceTolerance: 1_000 }, 1_000, null],
    ['cashier over a tolerance of 1,000', 'cashier', { drawerVarianceTolerance: 1_000 }, 1_250, 'pending'],
    ['manager holding approve is never asked', 'manager', {}, 50_000, null],
    ['owner is never asked', 'owner', {}, 50_000, null],
  ] as const)('variance approval: %s', async (_n, who, limits, short, state) => {
    const e = await shiftEnv();
    const user = { ...e.users[who]!, perms: { ...e.users[who]!.perms, drawerClose: true }, limits: { ...e.users[who]!.limits, ...limits } };
    await e.svc.open({ float: 100_000 }, e.ctx(user));
    const r = await e.svc.close({ counted: 100_000 - short }, e.ctx(user));
    expect(r.approval?.state ?? null).toBe(state);
    expect(r.close.approvalId).toBe(r.approval?.id ?? null);
    if (state) expect(r.approval).toMatchObject({ key: 'drawerVarianceTolerance', amount: short, refId: r.close.shiftId });
  });

  it('refuses what the rules refuse', async () => {
    const e = await shiftEnv();
    const { cashier, owner } = e.users;
    expect((await caught(e.svc.close({ counted: 0 }, e.ctx(cashier!)))).message).toBe('NO_OPEN_SHIFT');
    expect((await caught(e.svc.open({ float: -1 }, e.ctx(cashier!)))).message).toBe('BAD_FLOAT');
    expect((await caught(e.svc.open({ float: 1 }, e.ctx(owner!, { readOnly: true })))).message).toBe('VIEW_AS_READONLY');
    const noStamp = { ...e.ctx(cashier!), stamp: { ...e.ctx(cashier!).stamp, userId: null } };
    expect((await caught(e.svc.open({ float: 1 }, noStamp))).message).toBe('MISSING_STAMP');
    await e.svc.open({ float: 1_000 }, e.ctx(cashier!));
    expect((await caught(e.svc.open({ float: 1_000 }, e.ctx(owner!)))).message).toBe('SHIFT_ALREADY_OPEN');
    expect((await caught(e.svc.close({ counted: -5 }, e.ctx(cashier!)))).message).toBe('BAD_COUNT');
    const viewer = { ...cashier!, perms: {} };
    expect((await caught(e.svc.close({ counted: 5 }, e.ctx(viewer)))).message).toBe('FORBIDDEN:drawerClose');
    expect(e.svc.isOpen()).toBe(true);
  });

  it('two opens at once make one shift', async () => {
    const e = await shiftEnv();
    const results = await Promise.allSettled([e.svc.open({ float: 5_000 }, e.ctx(e.users.cashier!)), e.svc.open({ float: 5_000 }, e.ctx(e.users.cashier!))]);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'rejected']);
    expect((await e.records.list('shifts')).length).toBe(1);
    expect(e.movements().length).toBe(1);
  });

  it('boot takes the open shift left by the last session', async () => {
    const e = await shiftEnv();
    const s = await e.svc.open({ float: 5_000 }, e.ctx(e.users.cashier!));
    const again = await shiftEnv();
    expect(again.svc.currentId()).toBeNull();
    // Same records, a fresh service: as after a restart.
    await again.records.load!({ shifts: await e.records.list('shifts') });
    expect((await again.svc.boot())?.id).toBe(s.id);
    expect(again.svc.isOpen()).toBe(true);
  });
});

const tab = (id: string, lines: number, extra: Partial<ParkedTab> = {}): ParkedTab => ({
  id, lines: Array.from({ length: lines }, () => ({ kind: 'item' })), customer: null, openedBy: 'u-x', openedByName: 'دیار', openedShiftId: 's-old', approvalId: 'a-9', ...extra,
});

describe('parked tabs at the close', () => {
  it('refuses with PARKED_TABS unless forced; a forced close records one unreconciled tab at overCeiling', async () => {
    const e = await shiftEnv();
    e.parked.tabs = [tab('t-1', 2, { customer: { name: 'هەژار' } }), tab('t-2', 0)];
    await e.svc.open({ float: 10_000 }, e.ctx(e.users.cashier!));
    const err = await caught(e.svc.close({ counted: 10_000 }, e.ctx(e.users.cashier!)));
    expect(err.message).toBe('PARKED_TABS');
    expect(err.tabs).toEqual([{ id: 't-1', lines: 2, customer: 'هەژار', openedByName: 'دیار' }]);
    expect(e.svc.isOpen()).toBe(true);
    expect(await e.records.list('drawerCloses')).toEqual([]);

    const r = await e.svc.close({ counted: 10_000, force: true }, e.ctx(e.users.cashier!));
    expect(r.unreconciled).toBe(1);
    expect(r.close.unreconciled).toBe(1);
    expect(journalEntries(e).find((x) => x.type === 'shift.close')).toMatchObject({ severity: 'overCeiling', payload: { variance: 0, unreconciled: 1 } });
  });
});

describe('handover', () => {
  async function handoverEnv() {
    const e = await shiftEnv();
    e.parked.tabs = [tab('t-1', 1), tab('t-2', 3)];
    e.parked.activeId = 't-2';
    const s = await e.svc.open({ float: 100_000 }, e.ctx(e.users.cashier!));
    await sell(e, [cashTender(400_000)]);
    return { e, s };
  }

  it('needs the receiver, who is not the giver, and a decision on every open tab', async () => {
    const { e } = await handoverEnv();
    const c = e.ctx(e.users.cashier!);
    const base = { counted: 500_000, pin: '2468' };
    expect((await caught(e.svc.handover({ ...base, to: '' }, c))).message).toBe('HANDOVER_NEEDS_USER');
    expect((await caught(e.svc.handover({ ...base, to: e.users.cashier!.id }, c))).message).toBe('HANDOVER_TO_SELF');
    const undecided = await caught(e.svc.handover({ ...base, to: e.users.cashier2!.id, transfer: ['t-1'] }, c));
    expect(undecided.message).toBe('TABS_UNDECIDED');
    expect(undecided.tabs.map((t: { id: string }) => t.id)).toEqual(['t-2']);
  });

  it("a wrong receiver's PIN stops the handover before anything is written, and counts under the lock-out", async () => {
    const { e, s } = await handoverEnv();
    const input = { counted: 500_000, to: e.users.cashier2!.id, pin: '0000', transfer: ['t-1', 't-2'] };
    for (let i = 1; i <= 5; i++) {
      const err = await caught(e.svc.handover(input, e.ctx(e.users.cashier!)));
      expect(err.message).toBe('HANDOVER_PIN:wrongPin');
    }
    // Now locked: even the right PIN is refused for a minute.
    const locked = await caught(e.svc.handover({ ...input, pin: '2468' }, e.ctx(e.users.cashier!)));
    expect(locked.message).toBe('HANDOVER_PIN:locked');
    expect(locked.remainingMs).toBe(60_000);
    expect(e.svc.currentId()).toBe(s.id);
    expect(await e.records.list('drawerCloses')).toEqual([]);
    expect(e.movements().length).toBe(2);
    expect(e.parked.tabs[0]!.openedBy).toBe('u-x');
  });

  it('counted 500,000 with no float opens the receiver\'s shift with a float deposit of 500,000 and hands over the tabs', async () => {
    const { e, s } = await handoverEnv();
    const to = e.users.cashier2!;
    e.clock.advance(HOUR);
    const r = await e.svc.handover({ counted: 500_000, to: to.id, pin: '2468', transfer: ['t-2'], voidTabs: ['t-1'] }, e.ctx(e.users.cashier!));
    expect(r).toMatchObject({ variance: 0, transferred: ['t-2'], voided: ['t-1'] });
    expect(r.shift).toMatchObject({ state: 'open', openedBy: to.id, openedByName: 'ژیلا', float: 500_000 });
    expect(e.svc.currentId()).toBe(r.shift.id);
    const deposit = e.movements().at(-1)!;
    expect(deposit).toMatchObject({ kind: 'deposit', amount: 500_000, refId: r.shift.id, shiftId: r.shift.id, userId: to.id });
    expect(e.parked.tabs.map((t) => t.id)).toEqual(['t-2']);
    expect(e.parked.tabs[0]).toMatchObject({ openedShiftId: r.shift.id, openedBy: to.id, openedByName: 'ژیلا', transferredFrom: 'دیار', approvalId: null });
    expect(e.parked.activeId).toBe('t-2');
    const h = journalEntries(e).find((x) => x.type === 'shift.handover')!;
    expect(h.severity).toBe('overCeiling');
    expect(h.payload).toEqual({
      fromShiftId: s.id, toShiftId: r.shift.id, fromUser: e.users.cashier!.id, fromUserName: 'دیار', toUser: to.id, toUserName: 'ژیلا',
      counted: 500_000, variance: 0, transferred: 1, voided: 1,
    });
    // The new shift starts from its own float only.
    expect(await e.svc.expected()).toMatchObject({ expected: 500_000, movements: 0, float: 500_000 });
  });

  it('the day\'s drawer figure (phone view and ledger day total) equals the cash in the drawer across a handover', async () => {
    const { e } = await handoverEnv();
    // 100,000 float and a 400,000 sale: 500,000 in the drawer, counted and handed over as it is.
    e.clock.advance(HOUR);
    await e.svc.handover({ counted: 500_000, to: e.users.cashier2!.id, pin: '2468', transfer: ['t-1', 't-2'] }, e.ctx(e.users.cashier!));
    const day = e.movements().at(-1)!.day;
    expect(e.movements().filter((m) => m.day === day).reduce((a, m) => a + m.amount, 0)).toBe(500_000);
    expect((await e.svc.phoneSnapshot()).drawer).toBe(500_000);
    expect(await e.svc.expected()).toMatchObject({ expected: 500_000 });
    // A second handover the same day still counts the drawer once.
    e.clock.advance(HOUR);
    await e.svc.handover({ counted: 500_000, to: e.users.cashier!.id, pin: '1357', transfer: ['t-1', 't-2'] }, e.ctx(e.users.cashier2!));
    expect((await e.svc.phoneSnapshot()).drawer).toBe(500_000);
  });

  it('a float given for the new shift is used instead of the count', async () => {
    const { e } = await handoverEnv();
    const r = await e.svc.handover({ counted: 500_000, float: 100_000, to: e.users.cashier2!.id, pin: '2468', transfer: ['t-1', 't-2'] }, e.ctx(e.users.cashier!));
    expect(r.shift.float).toBe(100_000);
    expect(await e.svc.expected()).toMatchObject({ expected: 100_000 });
  });
});

describe('documents post to the drawer ledger, and their voids reverse it', () => {
  it.each([
    ['invoice voided', 'invoices', { no: 'S7', tenders: [otherTender('card', 10_000), cashTender(90_000)] }, [['sale', 90_000], ['refund', -90_000]]],
    ['cash trade-in voided', 'tradeins', { no: 'X-201', paid: 180_000, settlement: 'cash' }, [['payout', -180_000], ['sale', 180_000]]],
    ['money given, void changes nothing in the drawer', 'money', { dir: 'out', amount: 40_000, note: '' }, [['payout', -40_000]]],
    ['return', 'returns', { no: 'R-1', cashAmount: 15_000 }, [['refund', -15_000]]],
  ] as const)('%s', async (_n, collection, rec, expected) => {
    const e = await shiftEnv();
    const row = await e.services[collection]!.create(rec, e.ctx(e.users.owner!));
    await e.services[collection]!.void(row.id, 'mistake', e.ctx(e.users.owner!));
    // A second void (a double tap) posts nothing more.
    await e.services[collection]!.void(row.id, 'mistake', e.ctx(e.users.owner!));
    expect(e.movements().map((m) => [m.kind, m.amount])).toEqual(expected);
    expect(e.movements().every((m) => m.refId === row.id)).toBe(true);
  });

  it('a posting that fails leaves neither the document nor its cash nor its entry', async () => {
    const e = await shiftEnv();
    const entriesBefore = e.journalTypes().length;
    e.store.failNext = true;
    const err = await caught(e.svc.addCost({ category: 'rent', amount: 300_000 }, e.ctx(e.users.owner!)));
    expect(err.message).toBe('STORE_DOWN');
    expect(await e.records.list('costs', { includeVoided: true })).toEqual([]);
    expect(e.movements()).toEqual([]);
    expect(e.journalTypes()).toHaveLength(entriesBefore);
    // The logs did not move on in memory either: the next document is written whole.
    const cost = await e.svc.addCost({ category: 'rent', amount: 300_000 }, e.ctx(e.users.owner!));
    expect(e.movements().map((m) => [m.kind, m.refId])).toEqual([['expense', cost.id]]);
    expect(e.journalTypes().filter((t) => t === 'costs.create')).toHaveLength(1);
  });

  it('an opening whose ledger or journal write fails leaves no shift, no float and no entry, and the next one is whole', async () => {
    // [what is done, the write, what its journal entry is called]
    const cases: Array<[string, (e: ShiftEnv) => Promise<unknown>, string]> = [
      ['the shift with its float', (e) => e.svc.open({ float: 50_000 }, e.ctx(e.users.cashier!)), 'shift.open'],
      ['the drawer without a sale', (e) => e.svc.openDrawerNoSale('change for a customer', e.ctx(e.users.owner!)), 'drawer.noSale'],
    ];
    // The ledger's and the journal's writes are each the one that fails.
    for (const [what, act, type] of cases) for (const failing of ['ledger', 'journal'] as const) {
      const e = await shiftEnv();
      if (type === 'drawer.noSale') await e.svc.open({ float: 0 }, e.ctx(e.users.cashier!));
      const shiftsBefore = (await e.records.list('shifts', { includeVoided: true })).length;
      const entriesBefore = e.journalTypes().length;
      (failing === 'ledger' ? e.store : e.kv).failNext = true;
      expect((await caught(act(e))).message, what).toBe('STORE_DOWN');
      expect((await e.records.list('shifts', { includeVoided: true })).length, what).toBe(shiftsBefore);
      expect(e.movements(), what).toEqual([]);
      expect(e.journalTypes(), what).toHaveLength(entriesBefore);
      await act(e);
      expect(e.movements().map((m) => m.kind), what).toEqual([type === 'shift.open' ? 'deposit' : 'drawerOpen']);
      expect(e.journalTypes().filter((t) => t === type), what).toHaveLength(1);
    }
  });

  it('in training the real shift cannot be opened or closed, and sales post nothing', async () => {
    const e = await shiftEnv();
    const real = await e.svc.open({ float: 50_000 }, e.ctx(e.users.cashier!));
    const before = journalEntries(e).length;
    e.training.on = true;
    expect((await caught(e.svc.open({ float: 1 }, e.ctx(e.users.cashier!)))).message).toBe('TRAINING_MODE:shift');
    await sell(e, [cashTender(250_000)]);
    await e.svc.addCost({ category: 'rent', amount: 5_000 }, e.ctx(e.users.owner!));
    expect((await caught(e.svc.close({ counted: 1_000, force: true }, e.ctx(e.users.cashier!)))).message).toBe('TRAINING_MODE:shift');
    expect(e.svc.currentId()).toBe(real.id);
    expect(e.movements().map((m) => m.kind)).toEqual(['deposit']);
    expect(journalEntries(e).length).toBe(before);
  });
});

describe('no-sale opening, expenses and the cash box', () => {
  it('opens the drawer with a reason on record', async () => {
    const e = await shiftEnv();
    const s = await e.svc.open({ float: 0 }, e.ctx(e.users.cashier!));
    const withRight = { ...e.users.cashier!, perms: { ...e.users.cashier!.perms, drawerOpenNoSale: true } };
    expect((await caught(e.svc.openDrawerNoSale('change', e.ctx(e.users.cashier!)))).message).toBe('FORBIDDEN:drawerOpenNoSale');
    expect((await caught(e.svc.openDrawerNoSale('  ', e.ctx(withRight)))).message).toBe('REASON_REQUIRED');
    await e.svc.openDrawerNoSale('ورد کردنی پارە', e.ctx(withRight));
    expect(e.movements()).toMatchObject([{ kind: 'drawerOpen', amount: 0, refId: s.id, note: 'ورد کردنی پارە' }]);
    expect(e.drawerKicks).toBe(1);
    expect(journalEntries(e).at(-1)).toMatchObject({ type: 'drawer.noSale', severity: 'drawerOpen', payload: { reason: 'ورد کردنی پارە', shiftId: s.id } });
    expect(await e.svc.status()).toMatchObject({ open: true, opens: 1, movementCount: 1 });
  });

  it('records an expense from the drawer with its category label', async () => {
    const e = await shiftEnv();
    const c = await e.svc.addCost({ category: 'transport', amount: '15000', note: ' تەکسی ' }, e.ctx(e.users.accountant!));
    expect(c).toMatchObject({ category: 'transport', categoryName: 'cat:transport', amount: 15_000, note: 'تەکسی', fromDrawer: true });
    expect((await caught(e.svc.addCost({ category: 'gifts', amount: 1 }, e.ctx(e.users.owner!)))).message).toBe('BAD_CATEGORY');
    expect((await caught(e.svc.addCost({ category: 'rent', amount: 0 }, e.ctx(e.users.owner!)))).message).toBe('BAD_AMOUNT');
    expect((await caught(e.svc.addCost({ category: 'rent', amount: 5 }, e.ctx(e.users.cashier!)))).message).toBe('FORBIDDEN:costAdd');
  });

  it('moves cash between drawer and cash box; only a withdraw right takes cash out of the box', async () => {
    const e = await shiftEnv();
    const acc = e.users.accountant!; // bankDeposit only
    await e.svc.moveCashBox({ dir: 'in', amount: 500_000, note: '' }, e.ctx(acc));
    expect((await caught(e.svc.moveCashBox({ dir: 'out', amount: 100_000 }, e.ctx(acc)))).message).toBe('FORBIDDEN:bankWithdraw');
    await e.svc.moveCashBox({ dir: 'out', amount: 100_000 }, e.ctx(e.users.owner!));
    expect(e.movements().map((m) => [m.kind, m.amount])).toEqual([['withdraw', -500_000], ['deposit', 100_000]]);
    expect(await e.svc.cashBox()).toMatchObject({ deposits: 500_000, withdrawals: 100_000, balance: 400_000 });
  });
});

describe('ledger check and repair', () => {
  async function gapEnv() {
    const e = await shiftEnv();
    const at = e.clock.advance(-26 * HOUR);
    // An expense stored without its movement, as an older page could leave it.
    const cost = await e.records.create('costs', { at, day: '2026-09-16', category: 'power', amount: 15_000, note: 'مۆلیدە', fromDrawer: true, userId: e.users.cashier!.id, userName: 'دیار', shiftId: 's-x' }, 'e');
    e.clock.advance(26 * HOUR);
    await e.svc.addCost({ category: 'rent', amount: 5_000 }, e.ctx(e.users.owner!));
    return { e, cost };
  }

  it('books the missing 15,000 expense at its own time once; running it again writes nothing', async () => {
    const { e, cost } = await gapEnv();
    const check = await e.svc.ledgerCheck();
    expect(check).toMatchObject({ clean: false, checked: 2, days: ['2026-09-16'], delta: -15_000 });
    const first = await e.svc.ledgerFix(e.ctx(e.users.owner!));
    expect(first.written).toBe(1);
    const replayed = e.movements().find((m) => m.refId === cost.id)!;
    expect(replayed).toMatchObject({ kind: 'expense', amount: -15_000, at: cost.at, day: '2026-09-16', userId: e.users.cashier!.id, shiftId: 's-x', replayOf: 'R2: Phase 0.1 ledger gap', replayedAt: e.clock.t });
    const second = await e.svc.ledgerFix(e.ctx(e.users.owner!), 'again');
    expect(second).toMatchObject({ written: 0, clean: true });
    expect(e.movements().length).toBe(2);
    const entries = journalEntries(e).filter((x) => x.type === 'ledger.reconcile');
    expect(entries.map((x) => [x.severity, x.payload.written, x.payload.delta])).toEqual([['warn', 1, -15_000], ['warn', 0, 0]]);
  });

  it('a sale missing from the ledger of a shift already closed is reported, not booked a second time', async () => {
    const e = await shiftEnv();
    const s = await e.svc.open({ float: 100_000 }, e.ctx(e.users.cashier!));
    e.clock.advance(60_000);
    // Written without its movement, as a failed posting leaves it; the cash is in the drawer all the same.
    const sale = await e.records.create('invoices', {
      no: 'S77', at: e.clock.t, day: '2026-09-17', total: 40_000, paid: 40_000, tenders: [cashTender(40_000)], shiftId: s.id, userId: e.users.cashier!.id,
    }, 's');
    // The count finds the 40,000 and books it as "over".
    const closed = await e.svc.close({ counted: 140_000 }, e.ctx(e.users.cashier!));
    expect(closed.variance).toBe(40_000);
    const before = e.movements().reduce((a, m) => a + m.amount, 0);
    expect(before).toBe(140_000);
    const check = await e.svc.ledgerCheck();
    expect(check.inClosedShift.map((g) => g.id)).toEqual([sale.id]);
    expect(check).toMatchObject({ clean: true, gaps: [], delta: 0 });
    const fixed = await e.svc.ledgerFix(e.ctx(e.users.owner!));
    expect(fixed.written).toBe(0);
    expect(e.movements().reduce((a, m) => a + m.amount, 0)).toBe(140_000);
    expect(journalEntries(e).find((x) => x.type === 'ledger.reconcile')!.payload).toMatchObject({ written: 0, inClosedShift: 1 });
  });

  it('two repairs at once still write the movement once', async () => {
    const { e } = await gapEnv();
    const [a, b] = await Promise.all([e.svc.ledgerFix(e.ctx(e.users.owner!)), e.svc.ledgerFix(e.ctx(e.users.owner!))]);
    expect(a.written + b.written).toBe(1);
    expect(e.movements().filter((m) => m.kind === 'expense').length).toBe(2);
  });

  it.each([
    ['a manager', (e: ShiftEnv) => e.ctx(e.users.manager!), 'FORBIDDEN:ownerOnly'],
    ['an owner viewing as someone', (e: ShiftEnv) => e.ctx(e.users.owner!, { readOnly: true }), 'VIEW_AS_READONLY'],
    ['training', (e: ShiftEnv) => ((e.training.on = true), e.ctx(e.users.owner!)), 'RECONCILE_IN_TRAINING'],
    ['demo data', (e: ShiftEnv) => ((e.sample.on = true), e.ctx(e.users.owner!)), 'RECONCILE_ON_SAMPLE_DATA'],
  ] as const)('refuses %s', async (_n, ctxOf, code) => {
    const { e } = await gapEnv();
    const before = e.movements().length;
    expect((await caught(e.svc.ledgerFix(ctxOf(e)))).message).toBe(code);
    expect(e.movements().length).toBe(before);
  });
});

describe('drawer-close report and phone snapshot', () => {
  it("lists today's close and prints nothing without a printer", async () => {
    const e = await shiftEnv();
    await e.svc.open({ float: 10_000 }, e.ctx(e.users.cashier!));
    await e.svc.close({ counted: 9_750 }, e.ctx(e.users.cashier!));
    const r = await e.svc.closeReport('today');
    expect(r).toMatchObject({ closes: 1, shortfall: 250, shortDays: 1 });
    expect(r.rows[0]).toMatchObject({ status: 'short', diff: -250, closedByName: 'دیار' });
  });

  it.each([
    ['the phone view is off', { ok: true, value: false }, { published: false, reason: 'off' }],
    ['accepted', { ok: true, value: true }, { published: true }],
    ['no shell', { ok: false, error: 'BRIDGE_UNBOUND' }, { published: false, reason: 'unavailable' }],
    ['the call fails', { ok: false, error: 'IPC' }, { published: false, reason: 'failed' }],
  ] as const)('publishing when %s', async (_n, answer, result) => {
    const e = await shiftEnv();
    await e.svc.open({ float: 10_000 }, e.ctx(e.users.cashier!));
    await sell(e, [cashTender(250_000)]);
    e.publishAnswer.value = answer;
    const r = await e.svc.publishSnapshot();
    expect(r).toMatchObject(result);
    expect(r.snapshot).toMatchObject({ shopName: 'Kestrova', salesToday: 250_000, invoicesToday: 1, drawer: 260_000 });
    expect(e.published.length).toBe(1);
  });

  it('sends nothing while training, so practice figures never reach the owner\'s phone', async () => {
    const e = await shiftEnv();
    e.publishAnswer.value = { ok: true, value: true };
    e.training.on = true;
    expect(await e.svc.publishSnapshot()).toEqual({ published: false, reason: 'training', snapshot: null });
    expect(e.published.length).toBe(0);
  });

  it('publishes at once and on every tick until stopped, skipping a tick while a round is running', async () => {
    const e = await shiftEnv();
    e.publishAnswer.value = { ok: true, value: true };
    let tick: () => void = () => {};
    let cleared = false;
    const results: boolean[] = [];
    const flush = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0)); };
    const stop = e.svc.startPublishing(30_000, {
      setInterval: (fn, ms) => { expect(ms).toBe(30_000); tick = fn; return 7; },
      clearInterval: (h) => { cleared = h === 7; },
    }, (r) => results.push(r.published));
    tick(); // the first round is still running: skipped
    await flush();
    tick();
    await flush();
    stop();
    tick();
    await flush();
    expect(cleared).toBe(true);
    expect(e.published.length).toBe(2);
    expect(results).toEqual([true, true]);
  });
});
