import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import { createClock, useClock, type Clock } from '../../data/clock';
import { setHooks, type Hooks, type JournalEntryInput } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { isMirroredKey } from '../../data/mirror';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore, type KeyStore } from '../../data/storage';
import { createCatalogueService } from '../catalogue';
import { installRights } from '../staff/rights';
import { createPasscodeVault, PASSCODE_KEY } from './passcodes';
import { DAY } from './rules';
import { createRepairsService, type RepairsService } from './service';
import type { RepairJob, Warranty } from './types';

const T0 = new Date(2026, 8, 17, 10, 0).getTime();

const tech: UserRef = {
  id: 'u-tech', name: 'Karwan', role: 'staff',
  perms: { repairOpen: true, repairDiagnose: true, repairPrice: true, partUse: true, warrantyClaim: true },
  limits: { repairDiscountMax: 10_000 },
};
const cashier: UserRef = {
  id: 'u-cash', name: 'Diyar', role: 'staff',
  perms: { repairOpen: true, repairClose: true, warrantyIssue: true, warrantyClaim: true },
  limits: { repairDiscountMax: 10_000 },
};
const owner: UserRef = { id: 'u-own', name: 'Aras', role: 'owner' };

let t = T0;
const ctx = (user: UserRef): ActionContext => ({
  user, stamp: { userId: user.id, userName: user.name, shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: t }, readOnly: false,
});

let adapter: Adapter;
let prevAdapter: Adapter;
let prevClock: Clock;
let prevHooks: Hooks;
let journal: JournalEntryInput[];
let requests: Rec[];
let local: KeyStore;
let svc: RepairsService;

beforeEach(() => {
  t = T0;
  local = memoryStorage();
  setLocalStore(local);
  adapter = createMemoryAdapter('mock', { now: () => t });
  prevAdapter = setActiveAdapter(adapter);
  const clockStore = memoryStorage();
  prevClock = useClock(createClock({ wall: () => t, storage: () => clockStore }));
  journal = [];
  prevHooks = setHooks({ append: async (e) => { journal.push(e); return e; } });
  installRights(); // the real check, as boot installs it
  requests = [];
  svc = createRepairsService({
    now: () => t,
    settings: () => ({ repairWarrantyDays: 30 }),
    catalogue: createCatalogueService({ now: () => t }),
    approvals: { request: async (input) => { requests.push(input); return { id: 'a-' + requests.length, state: 'pending' }; } },
  });
});

afterEach(() => {
  setActiveAdapter(prevAdapter);
  useClock(prevClock);
  setHooks(prevHooks);
  setLocalStore(null);
});

const intake = { deviceName: 'Galaxy A54', customerName: 'Shilan', customerPhone: '0750 123 4567', fault: 'Cracked screen', estimate: 100_000, promisedDays: 2 };
const types = () => journal.map((e) => e.type);
const stored = async (id: string) => (await adapter.get<RepairJob>('repairs', id))!;

async function readyJob(extra: Rec = {}): Promise<RepairJob> {
  const j = await svc.jobs.open({ ...intake, passcode: '4711', ...extra }, ctx(tech));
  await svc.jobs.move(j.id, 'working', '', true, ctx(tech));
  return svc.jobs.move(j.id, 'ready', '', true, ctx(tech));
}

/** The sale that paid for a job: a live invoice with the job's repair line at `total`. */
async function paid(j: RepairJob, total: number): Promise<string> {
  const inv = await adapter.create('invoices', { no: 'S' + (t % 1000), total, paid: total, lines: [{ kind: 'repair', refId: j.id, repairId: j.id, qty: 1, total }] }, 's');
  return String(inv.id);
}

describe('intake', () => {
  it('takes a phone in with its checklist, links the shop unit and the customer, and keeps the code off the record', async () => {
    const unit = await adapter.create('units', { imei: '356938035643809', modelId: 'm-1', modelName: 'iPhone 12', storage: '128GB', status: 'sold' }, 'u');
    const cust = await adapter.create('customers', { name: 'Shilan', phone: '07501234567', debt: 0 }, 'c');
    const j = await svc.jobs.open({ ...intake, deviceName: '', imei: '35-693803-564380-9', passcode: '4711', checks: { screen: true, powers: true } }, ctx(tech));
    expect(j).toMatchObject({
      no: 'J-1', state: 'received', stateAt: T0, imei: '356938035643809', unitId: unit.id, modelId: 'm-1', deviceName: 'iPhone 12 128GB',
      customerId: cust.id, customerPhone: '07501234567', estimate: 100_000, final: 0, parts: [], promisedAt: T0 + 2 * DAY, warrantyDays: 30,
      checks: { powers: true, screen: true, back: false, water: false, opened: false, sim: false, case: false }, hasPasscode: true,
    });
    expect(types()).toEqual(['repairs.create']);
    // The code is nowhere in the store, only in this till's local storage, under a key that is never mirrored.
    expect(JSON.stringify(await adapter.list('repairs', { includeVoided: true }))).not.toContain('4711');
    expect(local.getItem(PASSCODE_KEY)).toContain('4711');
    expect(isMirroredKey(PASSCODE_KEY)).toBe(false);
    expect(svc.jobs.passcode(j.id, ctx(tech))).toBe('4711');
    expect(() => svc.jobs.passcode(j.id, ctx({ ...cashier, perms: {} }))).toThrow('FORBIDDEN');
  });

  it('numbers after the demo shop and refuses without the right or the required fields', async () => {
    await adapter.create('repairs', { no: 'J-760', state: 'collected' }, 'j');
    expect((await svc.jobs.open(intake, ctx(tech))).no).toBe('J-761');
    await expect(svc.jobs.open(intake, ctx({ ...tech, perms: {} }))).rejects.toThrow('FORBIDDEN:repairOpen');
    await expect(svc.jobs.open({ ...intake, fault: ' ' }, ctx(tech))).rejects.toThrow('REPAIR_FAULT_REQUIRED');
  });
});

describe('moving, quoting and parts', () => {
  it('moves through the table with the right of each move, stamping the technician', async () => {
    const j = await svc.jobs.open(intake, ctx(cashier));
    await expect(svc.jobs.move(j.id, 'diagnosed', '', true, ctx(cashier))).rejects.toThrow('FORBIDDEN:repairDiagnose');
    t += 60_000;
    const d = await svc.jobs.move(j.id, 'diagnosed', 'screen and frame', true, ctx(tech));
    expect(d).toMatchObject({ state: 'diagnosed', stateAt: t, stateNote: 'screen and frame', technicianName: 'Karwan' });
    await expect(svc.jobs.move(j.id, 'received', '', true, ctx(tech))).rejects.toMatchObject({ message: 'REPAIR_STATE:diagnosed->received', from: 'diagnosed', to: 'received' });
    expect(await svc.jobs.move(j.id, 'diagnosed', '', true, ctx(tech))).toMatchObject({ stateAt: t });
    expect(types()).toEqual(['repairs.create']);
  });

  it('quotes with its own right, and takes a part out of stock with the job as reference', async () => {
    const item = await adapter.create('items', { kind: 'part', name: 'A54 screen', quality: 'original', qty: 2, cost: 45_000, price: 70_000 }, 'i');
    const j = await svc.jobs.open(intake, ctx(tech));
    await expect(svc.jobs.quote(j.id, { estimate: 90_000 }, ctx(cashier))).rejects.toThrow('FORBIDDEN:repairPrice');
    expect(await svc.jobs.quote(j.id, { estimate: '120,000', labour: 50_000, diagnosis: ' screen ' }, ctx(tech)))
      .toMatchObject({ estimate: 120_000, labour: 50_000, diagnosis: 'screen' });
    t += 1000;
    const used = await svc.jobs.usePart(j.id, item.id, 1, 'fitted', ctx(tech));
    expect(used.parts).toEqual([{ itemId: item.id, name: 'A54 screen', quality: 'original', qty: 1, cost: 45_000, price: 70_000, at: t }]);
    expect((await adapter.get('items', item.id))!.qty).toBe(1);
    const moves = await adapter.list('stockMoves');
    expect(moves).toEqual([expect.objectContaining({ itemId: item.id, qty: -1, cost: 45_000, reason: 'repair', refId: j.id, refNo: j.no, note: 'fitted' })]);
    await expect(svc.jobs.usePart(j.id, item.id, 2, '', ctx(tech))).rejects.toThrow('PART_SHORT');
    expect((await adapter.get('items', item.id))!.qty).toBe(1);
    expect(types()).toEqual(['repairs.create']);
  });
});

describe('close', () => {
  it('closes 100,000 quoted at 80,000 with an approval for the 20,000 and forgets the code', async () => {
    const j = await readyJob();
    t += 5000;
    const r = await svc.jobs.close(j.id, { reason: 'loyal customer', saleId: await paid(j, 80_000) }, ctx(cashier));
    expect(requests).toEqual([{ key: 'repairDiscountMax', amount: 20_000, ceiling: 10_000, refId: j.id, refNo: j.no, note: 'loyal customer' }]);
    expect(r).toMatchObject({ approvalId: 'a-1', discount: 20_000 });
    expect(await stored(j.id)).toMatchObject({ state: 'collected', collectedAt: t, collectedDay: '2026-09-17', final: 80_000, discount: 20_000, approvalId: 'a-1', passcode: '' });
    expect(local.getItem(PASSCODE_KEY)).toBeNull();
    const entry = journal.find((e) => e.type === 'repair.close')!;
    expect(entry).toMatchObject({ severity: 'overCeiling', payload: { id: j.id, no: j.no, quoted: 100_000, final: 80_000, discount: 20_000 } });
  });

  it('needs no approval within the limit or for the owner', async () => {
    const a = await readyJob();
    await svc.jobs.close(a.id, { saleId: await paid(a, 95_000) }, ctx(cashier));
    const b = await readyJob();
    await svc.jobs.close(b.id, { saleId: await paid(b, 10_000) }, ctx(owner));
    expect(requests).toEqual([]);
    expect(journal.filter((e) => e.type === 'repair.close').map((e) => e.severity)).toEqual(['info', 'info']);
  });

  // A collected job closed again would move its free-repair window; an open one would skip the bench.
  it.each(['received', 'diagnosed', 'working'])('refuses to close a job that is %s', async (state) => {
    const j = await svc.jobs.open(intake, ctx(tech));
    if (state !== 'received') await svc.jobs.move(j.id, state, '', true, ctx(tech));
    await expect(svc.jobs.close(j.id, { final: 0 }, ctx(cashier))).rejects.toMatchObject({ message: `REPAIR_STATE:${state}->collected` });
    expect((await stored(j.id)).collectedAt).toBeNull();
  });

  it.each([
    ['a price and no sale', async (_j: RepairJob) => ({ final: 100_000 })],
    ['the estimate and no sale', async (_j: RepairJob) => ({})],
    ['a sale that does not exist', async (_j: RepairJob) => ({ final: 100_000, saleId: 's-nope' })],
    ['a sale of another job', async (_j: RepairJob) => ({ saleId: await paid({ id: 'j-other' } as unknown as RepairJob, 100_000) })],
    ['a voided sale', async (j: RepairJob) => {
      const saleId = await paid(j, 100_000);
      await adapter.update('invoices', saleId, { voidedAt: t });
      return { saleId };
    }],
  ])('a ready job closes at a price only with its money recorded: refuses %s', async (_l, input) => {
    const j = await readyJob();
    await expect(svc.jobs.close(j.id, await input(j), ctx(owner))).rejects.toThrow('REPAIR_UNPAID');
    expect(await stored(j.id)).toMatchObject({ state: 'ready', collectedAt: null });
    expect(types()).not.toContain('repair.close');
  });

  it('a close naming the sale takes the price the sale charged', async () => {
    const j = await readyJob();
    const r = await svc.jobs.close(j.id, { final: 1, saleId: await paid(j, 90_000) }, ctx(owner));
    expect(r.job).toMatchObject({ state: 'collected', final: 90_000, discount: 10_000 });
  });

  it('refuses a second close and keeps the first one\'s time', async () => {
    const j = await readyJob();
    const saleId = await paid(j, 100_000);
    await svc.jobs.close(j.id, { saleId }, ctx(cashier));
    t += 10 * DAY;
    await expect(svc.jobs.close(j.id, { saleId }, ctx(cashier))).rejects.toThrow('REPAIR_STATE:collected->collected');
    expect((await stored(j.id)).collectedAt).toBe(T0);
    expect(journal.filter((e) => e.type === 'repair.close')).toHaveLength(1);
  });

  it('routes a move to collected through close, with its bookkeeping: a priced job refuses while unpaid', async () => {
    const priced = await readyJob();
    await expect(svc.jobs.move(priced.id, 'collected', '', true, ctx(cashier))).rejects.toThrow('REPAIR_UNPAID');
    expect(await stored(priced.id)).toMatchObject({ state: 'ready', collectedAt: null });
    const j = await readyJob({ estimate: 0 });
    await expect(svc.jobs.move(j.id, 'collected', '', true, ctx(tech))).rejects.toThrow('FORBIDDEN:repairClose');
    t += 1000;
    const done = await svc.jobs.move(j.id, 'collected', 'picked up', true, ctx(cashier));
    expect(done).toMatchObject({ state: 'collected', collectedAt: t, final: 0, discount: 0, stateNote: 'picked up' });
    const vault = createPasscodeVault(() => local);
    expect([vault.has(j.id), vault.has(priced.id)]).toEqual([false, true]);
    expect(types()).toContain('repair.close');
  });

  it('hands an unrepaired device back without a return window or a discount', async () => {
    const j = await svc.jobs.open({ ...intake, passcode: '1234' }, ctx(tech));
    await svc.jobs.move(j.id, 'unrepairable', 'board dead', true, ctx(tech));
    expect(local.getItem(PASSCODE_KEY)).toBeNull();
    const r = await svc.jobs.close(j.id, { final: 0 }, ctx(cashier));
    expect(r.job).toMatchObject({ state: 'collected', final: 0, discount: 0, warrantyDays: 0 });
    expect(requests).toEqual([]);
  });

  it('forgets the code when a job is refused or voided, and codes of jobs ended elsewhere on the next look', async () => {
    const a = await svc.jobs.open({ ...intake, passcode: 'aaaa' }, ctx(tech));
    const b = await svc.jobs.open({ ...intake, passcode: 'bbbb' }, ctx(tech));
    const c = await svc.jobs.open({ ...intake, passcode: 'cccc' }, ctx(tech));
    await svc.jobs.move(a.id, 'refused', 'too dear', true, ctx(cashier));
    await svc.jobs.void(b.id, 'typed twice', ctx(owner));
    const vault = createPasscodeVault(() => local);
    expect([vault.has(a.id), vault.has(b.id), vault.get(c.id)]).toEqual([false, false, 'cccc']);
    await adapter.update('repairs', c.id, { state: 'collected' }); // closed on another till
    await svc.jobs.list();
    expect(local.getItem(PASSCODE_KEY)).toBeNull();
  });
});

describe('reopen', () => {
  it.each([
    ['exactly 30 days after collection', 30 * DAY, true, 0],
    ['one millisecond later', 30 * DAY + 1, false, 100_000],
  ])('%s', async (_n, after, covered, estimate) => {
    const j = await readyJob();
    await svc.jobs.close(j.id, { saleId: await paid(j, 100_000) }, ctx(cashier));
    t = T0 + after;
    const next = await svc.jobs.reopen(j.id, '', ctx(tech));
    expect(next).toMatchObject({ state: 'received', estimate, reopenedFrom: j.id, fault: intake.fault, customerName: 'Shilan', warrantyDays: 30 });
    expect(journal.at(-1)).toMatchObject({ type: 'repair.reopen', payload: { from: j.id, fromNo: j.no, to: next.id, no: next.no, covered } });
  });

  it('reopens only collected jobs', async () => {
    const j = await svc.jobs.open(intake, ctx(tech));
    await expect(svc.jobs.reopen(j.id, 'again', ctx(tech))).rejects.toThrow('REPAIR_NOT_COLLECTED');
  });
});

describe('warranties', () => {
  const sale = { imei: '356938035643809', source: 'shop', months: 12, refId: 's-1', refNo: 'S1001', customerName: 'Shilan', deviceName: 'iPhone 12' };

  it('issues once per sale and IMEI, and nothing for 0 months', async () => {
    const first = await svc.warranties.issue(sale, ctx(cashier));
    const again = await svc.warranties.issue(sale, ctx(cashier));
    expect(again!.id).toBe(first!.id);
    expect(first).toMatchObject({ source: 'shop', months: 12, startAt: T0, startDay: '2026-09-17', refId: 's-1', claims: [] });
    expect(await svc.warranties.issue({ ...sale, refId: 's-2' }, ctx(cashier))).not.toMatchObject({ id: first!.id });
    expect(await svc.warranties.issue({ ...sale, months: 0 }, ctx(cashier))).toBeNull();
    expect(await svc.warranties.issue({ ...sale, source: 'nonsense', refId: 's-3' }, ctx(cashier))).toMatchObject({ source: 'shop' });
    await expect(svc.warranties.issue(sale, ctx(tech))).rejects.toThrow('FORBIDDEN:warrantyIssue');
    expect(types().filter((x) => x === 'warranties.create')).toHaveLength(3);
  });

  it('finds a demo warranty by its invoice, so the sale does not issue it twice', async () => {
    const old = await adapter.create('warranties', { kind: 'sale', invoiceId: 's-9', imei: sale.imei, months: 12, startAt: T0, claims: [] }, 'w');
    expect((await svc.warranties.issue({ ...sale, refId: 's-9' }, ctx(cashier)))!.id).toBe(old.id);
  });

  it('takes claims, and settles them with the right and reason each needs', async () => {
    const w = (await svc.warranties.issue(sale, ctx(cashier)))!;
    await expect(svc.warranties.claim(w.id, ' ', null, ctx(cashier))).rejects.toThrow('WARRANTY_FAULT_REQUIRED');
    t += DAY;
    const { warranty } = await svc.warranties.claim(w.id, 'no charge', null, ctx(cashier));
    const c = warranty!.claims[0]!;
    expect(c).toMatchObject({ state: 'open', wasLive: true, fault: 'no charge', by: 'u-cash', at: t });
    await expect(svc.warranties.settle(w.id, c.id, false, 'dropped', ctx(cashier))).rejects.toThrow('FORBIDDEN:warrantyVoid');
    await expect(svc.warranties.settle(w.id, c.id, false, ' ', ctx(owner))).rejects.toThrow('WARRANTY_REASON_REQUIRED');
    const s = await svc.warranties.settle(w.id, c.id, true, '', ctx(cashier));
    expect(s.claims[0]).toMatchObject({ state: 'accepted', settledBy: 'u-cash', settledAt: t });
    await expect(svc.warranties.settle(w.id, c.id, false, 'late', ctx(owner))).rejects.toThrow('CLAIM_SETTLED:accepted');
    expect(journal.filter((e) => e.type.startsWith('warranty.')).map((e) => [e.type, e.severity])).toEqual([['warranty.claim', 'info'], ['warranty.accept', 'info']]);
  });

  it('records a claim after the end as not live', async () => {
    const w = (await svc.warranties.issue({ ...sale, startAt: new Date(2025, 0, 31, 10).getTime() }, ctx(cashier)))!;
    t = new Date(2026, 0, 31, 10).getTime() + 1;
    const { warranty } = await svc.warranties.claim(w.id, 'battery', null, ctx(cashier));
    expect(warranty!.claims[0]!.wasLive).toBe(false);
    expect(journal.at(-1)).toMatchObject({ type: 'warranty.claim', payload: { id: w.id, live: false } });
  });

  it('lists the return window a collected job gives, and a claim on it reopens the job', async () => {
    const j = await readyJob({ imei: '356938035643809' });
    await svc.jobs.close(j.id, { saleId: await paid(j, 100_000) }, ctx(cashier));
    const covers = await svc.warranties.list();
    const rw = covers.find((w: Warranty) => w.id === 'rw-' + j.id)!;
    expect(rw).toMatchObject({ derived: true, source: 'repair', days: 30, startAt: T0 });
    expect((await svc.warranties.forImei('356938035643809')).map((w) => w.id)).toEqual(['rw-' + j.id]);
    t += 3 * DAY;
    const r = await svc.warranties.claim(rw.id, 'screen flickers', null, ctx(tech));
    expect(r.reopened).toMatchObject({ estimate: 0, reopenedFrom: j.id, fault: 'screen flickers' });
  });
});
