/*
 * Benchmark (not part of the test pass): a sale through the bridge adapter
 * against the real store (kestrova-call in line mode, outbox on), in a shop
 * of 10,000 invoices, 50,000 units and a 20,000-entry journal.
 *
 * Measured from Confirm (the commit call) to the invoice stored with its
 * sold unit and stock move in one batch, the drawer-ledger movement, the
 * journal entry and every outbox op those writes queue. Each sale is a
 * device scanned by IMEI plus an accessory, paid in cash with change.
 *
 * Run: node records/sales/sales_bench.mjs   (after bash scripts/build.sh main,
 * or cmake --build build --target kestrova-call)
 */
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { BatchOp } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock } from '../../data/clock';
import { setHooks } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createJournal, installJournal, useJournal, type AppendInput } from '../../data/journal';
import { createLedger, useLedger, type MovementInput } from '../../data/ledger';
import { createPersist, usePersist } from '../../data/persist';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge } from '../../tests/harness/store_harness';
import { installShifts, shifts } from '../shifts';
import { installRights } from '../staff';
import { createSalesService } from './index';

// SALES_BENCH_SCALE=0.02 runs the same path on a small shop (a quick check of the bench itself).
const SCALE = Number(process.env.SALES_BENCH_SCALE ?? 1) || 1;
const UNITS = Math.round(50_000 * SCALE);
const INVOICES = Math.round(10_000 * SCALE);
const JOURNAL = Math.max(50, Math.round((20_000 * SCALE) / 50) * 50);
const ITEMS = Math.max(10, Math.round(2_000 * SCALE));
const MODELS = 300;
const CUSTOMERS = Math.max(10, Math.round(2_000 * SCALE));
const BATCH = 1_000;
const SALES = 40;
const TARGET_MS = 150;

function imeiOf(n: number): string {
  const body = '35' + String((n * 7919) % 1_000_000_000_000).padStart(12, '0');
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    let d = body.charCodeAt(i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return body + String((10 - (sum % 10)) % 10);
}

function stats(xs: number[]): { median: number; p95: number; max: number } {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p: number) => s[Math.min(s.length - 1, Math.floor(s.length * p))]!;
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1]! };
}

export async function main(): Promise<void> {
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('sales bench: build/tools/kestrova-call not found (run bash scripts/build.sh main)');
    return;
  }
  setLocalStore(memoryStorage());
  const bridge = openStoreBridge(binary, { outbox: true });
  let t = Date.UTC(2026, 8, 17, 7);
  const io = createBridgeAdapter({ vorn: () => bridge.vorn as never, now: () => t });
  const prev = setActiveAdapter(io);
  const storage = memoryStorage();
  useClock(createClock({ wall: () => t, storage: () => storage }));
  const persist = createPersist({ vorn: () => bridge.vorn as never, indexedDB: () => undefined, now: () => t });
  usePersist(persist);
  const ledger = createLedger({ kv: persist, now: () => t, training: () => false, deviceId: () => 'dev-bench' });
  useLedger(ledger);
  const journal = createJournal({ kv: persist, now: () => t, emit: () => {}, training: () => false });
  useJournal(journal);
  setHooks({});
  installRights();
  installJournal();
  installShifts();
  try {
    const stamp = { userId: 'u-owner', userName: 'Aras', shiftId: null, siteId: 'site-1', shopId: 'shop-b', deviceId: 'dev-bench' };
    const t0 = performance.now();
    const put = async (ops: BatchOp[]) => {
      for (let i = 0; i < ops.length; i += BATCH) await io.batch(ops.slice(i, i + BATCH));
    };
    await put(Array.from({ length: MODELS }, (_, i) => ({
      op: 'create', name: 'models', prefix: 'm',
      dto: { id: `m-${i}`, ...stamp, kind: 'phone', brand: 'Samsung', name: `Model ${i}`, storage: '128GB', colour: '', tac: '', cost: 400_000, price: 500_000 + i * 1000, floor: 0, warrantyMonths: 12, proposedPrice: 0, photo: '' },
    })));
    const sold = (n: number) => n < INVOICES;
    for (let start = 0; start < UNITS; start += BATCH) {
      const ops: BatchOp[] = [];
      for (let n = start; n < Math.min(UNITS, start + BATCH); n += 1) {
        ops.push({
          op: 'create', name: 'units', prefix: 'u',
          dto: {
            id: `u-${String(n).padStart(6, '0')}`, ...stamp, imei: imeiOf(n), imei2: null, serial: '', modelId: `m-${n % MODELS}`, modelName: `Samsung Model ${n % MODELS}`,
            storage: '128GB', colour: '', condition: 'new', grade: 'A', batteryHealth: null, cost: 400_000, price: 500_000 + (n % MODELS) * 1000,
            status: sold(n) ? 'sold' : 'stock', statusAt: t, receivedAt: t, receivedDay: '2026-09-01', soldInvoiceId: sold(n) ? `s-${String(n).padStart(6, '0')}` : null,
            soldAt: null, customerId: null, source: 'supplier', sourceName: '', returnedCount: 0, imeiCheck: true, ownership: 'own', note: '', photo: '',
          },
        });
      }
      await io.batch(ops);
    }
    await put(Array.from({ length: ITEMS }, (_, i) => ({
      op: 'create', name: 'items', prefix: 'i',
      dto: { id: `i-${i}`, ...stamp, kind: 'accessory', name: `Item ${i}`, category: 'other', brand: '', quality: '', sku: String(6_291_041_500_000 + i), forModel: '', qty: 1_000, cost: 1_000, costAt: null, price: 6_100, floor: 0, reorderAt: 10, photo: '' },
    })));
    await put(Array.from({ length: CUSTOMERS }, (_, i) => ({
      op: 'create', name: 'customers', prefix: 'c', dto: { id: `c-${i}`, ...stamp, name: `Customer ${i}`, phone: '0750' + String(i).padStart(7, '0'), debt: 0, invoices: 0, lastAt: t, note: '' },
    })));
    const day = (n: number) => `2026-0${1 + Math.floor(n / 1300) % 8}-${String(1 + (n % 28)).padStart(2, '0')}`;
    await put(Array.from({ length: INVOICES }, (_, n) => ({
      op: 'create', name: 'invoices', prefix: 's',
      dto: {
        id: `s-${String(n).padStart(6, '0')}`, ...stamp, no: `S${1001 + n}`, at: t - (INVOICES - n) * 600_000, day: day(n), customerId: n % 3 ? `c-${n % CUSTOMERS}` : null,
        customerName: 'x', customerPhone: '', items: 1, lines: [{ kind: 'unit', refId: `u-${String(n).padStart(6, '0')}`, name: 'Samsung', qty: 1, price: 500_000, surcharge: 0, total: 500_000, cost: 400_000, imei: imeiOf(n), quality: null, warrantyMonths: 12, repairId: null }],
        subtotal: 500_000, surcharge: 0, rounding: 0, discount: { pct: 0, amount: 0, applied: 0 }, total: 500_000, paid: 500_000, tendered: 500_000, change: 0,
        mode: 'cash', state: 'paid', note: '', tabId: null, approval: null, approvals: [], flags: [], tenders: [{ method: 'cash', amount: 500_000, currency: 'IQD', rate: 1, ref: null, value: 500_000 }],
        voidedAt: null, voidReason: null, currency: 'IQD', rate: 1, rateAt: 0,
      },
    })));
    const seedRecords = performance.now() - t0;
    const t1 = performance.now();
    const jstamp = { ...stamp, at: 0 };
    for (let n = 0; n < JOURNAL; n += 50) {
      const entries: AppendInput[] = Array.from({ length: 50 }, (_, i) => ({ type: 'invoices.create', severity: 'info', payload: { id: `s-${String(n + i).padStart(6, '0')}`, amount: 500_000 }, stamp: jstamp }));
      await journal.appendAll(entries);
    }
    for (let n = 0; n < INVOICES; n += 64) {
      const moves: MovementInput[] = Array.from({ length: Math.min(64, INVOICES - n) }, (_, i) => ({ kind: 'sale', amount: 500_000, refId: `s-${String(n + i).padStart(6, '0')}`, note: `S${1001 + n + i}`, stamp: jstamp }));
      await ledger.appendAll(moves);
    }
    const seedLogs = performance.now() - t1;
    console.log(`seeded ${MODELS} models, ${UNITS} units, ${ITEMS} items, ${CUSTOMERS} customers, ${INVOICES} invoices in ${(seedRecords / 1000).toFixed(1)} s; journal ${await journal.count()} entries and ledger ${INVOICES} movements in ${(seedLogs / 1000).toFixed(1)} s`);

    const owner = { id: 'u-owner', name: 'Aras', role: 'owner' };
    const ctx = (): ActionContext => ({ user: owner, readOnly: false, stamp: { ...stamp, shiftId: shifts.currentId(), at: t } });
    console.log('opening a shift');
    await shifts.open({ float: 100_000 }, ctx());
    console.log('shift open');
    // The moment the sale's journal entry is stored: the invoice, its batch and its ledger movement are in by then.
    let storedAt = 0;
    const { PAGE_LOGS } = await import('../../data/batch_logs');
    const sales = createSalesService({
      now: () => t,
      logs: {
        ledger: PAGE_LOGS.ledger,
        journal: {
          // The sale's one batch carries the invoice, its ledger movement and its journal entry.
          within: (inputs, store) => PAGE_LOGS.journal.within(inputs, async (w, e) => {
            const r = await store(w, e);
            storedAt = performance.now();
            return r;
          }),
        },
      },
    });
    const outboxCount = () => Number(execFileSync('sqlite3', [join(bridge.dataDir, 'shop.sqlite'), 'SELECT COUNT(*) FROM sync_outbox'], { encoding: 'utf8' }).trim());

    // Which store calls a Confirm makes and what each costs, summed over the run.
    const calls = new Map<string, { n: number; ms: number }>();
    let profiling = false;
    const invoke = bridge.store.invoke.bind(bridge.store);
    bridge.store.invoke = async (channel: string, body: string) => {
      if (!profiling) return invoke(channel, body);
      const c0 = performance.now();
      try {
        return await invoke(channel, body);
      } finally {
        const key = channel === 'dataWrite' || channel === 'dataRead' ? `${channel} ${String(JSON.parse(body)[0]).replace(/\.seg\..*/, '.seg')}` : channel === 'batch' ? 'batch' : `${channel} ${String(JSON.parse(body)[0] ?? '')}`;
        const e = calls.get(key) ?? { n: 0, ms: 0 };
        e.n += 1;
        e.ms += performance.now() - c0;
        calls.set(key, e);
      }
    };
    const confirm: number[] = [];
    const stored: number[] = [];
    const scan: number[] = [];
    let ops = 0;
    for (let i = 0; i < SALES; i += 1) {
      t += 60_000;
      const n = INVOICES + 1 + ((i * 97) % (UNITS - INVOICES - 1));
      const s0 = performance.now();
      let cart = sales.newTab(ctx());
      for (const code of [imeiOf(n), String(6_291_041_500_000 + (i % ITEMS))]) {
        const r = await sales.scan(cart, code, ctx());
        if (r.kind !== 'added' && r.kind !== 'raised') throw new Error('scan missed ' + code);
        cart = r.cart;
      }
      scan.push(performance.now() - s0);
      if (i === 0) console.log('first cart scanned');
      const p = sales.preview(cart, 'cash', [], 0, ctx());
      const before = outboxCount();
      const c0 = performance.now();
      profiling = true;
      const res = await sales.commit(cart, p.priced, { tenders: [{ method: 'cash', amount: p.cash.payable }], tradein: null, tendered: p.cash.payable + 10_000 }, ctx());
      confirm.push(performance.now() - c0);
      stored.push(storedAt - c0);
      profiling = false;
      ops += outboxCount() - before;
      if (res.invoice.change !== 10_000) throw new Error('wrong change');
    }
    const moves = await ledger.list({});
    const last = moves[moves.length - 1]!;
    const invoices = await io.count('invoices');
    const journalLength = await journal.count();
    const c = stats(confirm);
    const sc = stats(scan);
    console.log(`after the run: ${invoices} invoices, ${journalLength} journal entries, last ledger movement ${last.kind} ${last.amount} (${last.note}); ${(ops / SALES).toFixed(1)} outbox ops per sale`);
    console.log(`scan of an IMEI and an accessory barcode into the cart: median ${sc.median.toFixed(1)} ms, p95 ${sc.p95.toFixed(1)} ms`);
    const st = stats(stored);
    console.log(`Confirm to invoice stored with ledger, journal and outbox writes (${SALES} sales): median ${st.median.toFixed(1)} ms, p95 ${st.p95.toFixed(1)} ms, max ${st.max.toFixed(1)} ms`);
    console.log(`whole Confirm, with the device's warranty issued after (what the cashier waits for): median ${c.median.toFixed(1)} ms, p95 ${c.p95.toFixed(1)} ms, max ${c.max.toFixed(1)} ms`);
    console.log('store calls per Confirm (count, mean ms):');
    for (const [k, v] of [...calls].sort((a, b) => b[1].ms - a[1].ms)) console.log(`  ${k.padEnd(28)} ${(v.n / SALES).toFixed(1).padStart(5)}  ${(v.ms / v.n).toFixed(2).padStart(8)}`);
    console.log(`ratio to the ${TARGET_MS} ms target, invoice stored: median ${(st.median / TARGET_MS).toFixed(2)}, p95 ${(st.p95 / TARGET_MS).toFixed(2)}; whole Confirm: median ${(c.median / TARGET_MS).toFixed(2)}, p95 ${(c.p95 / TARGET_MS).toFixed(2)}`);
  } finally {
    setActiveAdapter(prev);
    await bridge.close();
  }
}
