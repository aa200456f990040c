import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { shiftSummary, splitCount } from './summary';
import { cashTender, otherTender, shiftEnv } from './testkit';

const inv = (total: number, tenders: Rec[], over: Rec = {}): Rec => ({ total, paid: total, tenders, voidedAt: null, ...over });
const usd = (dollars: number, value: number): Rec => ({ method: 'cash', amount: dollars, currency: 'USD', rate: 1_430, value });
const tenderOf = (s: ReturnType<typeof shiftSummary>, m: string) => s.tenders.find((t) => t.method === m);

describe('the shift summary', () => {
  it.each([
    ['a cash sale counts as sales and cash', [inv(250_000, [cashTender(250_000)])], { sales: 250_000, salesCount: 1 }, { cash: 250_000 }],
    ['a mixed sale splits by method; the trade-in is goods, not a way of paying', [inv(900_000, [cashTender(100_000), otherTender('card', 300_000), otherTender('fib', 100_000),
      otherTender('fastpay', 100_000), otherTender('zaincash', 50_000), otherTender('qicard', 50_000), { method: 'tradein', amount: 200_000, value: 200_000 }])],
    { sales: 900_000 }, { cash: 100_000, card: 300_000, fib: 100_000, fastpay: 100_000, zaincash: 50_000, qicard: 50_000 }],
    ['dollars are their own line, at the dinars taken', [inv(300_000, [usd(70, 100_100), cashTender(199_900)])], {}, { usd: 100_100, cash: 199_900 }],
    ['a voided sale counts for nothing', [inv(250_000, [cashTender(250_000)], { voidedAt: 5 })], { sales: 0, salesCount: 0 }, { cash: 0 }],
    ['an older sale without tenders was cash', [inv(40_000, [], { tenders: undefined })], { sales: 40_000 }, { cash: 40_000 }],
    ['a credit sale counts in sales at its total, its down payment in cash', [inv(500_000, [cashTender(100_000)], { paid: 100_000 })], { sales: 500_000 }, { cash: 100_000 }],
  ])('%s', (_l, invoices, want, tenders) => {
    const s = shiftSummary([], invoices);
    expect(s).toMatchObject(want);
    for (const [m, a] of Object.entries(tenders)) expect(tenderOf(s, m)?.amount, m).toBe(a);
    // Every way of paying is named, even with nothing taken by it.
    expect(s.tenders.map((t) => t.method)).toEqual(['cash', 'card', 'fib', 'fastpay', 'zaincash', 'qicard', 'usd']);
  });

  it('adds dollars in cents and reads the cash-side figures off the ledger by kind', () => {
    const s = shiftSummary([
      { kind: 'deposit', amount: 100_000 }, { kind: 'sale', amount: 250_000 }, { kind: 'refund', amount: -5_250 },
      { kind: 'refund', amount: -250_000 }, { kind: 'debtIn', amount: 75_000 }, { kind: 'expense', amount: -20_000 },
      { kind: 'payout', amount: -150_000 }, { kind: 'adjust', amount: -1_000 },
    ], [inv(1, [usd(0.1, 143), usd(0.2, 286)])]);
    expect(s).toMatchObject({ refunds: 255_250, collections: 75_000, expenses: 20_000, payouts: 150_000 });
    expect(tenderOf(s, 'usd')).toEqual({ method: 'usd', amount: 429, dollars: 0.3 });
  });

  it.each([
    ['blank: all of the count stays', 320_000, null, { floatLeft: 320_000, takenOut: 0 }],
    ['a float left: the rest is taken out', 320_000, 50_000, { floatLeft: 50_000, takenOut: 270_000 }],
    ['nothing left', 320_000, 0, { floatLeft: 0, takenOut: 320_000 }],
  ] as const)('splits the count: %s', (_l, counted, left, want) => {
    expect(splitCount(counted, left)).toEqual(want);
  });

  it('refuses to leave more than was counted', () => {
    expect(() => splitCount(100_000, 100_001)).toThrow('FLOAT_OVER_COUNT');
  });
});

describe('the close', () => {
  it('keeps what the shift did, what was taken out and what was left, and the next opening is offered that float', async () => {
    const e = await shiftEnv();
    const { cashier, owner } = e.users;
    await e.svc.open({ float: 100_000 }, e.ctx(cashier!));
    e.clock.advance(60_000);
    await e.services.invoices!.create({ no: 'S1', total: 400_000, paid: 400_000, tenders: [cashTender(250_000), otherTender('card', 150_000)] }, e.ctx(cashier!));
    e.clock.advance(60_000);
    await e.services.returns!.create({ no: 'R-1', amount: 5_183, cashAmount: 5_250 }, e.ctx(owner!));
    e.clock.advance(60_000);
    await e.services.instalmentPays!.create({ planNo: 'P-1', amount: 50_000 }, e.ctx(owner!));
    e.clock.advance(60_000);
    await e.svc.addCost({ category: 'power', amount: 20_000, note: 'x' }, e.ctx(owner!));

    e.clock.advance(60_000);
    // A float left above the count is refused before anything is written.
    await expect(e.svc.close({ counted: 374_750, floatLeft: 400_000 }, e.ctx(cashier!))).rejects.toThrow('FLOAT_OVER_COUNT');
    expect(e.svc.isOpen()).toBe(true);
    const r = await e.svc.close({ counted: 374_750, floatLeft: 50_000 }, e.ctx(cashier!));
    expect(r).toMatchObject({ expected: 374_750, variance: 0 });
    expect(r.close).toMatchObject({ floatLeft: 50_000, takenOut: 324_750, summary: { sales: 400_000, refunds: 5_250, collections: 50_000, expenses: 20_000 } });
    expect(r.close.summary!.tenders.filter((t) => t.amount > 0)).toEqual([{ method: 'cash', amount: 250_000 }, { method: 'card', amount: 150_000 }]);
    expect(await e.svc.lastClose()).toMatchObject({ id: r.close.id, floatLeft: 50_000 });
  });
});
