import { describe, expect, it } from 'vitest';
import {
  cashBoxBalance, checkCount, checkFloat, checkLedger, checkParked, checkTabsDecided, cleanDenominations,
  closeReport, countTotal, handOverTabs, nonCashTakings, phoneSnapshot, postingsOnCreate, postingsOnVoid,
  seesExpected, seesLedger, shiftExpected, signedAmount, variance,
} from './rules';
import type { Movement, MovementKind, ParkedTab } from './types';

const cash = (amount: number, extra: Record<string, unknown> = {}) => ({ method: 'cash', amount, currency: 'IQD', rate: 1, ref: null, ...extra });
const tender = (method: string, amount: number) => ({ method, amount, currency: 'IQD', rate: 1, ref: 'r1' });

describe('postings by document type', () => {
  // [collection, record, create posting as [kind, amount, note] or null, void posting or null]
  const rows: [string, string, Record<string, unknown>, [string, number, string] | null, [string, number, string] | null][] = [
    ['cash invoice', 'invoices', { no: 'S1001', total: 250_000, paid: 250_000, tenders: [cash(250_000)] }, ['sale', 250_000, 'S1001'], ['refund', 250_000, 'void S1001']],
    ['card and cash', 'invoices', { no: 'S1002', total: 250_000, tenders: [tender('card', 200_000), cash(50_000)] }, ['sale', 50_000, 'S1002'], ['refund', 50_000, 'void S1002']],
    ['dollars at a rate, rounded once', 'invoices', { no: 'S1003', tenders: [cash(100.5, { currency: 'USD', rate: 1450 })] }, ['sale', 145_725, 'S1003'], ['refund', 145_725, 'void S1003']],
    ['dollars keep the dinars taken', 'invoices', { no: 'S1007', tenders: [cash(69.66, { currency: 'USD', rate: 1450, value: 101_000 })] }, ['sale', 101_000, 'S1007'], ['refund', 101_000, 'void S1007']],
    ['older invoice without tenders counts paid', 'invoices', { no: 'S1004', total: 90_000, paid: 60_000 }, ['sale', 60_000, 'S1004'], ['refund', 60_000, 'void S1004']],
    ['all on credit posts nothing', 'invoices', { no: 'S1005', total: 90_000, paid: 0, tenders: [] }, null, null],
    ['trade-in tender is goods, not cash', 'invoices', { no: 'S1006', tenders: [tender('tradein', 300_000)] }, null, null],
    ['return pays its cash part', 'returns', { no: 'R-101', amount: 120_000, cashAmount: 70_000, debtAmount: 50_000 }, ['refund', 70_000, 'R-101'], null],
    ['purchase paid from the drawer', 'purchases', { no: 'B301', paid: 400_000, paidFromDrawer: true }, ['payout', 400_000, 'B301'], null],
    ['purchase paid elsewhere', 'purchases', { no: 'B302', paid: 400_000, paidFromDrawer: false }, null, null],
    ['cash trade-in', 'tradeins', { no: 'X-201', paid: 180_000, settlement: 'cash' }, ['payout', 180_000, 'trade-in X-201'], ['sale', 180_000, 'void X-201']],
    ['trade-in against a sale', 'tradeins', { no: 'X-202', paid: 180_000, settlement: 'invoice' }, null, null],
    ['instalment collected', 'instalmentPays', { planNo: 'Q-101', amount: 75_000 }, ['debtIn', 75_000, 'Q-101'], null],
    ['instalment waived', 'instalmentPays', { planNo: 'Q-101', amount: 75_000, waived: true }, null, null],
    ['expense from the drawer', 'costs', { amount: 15_000, note: 'چا', fromDrawer: true }, ['expense', 15_000, 'چا'], null],
    ['demo expense "paidFrom: drawer"', 'costs', { amount: 15_000, note: '', paidFrom: 'drawer' }, ['expense', 15_000, ''], null],
    ['expense paid elsewhere', 'costs', { amount: 15_000, note: '', fromDrawer: false, paidFrom: 'drawer' }, null, null],
    ['money received', 'money', { dir: 'in', amount: 40_000, note: 'n' }, ['debtIn', 40_000, 'n'], null],
    ['money given', 'money', { dir: 'out', amount: 40_000, note: 'n' }, ['payout', 40_000, 'n'], null],
    ['drawer to cash box', 'bank', { dir: 'in', amount: 500_000, note: 'b' }, ['withdraw', 500_000, 'b'], null],
    ['cash box to drawer', 'bank', { dir: 'out', amount: 500_000, note: 'b' }, ['deposit', 500_000, 'b'], null],
    ['demo "deposit" into the box', 'bank', { dir: 'deposit', amount: 100_000, note: '' }, ['withdraw', 100_000, ''], null],
    ['zero amount posts nothing', 'costs', { amount: 0, note: '', fromDrawer: true }, null, null],
    ['collection that moves no cash', 'repairs', { amount: 10_000 }, null, null],
  ];
  it.each(rows)('%s', (_name, collection, fields, onCreate, onVoid) => {
    const rec = { id: 'doc-1', voidedAt: null, ...fields };
    const c = postingsOnCreate(collection, rec);
    expect(c).toEqual(onCreate ? [{ kind: onCreate[0], amount: onCreate[1], refId: 'doc-1', note: onCreate[2] }] : []);
    const v = postingsOnVoid(collection, { ...rec, voidedAt: 5 }, rec);
    expect(v).toEqual(onVoid ? [{ kind: onVoid[0], amount: onVoid[1], refId: 'doc-1', note: onVoid[2] }] : []);
  });

  it('signs every kind but adjust by its own rule, and refuses unknown kinds', () => {
    const table: [MovementKind, number, number][] = [
      ['sale', -5, 5], ['debtIn', 5, 5], ['deposit', -5, 5], ['refund', 5, -5], ['payout', 5, -5],
      ['expense', -5, -5], ['withdraw', 5, -5], ['drawerOpen', 900, 0], ['adjust', -10_000, -10_000], ['adjust', 250, 250],
    ];
    for (const [kind, given, stored] of table) expect([kind, signedAmount(kind, given)]).toEqual([kind, stored]);
    expect(() => signedAmount('gift', 5)).toThrow('LEDGER_KIND:gift');
  });
});

/** Movements of a shift, built the way the service books them. */
function book(shiftId: string, openedAt: number, steps: [string, Record<string, unknown>][], other: Partial<Movement>[] = []): Movement[] {
  const out: Movement[] = [];
  let t = openedAt;
  const push = (kind: MovementKind, amount: number, refId: string | null, shift: string | null = shiftId) =>
    out.push({ id: 'm' + out.length, seq: out.length, at: t++, day: '2026-09-17', kind, amount: signedAmount(kind, amount), refId, note: '', userId: 'u1', shiftId: shift });
  for (const [collection, rec] of steps) {
    if (collection === 'float') push('deposit', Number(rec.amount), shiftId);
    else if (collection === 'noSale') push('drawerOpen', 0, shiftId);
    else for (const p of postingsOnCreate(collection, { id: 'd' + out.length, ...rec })) push(p.kind, p.amount, p.refId);
  }
  for (const o of other) out.push({ id: 'x' + out.length, seq: out.length, day: '2026-09-17', kind: 'sale', amount: 0, refId: null, note: '', userId: 'u9', at: t++, ...o } as Movement);
  return out;
}

describe('shift arithmetic with mixed tenders', () => {
  const shift = { id: 's-1', openedAt: 1_000, float: 100_000 };
  const rows: [string, [string, Record<string, unknown>][], Partial<Movement>[], number, [number, number, number, number]][] = [
    // [name, documents, other movements, counted, [expected, movements, opens, variance]]
    ['float, cash sale, expense, counted short',
      [['float', { amount: 100_000 }], ['invoices', { tenders: [cash(250_000)] }], ['costs', { amount: 20_000, fromDrawer: true }]],
      [], 320_000, [330_000, 230_000, 0, -10_000]],
    ['card and cash sale puts only the cash in the drawer',
      [['float', { amount: 100_000 }], ['invoices', { tenders: [tender('card', 200_000), cash(50_000)] }]],
      [], 150_000, [150_000, 50_000, 0, 0]],
    ['dollars, fastpay, a refund, the cash box and a no-sale opening',
      [['float', { amount: 100_000 }], ['invoices', { tenders: [cash(20, { currency: 'USD', rate: 1450 }), tender('fastpay', 10_000)] }],
        ['returns', { cashAmount: 5_000 }], ['bank', { dir: 'in', amount: 50_000 }], ['bank', { dir: 'out', amount: 10_000 }], ['noSale', {}]],
      [], 90_000, [84_000, -16_000, 1, 6_000]],
    ['movements of another shift, and those before the opening, do not count',
      [['float', { amount: 100_000 }], ['money', { dir: 'in', amount: 30_000 }]],
      [{ shiftId: 's-0', amount: 999_000 }, { shiftId: null, at: 500, amount: 777_000 }, { shiftId: null, amount: 1_000, kind: 'sale' }],
      131_000, [131_000, 31_000, 0, 0]],
  ];
  it.each(rows)('%s', (_name, steps, other, counted, [expected, movements, opens, v]) => {
    const movs = book('s-1', 1_000, steps, other);
    const e = shiftExpected(movs, shift);
    expect({ expected: e.expected, movements: e.movements, opens: e.opens, float: e.float }).toEqual({ expected, movements, opens, float: 100_000 });
    expect(variance(counted, e.expected)).toBe(v);
  });

  it('after the adjust of a close the ledger agrees with the count', () => {
    const movs = book('s-1', 1_000, [['float', { amount: 100_000 }], ['invoices', { tenders: [cash(250_000)] }], ['costs', { amount: 20_000, fromDrawer: true }]]);
    const v = variance(320_000, shiftExpected(movs, shift).expected);
    movs.push({ id: 'adj', seq: movs.length, at: 9_999, day: '2026-09-17', kind: 'adjust', amount: signedAmount('adjust', v), refId: 'd-1', note: 'close s-1', userId: 'u1', shiftId: 's-1' });
    expect(shiftExpected(movs, shift).expected).toBe(320_000);
  });

  it('non-cash takings by method, largest first, leaving out cash, goods and voided sales', () => {
    const invoices = [
      { voidedAt: null, tenders: [tender('card', 200_000), cash(50_000)] },
      { voidedAt: null, tenders: [tender('fib', 300_000), tender('card', 25_000), tender('tradein', 400_000)] },
      { voidedAt: 7, tenders: [tender('zaincash', 900_000)] },
      { voidedAt: null, tenders: [{ method: 'card', amount: 10, currency: 'USD', rate: 1450 }] },
    ];
    expect(nonCashTakings(invoices)).toEqual([{ method: 'fib', amount: 300_000 }, { method: 'card', amount: 239_500 }]);
  });
});

describe('the blind count', () => {
  it('totals dinar and dollar notes, rounding the dollars once', () => {
    expect(countTotal({ 50000: 6, 25000: 1, 1000: 3, 250: 2 }, 1450)).toBe(328_500);
    expect(countTotal({ usd100: 1, usd1: 3, 500: 1 }, 1452.5)).toBe(149_608 + 500);
    expect(countTotal(null, 1450)).toBe(0);
  });

  it('refuses counts that are not whole numbers of known notes', () => {
    expect(cleanDenominations({ 50000: '2', 250: '', usd20: 0 })).toEqual({ 50000: 2 });
    for (const bad of [{ 50000: -1 }, { 1000: 1.5 }, { 1000: 'x' }, { 2000: 1 }]) expect(() => cleanDenominations(bad)).toThrow(/^BAD_COUNT/);
  });

  it('checks floats and counted amounts', () => {
    expect(checkFloat(undefined)).toBe(0);
    expect(checkFloat('250000')).toBe(250_000);
    for (const bad of [-1, 'abc', NaN, Infinity]) expect(() => checkFloat(bad)).toThrow('BAD_FLOAT');
    expect(checkCount(0)).toBe(0);
    for (const bad of [-250, '', null, undefined, 'x']) expect(() => checkCount(bad)).toThrow('BAD_COUNT');
  });
});

describe('parked tabs at a close and a handover', () => {
  const tabs: ParkedTab[] = [
    { id: 't-1', lines: [{}, {}], customer: { name: 'هەژار' }, openedBy: 'u1', openedByName: 'دیار', openedShiftId: 's-1', approvalId: 'a-1' },
    { id: 't-2', lines: [], openedBy: 'u1', openedByName: 'دیار' },
    { id: 't-3', lines: [{}], customer: null, openedBy: 'u1', openedByName: '', openedShiftId: 's-1' },
  ];

  it('refuses a close over tabs with lines unless forced, naming each', () => {
    let err: any;
    try {
      checkParked(tabs, false);
    } catch (e) {
      err = e;
    }
    expect(err.message).toBe('PARKED_TABS');
    expect(err.tabs).toEqual([
      { id: 't-1', lines: 2, customer: 'هەژار', openedByName: 'دیار' },
      { id: 't-3', lines: 1, customer: null, openedByName: '' },
    ]);
    expect(checkParked(tabs, true).map((t) => t.id)).toEqual(['t-1', 't-3']);
    expect(checkParked([tabs[1]!], false)).toEqual([]);
  });

  it('a handover must decide every open tab', () => {
    expect(() => checkTabsDecided(tabs, { transfer: ['t-1'] })).toThrow('TABS_UNDECIDED');
    expect(() => checkTabsDecided(tabs, { transfer: ['t-1'], voidTabs: ['t-3'] })).not.toThrow();
  });

  it('transfers tabs to the receiver without their approval, and drops voided ones', () => {
    const r = handOverTabs(tabs, { transfer: ['t-1', 't-3'], voidTabs: ['t-3'], toShiftId: 's-2', toUser: { id: 'u2', name: 'ژیلا' } });
    expect(r.voided).toEqual(['t-3']);
    expect(r.transferred).toEqual(['t-1']);
    expect(r.tabs.map((t) => t.id)).toEqual(['t-1', 't-2']);
    expect(r.tabs[0]).toMatchObject({ openedShiftId: 's-2', openedBy: 'u2', openedByName: 'ژیلا', transferredFrom: 'دیار', approvalId: null, lines: [{}, {}] });
    const byId = handOverTabs([tabs[2]!], { transfer: ['t-3'], toShiftId: 's-2', toUser: { id: 'u2', name: 'ژیلا' } });
    expect(byId.tabs[0]!.transferredFrom).toBe('u1');
  });
});

describe('ledger check', () => {
  const day = (at: number) => new Date(at).toISOString().slice(0, 10);
  const T = Date.UTC(2026, 8, 16, 9);
  const mov = (refId: string, kind: MovementKind, amount: number): Movement =>
    ({ id: 'm-' + refId, seq: 0, at: T, day: '2026-09-16', kind, amount, refId, note: '', userId: 'u1' });

  it('finds the missing expense of 15,000 as a gap on its own day', () => {
    const r = checkLedger({
      records: {
        costs: [
          { id: 'e-1', at: T, day: '2026-09-16', amount: 15_000, fromDrawer: true, note: 'کارەبا', voidedAt: null },
          { id: 'e-2', at: T, amount: 5_000, fromDrawer: true, note: '', voidedAt: null },
        ],
      },
      movements: [mov('e-2', 'expense', -5_000)],
      businessDay: day,
    });
    expect(r.gaps).toEqual([{ collection: 'costs', id: 'e-1', no: null, at: T, day: '2026-09-16', kind: 'expense', amount: 15_000, note: 'کارەبا' }]);
    expect(r).toMatchObject({ checked: 2, days: ['2026-09-16'], delta: -15_000, clean: false, mismatched: [] });
  });

  it('reports mismatches, skips voided documents, and cannot place a document without a time', () => {
    const r = checkLedger({
      records: {
        invoices: [
          { id: 's-1', no: 'S1', at: T, tenders: [cash(250_000)], voidedAt: null },
          { id: 's-2', no: 'S2', at: T, tenders: [cash(90_000)], voidedAt: T + 5 },
          { id: 's-3', no: 'S3', at: T + 1, tenders: [cash(10_000)], voidedAt: null },
          { id: 's-4', no: 'S4', tenders: [cash(10_000)], voidedAt: null },
        ],
        money: [{ id: 'n-1', at: T - 86_400_000, dir: 'out', amount: 20_000, note: '', voidedAt: null }],
      },
      movements: [mov('s-1', 'sale', 200_000), mov('s-3', 'sale', 10_000.4)],
      businessDay: day,
    });
    expect(r.mismatched).toEqual([{ collection: 'invoices', id: 's-1', no: 'S1', kind: 'sale', ledger: 200_000, document: 250_000 }]);
    expect(r.skippedVoided.map((x) => x.id)).toEqual(['s-2']);
    expect(r.unplaceable.map((x) => x.id)).toEqual(['s-4']);
    expect(r.gaps.map((g) => [g.id, g.day])).toEqual([['n-1', '2026-09-15']]);
    expect(r.delta).toBe(-20_000);
    expect(r.checked).toBe(5);
  });

  it('is clean when every posting has its movement', () => {
    const r = checkLedger({ records: { bank: [{ id: 'g-1', at: T, dir: 'in', amount: 1_000 }] }, movements: [mov('g-1', 'withdraw', -1_000)], businessDay: day });
    expect(r).toMatchObject({ clean: true, gaps: [], delta: 0, days: [] });
  });
});

describe('drawer-close report', () => {
  const close = (id: string, day: string, diff: number, closedAt = 0, voidedAt: number | null = null) => ({ id, day, diff, closedAt, voidedAt, expected: 100, counted: 100 + diff });
  const closes = [
    close('d1', '2026-09-17', 0, 2), close('d2', '2026-09-17', -1_000, 3), close('d3', '2026-09-11', -250),
    close('d4', '2026-09-10', 500), close('d5', '2026-09-01', -250), close('d6', '2026-01-01', -5_000),
    close('d7', '2025-12-31', -9_000), close('d8', '2026-09-17', -7_000, 9, 99),
  ];
  it.each([
    ['today', ['d2', 'd1'], 1_000, 1],
    ['week', ['d2', 'd1', 'd3'], 1_250, 2],
    ['month', ['d2', 'd1', 'd3', 'd4', 'd5'], 1_500, 3],
    ['year', ['d2', 'd1', 'd3', 'd4', 'd5', 'd6'], 6_500, 4],
  ] as const)('%s', (period, ids, shortfall, shortDays) => {
    const r = closeReport(closes, period, '2026-09-17');
    expect(r.rows.map((x) => x.id)).toEqual(ids);
    expect([r.closes, r.shortfall, r.shortDays]).toEqual([ids.length, shortfall, shortDays]);
  });
  it('labels each close even, short or over', () => {
    expect(closeReport(closes, 'month', '2026-09-17').rows.map((r) => r.status)).toEqual(['short', 'clean', 'short', 'over', 'short']);
  });
});

describe('cash box and phone snapshot', () => {
  it('the cash box holds deposits less withdrawals', () => {
    expect(cashBoxBalance([
      { dir: 'in', amount: 500_000 }, { dir: 'out', amount: 120_000 }, { dir: 'in', amount: 9_000, voidedAt: 4 }, { dir: 'deposit', amount: 1_000 },
    ])).toEqual({ deposits: 501_000, withdrawals: 120_000, balance: 381_000 });
  });

  it("builds the day's figures from live records only", () => {
    const s = phoneSnapshot({
      shopName: 'x'.repeat(70), day: '2026-09-17', at: 42, drawer: 330_000,
      invoices: [{ day: '2026-09-17', total: 250_000 }, { day: '2026-09-17', total: 99, voidedAt: 1 }, { day: '2026-09-16', total: 7 }],
      customers: [{ debt: 100 }, { debt: 50, voidedAt: 2 }, { debt: '25' }],
      units: [{ status: 'stock' }, { status: 'sold' }, { status: 'stock', voidedAt: 3 }],
      repairs: [{ state: 'ready' }, { state: 'collected' }],
    });
    expect(s).toEqual({ shopName: 'x'.repeat(60), day: '2026-09-17', salesToday: 250_000, invoicesToday: 1, drawer: 330_000, debt: 125, unitsInStock: 1, repairsReady: 1, at: 42 });
  });
});

describe('the blind count: who sees the drawer\'s figure', () => {
  // [role, shift open, sees the expected cash, sees the ledger tab]
  const rows: [string | undefined, boolean, boolean, boolean][] = [
    ['owner', true, true, true],
    ['manager', true, true, true],
    ['staff', true, false, false],
    ['staff', false, false, true],
    [undefined, true, false, false],
  ];
  it.each(rows)('%s with a shift open %s', (role, open, expected, ledger) => {
    const user = role === undefined ? null : { role };
    expect(seesExpected(user)).toBe(expected);
    expect(seesLedger(user, open)).toBe(ledger);
  });
});
