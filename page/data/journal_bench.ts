/*
 * Benchmark (not part of the test pass): the journal over the bridge adapter
 * against the real store, through `kestrova-call` in line mode with the
 * outbox on, as a till with a vendor identity runs.
 *
 * The journal is one key-value value rewritten whole on every append, so the
 * cost of one append grows with the journal. The chain is grown to 20,000
 * entries in batches (appendAll: one write per batch, the same stored form),
 * and single appends are timed at 1,000, 10,000 and 20,000 entries, with the
 * bytes each one queues in the outbox.
 *
 * Run: node data/journal_bench.mjs   (after bash scripts/build.sh main)
 */
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { findKestrovaCall, openStoreBridge } from '../tests/harness/store_harness';
import { createJournal, type AppendInput } from './journal';
import { createPersist } from './persist';

const CHECKPOINTS = [1_000, 10_000, 20_000];
const SAMPLES = 15;
const BATCH = 500;

function outbox(dataDir: string): { bytes: number; ops: number } {
  const out = execFileSync('sqlite3', [join(dataDir, 'shop.sqlite'), 'SELECT COALESCE(SUM(length(doc)),0), COUNT(*) FROM sync_outbox'], { encoding: 'utf8' });
  const [bytes, ops] = out.trim().split('|').map(Number);
  return { bytes: bytes ?? 0, ops: ops ?? 0 };
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function entry(i: number): AppendInput {
  // A typical sale entry: stamp, type, severity and a small payload.
  return {
    type: 'invoices.create',
    severity: 'info',
    payload: { id: 's-' + String(i).padStart(6, '0'), amount: 125_000 + (i % 17) * 250 },
    stamp: {
      userId: '5c0e8a54-6f1d-4c1e-9a3b-2f7d9e4b8c01', userName: 'ئاری', shiftId: 's-000123', siteId: 'site-1',
      shopId: 'shop-3f9a1c2e-7b4d-4e8f-a6c5-1d2e3f4a5b6c', deviceId: '8d7c6b5a-4e3f-4a1b-9c8d-7e6f5a4b3c2d', at: 0,
    },
  };
}

export async function main(): Promise<void> {
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('journal bench: build/tools/kestrova-call not found (run bash scripts/build.sh main)');
    return;
  }
  const bridge = openStoreBridge(binary, { outbox: true });
  try {
    const persist = createPersist({ vorn: () => bridge.vorn, indexedDB: () => undefined });
    let t = Date.UTC(2026, 8, 17, 7);
    const journal = createJournal({ kv: persist, now: () => (t += 1000), emit: () => {}, training: () => false });
    let n = 0;
    console.log(`entries  append_ms(median of ${SAMPLES})  outbox_bytes/append  outbox_ops/append  journal_bytes  stringify_ms  dataWrite_ms`);
    for (const target of CHECKPOINTS) {
      while (n < target - SAMPLES) {
        const k = Math.min(BATCH, target - SAMPLES - n);
        await journal.appendAll(Array.from({ length: k }, (_, i) => entry(n + i)));
        n += k;
      }
      const times: number[] = [];
      const before = outbox(bridge.dataDir);
      for (let i = 0; i < SAMPLES; i++) {
        const t0 = performance.now();
        await journal.append(entry(n));
        times.push(performance.now() - t0);
        n++;
      }
      const after = outbox(bridge.dataDir);
      const value = await persist.get('journal');
      const stored = JSON.stringify(value).length;
      // Where the time goes: the page's own work (JSON text of the whole
      // journal) against one plain key-value write of the same value.
      const s0 = performance.now();
      JSON.stringify({ schemaVersion: 2, data: value, writtenAt: null });
      const stringifyMs = performance.now() - s0;
      const w0 = performance.now();
      await persist.set('bench.copy', value);
      const writeMs = performance.now() - w0;
      console.log(
        `${String(n).padStart(7)}  ${median(times).toFixed(2).padStart(10)}  ${String(Math.round((after.bytes - before.bytes) / SAMPLES)).padStart(18)}` +
        `  ${((after.ops - before.ops) / SAMPLES).toFixed(1).padStart(17)}  ${String(stored).padStart(13)}` +
        `  ${stringifyMs.toFixed(1).padStart(12)}  ${writeMs.toFixed(1).padStart(13)}`,
      );
    }
    const v = await journal.verify();
    console.log(`verify: ok=${v.ok} length=${v.length}`);
  } finally {
    await bridge.close();
  }
}
