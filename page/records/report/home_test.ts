import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Query, Rec } from '../../data/adapter';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { DAY } from '../../data/record';
import { memoryStorage, setLocalStore } from '../../data/storage';
import type { TileFigure } from '../../kit/module';
import { lang } from '../../kit/text';
import { benchCounts, dayTakings, lowItems, probeWindows, tradingDay } from './home';
import { reportModule } from './module';
import { probeDeps } from './service';

describe('home rules', () => {
  it.each([
    ['quantity 0 is short without a reorder level', [{ kind: 'accessory', qty: 0 }], 1],
    ['below nothing: a negative count is short', [{ qty: -2 }], 1],
    ['at the reorder level is short', [{ kind: 'accessory', qty: 5, reorderAt: 5 }], 1],
    ['above it is not', [{ kind: 'accessory', qty: 6, reorderAt: 5 }], 0],
    ['no reorder level and some left is not', [{ kind: 'accessory', qty: 3 }], 0],
    ['a part is not an accessory; voided items count for nothing', [{ kind: 'part', qty: 0 }, { kind: 'accessory', qty: 0, voidedAt: 1 }], 0],
  ] as const)('accessories: %s', (_name, items, n) => {
    expect(lowItems(items as unknown as Rec[], 'accessory')).toHaveLength(n);
  });

  it('counts ready jobs and the bench apart; collected and voided jobs are neither', () => {
    const jobs = ['ready', 'ready', 'received', 'diagnosed', 'waiting', 'working', 'collected', 'refused'].map((state) => ({ state, voidedAt: null }));
    expect(benchCounts([...jobs, { state: 'ready', voidedAt: 1 }])).toEqual({ ready: 2, bench: 4 });
  });

  it('sums one day\'s takings', () => {
    const inv = [{ day: 'd1', total: 100 }, { day: 'd1', total: 50.4 }, { day: 'd2', total: 9 }, { day: 'd1', total: 7, voidedAt: 1 }];
    expect(dayTakings(inv, 'd1')).toEqual({ sales: 150, count: 2 });
  });

  it('looks back a week, then a month at a time, to a year', () => {
    const w = probeWindows('2026-03-10');
    expect([w[0]![0], w[0]!.at(-1), w[1]![0], w.flat().length, new Set(w.flat()).size]).toEqual(['2026-03-10', '2026-03-04', '2026-03-03', 379, 379]);
  });
});

describe('finding the latest trading day through the day index', () => {
  const shop = (days: string[]) => {
    const asked: Query[] = [];
    const invoices = days.map((day, i) => ({ id: 's' + i, day, at: Date.parse(day + 'T09:00:00Z') + i, total: 1000, voidedAt: null }));
    const list = async (_c: string, q: Query = {}) => {
      asked.push(q);
      let rows = invoices.filter((r) => (!q.in?.day || q.in.day.includes(r.day)) && (!q.eq?.day || q.eq.day === r.day));
      if (q.sort) rows = [...rows].sort((a, b) => b.at - a.at);
      return q.limit ? rows.slice(0, q.limit) : rows;
    };
    return { asked, deps: probeDeps({ list: list as never }) };
  };

  it.each([
    ['sold today: one probe, then the day', ['2026-03-01', '2026-03-10', '2026-03-10'], '2026-03-10', 2, 2],
    ['last sale five weeks ago', ['2026-02-01', '2026-02-03'], '2026-02-03', 4, 1],
    ['a clock a day behind the last sale', ['2026-03-11'], '2026-03-11', 2, 1],
    ['nothing for over a year: one sorted read', ['2024-01-05'], '2024-01-05', 16, 1],
    ['no invoices at all', [], null, 15, 0],
  ] as const)('%s', async (_name, days, want, reads, count) => {
    const { asked, deps } = shop([...days]);
    const d = await tradingDay('2026-03-10', deps);
    expect([d.day, d.invoices.length, asked.length]).toEqual([want, count, reads]);
    // Only the last resort reads without naming days.
    expect(asked.filter((q) => !q.in?.day && !q.eq?.day).length).toBe(days.length && want === '2024-01-05' ? 1 : want ? 0 : 1);
  });
});

describe('the home tiles on the store', () => {
  const NOW = new Date(2026, 2, 10, 15, 0).getTime();
  let prev: Adapter;
  let prevClock: Clock;
  let adapter: Adapter;
  const tile = (id: string) => (reportModule.figures?.[id] as TileFigure)();
  const I = (s: string | number) => `\u2066${s}\u2069`;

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

  it('show nothing on an empty shop', async () => {
    for (const id of ['sale', 'invoices', 'stock', 'repairs', 'instalments']) expect(await tile(id), id).toBeNull();
  });

  it('follow the table in both languages', async () => {
    const day = (d: number, h = 11) => new Date(2026, 2, d, h).getTime();
    // The latest trading day is 8 March (nothing sold on the 9th or 10th yet).
    for (const [at, total] of [[day(7), 900_000], [day(8), 250_000], [day(8, 17), 150_000]] as const) {
      await adapter.create('invoices', { at, day: `2026-03-0${new Date(at).getDate()}`, total, lines: [] });
    }
    await adapter.create('items', { kind: 'accessory', qty: 2, reorderAt: 5 });
    await adapter.create('items', { qty: 40, reorderAt: 5 });
    await adapter.create('units', { status: 'stock' });
    await adapter.create('repairs', { state: 'received' });
    await adapter.create('repairs', { state: 'working' });
    const due = (at: number) => ({ schedule: [{ n: 1, dueAt: at, amount: 50_000, paid: 0, waived: 0 }], voidedAt: null });
    // Within a week of the last sale (17:00 on 8 March), late, and a month away.
    await adapter.create('instalments', due(day(14)));
    await adapter.create('instalments', due(day(1) - 3 * DAY));
    await adapter.create('instalments', due(day(8) + 40 * DAY));

    expect(await tile('sale')).toEqual({ text: `فرۆشتنی ئەمڕۆ: ${I('400,000')} دینار` });
    expect(await tile('invoices')).toEqual({ text: `پسوولەی ئەمڕۆ: ${I(2)}` });
    expect(await tile('stock')).toEqual({ text: `کەم: ${I(1)}`, warn: true });
    expect(await tile('repairs')).toEqual({ text: `لەسەر مێز: ${I(2)}`, warn: false });
    expect(await tile('instalments')).toEqual({ text: `کاتی هاتووە: ${I(2)}`, warn: true });

    lang.value = 'ar';
    await adapter.create('repairs', { state: 'ready' });
    const [item] = await adapter.list('items', { eq: { reorderAt: 5 } });
    await adapter.update('items', item!.id, { qty: 9 });
    expect(await tile('repairs')).toEqual({ text: `جاهز: ${I(1)}`, warn: false });
    // No accessory short any more: the devices in stock.
    expect(await tile('stock')).toEqual({ text: `بالمخزن: ${I(1)}` });
    expect(await tile('sale')).toEqual({ text: `مبيعات اليوم: ${I('400,000')} دينار` });
  });
});
