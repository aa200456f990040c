import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { createLedger } from '../../data/ledger';
import { JsonKv, TestClock, stampOf } from '../staff/testkit';
import { bookDocuments, books, booksCsv, booksFileName, lineCost, rowTone, type BookLine, type BooksInput } from './rules';

const dayOf = (at: number) => new Date(at).toISOString().slice(0, 10);
const inv = (id: string, day: string, total: number, lines: Rec[], extra: Rec = {}): Rec =>
  ({ id, no: 'S' + id, day, total, paid: total, lines, customerName: 'Aram', voidedAt: null, ...extra });

/** The shop of the acceptance example: two invoices, one return, one expense. */
const FIXTURE: BooksInput = {
  from: '2026-03-01',
  to: '2026-03-31',
  invoices: [
    inv('1', '2026-03-02', 500_000, [{ kind: 'unit', name: 'Phone', qty: 1, cost: 350_000 }]),
    inv('2', '2026-03-03', 300_000, [{ kind: 'item', name: 'Case', qty: 2, cost: 0 }]),
  ],
  returns: [{ id: 'r1', no: 'R-1', day: '2026-03-04', amount: 50_000, cashAmount: 50_000, customerName: 'Aram', voidedAt: null }],
  expenses: [{ id: 'e1', day: '2026-03-05', amount: 20_000, note: 'power', fromDrawer: true, voidedAt: null }],
  movements: [],
  customers: [],
  dayOf,
};

const byRow = (lines: readonly BookLine[]) => Object.fromEntries(lines.map((l) => [l.row, l]));

describe('the books summary', () => {
  it('adds up the acceptance example', () => {
    const rows = byRow(books(FIXTURE));
    expect(Object.fromEntries(Object.entries(rows).map(([k, l]) => [k, [l.amount, l.docs]]))).toEqual({
      sales: [800_000, 2], refunds: [-50_000, 1], cogs: [-350_000, 2], gross: [400_000, null],
      expenses: [-20_000, 1], net: [380_000, null], cashIn: [0, 0], cashOut: [0, 0], debt: [0, 0],
    });
    expect(rows.cogs!.unpriced).toBe(1);
  });

  it.each([
    ['a voided invoice, return or expense counts for nothing', { invoices: [...FIXTURE.invoices, inv('3', '2026-03-09', 99_000, [], { voidedAt: 5 })] }, 'sales', 800_000],
    ['a record of another month is left out', { expenses: [...FIXTURE.expenses, { id: 'e2', day: '2026-04-01', amount: 7_000 }] }, 'expenses', -20_000],
    ['a record without a day counts on the business day of its time', { returns: [...FIXTURE.returns, { id: 'r2', at: Date.UTC(2026, 2, 20, 12), amount: 10_000 }] }, 'refunds', -60_000],
    ['a line without a quantity is one piece', { invoices: [inv('4', '2026-03-07', 100_000, [{ kind: 'unit', cost: 70_000 }])] }, 'cogs', -70_000],
    ['a quantity of two counts twice', { invoices: [inv('4', '2026-03-07', 100_000, [{ kind: 'item', cost: 20_000, qty: 2 }])] }, 'cogs', -40_000],
    ['only debts above 0 count, whatever the period', { customers: [{ id: 'c1', debt: 30_000 }, { id: 'c2', debt: -10_000 }, { id: 'c3', debt: 5_000, voidedAt: 1 }] }, 'debt', 30_000],
  ] as const)('%s', (_name, over, row, amount) => {
    expect(byRow(books({ ...FIXTURE, ...(over as Partial<BooksInput>) }))[row]!.amount).toBe(amount);
  });

  it('in day mode sums only that day', () => {
    const day = { ...FIXTURE, from: '2026-03-03', to: '2026-03-03' };
    const rows = byRow(books(day));
    expect([rows.sales!.amount, rows.cogs!.amount, rows.refunds!.amount, rows.expenses!.amount, rows.net!.amount]).toEqual([300_000, 0, 0, 0, 300_000]);
    expect(rows.cogs!.unpriced).toBe(1);
  });

  it('reads cash in as positive and cash out as negative, as the drawer stored them', async () => {
    const clock = new TestClock(Date.UTC(2026, 2, 10, 9));
    const ledger = createLedger({ kv: new JsonKv(), now: clock.now, emit: () => {}, training: () => false, deviceId: () => 'dev-t', businessDay: dayOf });
    const who = stampOf({ id: 'u-1', name: 'Dana' });
    const moves: Array<[string, number]> = [
      ['deposit', 100_000], ['sale', 250_000], ['debtIn', 40_000],
      ['refund', 50_000], ['payout', 30_000], ['expense', 20_000], ['withdraw', 60_000],
      ['drawerOpen', 0], ['adjust', -10_000],
    ];
    for (const [kind, amount] of moves) {
      clock.advance(60_000);
      await ledger.append(kind, amount, null, null, who);
    }
    const stored = await ledger.list();
    // The drawer keeps outflows negative already: the summary must not turn them positive.
    expect(stored.filter((m) => m.kind === 'expense').map((m) => m.amount)).toEqual([-20_000]);
    const rows = byRow(books({ ...FIXTURE, movements: stored as unknown as Rec[] }));
    expect([rows.cashIn!.amount, rows.cashIn!.docs]).toEqual([390_000, 3]);
    expect([rows.cashOut!.amount, rows.cashOut!.docs]).toEqual([-160_000, 4]);
    // Cash in plus cash out is the drawer's movement less adjustments and openings.
    const drawer = stored.filter((m) => m.kind !== 'adjust').reduce((s, m) => s + m.amount, 0);
    expect(rows.cashIn!.amount + rows.cashOut!.amount).toBe(drawer);
  });

  it('tells rows apart for drawing', () => {
    expect(books(FIXTURE).map(rowTone)).toEqual(['plain', 'negative', 'negative', 'derived', 'negative', 'derived', 'plain', 'plain', 'balance']);
  });

  it('uses one rule for a line quantity', () => {
    expect([lineCost({ cost: 5 }), lineCost({ cost: 5, qty: null }), lineCost({ cost: 5, qty: '' }), lineCost({ cost: 5, qty: 0 }), lineCost({ cost: 5, qty: '3' })])
      .toEqual([5, 5, 5, 0, 15]);
  });
});

describe('the books export', () => {
  const words = (k: string) => k.replace(/^acct\./, '');
  const fixture: BooksInput = {
    ...FIXTURE,
    invoices: [
      inv('2', '2026-03-03', 300_000, [{ cost: 0 }], { customerName: 'Ali, "the big" shop', tenders: [{ method: 'cash', amount: 100_000, rate: 1 }, { method: 'card', amount: 200_000 }] }),
      inv('1', '2026-03-02', 500_000, [{ cost: 350_000, qty: 1 }], { customerName: '=HYPERLINK("x")', tenders: [] }),
    ],
    expenses: [{ id: 'e1', day: '2026-03-02', amount: 20_000, note: '-rent', fromDrawer: false }],
  };

  it('writes the byte order mark, CR LF lines, the summary, an empty line and the documents by day', () => {
    const csv = booksCsv(books(fixture), bookDocuments(fixture), fixture.from, words);
    expect(csv.startsWith('\uFEFFcol.day,col.kind,col.no,col.party,col.amount,col.cash,col.cost\r\n')).toBe(true);
    expect(csv.endsWith('\r\n')).toBe(true);
    const lines = csv.slice(1).split('\r\n');
    expect(lines.slice(1, 11)).toEqual([
      '2026-03-01,summary,sales,,800000,,',
      '2026-03-01,summary,refunds,,-50000,,',
      '2026-03-01,summary,cogs,,-350000,,',
      '2026-03-01,summary,gross,,400000,,',
      '2026-03-01,summary,expenses,,-20000,,',
      '2026-03-01,summary,net,,380000,,',
      '2026-03-01,summary,cashIn,,0,,',
      '2026-03-01,summary,cashOut,,0,,',
      '2026-03-01,summary,debt,,0,,',
      '',
    ]);
    expect(lines.slice(11)).toEqual([
      // Paid in full with no tenders: its `paid` is cash. A name that would run as a formula stays text.
      `2026-03-02,kind.sale,S1,"'=HYPERLINK(""x"")",500000,500000,350000`,
      // An expense not paid from the drawer has no cash part; its note is guarded too.
      "2026-03-02,kind.expense,e1,'-rent,-20000,0,0",
      // Only the cash tender is cash; the party's comma and quotes are wrapped and doubled.
      '2026-03-03,kind.sale,S2,"Ali, ""the big"" shop",300000,100000,0',
      '2026-03-04,kind.refund,R-1,Aram,-50000,-50000,0',
      '',
    ]);
  });

  it.each([
    ['Kestrova Mobile', 'Kestrova-Mobile-2026-03-01_2026-03-31.csv'],
    ['', 'shop-2026-03-01_2026-03-31.csv'],
    ['  ', 'shop-2026-03-01_2026-03-31.csv'],
    ['مۆبایلی ئاراس / هەولێر', 'مۆبایلی-ئاراس-هەولێر-2026-03-01_2026-03-31.csv'],
    ['a/../b:c', 'a-b-c-2026-03-01_2026-03-31.csv'],
    ['x'.repeat(50), 'x'.repeat(40) + '-2026-03-01_2026-03-31.csv'],
  ])('names the file of %j %s', (shop, name) => {
    expect(booksFileName(shop, '2026-03-01', '2026-03-31')).toBe(name);
  });
});
