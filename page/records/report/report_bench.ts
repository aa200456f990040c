/*
 * Benchmark (not part of the test pass): the report and the home tiles
 * through the bridge adapter against the real store (kestrova-call in line
 * mode), on a shop's year: 50,000 invoices, 5,000 returns, 10,000 expenses
 * and 100,000 drawer movements, with customers, units, repairs and plans
 * around them. Every figure is the owner's (every section read).
 *
 *   month    opening the month report of the latest trading day
 *   step     stepping back a month (a month not read before)
 *   year     the whole year as one range
 *   home     every tile's figure, all asked at once as home asks them
 *
 * The drawer's movements are loaded once per session and kept (the shift
 * screen and the drawer tile load them at start); the first load is printed
 * on its own line.
 *
 * Run: node records/report/report_bench.mjs   (after bash scripts/build.sh main)
 * REPORT_BENCH_SCALE=0.05 runs the same on a small shop.
 */
import type { BatchOp, Query, Rec } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import type { CollectionName } from '../../data/collections';
import { createClock, useClock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createLedger, useLedger, type MovementInput } from '../../data/ledger';
import { createPersist, usePersist } from '../../data/persist';
import { memoryStorage, setLocalStore } from '../../data/storage';
import type { TileFigure } from '../../kit/module';
import { findKestrovaCall, openStoreBridge } from '../../tests/harness/store_harness';
import { pageReportDeps } from './deps';
import { reportModule } from './module';
import { addDays, newPeriod, stepPeriod, type Period } from './period';
import { sectionStates } from './rules';
import { loadReport, readCache } from './service';

const SCALE = Number(process.env.REPORT_BENCH_SCALE ?? 1) || 1;
const INVOICES = Math.round(50_000 * SCALE);
const RETURNS = Math.round(5_000 * SCALE);
const EXPENSES = Math.round(10_000 * SCALE);
const MOVEMENTS = Math.round(100_000 * SCALE);
const CUSTOMERS = Math.max(10, Math.round(3_000 * SCALE));
const UNITS = Math.max(10, Math.round(5_000 * SCALE));
const REPAIRS = Math.max(10, Math.round(3_000 * SCALE));
const PLANS = Math.max(5, Math.round(300 * SCALE));
const ITEMS = 400;
const BATCH = 1_000;
const TARGET = { month: 300, step: 300, year: 2_000, home: 50 };
const FIRST_DAY = '2026-01-01';
const DAYS = 365;

function stats(xs: number[]): { median: number; p95: number } {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p: number) => s[Math.min(s.length - 1, Math.floor(s.length * p))]!;
  return { median: at(0.5), p95: at(0.95) };
}

async function timed(runs: number, fn: (i: number) => Promise<unknown>): Promise<number[]> {
  const xs: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    await fn(i);
    xs.push(performance.now() - t);
  }
  return xs;
}

export async function main(): Promise<void> {
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('report bench: build/tools/kestrova-call not found (run bash scripts/build.sh main)');
    return;
  }
  setLocalStore(memoryStorage());
  const bridge = openStoreBridge(binary, { outbox: false });
  const END = Date.UTC(2026, 11, 31, 15);
  const t = END;
  const io = createBridgeAdapter({ vorn: () => bridge.vorn as never, now: () => t });
  const prev = setActiveAdapter(io);
  const storage = memoryStorage();
  useClock(createClock({ wall: () => t, storage: () => storage }));
  const persist = createPersist({ vorn: () => bridge.vorn as never, indexedDB: () => undefined, now: () => t });
  usePersist(persist);
  const seedLedger = createLedger({ kv: persist, now: () => t, training: () => false, deviceId: () => 'dev-bench', emit: () => {} });
  try {
    const stamp = { userId: 'u-owner', userName: 'Aras', shiftId: null, siteId: 'site-1', shopId: 'shop-b', deviceId: 'dev-bench' };
    const dayOf = (n: number, count: number) => addDays(FIRST_DAY, Math.floor((n * DAYS) / count));
    const atOf = (day: string, n: number) => Date.parse(day + 'T06:00:00Z') + (n % 600) * 60_000;
    const put = async (name: CollectionName, count: number, dto: (n: number) => Rec) => {
      for (let start = 0; start < count; start += BATCH) {
        const ops: BatchOp[] = [];
        for (let n = start; n < Math.min(count, start + BATCH); n += 1) ops.push({ op: 'create', name, dto: { ...stamp, ...dto(n) } });
        await io.batch(ops);
      }
    };
    const t0 = performance.now();
    await put('customers', CUSTOMERS, (n) => ({ id: `c-${n}`, name: `Customer ${n}`, phone: '0750' + String(n).padStart(7, '0'), debt: n % 5 === 0 ? 50_000 + n : n % 17 === 0 ? -10_000 : 0 }));
    await put('invoices', INVOICES, (n) => {
      const day = dayOf(n, INVOICES);
      const price = 150_000 + (n % 40) * 25_000;
      return {
        id: `s-${String(n).padStart(6, '0')}`, no: `S${1001 + n}`, at: atOf(day, n), day, userName: ['Aras', 'Diyar', 'Zhila', 'Hemn'][n % 4],
        customerId: n % 3 ? `c-${n % CUSTOMERS}` : null, customerName: n % 3 ? `Customer ${n % CUSTOMERS}` : '',
        lines: [
          { kind: 'unit', name: `Samsung Model ${n % 60}`, qty: 1, price, total: price, cost: Math.round(price * 0.8) },
          ...(n % 4 === 0 ? [{ kind: 'item', name: 'Case', qty: 2, price: 10_000, total: 20_000, cost: n % 8 === 0 ? 0 : 4_000 }] : []),
        ],
        total: price + (n % 4 === 0 ? 20_000 : 0), paid: price, mode: 'cash', state: 'paid',
        tenders: [{ method: n % 5 ? 'cash' : 'card', amount: price, currency: 'IQD', rate: 1, ref: null, value: price }],
      };
    });
    await put('returns', RETURNS, (n) => {
      const day = dayOf(n, RETURNS);
      return { id: `r-${n}`, no: `R-${101 + n}`, at: atOf(day, n), day, amount: 75_000, cashAmount: n % 3 ? 75_000 : 0, debtAmount: n % 3 ? 0 : 75_000, customerName: `Customer ${n % CUSTOMERS}` };
    });
    await put('costs', EXPENSES, (n) => {
      const day = dayOf(n, EXPENSES);
      return { id: `e-${n}`, at: atOf(day, n), day, category: 'other', amount: 5_000 + (n % 10) * 1_000, note: `Expense ${n}`, fromDrawer: true };
    });
    await put('units', UNITS, (n) => ({
      id: `u-${n}`, imei: String(350000000000000 + n), modelName: `Samsung Model ${n % 60}`, storage: '128GB', status: 'stock', cost: 400_000,
      receivedAt: END - (n % 200) * 86_400_000,
    }));
    await put('repairs', REPAIRS, (n) => {
      const day = dayOf(n, REPAIRS);
      const state = n % 10 === 0 ? 'ready' : n % 10 === 1 ? 'working' : 'collected';
      return { id: `j-${n}`, no: `J-${501 + n}`, at: atOf(day, n), day, collectedDay: state === 'collected' ? day : null, state, final: 60_000, technicianName: n % 2 ? 'Sarwar' : 'Dilan', parts: [{ cost: 20_000, qty: 1 }], reopenedFrom: n % 13 === 0 ? 'j-0' : null };
    });
    await put('items', ITEMS, (n) => ({ id: `i-${n}`, kind: n % 4 === 0 ? 'part' : 'accessory', name: `Item ${n}`, qty: n % 9, reorderAt: 5 }));
    await put('instalments', PLANS, (n) => ({
      id: `q-${n}`, no: `Q-${101 + n}`, customerId: `c-${n % CUSTOMERS}`,
      schedule: [1, 2, 3].map((k) => ({ n: k, dueAt: END + (k * 30 - (n % 60)) * 86_400_000, amount: 100_000, paid: 0, waived: 0 })),
    }));
    const seedRecords = performance.now() - t0;
    const t1 = performance.now();
    const kinds: Array<[string, number]> = [['sale', 1], ['sale', 1], ['sale', 1], ['debtIn', 1], ['refund', 1], ['expense', 1], ['payout', 1], ['deposit', 1], ['withdraw', 1], ['adjust', -1]];
    for (let n = 0; n < MOVEMENTS; n += 256) {
      const moves: MovementInput[] = Array.from({ length: Math.min(256, MOVEMENTS - n) }, (_, i) => {
        const [kind, sign] = kinds[(n + i) % kinds.length]!;
        return { kind, amount: sign * (10_000 + ((n + i) % 50) * 1_000), refId: `x-${n + i}`, note: null, stamp: { ...stamp, at: 0 } };
      });
      await seedLedger.appendAll(moves);
    }
    console.log(`seeded ${INVOICES} invoices, ${RETURNS} returns, ${EXPENSES} expenses, ${CUSTOMERS} customers, ${UNITS} units, ${REPAIRS} repairs, ${PLANS} plans in ${(seedRecords / 1000).toFixed(1)} s; ${MOVEMENTS} ledger movements in ${((performance.now() - t1) / 1000).toFixed(1)} s`);

    // A fresh ledger, as a new session of the till finds it.
    useLedger(createLedger({ kv: persist, now: () => t, training: () => false, deviceId: () => 'dev-bench', emit: () => {} }));
    const deps = pageReportDeps();
    const owner = sectionStates(() => true, () => true);
    const bare = stats(await timed(15, () => io.get('invoices', 's-000001')));
    console.log(`one store call (a get) over the bridge: median ${bare.median.toFixed(2)} ms`);
    const cold = await timed(1, () => deps.movements());
    console.log(`first load of the drawer's ${MOVEMENTS} movements in a session: ${cold[0]!.toFixed(0)} ms`);

    // Where one opening of the month spends its time, read by read.
    const spent: string[] = [];
    const traced = { ...deps, list: async (c: CollectionName, q?: Query) => {
      const t2 = performance.now();
      const rows = await deps.list(c, q);
      spent.push(`${c}${q?.in?.day ? ` (${q.in.day.length} days)` : ''} ${rows.length} in ${(performance.now() - t2).toFixed(0)} ms`);
      return rows;
    } };
    const month = newPeriod('month', '2026-12-31');
    await loadReport(month, owner, traced);
    console.log(`one opening of the month, read by read: ${spent.join('; ')}`);

    // As the screen does it: a cache for the screen's life, the figures first, then the period before for the chart.
    const screen = () => {
      const cache = readCache(deps.list);
      return { ...deps, list: cache.list };
    };
    const opened: number[] = [];
    const compared: number[] = [];
    for (let i = 0; i < 7; i += 1) {
      const d = screen();
      const t2 = performance.now();
      await loadReport(month, owner, d, { before: false, rest: false });
      opened.push(performance.now() - t2);
      await loadReport(month, owner, d);
      compared.push(performance.now() - t2);
    }
    const d = screen();
    let p: Period = month;
    await loadReport(p, owner, d);
    const step: number[] = [];
    const stepShown: number[] = [];
    for (let i = 0; i < 7; i += 1) {
      p = stepPeriod(p, -1);
      const t2 = performance.now();
      await loadReport(p, owner, d, { before: false, rest: false });
      stepShown.push(performance.now() - t2);
      await loadReport(p, owner, d);
      step.push(performance.now() - t2);
    }
    const yearRange: Period = { mode: 'range', anchor: '2026-12-31', from: FIRST_DAY, to: '2026-12-31', changed: true };
    const year = await timed(3, () => loadReport(yearRange, owner, screen()));
    const tiles = ['sale', 'invoices', 'stock', 'repairs', 'instalments'].map((id) => reportModule.figures![id] as TileFigure);
    await Promise.all(tiles.map((f) => f()));
    const home = await timed(15, () => Promise.all(tiles.map((f) => f())));
    const each = await Promise.all(['sale', 'invoices', 'stock', 'repairs', 'instalments'].map(async (id) => {
      const f = reportModule.figures![id] as TileFigure;
      return `${id} ${stats(await timed(9, () => f())).median.toFixed(1)} ms`;
    }));

    const line = (label: string, xs: number[], target: number) => {
      const s = stats(xs);
      console.log(`${label.padEnd(34)} median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms: ${(s.median / target).toFixed(2)} of the ${target} ms target`);
    };
    line('month report, figures shown', opened, TARGET.month);
    line('  the whole screen', compared, TARGET.month);
    line('stepping back a month, figures shown', stepShown, TARGET.step);
    line('  the whole screen', step, TARGET.step);
    line('the whole year', year, TARGET.year);
    line('home tiles, all at once', home, TARGET.home);
    console.log(`home tiles one by one: ${each.join(', ')}`);
  } finally {
    setActiveAdapter(prev);
    await bridge.close();
  }
}
