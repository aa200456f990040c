/*
 * Benchmark (not part of the test pass): what the customers, debt and
 * instalments tiles cost each time home opens, on the demo shop and on a
 * shop ten times its size. The customers tile is a store count; the debt and
 * instalments tiles read every customer and every plan (the store can match
 * a field to values, not "more than" or a sum), so they are printed as a
 * ratio to the count.
 *
 * Both the in-page store (the practice shop) and the real store over the
 * bridge (kestrova-call in line mode; skipped when it is not built).
 *
 * Run: node frame/home_bench.mjs   (KESTROVA_CALL=path names another kestrova-call)
 */
import type { Adapter, BatchOp, Rec } from '../data/adapter';
import { createBridgeAdapter } from '../data/bridge';
import { createClock, useClock } from '../data/clock';
import { setActiveAdapter } from '../data/io';
import { createMemoryAdapter } from '../data/memory';
import { makeSeed, SEED_NOW, useDemoSteps } from '../data/seed';
import { memoryStorage, setLocalStore } from '../data/storage';
import { findKestrovaCall, openStoreBridge } from '../tests/harness/store_harness';
import { demoSteps, tileFigure } from './registry';

const RUNS = 30;
const TILES = ['customers', 'debt', 'instalments'] as const;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

async function timed(fn: () => Promise<unknown>): Promise<number> {
  await fn(); // warm
  const xs: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const t = performance.now();
    await fn();
    xs.push(performance.now() - t);
  }
  return median(xs);
}

/** Nine more copies of the demo's customers and plans, under new ids. */
function growth(): BatchOp[] {
  const set = makeSeed('demo', undefined, demoSteps());
  const ops: BatchOp[] = [];
  for (let k = 1; k <= 9; k += 1) {
    for (const c of set.customers) ops.push({ op: 'create', name: 'customers', dto: { ...c, id: `${c.id}-${k}`, phone: `${c.phone}${k}` } });
    for (const p of set.instalments) ops.push({ op: 'create', name: 'instalments', dto: { ...p, id: `${p.id}-${k}`, customerId: `${p.customerId}-${k}` } as Rec });
  }
  return ops;
}

async function survey(label: string, io: Adapter): Promise<void> {
  const base = await timed(() => io.count('customers'));
  const parts = [`count ${base.toFixed(2)} ms`];
  for (const id of TILES) {
    const f = tileFigure(id)!;
    const ms = await timed(f);
    parts.push(`${id} ${ms.toFixed(2)} ms (${(ms / Math.max(base, 0.01)).toFixed(1)}x count)`);
  }
  const n = await io.count('customers');
  const plans = await io.count('instalments');
  console.log(`${label} (${n} customers, ${plans} plans), median of ${RUNS}: ${parts.join(', ')}`);
}

async function run(label: string, io: Adapter): Promise<void> {
  const prev = setActiveAdapter(io);
  try {
    await io.seed('demo');
    await survey(`${label}, demo shop`, io);
    const ops = growth();
    for (let i = 0; i < ops.length; i += 500) await io.batch(ops.slice(i, i + 500));
    await survey(`${label}, ten times the demo`, io);
  } finally {
    setActiveAdapter(prev);
  }
}

export async function main(): Promise<void> {
  setLocalStore(memoryStorage());
  useClock(createClock({ wall: () => SEED_NOW, storage: memoryStorage }));
  useDemoSteps(demoSteps());
  await run('in-page store', createMemoryAdapter('mock'));
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('real store: build/tools/kestrova-call not found (run bash scripts/build.sh main, or set KESTROVA_CALL)');
    return;
  }
  const bridge = openStoreBridge(binary);
  try {
    await run('real store over the bridge', createBridgeAdapter({ vorn: () => bridge.vorn as never }));
  } finally {
    await bridge.close();
  }
}
