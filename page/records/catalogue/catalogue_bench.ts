/*
 * Benchmark (not part of the test pass): the catalogue over the bridge
 * adapter against the real store (kestrova-call in line mode), with 50,000
 * units and 2,000 items.
 *
 *  - scanner Enter to unit found and shown: reading the IMEI, the lookup by
 *    the indexed imei field, and the model read the screen shows with it;
 *    the store's query plan for that lookup is printed to prove the index;
 *  - the same lookup on imei2 (not indexed), for contrast;
 *  - opening the units list (the whole list across the bridge into the
 *    in-page index) and searching it as a user types.
 *
 * Run: node records/catalogue/catalogue_bench.mjs   (after bash scripts/build.sh main)
 */
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { BatchOp } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { setActiveAdapter } from '../../data/io';
import { findKestrovaCall, openStoreBridge } from '../../tests/harness/store_harness';
import { readImei } from './rules';
import { createCatalogueService } from './service';
import { createUnitList } from './unit_list';
import { effect } from '@preact/signals';
import type { Model, Unit } from './types';

const UNITS = 50_000;
const ITEMS = 2_000;
const MODELS = 300;
const BATCH = 1_000;
const SCANS = 300;

function imeiOf(n: number): string {
  const body = '35' + String(n * 7919 % 1_000_000_000_000).padStart(12, '0');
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

function stats(xs: number[]): string {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p: number) => s[Math.min(s.length - 1, Math.floor(s.length * p))]!;
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${s[s.length - 1]!.toFixed(2)} ms`;
}

async function time<T>(fn: () => Promise<T> | T): Promise<[T, number]> {
  const t0 = performance.now();
  const v = await fn();
  return [v, performance.now() - t0];
}

export async function main(): Promise<void> {
  const binary = findKestrovaCall();
  if (!binary) {
    console.log('catalogue bench: build/tools/kestrova-call not found (run bash scripts/build.sh main)');
    return;
  }
  const bridge = openStoreBridge(binary);
  const io = createBridgeAdapter({ vorn: () => bridge.vorn as never });
  const prev = setActiveAdapter(io);
  try {
    const brands = ['Apple', 'Samsung', 'Xiaomi', 'Honor', 'Oppo', 'Realme', 'Tecno', 'Infinix', 'Google', 'Vivo'];
    const stamp = { userId: 'bench', userName: 'bench', shiftId: null, siteId: 'site-1', shopId: 'shop-b', deviceId: 'dev-b' };
    const models: BatchOp[] = Array.from({ length: MODELS }, (_, i) => ({
      op: 'create', name: 'models', prefix: 'm',
      dto: { id: `m-${i}`, ...stamp, kind: 'phone', brand: brands[i % brands.length], name: `Model ${i}`, storage: ['128GB', '256GB'][i % 2], colour: 'ڕەش', tac: '', cost: 400_000, price: 500_000 + i * 1000, floor: 0, warrantyMonths: 12, proposedPrice: 0, photo: '' },
    }));
    const [, seedModels] = await time(() => io.batch(models));
    const t0 = Date.UTC(2026, 0, 1);
    let seedUnits = 0;
    for (let start = 0; start < UNITS; start += BATCH) {
      const ops: BatchOp[] = [];
      for (let n = start; n < Math.min(UNITS, start + BATCH); n += 1) {
        const m = n % MODELS;
        ops.push({
          op: 'create', name: 'units', prefix: 'u',
          dto: {
            id: `u-${String(n).padStart(6, '0')}`, ...stamp, at: t0 + n * 60_000, imei: imeiOf(n), imei2: imeiOf(n + 5_000_000),
            serial: '', modelId: `m-${m}`, modelName: `${brands[m % brands.length]} Model ${m}`, storage: ['128GB', '256GB'][m % 2], colour: 'ڕەش',
            condition: 'new', grade: 'A', batteryHealth: null, cost: 400_000, price: 500_000 + m * 1000,
            status: n % 3 === 0 ? 'stock' : 'sold', statusAt: t0 + n * 60_000, receivedAt: t0 + n * 60_000, receivedDay: '2026-01-01',
            soldInvoiceId: null, soldAt: null, customerId: null, source: 'supplier', sourceName: '', returnedCount: 0, imeiCheck: true,
            ownership: 'own', note: '', photo: '',
          },
        });
      }
      const [, ms] = await time(() => io.batch(ops));
      seedUnits += ms;
    }
    const items: BatchOp[] = Array.from({ length: ITEMS }, (_, i) => ({
      op: 'create', name: 'items', prefix: 'i',
      dto: { id: `i-${i}`, ...stamp, kind: i % 3 ? 'accessory' : 'part', name: `Item ${i}`, category: 'other', brand: '', quality: '', sku: String(62_000_000 + i), forModel: '', qty: i % 40, cost: 1000, costAt: null, price: 2000, floor: 0, reorderAt: 10, photo: '' },
    }));
    const [, seedItems] = await time(() => io.batch(items));
    console.log(`seeded ${MODELS} models (${seedModels.toFixed(0)} ms), ${UNITS} units (${seedUnits.toFixed(0)} ms), ${ITEMS} items (${seedItems.toFixed(0)} ms)`);

    const svc = createCatalogueService({ io, persist: { get: async () => null, set: async (_k, v) => v, del: async () => true } });

    // Scanner Enter → unit found and shown.
    const scans: number[] = [];
    const traces: number[] = [];
    const modelCache = new Map<string, Model>();
    for (let i = 0; i < SCANS; i += 1) {
      const n = (i * 7_477) % UNITS;
      const typed = imeiOf(n).replace(/\d/g, (d) => String.fromCharCode(0x0660 + Number(d)));
      const t = performance.now();
      const reading = readImei(typed);
      const unit = await svc.units.lookupByImei(reading.digits);
      if (!unit || unit.imei !== imeiOf(n)) throw new Error('scan found the wrong unit for ' + n);
      const model = modelCache.get(unit.modelId) ?? (await io.get<Model>('models', unit.modelId))!;
      if (i % 2 === 0) modelCache.clear();
      void model.name;
      scans.push(performance.now() - t);
      const [tr, ms] = await time(() => svc.trace(imeiOf(n)));
      if (!tr.unit) throw new Error('trace lost the unit');
      traces.push(ms);
    }
    console.log(`scanner Enter to unit found and shown (${SCANS} scans, Arabic-Indic digits): ${stats(scans)}  target < 100 ms`);
    console.log(`full IMEI trace (unit, model, sale, covers, repairs, trade-ins, plans): ${stats(traces)}`);

    const second: number[] = [];
    for (let i = 0; i < 20; i += 1) {
      const n = (i * 977) % UNITS;
      const [u, ms] = await time(() => svc.units.lookupByImei(imeiOf(n + 5_000_000)));
      if (!u) throw new Error('second IMEI not found');
      second.push(ms);
    }
    console.log(`lookup by the second IMEI (imei2 is not indexed, full scan): ${stats(second)}`);
    const miss: number[] = [];
    for (let i = 0; i < 20; i += 1) {
      const [u, ms] = await time(() => svc.units.lookupByImei(imeiOf(9_000_000 + i)));
      if (u) throw new Error('unexpected unit');
      miss.push(ms);
    }
    console.log(`lookup of an unknown IMEI (index miss, then imei2 scan; what intake of a new unit pays): ${stats(miss)}`);

    const { setHooks } = await import('../../data/hooks');
    const { installJournal } = await import('../../data/journal');
    installJournal(); // intake journals, as at the till
    setHooks({ can: () => true });
    const takes: number[] = [];
    const ctx = { user: { id: 'bench', name: 'bench', role: 'owner' }, readOnly: false, stamp: { ...stamp, at: Date.now() } };
    for (let i = 0; i < 20; i += 1) {
      const [r, ms] = await time(() => svc.units.intake({ imei: imeiOf(8_000_000 + i), modelId: 'm-1', condition: 'new', cost: 1, price: 501_000 }, ctx));
      if (r.reused) throw new Error('unexpected re-intake');
      takes.push(ms);
    }
    console.log(`intake of a new IMEI (lookup by imei, in-shop check of imei2 through the status index, create): ${stats(takes)}`);

    const probe = imeiOf(1234);
    const sql = `EXPLAIN QUERY PLAN SELECT doc FROM "units" WHERE json_extract(doc, '$.imei') = '${probe}' AND f_imei = '${probe}' AND json_type(doc, '$.imei') IN ('text','array','object')`;
    const plan = execFileSync('sqlite3', [join(bridge.dataDir, 'shop.sqlite'), sql], { encoding: 'utf8' }).trim();
    console.log(`store query plan for the scan lookup: ${plan.replace(/\s+/g, ' ')}`);
    if (!/USING INDEX ix_units_imei/.test(plan)) throw new Error('the imei index is not used');

    // Opening the units list as the screen does: in-stock units through the
    // status index, page by page; every other status only when asked for.
    const list = createUnitList(io);
    const t1 = performance.now();
    let firstPage = -1;
    const stop = effect(() => {
      if (list.version.value > 0 && firstPage < 0) firstPage = performance.now() - t1;
    });
    await list.ensure(['stock']);
    const stockMs = performance.now() - t1;
    const [, firstFilter] = await time(() => list.index.filter({ status: 'stock', sort: 'newest' }));
    console.log(`open the units list (in stock, ${list.index.size} units): first page shown after ${firstPage.toFixed(0)} ms, all in ${stockMs.toFixed(0)} ms, first sort ${firstFilter.toFixed(0)} ms`);
    const [, restMs] = await time(() => list.ensure([]));
    console.log(`filter "all statuses" (the remaining ${list.index.size - 16_667} units, read in pages of 2,500): ${restMs.toFixed(0)} ms`);
    const [all, listMs] = await time(() => io.list<Unit>('units'));
    console.log(`for comparison, one list of all ${all.length} units across the bridge: ${listMs.toFixed(0)} ms`);
    stop();
    list.dispose();
    const ix = list.index;
    const typed = ['3', '35', '356', 'model 1', 'model 12', 'samsung model 12', imeiOf(4321).slice(5, 11), 'ڕەش 256'];
    for (const q of typed) {
      const runs: number[] = [];
      let hits = 0;
      for (let i = 0; i < 5; i += 1) {
        const [r, ms] = await time(() => ix.filter({ q, sort: 'newest' }));
        hits = r.length;
        runs.push(ms);
      }
      console.log(`  search "${q}": ${hits} hits, ${stats(runs)}`);
    }
  } finally {
    setActiveAdapter(prev);
    await bridge.close();
  }
}
