/*
 * A trainee's whole session, through the page's own services as the screens
 * reach them, against a real shop with work in progress (a parked sale, an
 * open stock count, a device on the bench with its unlock code): afterwards
 * the real shop's records, key-value data and local storage are the same,
 * byte for byte, and the trainee never saw the real shop's work.
 */
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../data/adapter';
import { COLLECTIONS } from '../data/collections';
import { activeAdapter, setActiveAdapter } from '../data/io';
import { createMemoryAdapter } from '../data/memory';
import { useDemoSteps } from '../data/seed';
import { createPersist, persist, usePersist, type Persist } from '../data/persist';
import { localStore, type KeyStore } from '../data/storage';
import { catalogue } from '../records/catalogue';
import { unitList } from '../records/catalogue/unit_list';
import { repairsService } from '../records/repairs';
import { salesService, type Cart } from '../records/sales';
import { shifts } from '../records/shifts';
import { currentContext, signOut, startSession } from '../records/staff';
import { freshEnv, seedUsers } from '../records/staff/testkit';
import type { User } from '../records/staff/types';
import { demoSteps } from './registry';

const PASSCODES = 'vorn-bench-codes';

let real: Adapter;
let prevAdapter: Adapter;
let prevPersist: Persist;
let u: Record<string, User>;

beforeEach(async () => {
  const env = freshEnv();
  // The practice shop is the demo shop, as the frame's boot installs it.
  useDemoSteps(demoSteps());
  real = createMemoryAdapter('mock', { now: env.clock.now });
  prevAdapter = setActiveAdapter(real);
  prevPersist = usePersist(createPersist({ vorn: () => undefined, indexedDB: () => undefined }));
  u = await seedUsers([
    { key: 'owner', name: 'ئاراس', role: 'owner', pin: '135790' },
    { key: 'trainee', name: 'شاگرد', role: 'staff', preset: 'trainee', pin: '2468' },
  ], env.clock.t);
});

afterEach(() => {
  signOut();
  setActiveAdapter(prevAdapter);
  usePersist(prevPersist);
  useDemoSteps(null);
});

/** Every record of every collection, voided ones too, as JSON text. */
async function storeText(a: Adapter): Promise<string> {
  const out: Record<string, Rec[]> = {};
  for (const c of COLLECTIONS) out[c] = await a.list(c, { includeVoided: true } as never);
  return JSON.stringify(out);
}

async function persistText(p: Persist): Promise<string> {
  const keys = (await p.keys()).sort();
  const out: Record<string, unknown> = {};
  for (const k of keys) out[k] = await p.getBlob(k);
  return JSON.stringify(out);
}

function localText(s: KeyStore): string {
  const out: Record<string, string | null> = {};
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i)!;
    out[k] = s.getItem(k);
  }
  return JSON.stringify(Object.fromEntries(Object.entries(out).sort(([a], [b]) => a.localeCompare(b))));
}

async function waitFor<T>(fn: () => Promise<T | null | undefined | false>): Promise<T> {
  for (let i = 0; i < 400; i++) {
    const v = await fn();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error('timed out');
}

/** The real shop's work in progress, made by its owner. */
async function realWork(): Promise<{ tabId: string; jobId: string }> {
  startSession(u.owner!);
  const ctx = currentContext();
  // The drawer is open: a trainee sells into practice while the real shift runs.
  await shifts.boot();
  if (!shifts.isOpen()) await shifts.open({ float: 50_000 }, ctx);
  const item = await real.create('items', { name: 'Case', kind: 'accessory', qty: 5, price: 10_000, cost: 4_000, sku: '123' }, 'i');
  const sales = salesService();
  let cart: Cart = sales.newTab(ctx);
  cart = { ...cart, lines: [{ kind: 'item', refId: item.id, name: 'Case', qty: 1, price: 10_000 } as never] };
  const parked = await sales.tabs.park(cart, ctx);
  await catalogue().count.start('accessory', ctx);
  const job = await real.create('repairs', { no: 'J-1', state: 'working', deviceName: 'iPhone 12', customerName: 'Shilan', at: 1 }, 'r');
  localStore().setItem(PASSCODES, JSON.stringify({ [job.id]: '4321' }));
  signOut();
  return { tabId: parked.tabs[0]!.id, jobId: job.id };
}

describe('a trainee\'s session', () => {
  it('works in the practice shop only, and leaves the real shop byte for byte as it was', async () => {
    const work = await realWork();
    const realLocal = localStore();
    const before = { store: await storeText(real), persist: await persistText(persist), local: localText(realLocal) };
    expect(JSON.parse(before.local)[PASSCODES]).toContain('4321');

    startSession(u.trainee!);
    const practice = activeAdapter();
    expect(practice).not.toBe(real);
    await waitFor(async () => practice.seedInfo?.() ?? null);
    const ctx = currentContext();

    // The real shop's parked sale and stock count are not the trainee's to see or take.
    const sales = salesService();
    expect((await sales.tabs.load()).tabs.map((t) => t.id)).not.toContain(work.tabId);
    expect(await catalogue().count.current()).toBeNull();

    // Park a practice cart, sell a practice accessory, open the bench and the units list.
    const [item] = (await practice.list<Rec>('items')).filter((i) => Number(i.qty) > 2 && Number(i.price) > 0);
    let cart: Cart = sales.newTab(ctx);
    cart = { ...cart, lines: [{ kind: 'item', refId: item!.id, name: String(item!.name), qty: 1, price: Number(item!.price) } as never] };
    await sales.tabs.park(cart, ctx);
    const priced = sales.priceCart(cart, ctx);
    const sold = await sales.commit(cart, priced, { tenders: [{ method: 'cash', amount: priced.total }], tradein: null }, ctx);
    expect(sold.invoice.no).toBeTruthy();
    expect(await practice.get('invoices', sold.invoice.id)).not.toBeNull();
    const jobs = await repairsService().jobs.list();
    expect(jobs.map((j) => j.id)).not.toContain(work.jobId);
    const units = unitList();
    await units.ensure(['stock']);
    expect(units.index.filter({}).length).toBeGreaterThan(0);

    signOut();
    expect(activeAdapter()).toBe(real);
    expect(await storeText(real)).toBe(before.store);
    expect(await persistText(persist)).toBe(before.persist);
    expect(localText(localStore())).toBe(before.local);

    // And the real shop's work is where it was.
    startSession(u.owner!);
    expect((await salesService().tabs.load()).tabs.map((t) => t.id)).toContain(work.tabId);
    expect(await catalogue().count.current()).not.toBeNull();
    expect(await repairsService().jobs.get(work.jobId)).toMatchObject({ hasPasscode: true });
  });
});
