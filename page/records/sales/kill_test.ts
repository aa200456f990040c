/*
 * A till killed at every step of a sale, over the real store: the page's
 * selling service behind the till's bridge script in front of
 * kestrova-call, which is killed (SIGKILL) as it receives each store call of
 * a sale in turn, and for the batch at a few moments into it. After each kill
 * the store is opened again by a fresh page and must hold the whole sale
 * (invoice, sold unit, stock move, customer, drawer movement, journal entry)
 * or none of it, with the journal's chain and the ledger intact.
 * Skipped when the client is not built.
 */
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createBridgeAdapter } from '../../data/bridge';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createJournal, installJournal, useJournal, type Journal } from '../../data/journal';
import { createLedger, useLedger, type Ledger } from '../../data/ledger';
import { createPersist, usePersist, type Persist } from '../../data/persist';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { installShifts, shifts } from '../shifts';
import { installRights } from '../staff/rights';
import { createSalesService } from './index';
import { imei } from './testkit';
import type { Cart } from './types';

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const cashier: UserRef = {
  id: 'u-cash', name: 'Diyar', role: 'staff', pages: ['sale', 'returns', 'shift'],
  perms: { unitSell: true, voidOwn: true, returnsAllow: true, refundIssue: true, drawerClose: true, credit: true },
  limits: { discountMaxPct: 3, discountMaxAmount: 15_000, creditMax: 250_000, customerDebtCeiling: 1_500_000, voidWindowMin: 10, refundMax: 500_000 },
};

/** One page over one store process: the adapter, key-value data, journal and ledger. */
interface Page {
  bridge: StoreBridge;
  io: Adapter;
  journal: Journal;
  ledger: Ledger;
}

describe.skipIf(!binary)('a till killed at every step of a sale', () => {
  let t = T0;
  let base: string;
  const runs: string[] = [];
  /** What the page had before this suite: put back after it. */
  let prev: { adapter: Adapter; persist: Persist; journal: Journal; ledger: Ledger } | null = null;
  let prevClock: Clock;
  let prevHooks: Hooks;
  const ctx = (): ActionContext => ({
    user: cashier, readOnly: false,
    stamp: { userId: cashier.id, userName: cashier.name, shiftId: shifts.currentId(), siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t },
  });
  const ids = { unit: '', item: '', customer: '' };

  /** A fresh page (as after a restart) over the store in `dir`. */
  function openPage(dir: string): Page {
    const bridge = openStoreBridge(binary!, { outbox: true, dataDir: dir });
    const io = createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t });
    const adapter = setActiveAdapter(io);
    const persist = usePersist(createPersist({ vorn: () => bridge.vorn as never, indexedDB: () => undefined, now: () => t }));
    const ledger = createLedger({ now: () => t, training: () => false, deviceId: () => 'dev-t' });
    const journal = createJournal({ now: () => t, emit: () => {}, training: () => false });
    prev ??= { adapter, persist, ledger: useLedger(ledger), journal: useJournal(journal) };
    useLedger(ledger);
    useJournal(journal);
    installJournal();
    return { bridge, io, journal, ledger };
  }

  function cartOf(sales: ReturnType<typeof createSalesService>): Cart {
    return {
      ...sales.newTab(ctx()),
      id: 't-killed',
      customer: { id: ids.customer, name: 'Shvan', debt: 0 },
      lines: [
        { kind: 'unit', refId: ids.unit, name: 'Samsung Galaxy A56', price: 515_000, qty: 1, floor: 450_000, cost: 400_000, imei: imei(700), warrantyMonths: 0 },
        { kind: 'item', refId: ids.item, name: 'Glass A56', price: 6_000, qty: 2, floor: 0, cost: 2_000 },
      ],
    };
  }

  /**
   * Sells the cart; `onCall(n, answered)` runs as the page sends its n-th
   * store call (from 0), with the promise of its answer.
   */
  async function sell(page: Page, onCall?: (n: number, answered: Promise<string>) => void): Promise<string | null> {
    let n = 0;
    const invoke = page.bridge.store.invoke.bind(page.bridge.store);
    page.bridge.store.invoke = (channel: string, body: string) => {
      const p = invoke(channel, body);
      onCall?.(n++, p);
      return p;
    };
    const sales = createSalesService({ now: () => t });
    try {
      const res = await sales.commit(cartOf(sales), null as never, { tenders: [{ method: 'cash', amount: 527_000 }], tradein: null, tendered: 530_000 }, ctx());
      return res.invoice.id;
    } catch {
      return null;
    } finally {
      page.bridge.store.invoke = invoke;
    }
  }

  /** What the store holds of the sale, read by a fresh page; checks it is all or nothing. */
  async function outcome(dir: string): Promise<'whole' | 'none'> {
    const page = openPage(dir);
    try {
      const invoices = await page.io.list<Rec>('invoices', { eq: { tabId: 't-killed' } });
      expect(invoices.length).toBeLessThanOrEqual(1);
      const inv = invoices[0];
      const unit = await page.io.get<Rec>('units', ids.unit);
      const item = await page.io.get<Rec>('items', ids.item);
      const customer = await page.io.get<Rec>('customers', ids.customer);
      const moves = await page.io.list<Rec>('stockMoves', { eq: { itemId: ids.item } });
      const ledger = await page.ledger.list();
      const journal = await page.journal.list();
      expect((await page.journal.verify()).ok).toBe(true);
      expect(await page.ledger.count()).toBe(ledger.length);
      if (!inv) {
        expect(unit).toMatchObject({ status: 'stock', soldInvoiceId: null });
        expect(item).toMatchObject({ qty: 10 });
        expect(customer).toMatchObject({ invoices: 0 });
        expect(moves).toEqual([]);
        expect(ledger.map((m) => m.kind)).toEqual(['deposit']);
        expect(journal.map((e) => e.type)).toEqual(['shift.open']);
        return 'none';
      }
      expect(unit).toMatchObject({ status: 'sold', soldInvoiceId: inv.id });
      expect(item).toMatchObject({ qty: 8 });
      expect(customer).toMatchObject({ invoices: 1 });
      expect(moves).toMatchObject([{ qty: -2, refId: inv.id }]);
      expect(ledger.map((m) => [m.kind, m.amount])).toEqual([['deposit', 100_000], ['sale', 527_000]]);
      expect(ledger[1]!.refId).toBe(inv.id);
      expect(journal.map((e) => e.type)).toEqual(['shift.open', 'invoices.create']);
      expect(journal[1]!.payload.id).toBe(inv.id);
      return 'whole';
    } finally {
      await page.bridge.close();
    }
  }

  beforeAll(async () => {
    setLocalStore(memoryStorage());
    const storage = memoryStorage();
    prevClock = useClock(createClock({ wall: () => t, storage: () => storage }));
    prevHooks = setHooks({});
    const page = openPage(mkdtempSync(join(tmpdir(), 'kv-kill-')));
    base = page.bridge.dataDir;
    installRights();
    installShifts();
    await shifts.open({ float: 100_000 }, ctx());
    const model = await page.io.create<Rec>('models', { kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: '', tac: '', cost: 400_000, price: 515_000, floor: 450_000, warrantyMonths: 0, proposedPrice: 0, photo: '' }, 'm');
    ids.unit = (await page.io.create<Rec>('units', {
      imei: imei(700), imei2: null, modelId: model.id, modelName: 'Samsung Galaxy A56', storage: '256GB', colour: '', condition: 'new', grade: 'A',
      batteryHealth: null, cost: 400_000, price: 515_000, status: 'stock', statusAt: T0, receivedAt: T0, receivedDay: '2026-09-17',
      soldInvoiceId: null, soldAt: null, customerId: null, returnedCount: 0, imeiCheck: true, ownership: 'own',
    }, 'u')).id;
    ids.item = (await page.io.create<Rec>('items', { kind: 'accessory', name: 'Glass A56', category: 'glass', brand: '', quality: 'good', sku: '6291041500213', forModel: '', qty: 10, cost: 2_000, price: 6_000, floor: 0, reorderAt: 3, photo: '' }, 'i')).id;
    ids.customer = (await page.io.create<Rec>('customers', { name: 'Shvan', phone: '07501234567', debt: 0, invoices: 0, lastAt: 0, note: '' })).id;
    await page.bridge.close();
    t += 60_000;
  });

  afterAll(() => {
    setHooks(prevHooks);
    if (prev) {
      useJournal(prev.journal);
      useLedger(prev.ledger);
      usePersist(prev.persist);
      setActiveAdapter(prev.adapter);
    }
    useClock(prevClock);
    for (const d of [base, ...runs]) if (d) rmSync(d, { recursive: true, force: true });
  });

  function copy(): string {
    const dir = mkdtempSync(join(tmpdir(), 'kv-kill-run-'));
    cpSync(base, dir, { recursive: true });
    runs.push(dir);
    return dir;
  }

  it('leaves the whole sale or none of it, wherever the till stops', async () => {
    // A sale run to the end: how many store calls it makes, and which is the batch.
    const whole = copy();
    const page = openPage(whole);
    const channels: string[] = [];
    const invoke = page.bridge.store.invoke.bind(page.bridge.store);
    page.bridge.store.invoke = (c: string, b: string) => {
      channels.push(c);
      return invoke(c, b);
    };
    expect(await sell(page)).not.toBeNull();
    await page.bridge.close();
    expect(await outcome(whole)).toBe('whole');
    const batchAt = channels.indexOf('batch');
    expect(batchAt).toBeGreaterThan(0);
    // Only the batch writes: every store call of a sale goes to the store's one transaction or reads.
    expect(channels.filter((c) => !['get', 'getMany', 'list', 'nextSeq', 'dataRead', 'batch'].includes(c))).toEqual([]);

    const seen = new Set<string>();
    // Killed as each call is sent; the batch also some moments into it, and
    // once it has answered (committed, before the page hears of it).
    const ANSWERED = Infinity;
    const kills: Array<[number, number]> = channels.map((_, n) => [n, -1]);
    for (const ms of [0, 2, 8, 32, ANSWERED]) kills.push([batchAt, ms]);
    for (const [at, ms] of kills) {
      const dir = copy();
      const p = openPage(dir);
      const got = await sell(p, (n, answered) => {
        if (n !== at) return;
        if (ms < 0) void p.bridge.store.kill();
        else if (ms === ANSWERED) void answered.then(() => p.bridge.store.kill(), () => {});
        else setTimeout(() => void p.bridge.store.kill(), ms);
      });
      await p.bridge.store.kill();
      const found = await outcome(dir);
      seen.add(found);
      // A sale the page was told succeeded is in the store.
      if (got) expect(found).toBe('whole');
    }
    // Killed before its batch, no sale; after it, the whole sale; within it, either.
    expect([...seen].sort()).toEqual(['none', 'whole']);
  }, 300_000);
});
