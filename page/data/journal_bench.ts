/*
 * Benchmark (not part of the test pass): the journal and the drawer ledger
 * over the bridge adapter against the real store, through `kestrova-call`
 * in line mode with the outbox on, as a till with a vendor identity runs.
 *
 * Both logs are kept in bounded segments, so one append should cost the
 * same at any length. Measured:
 *  - one journal append at 1,000, 20,000 and 100,000 entries (median of
 *    single appends), with the outbox bytes and ops each one queues;
 *  - outbox bytes per append averaged over 1,000 appends;
 *  - one ledger append at 50,000 movements;
 *  - the page's boot path (bootAdapter: migrations, seed check, the
 *    journal's start-up check, adoptLocal) over a 100,000-entry journal
 *    against an empty store;
 *  - a full `verify` of 100,000 entries (every segment read, every entry
 *    rehashed);
 *  - the migration of a 20,000-entry single-value journal, and the same
 *    migration killed with SIGKILL in the middle and run again.
 *
 * Logs are grown with appendAll (one write per batch, the same stored form).
 *
 * Run: node data/journal_bench.mjs   (after bash scripts/build.sh main)
 */
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { findKestrovaCall, openStoreBridge, REPO_ROOT, type StoreBridge } from '../tests/harness/store_harness';
import { bootAdapter } from './boot';
import { createBridgeAdapter } from './bridge';
import { setActiveAdapter } from './io';
import { canonical, createJournal, installJournal, useJournal, ZERO_HASH, type AppendInput, type JournalEntry } from './journal';
import { createLedger, type MovementInput } from './ledger';
import { runMigrations } from './migrations';
import { createPersist, usePersist, type Persist } from './persist';
import { memoryStorage, setLocalStore } from './storage';

const SAMPLES = 15;
const DEVICE = '8d7c6b5a-4e3f-4a1b-9c8d-7e6f5a4b3c2d';
const STAMP = {
  userId: '5c0e8a54-6f1d-4c1e-9a3b-2f7d9e4b8c01', userName: 'ئاری', shiftId: 's-000123', siteId: 'site-1',
  shopId: 'shop-3f9a1c2e-7b4d-4e8f-a6c5-1d2e3f4a5b6c', deviceId: DEVICE, at: 0,
};

function sql(dataDir: string, query: string): string {
  return execFileSync('sqlite3', [join(dataDir, 'shop.sqlite'), query], { encoding: 'utf8' }).trim();
}

function outbox(dataDir: string): { bytes: number; ops: number } {
  const [bytes, ops] = sql(dataDir, 'SELECT COALESCE(SUM(length(doc)),0), COUNT(*) FROM sync_outbox').split('|').map(Number);
  return { bytes: bytes ?? 0, ops: ops ?? 0 };
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
}

function entry(i: number): AppendInput {
  // A typical sale entry: stamp, type, severity and a small payload.
  return { type: 'invoices.create', severity: 'info', payload: { id: 's-' + String(i).padStart(6, '0'), amount: 125_000 + (i % 17) * 250 }, stamp: STAMP };
}

function movement(i: number): MovementInput {
  return { kind: 'sale', amount: 125_000 + (i % 17) * 250, refId: 'i-' + String(i).padStart(6, '0'), note: 'S' + (1001 + i), stamp: STAMP };
}

function bridgePersist(bridge: StoreBridge): Persist {
  return createPersist({ vorn: () => bridge.vorn as never, indexedDB: () => undefined });
}

const ms = (t0: number) => performance.now() - t0;

async function journalAppends(binary: string): Promise<StoreBridge> {
  const bridge = openStoreBridge(binary, { outbox: true });
  const persist = bridgePersist(bridge);
  let t = Date.UTC(2026, 8, 17, 7);
  const journal = createJournal({ kv: persist, now: () => (t += 1000), emit: () => {}, training: () => false });
  let n = 0;
  const grow = async (target: number) => {
    while (n < target) {
      const k = Math.min(50 - (n % 50), target - n);
      await journal.appendAll(Array.from({ length: k }, (_, i) => entry(n + i)));
      n += k;
    }
  };
  console.log('journal: one append (median of ' + SAMPLES + ')');
  console.log('  entries   append_ms   outbox_bytes/append   outbox_ops/append');
  const checkpoints = [1_000, 20_000, 100_000];
  for (const target of checkpoints) {
    await grow(target - SAMPLES);
    const times: number[] = [];
    const before = outbox(bridge.dataDir);
    for (let i = 0; i < SAMPLES; i++) {
      const t0 = performance.now();
      await journal.append(entry(n));
      times.push(ms(t0));
      n++;
    }
    const after = outbox(bridge.dataDir);
    console.log(`  ${String(n).padStart(7)}  ${median(times).toFixed(2).padStart(10)}  ${String(Math.round((after.bytes - before.bytes) / SAMPLES)).padStart(20)}  ${((after.ops - before.ops) / SAMPLES).toFixed(1).padStart(18)}`);
    if (target === 1_000) {
      // Bytes queued per append over 1,000 appends in a row (every position in a segment).
      const b0 = outbox(bridge.dataDir);
      for (let i = 0; i < 1_000; i++) await journal.append(entry(n++));
      const b1 = outbox(bridge.dataDir);
      console.log(`  outbox bytes per append over 1,000 appends (${n - 1_000} to ${n}): ${Math.round((b1.bytes - b0.bytes) / 1_000)} (${((b1.ops - b0.ops) / 1_000).toFixed(1)} ops each)`);
    }
  }
  return bridge;
}

async function ledgerAppends(binary: string): Promise<void> {
  const bridge = openStoreBridge(binary, { outbox: true });
  try {
    const persist = bridgePersist(bridge);
    // An hour between writes: 50,000 movements, 64 a write, span about a month.
    let t = Date.UTC(2026, 8, 17, 7);
    const ledger = createLedger({ kv: persist, now: () => (t += 3_600_000), emit: () => {}, training: () => false, deviceId: () => DEVICE, businessDay: (x) => new Date(x).toISOString().slice(0, 10) });
    let n = 0;
    const target = 50_000 - SAMPLES;
    while (n < target) {
      const k = Math.min(64 - (n % 64), target - n);
      await ledger.appendAll(Array.from({ length: k }, (_, i) => movement(n + i)));
      n += k;
    }
    const times: number[] = [];
    const before = outbox(bridge.dataDir);
    for (let i = 0; i < SAMPLES; i++) {
      const t0 = performance.now();
      await ledger.append('sale', 125_000, 'i-x' + i, '', STAMP);
      times.push(ms(t0));
    }
    const after = outbox(bridge.dataDir);
    console.log(`ledger: one append at ${await ledger.count()} movements: ${median(times).toFixed(2)} ms (median of ${SAMPLES}), ${Math.round((after.bytes - before.bytes) / SAMPLES)} outbox bytes per append`);
    const fresh = createLedger({ kv: bridgePersist(bridge), now: () => t, emit: () => {}, training: () => false, deviceId: () => DEVICE, businessDay: (x) => new Date(x).toISOString().slice(0, 10) });
    const t0 = performance.now();
    const today = await fresh.expected(new Date(t).toISOString().slice(0, 10));
    console.log(`ledger: expected() of today on a fresh page (reads the recent segments only): ${ms(t0).toFixed(1)} ms, ${today.count} movements`);
  } finally {
    await bridge.close();
  }
}

/** The page's boot over a store: fresh page objects each time, as after a restart. */
async function bootOnce(bridge: StoreBridge): Promise<number> {
  setLocalStore(memoryStorage());
  const p = bridgePersist(bridge);
  usePersist(p);
  setActiveAdapter(createBridgeAdapter({ vorn: () => bridge.vorn as never }));
  useJournal(createJournal({ kv: p, emit: () => {}, training: () => false }));
  // The till's frame installs the journal's boot check at start; do the same.
  installJournal();
  const t0 = performance.now();
  const info = await bootAdapter('empty', []);
  const took = ms(t0);
  if (process.env.BENCH_BOOT_DETAIL) {
    const j = createJournal({ kv: bridgePersist(bridge), emit: () => {}, training: () => false });
    const t1 = performance.now();
    await j.check();
    console.log(`    journal start-up check alone: ${ms(t1).toFixed(1)} ms`);
  }
  if (!info.chain?.ok) throw new Error('boot found the chain broken');
  return took;
}

async function boots(binary: string, full: StoreBridge): Promise<void> {
  const empty = openStoreBridge(binary, { outbox: true });
  try {
    await bootOnce(empty); // the first boot seeds the empty store
    await bootOnce(full);
    const e: number[] = [];
    const f: number[] = [];
    for (let i = 0; i < 7; i++) {
      e.push(await bootOnce(empty));
      f.push(await bootOnce(full));
    }
    const len = await createJournal({ kv: bridgePersist(full), emit: () => {}, training: () => false }).count();
    console.log(`boot path (bootAdapter, median of 7): empty journal ${median(e).toFixed(1)} ms, ${len}-entry journal ${median(f).toFixed(1)} ms, ratio ${(median(f) / median(e)).toFixed(2)}`);
  } finally {
    await empty.close();
  }
}

async function verifyAll(full: StoreBridge): Promise<void> {
  const j = createJournal({ kv: bridgePersist(full), emit: () => {}, training: () => false });
  const t0 = performance.now();
  const v = await j.verify();
  console.log(`verify: ${v.length} entries, ok=${v.ok}, ${ms(t0).toFixed(0)} ms (every segment read, every entry rehashed)`);
}

/** An old-form till: the journal and the ledger each as one value, the way the last page stored them. */
function oldForm(entries: number, movements: number) {
  let prev = ZERO_HASH;
  const journal: JournalEntry[] = [];
  const at0 = Date.UTC(2026, 0, 1);
  for (let i = 0; i < entries; i++) {
    const e = entry(i);
    const body = { ...STAMP, at: at0 + i * 60_000, seq: i, type: e.type, severity: 'info', payload: e.payload! };
    const stored = JSON.parse(JSON.stringify(body));
    const hash = createHash('sha256').update(prev + '|' + canonical(stored)).digest('hex');
    journal.push({ ...stored, prevHash: prev, hash });
    prev = hash;
  }
  const ledger = Array.from({ length: movements }, (_, i) => ({ ...STAMP, id: 'm-' + (at0 + i), seq: i, at: at0 + i, day: '2026-01-01', kind: 'sale', amount: 1000, refId: 'i-' + i, note: '' }));
  return { journal, ledger, anchor: { length: entries, headHash: prev, at: at0 + entries * 60_000 } };
}

const MIGRATE_ENTRIES = 20_000;
const MIGRATE_MOVEMENTS = 5_000;

/** Written as the last page wrote them: envelopes of schema 2 under the old keys. */
async function writeOldForm(bridge: StoreBridge, old: ReturnType<typeof oldForm>): Promise<void> {
  const write = async (key: string, data: unknown) => {
    const res = await bridge.vorn.dataWrite!(key, { schemaVersion: 2, data, writtenAt: null }, Date.now());
    if (res !== true) throw new Error('dataWrite ' + key + ': ' + JSON.stringify(res));
  };
  await write('journal', old.journal);
  await write('journal.anchor', old.anchor);
  await write('ledger', old.ledger);
}

async function checkMigrated(p: Persist, old: ReturnType<typeof oldForm>): Promise<string> {
  const j = createJournal({ kv: p, emit: () => {}, training: () => false });
  const v = await j.verify();
  const list = await j.list();
  const same = list.length === old.journal.length && list.every((e, i) => e.hash === old.journal[i]!.hash && e.seq === i);
  const l = createLedger({ kv: p, emit: () => {}, training: () => false, deviceId: () => DEVICE });
  const movements = await l.list();
  const ledgerSame = movements.length === old.ledger.length && movements.every((m, i) => m.seq === i && m.legacyId === old.ledger[i]!.id);
  const oldGone = (await p.get('journal')) === null && (await p.get('ledger')) === null;
  return `journal ok=${v.ok} length=${v.length} identical=${same}; ledger ${movements.length} movements identical=${ledgerSame}; old keys removed=${oldGone}`;
}

async function migration(binary: string): Promise<void> {
  const old = oldForm(MIGRATE_ENTRIES, MIGRATE_MOVEMENTS);
  {
    const bridge = openStoreBridge(binary, { outbox: true });
    try {
      const p = bridgePersist(bridge);
      await writeOldForm(bridge, old);
      const t0 = performance.now();
      const migrated = await runMigrations(p, DEVICE);
      console.log(`migration of a ${MIGRATE_ENTRIES}-entry journal and a ${MIGRATE_MOVEMENTS}-movement ledger: ${ms(t0).toFixed(0)} ms (${migrated.join(', ')})`);
      console.log('  ' + (await checkMigrated(p, old)));
    } finally {
      await bridge.close();
    }
  }
  // Killed in the middle: a child page runs the migration over the store and
  // is killed (with its store process) once some segments are written.
  const dir = mkdtempSync(join(tmpdir(), 'kv-migrate-'));
  try {
    {
      const bridge = openStoreBridge(binary, { outbox: true, dataDir: dir });
      await writeOldForm(bridge, old);
      await bridge.close();
    }
    const child = spawn(process.execPath, [join(REPO_ROOT, 'page/data/journal_bench.mjs'), 'migrate-child', dir], { detached: true, stdio: 'ignore' });
    let segs = 0;
    const want = Math.floor(MIGRATE_ENTRIES / 50 / 2);
    for (let i = 0; i < 6000 && segs < want; i++) {
      await new Promise((r) => setTimeout(r, 20));
      try {
        segs = Number(sql(dir, "SELECT COUNT(*) FROM kv WHERE key LIKE 'journal.seg.%'"));
      } catch {
        // the file is being written; look again
      }
    }
    process.kill(-child.pid!, 'SIGKILL');
    await new Promise((r) => child.once('exit', r));
    const left = sql(dir, "SELECT COUNT(*) FROM kv WHERE key LIKE 'journal.seg.%'");
    const oldLeft = sql(dir, "SELECT COUNT(*) FROM kv WHERE key IN ('journal','ledger')");
    const bridge = openStoreBridge(binary, { outbox: true, dataDir: dir });
    try {
      const p = bridgePersist(bridge);
      const before = await createJournal({ kv: p, emit: () => {}, training: () => false }).count();
      await runMigrations(p, DEVICE);
      console.log(`kill -9 mid-migration: killed with ${left} of ${MIGRATE_ENTRIES / 50} segments written and ${oldLeft} old keys present; the page then read ${before} entries; after the rerun:`);
      console.log('  ' + (await checkMigrated(p, old)));
    } finally {
      await bridge.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function migrateChild(dir: string): Promise<void> {
  const binary = findKestrovaCall()!;
  const bridge = openStoreBridge(binary, { outbox: true, dataDir: dir });
  await runMigrations(bridgePersist(bridge), DEVICE);
  await bridge.close();
}

export async function main(argv: string[] = []): Promise<void> {
  if (argv[0] === 'migrate-child') return migrateChild(argv[1]!);
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('journal bench: build/tools/kestrova-call not found (run bash scripts/build.sh main)');
    return;
  }
  const only = new Set(argv);
  const want = (k: string) => only.size === 0 || only.has(k);
  let full: StoreBridge | null = null;
  try {
    if (want('journal') || want('boot') || want('verify')) full = await journalAppends(binary);
    if (want('ledger')) await ledgerAppends(binary);
    if (full && want('boot')) await boots(binary, full);
    if (full && want('verify')) await verifyAll(full);
    if (want('migration')) await migration(binary);
  } finally {
    if (full) await full.close();
  }
}
