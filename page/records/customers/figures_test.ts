import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { makeSeed, SEED_NOW } from '../../data/seed';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { demoSteps } from '../../frame/registry';
import type { TileFigure } from '../../kit/module';
import { lang } from '../../kit/text';
import { debtOpen, plansLive } from './duties';
import { debtFigure, plansFigure, readFigures } from './figures';
import { customersModule, debtModule } from './module';
import { DAY } from './rules';

// 17 September 2026, 10:00 in Baghdad (the tests' zone): "tonight" is 18 September 00:00 local.
const NOW = new Date(2026, 8, 17, 10, 0).getTime();
const TONIGHT = new Date(2026, 8, 18).getTime();

const due = (dueAt: number, amount: number, paid = 0, waived = 0) => ({ n: 1, dueAt, amount, paid, paidAt: null, waived, waivedAt: null });
const plan = (id: string, schedule: Rec[], extra: Rec = {}): Rec => ({ id, schedule, closedAt: null, voidedAt: null, ...extra });

describe('the debt figure', () => {
  it('counts the customers owing and adds up what they owe, in whole dinars', () => {
    const cases: Array<[string, Rec[], { owing: number; total: number }]> = [
      ['nobody', [], { owing: 0, total: 0 }],
      ['owing, settled and in credit', [{ id: 'a', debt: 150_000 }, { id: 'b', debt: 0 }, { id: 'c', debt: -40_000 }, { id: 'd', debt: 2_750 }], { owing: 2, total: 152_750 }],
      // A customer in credit is not a debt the shop is owed: it takes nothing off the others.
      ['credit never nets off', [{ id: 'a', debt: 1_000 }, { id: 'b', debt: -1_000 }], { owing: 1, total: 1_000 }],
      ['a voided customer owes nothing', [{ id: 'a', debt: 5_000, voidedAt: 1 }, { id: 'b', debt: 250 }], { owing: 1, total: 250 }],
      ['fractions are rounded per customer', [{ id: 'a', debt: 100.4 }, { id: 'b', debt: 100.5 }], { owing: 2, total: 201 }],
      ['a missing or unreadable debt is none', [{ id: 'a' }, { id: 'b', debt: 'x' }, { id: 'c', debt: null }], { owing: 0, total: 0 }],
    ];
    for (const [name, list, want] of cases) expect(debtFigure(list), name).toEqual(want);
  });
});

describe('the instalments figure', () => {
  it('counts plans with money left, what falls due by tonight and the late ones', () => {
    const cases: Array<[string, Rec[], { open: number; due: number; late: number }]> = [
      ['nothing', [], { open: 0, due: 0, late: 0 }],
      ['three days late, due today and next month', [plan('a', [due(NOW - 3 * DAY, 100), due(NOW + 3 * 3_600_000, 50), due(NOW + 30 * DAY, 70)])], { open: 1, due: 150, late: 1 }],
      ['due later today only: due, not late', [plan('a', [due(NOW + 60_000, 80), due(NOW + 30 * DAY, 80)])], { open: 1, due: 80, late: 0 }],
      // A day counts as late once a whole day has passed, as on the instalments screen.
      ['due yesterday evening: due, not yet late', [plan('a', [due(NOW - 16 * 3_600_000, 80)])], { open: 1, due: 80, late: 0 }],
      ['only what is still open of a part-paid or part-waived instalment', [plan('a', [due(NOW - 2 * DAY, 100, 40), due(NOW - DAY / 2, 100, 0, 30)])], { open: 1, due: 130, late: 1 }],
      ['due exactly at midnight tonight is tomorrow', [plan('a', [due(TONIGHT, 90), due(TONIGHT - 1, 10)])], { open: 1, due: 10, late: 0 }],
      ['running, nothing due yet', [plan('a', [due(NOW + 5 * DAY, 100)])], { open: 1, due: 0, late: 0 }],
      ['paid off, waived, closed or voided plans ask nothing', [
        plan('paid', [due(NOW - 40 * DAY, 100, 100)]),
        plan('waived', [due(NOW - 40 * DAY, 100, 0, 100)]),
        plan('closed', [due(NOW - 40 * DAY, 100)], { closedAt: NOW - DAY }),
        plan('voided', [due(NOW - 40 * DAY, 100)], { voidedAt: NOW - DAY }),
      ], { open: 0, due: 0, late: 0 }],
      ['a broken schedule counts nothing', [plan('a', [null as unknown as Rec]), { id: 'b', schedule: 'x' }], { open: 0, due: 0, late: 0 }],
    ];
    for (const [name, list, want] of cases) expect(plansFigure(list, NOW), name).toEqual(want);
  });
});

describe('the tiles on the store', () => {
  let prev: Adapter;
  let prevClock: Clock;
  let adapter: Adapter;
  beforeEach(() => {
    setLocalStore(memoryStorage());
    adapter = createMemoryAdapter('mock');
    prev = setActiveAdapter(adapter);
    prevClock = useClock(createClock({ wall: () => NOW, storage: memoryStorage }));
    lang.value = 'ku';
  });
  afterEach(() => {
    lang.value = 'ku';
    setActiveAdapter(prev);
    useClock(prevClock);
    setLocalStore(null);
  });

  const tile = (f: TileFigure | undefined) => f!();
  // Numbers are set apart from the right-to-left words around them.
  const I = (s: string | number) => `\u2066${s}\u2069`;

  it('show nothing on an empty shop', async () => {
    expect(await tile(customersModule.figures?.customers)).toBeNull();
    expect(await tile(debtModule.figures?.debt)).toBeNull();
  });

  it('say the figures in both languages', async () => {
    await adapter.create('customers', { id: 'c-1', name: 'A', debt: 1_250_000 });
    await adapter.create('customers', { id: 'c-2', name: 'B', debt: -5_000 });
    await adapter.create('instalments', plan('q-1', [due(NOW + 60_000, 75_000)]));
    await adapter.create('instalments', plan('q-2', [due(NOW + 9 * DAY, 75_000)]));
    expect(await tile(customersModule.figures?.customers)).toEqual({ text: `${I(2)} کڕیار` });
    expect(await tile(debtModule.figures?.debt)).toEqual({ text: `قەرزدار: ${I(1)} · ${I('1,250,000')} دینار` });
    lang.value = 'ar';
    expect(await tile(debtModule.figures?.debt)).toEqual({ text: `مديونين: ${I(1)} · ${I('1,250,000')} دينار` });
  });

  it('agree with the open work counted before the switches go off, on the demo shop', async () => {
    const set = makeSeed('demo', undefined, demoSteps());
    await adapter.load!(set as unknown as Record<string, Rec[]>);
    const records = (c: string) => (set as unknown as Record<string, Rec[]>)[c] ?? [];
    const debt = debtOpen.count(records as never, SEED_NOW);
    const plans = plansLive.count(records as never, SEED_NOW);
    expect(await readFigures.customers()).toBe(set.customers.length);
    expect(await readFigures.debt()).toEqual({ owing: debt.count, total: debt.amount });
    const f = await readFigures.plans(SEED_NOW);
    expect(f.open).toBe(plans.count);
    expect(f.due).toBeGreaterThan(0);
    expect(f.due).toBeLessThanOrEqual(plans.amount!);
  });
});
