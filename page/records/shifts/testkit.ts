/*
 * Fixtures for the shift tests: a mock adapter in page memory, a stepping
 * clock that the data layer uses too, the real journal, approvals, rights
 * and PIN checks, fresh collection services with the postings installed,
 * and accounts with known PINs.
 */
import type { Rec } from '../../data/adapter';
import type { ShellAnswer } from '../../data/bridge';
import { businessDay, createClock, useClock } from '../../data/clock';
import { setActiveAdapter } from '../../data/io';
import { createApprovals } from '../../data/journal_approvals';
import { createMemoryAdapter } from '../../data/memory';
import { makeService, type CollectionService } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { localStore } from '../../data/storage';
import { limit, can, needsApproval } from '../staff/rights';
import { checkSignIn } from '../staff/signin';
import { freshEnv, seedUsers, type Env } from '../staff/testkit';
import { getUser } from '../staff/users';
import type { User } from '../staff/types';
import { createLedger } from '../../data/ledger';
import { JsonKv } from '../staff/testkit';
import { installPostings } from './postings';
import { createShiftsService, type ShiftsDeps, type ShiftsService } from './service';
import type { Movement, ParkedTab, PhoneSnapshot } from './types';

export interface ShiftEnv extends Env {
  svc: ShiftsService;
  /** The ledger's key-value store (set `failNext` to make its next write fail). */
  store: JsonKv;
  ledger: ReturnType<typeof createLedger>;
  services: Record<string, CollectionService>;
  users: Record<string, User>;
  parked: { tabs: ParkedTab[]; activeId: string | null };
  published: PhoneSnapshot[];
  publishAnswer: { value: ShellAnswer | Error };
  drawerKicks: number;
  training: { on: boolean };
  sample: { on: boolean };
  ctx(u: User, extra?: Partial<ActionContext>): ActionContext;
  movements(): Movement[];
  journalTypes(): string[];
  records: ReturnType<typeof createMemoryAdapter>;
}

const RIGHTS: Record<string, [string | string[], string | string[], string | string[]]> = {
  invoices: ['page:sale', 'page:sale', 'voidOwn'],
  returns: ['returnsAllow', 'returnsAllow', 'returnsAllow'],
  tradeins: ['tradeIn', 'tradeIn', 'tradeIn'],
  instalmentPays: ['instalmentCollect', 'instalmentWaive', 'instalmentWaive'],
  purchases: ['buyAdd', 'buyEdit', 'buyEdit'],
  costs: ['costAdd', 'costEdit', 'costEdit'],
  money: [['recvCustomerDebt', 'sendGive'], 'sendGive', 'sendGive'],
  bank: [['bankDeposit', 'bankWithdraw'], 'bankWithdraw', 'bankWithdraw'],
  drawerCloses: ['drawerClose', 'drawerClose', 'drawerClose'],
};

export async function shiftEnv(overrides: Partial<ShiftsDeps> = {}): Promise<ShiftEnv> {
  const env = freshEnv();
  useClock(createClock({ wall: env.clock.now, storage: localStore }));
  const training = { on: false };
  const sample = { on: false };
  // The ledger keeps its own store, so a failing ledger write leaves the journal alone.
  const store = new JsonKv();
  // A batch's key-value writes land where the ledger and the journal read them.
  const kvOf = (key: string) => (key.startsWith('ledger') ? store : env.kv);
  const records = createMemoryAdapter('mock', {
    now: env.clock.now,
    kv: { get: (k) => kvOf(k).get(k), set: (k, v) => kvOf(k).set(k, v), del: (k) => kvOf(k).del(k) },
  });
  Object.defineProperty(records, 'training', { get: () => training.on });
  setActiveAdapter(records);
  const written: Movement[] = [];
  const ledger = createLedger({
    kv: store,
    now: env.clock.now,
    emit: (t, p) => {
      if (t === 'ledger') written.push(p as Movement);
      env.events.push([t, p]);
    },
    training: () => training.on,
    deviceId: () => 'dev-test',
    businessDay: (at) => businessDay(at),
    segmentSize: 4,
  });
  const services: Record<string, CollectionService> = {};
  for (const [name, [c, u, v]] of Object.entries(RIGHTS)) services[name] = makeService({ name: name as never, create: c, update: u, void: v });
  const users = await seedUsers([
    { key: 'owner', name: 'ئاراس', role: 'owner', pin: '135790' },
    { key: 'manager', name: 'هێمن', role: 'manager', pin: '357913' },
    { key: 'cashier', name: 'دیار', role: 'staff', preset: 'cashier', pin: '1357' },
    { key: 'cashier2', name: 'ژیلا', role: 'staff', preset: 'cashier', pin: '2468' },
    { key: 'accountant', name: 'نازەنین', role: 'staff', preset: 'accountant', pin: '6802' },
  ], env.clock.t);
  const parked = { tabs: [] as ParkedTab[], activeId: null as string | null };
  const published: PhoneSnapshot[] = [];
  const publishAnswer = { value: { ok: true, value: false } as ShellAnswer | Error };
  const out = {} as ShiftEnv;
  const approvals = createApprovals({ journal: env.journal, can: (u, k) => can(u as User, k), training: () => training.on });
  const deps: ShiftsDeps = {
    now: env.clock.now,
    businessDay: (at) => businessDay(at ?? env.clock.now()),
    ledger,
    records,
    services: { drawerCloses: services.drawerCloses!, costs: services.costs!, bank: services.bank! },
    journal: { append: (e) => env.journal.append(e as never), within: (entries, store) => env.journal.within(entries, store) },
    approvals,
    rights: { can: (u, k) => can(u as User, k), limit: (u, k) => limit(u as User, k), needsApproval: (u, k, a) => needsApproval(u as User, k, a) },
    tabs: {
      load: async () => ({ tabs: parked.tabs.map((t) => ({ ...t })), activeId: parked.activeId }),
      save: async (tabs, activeId) => {
        parked.tabs = tabs;
        parked.activeId = activeId;
      },
    },
    users: {
      get: (id) => getUser(id),
      checkPin: async (u, pin, at) => {
        const r = await checkSignIn(getUser(u.id), pin, at);
        return r.ok ? { ok: true, user: r.user } : { ok: false, reason: r.reason, remainingMs: r.remainingMs };
      },
    },
    training: () => training.on,
    guard: (key) => {
      if (training.on && key === 'shift') throw new Error('TRAINING_MODE:shift');
    },
    sampleData: () => sample.on,
    emit: (t, p) => env.events.push([t, p]),
    openDrawer: async () => {
      out.drawerKicks++;
      return true;
    },
    publish: async (s) => {
      published.push(s);
      const v = publishAnswer.value;
      if (v instanceof Error) return { ok: false, error: v.message };
      return v as ShellAnswer;
    },
    settings: () => ({ shopName: 'Kestrova', usdRate: 1450 }),
    categoryLabel: (c) => 'cat:' + c,
    ...overrides,
  };
  const svc = createShiftsService(deps);
  installPostings(services, svc);
  Object.assign(out, env, {
    svc, store, ledger, services, users, parked, published, publishAnswer, drawerKicks: 0, training, sample, records,
    ctx: (u: User, extra: Partial<ActionContext> = {}) => ({
      user: u,
      stamp: { userId: u.id, userName: u.name, shiftId: svc.currentId(), siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: env.clock.now() },
      readOnly: false,
      ...extra,
    }),
    movements: () => written.map((m) => ({ ...m })),
    journalTypes: () => journalEntries(env).map((e) => String(e.type)),
  });
  return out;
}

/** The journal entries as stored: its segments in key order. */
export function journalEntries(env: Env): Rec[] {
  const keys = [...env.kv.map.keys()].filter((k) => k.startsWith('journal.seg.')).sort();
  return keys.flatMap((k) => {
    const v = JSON.parse(env.kv.map.get(k)!);
    return Array.isArray(v) ? v : Array.isArray(v?.data) ? v.data : [];
  });
}

/** A cash tender as the payment sheet writes it. */
export const cashTender = (amount: number) => ({ method: 'cash', amount, currency: 'IQD', rate: 1, ref: null });
export const otherTender = (method: string, amount: number) => ({ method, amount, currency: 'IQD', rate: 1, ref: 'ref-1' });
