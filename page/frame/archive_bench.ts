/*
 * Benchmark (not part of the test pass): the sealed shop archive at the size
 * of a real shop, through the bridge adapter against the real store
 * (kestrova-call in line mode, outbox on): 50,000 invoices, 50,000 units and
 * a 100,000-entry journal.
 *
 * Export: from the first call to the sealed file's parts ready to download.
 * Restore: from the file's text to the store replaced (checks, opening,
 * staging in chunks, the snapshot backup, one transaction). For each, the
 * wall time and the peak resident memory this process gained while it ran
 * (Node stands in for the page's web process: the same page code, the same
 * Web Crypto calls, the same chunked channel calls), against the targets:
 * under 30 s each, peak under 4 times the file's size.
 *
 * Run: node frame/archive_bench.mjs   (after bash scripts/build.sh main);
 * ARCHIVE_BENCH_SCALE=0.02 runs the same path on a small shop.
 */
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createBridgeAdapter } from '../data/bridge';
import { createJournal } from '../data/journal';
import { createPersist } from '../data/persist';
import type { ActionContext } from '../data/stamp';
import { memoryStorage } from '../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../tests/harness/store_harness';
import { applyArchive, archiveStoreFor, checkArchive, exportArchive, openArchive, type CheckedFile } from './archive';

const SCALE = Number(process.env.ARCHIVE_BENCH_SCALE ?? 1) || 1;
const INVOICES = Math.round(50_000 * SCALE);
const UNITS = Math.round(50_000 * SCALE);
const JOURNAL = Math.max(100, Math.round(100_000 * SCALE));
const BATCH = 1_000;
const TARGET_S = 30;
const TARGET_MEMORY = 4;
const PASSWORD = 'bench-password-1';
const AT = Date.UTC(2026, 5, 1, 7);

const ctx = {
  user: null,
  stamp: { userId: 'u-owner', userName: 'ئاراس کەریم', shiftId: 'sh-1', siteId: 'site-1', shopId: 'shop-bench', deviceId: 'dev-bench', at: AT },
  readOnly: false,
} as unknown as ActionContext;

/** Resident memory now and its peak since the last reset, in bytes (Linux). */
function memory(pid: number | 'self' = 'self'): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

/** Starts a new peak: writing 5 to clear_refs resets VmHWM to the current RSS. */
function resetPeak(pid: number | 'self' = 'self'): void {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

const mb = (n: number) => (n / 1048576).toFixed(1) + ' MB';

function invoice(i: number) {
  return {
    id: `s-${i}`, no: `S${1001 + i}`, at: String(AT + i * 60_000), total: '475000', paid: '475000', items: '2',
    customerId: `c-${i % 2000}`, userId: 'u-cashier', userName: 'دیار حەسەن', shiftId: `sh-${i % 400}`, siteId: 'site-1',
    day: '2026-06-01', currency: 'IQD', rate: '1', rateAt: '0',
    lines: [
      { kind: 'unit', unitId: `u-${i}`, imei: String(350000000000000 + i), name: 'Samsung Galaxy A55 128GB', price: 450000, qty: 1 },
      { kind: 'item', itemId: `i-${i % 500}`, name: 'شاحنی خێرا 25W', price: 25000, qty: 1 },
    ],
    tenders: [{ method: 'cash', amount: 475000, currency: 'IQD', rate: 1, ref: null }],
    tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
  };
}

function unit(i: number) {
  return {
    id: `u-${i}`, modelId: `m-${i % 300}`, imei: String(350000000000000 + i), imei2: String(350000000500000 + i),
    cost: '410000', price: '450000', status: i % 3 === 0 ? 'inStock' : 'sold', condition: 'new', grade: 'A',
    batteryHealth: '100', color: 'ڕەش', storage: '128GB', receivedAt: String(AT - 86_400_000), soldAt: String(AT + i * 60_000),
    siteId: 'site-1', supplierId: `k-${i % 40}`,
  };
}

async function fill(b: StoreBridge): Promise<void> {
  const t0 = performance.now();
  for (const [name, make, n] of [['invoices', invoice, INVOICES], ['units', unit, UNITS]] as const) {
    for (let from = 0; from < n; from += BATCH) {
      const ops = [];
      for (let i = from; i < Math.min(n, from + BATCH); i++) ops.push({ op: 'create', name, dto: make(i) });
      const r = await b.vorn.batch(ops, AT);
      if (r && typeof r === 'object' && 'error' in r) throw new Error(String((r as { error: unknown }).error));
    }
  }
  let t = AT;
  const kv = createPersist({ vorn: () => b.vorn as never, indexedDB: () => undefined, now: () => t });
  const journal = createJournal({ kv, now: () => (t += 1000), emit: () => {}, training: () => false });
  for (let from = 0; from < JOURNAL; from += BATCH) {
    const k = Math.min(BATCH, JOURNAL - from);
    await journal.appendAll(Array.from({ length: k }, (_, i) => ({
      type: 'sale.made', severity: 'info', payload: { no: `S${1001 + from + i}`, total: 475000, lines: 2 }, stamp: ctx.stamp,
    })));
  }
  console.log(`shop filled in ${((performance.now() - t0) / 1000).toFixed(1)} s: ${INVOICES} invoices, ${UNITS} units, ${JOURNAL} journal entries`);
}

export async function main(): Promise<void> {
  const binary = findKestrovaCall();
  if (!binary) throw new Error('build/tools/kestrova-call not found: build it with scripts/build.sh main');
  const src = openStoreBridge(binary, { outbox: true });
  const dst = openStoreBridge(binary, { outbox: true });
  const path = join(tmpdir(), `kv-archive-bench-${process.pid}.vorn.json`);
  try {
    await fill(src);
    const io = createBridgeAdapter({ vorn: () => src.vorn as never, now: () => AT });
    const kv = createPersist({ vorn: () => src.vorn as never, indexedDB: () => undefined, now: () => AT });
    globalThis.gc?.();

    const before = memory();
    resetPeak();
    let t0 = performance.now();
    const steps = new Map<string, number>();
    const file = await exportArchive({
      password: PASSWORD, confirm: PASSWORD, ctx, store: archiveStoreFor(io, kv), shop: { id: 'shop-bench', name: 'دوکانی تاقیکردنەوە' },
      local: memoryStorage(), now: () => AT, progress: (s) => { if (!steps.has(s)) steps.set(s, performance.now() - t0); },
    });
    const exportS = (performance.now() - t0) / 1000;
    const exportPeak = memory().peak - before.rss;
    // The page hands the parts to a download as they are; here they go to a file.
    writeFileSync(path, file.parts.join(''));
    const size = file.bytes;
    const firsts = [...steps].map(([s, ms]) => `${s} from ${(ms / 1000).toFixed(1)} s`).join(', ');
    console.log(`file: ${mb(size)} (${Object.values(file.header.counts.collections).reduce((a, b) => a + b, 0)} records, ${file.header.counts.blobs.length} keys)`);
    console.log(`export: ${exportS.toFixed(1)} s (${firsts}); time / ${TARGET_S} s = ${(exportS / TARGET_S).toFixed(2)}; ` +
      `peak memory gained ${mb(exportPeak)} = ${(exportPeak / size).toFixed(2)}x the file (target < ${TARGET_MEMORY}x)`);

    globalThis.gc?.();
    const beforeRestore = memory();
    resetPeak();
    resetPeak(dst.store.pid);
    t0 = performance.now();
    const text = readFileSync(path, 'utf8');
    const target = createBridgeAdapter({ vorn: () => dst.vorn as never, now: () => AT });
    const checked = checkArchive(text, null) as CheckedFile;
    if (!checked.ok) throw new Error('the file did not check');
    const opened = await openArchive(checked, PASSWORD, null, archiveStoreFor(target, createPersist({ vorn: () => dst.vorn as never, indexedDB: () => undefined })));
    if (!opened.ok) throw new Error('the file did not open: ' + opened.reason);
    const staged = (performance.now() - t0) / 1000;
    const applied = await applyArchive(opened.header, opened.staged, memoryStorage());
    const restoreS = (performance.now() - t0) / 1000;
    const restorePeak = memory().peak - beforeRestore.rss;
    const shell = memory(dst.store.pid);
    console.log(`restore: ${restoreS.toFixed(1)} s (opened and staged by ${staged.toFixed(1)} s; ${applied.records} records, ${applied.blobs} keys, snapshot ${mb(applied.backup?.bytes ?? 0)}); ` +
      `time / ${TARGET_S} s = ${(restoreS / TARGET_S).toFixed(2)}; peak memory gained ${mb(restorePeak)} = ${(restorePeak / size).toFixed(2)}x the file (target < ${TARGET_MEMORY}x)`);
    console.log(`the shell's process during the restore: peak ${mb(shell.peak)}`);
  } finally {
    rmSync(path, { force: true });
    await src.close();
    await dst.close();
  }
}
