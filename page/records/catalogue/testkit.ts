/*
 * Fixtures for the catalogue tests: an in-memory store made active, a
 * stepping clock, a key-value map that stores JSON text, a recorded journal
 * and bus, and staff with the rights the tests need.
 */
import { withImeiCheck } from '../../data/record';
import type { Adapter, BatchOp, Rec } from '../../data/adapter';
import { subscribe } from '../../data/bus';
import { createClock, useClock } from '../../data/clock';
import { resetHooks, setHooks } from '../../data/hooks';
import { setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import type { ActionContext, UserRef } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { installRights } from '../staff/rights';
import { createCatalogueService, type CatalogueService } from './service';

export const T0 = Date.UTC(2026, 8, 17, 7, 0); // 10:00 in Baghdad

export class StepClock {
  constructor(public t: number) {}
  now = (): number => this.t;
  advance(ms = 1000): number {
    this.t += ms;
    return this.t;
  }
}

export class JsonKv {
  readonly map = new Map<string, string>();
  async get(key: string): Promise<unknown> {
    const t = this.map.get(key);
    return t === undefined ? null : JSON.parse(t);
  }
  async set(key: string, value: unknown): Promise<unknown> {
    this.map.set(key, JSON.stringify(value));
    return value;
  }
  async del(key: string): Promise<boolean> {
    this.map.delete(key);
    return true;
  }
}

const staff = (id: string, perms: string[], limits: Record<string, number> = {}): UserRef => ({
  id, name: id, role: 'staff', pages: ['units', 'items', 'models', 'imei'],
  perms: Object.fromEntries(perms.map((p) => [p, true])), limits,
});

export const USERS = {
  owner: { id: 'owner', name: 'Aras', role: 'owner' } as UserRef,
  clerk: staff('clerk', ['unitAdd', 'unitEdit', 'itemAdd', 'itemEdit', 'modelEdit', 'stockReceive', 'stockCount'], { stocktakeTolerance: 2000 }),
  counter: staff('counter', ['stockCount'], { stocktakeTolerance: 0 }),
  pricer: staff('pricer', ['unitAdd', 'unitEdit', 'modelEdit', 'sellPrice', 'itemEdit', 'itemAdd']),
  cashier: staff('cashier', ['unitSell']),
  nobody: staff('nobody', []),
};

export interface Fixture {
  adapter: Adapter;
  clock: StepClock;
  kv: JsonKv;
  journal: Array<{ type: string; severity?: string; payload?: Record<string, unknown> }>;
  events: Array<[string, any]>;
  batches: BatchOp[][];
  approvals: Array<Record<string, unknown>>;
  svc: CatalogueService;
  ctx(user: keyof typeof USERS | UserRef, over?: Partial<ActionContext>): ActionContext;
  done(): void;
}

export function fixture(): Fixture {
  setLocalStore(memoryStorage());
  const clock = new StepClock(T0);
  const adapter = createMemoryAdapter('mock', { now: clock.now });
  // Batches are recorded so tests can see what went in one call.
  const batches: BatchOp[][] = [];
  const batch = adapter.batch.bind(adapter);
  adapter.batch = async (ops: BatchOp[]) => {
    batches.push(ops);
    return batch(ops);
  };
  const prevAdapter = setActiveAdapter(adapter);
  const storage = memoryStorage();
  const prevClock = useClock(createClock({ wall: clock.now, storage: () => storage }));
  const journal: Fixture['journal'] = [];
  setHooks({ append: async (e) => { journal.push(e); return e; } });
  installRights(); // the real check, as boot installs it
  const events: Array<[string, any]> = [];
  const unsub = subscribe('*', (p, topic) => events.push([topic, p]));
  const kv = new JsonKv();
  const approvals: Array<Record<string, unknown>> = [];
  const svc = createCatalogueService({
    io: adapter, persist: kv, now: clock.now,
    approvals: { request: async (input) => { approvals.push(input); return { id: 'a-' + approvals.length, state: 'pending' }; } },
  });
  return {
    adapter, clock, kv, journal, events, batches, approvals, svc,
    ctx(user, over = {}) {
      const u = typeof user === 'string' ? USERS[user] : user;
      return {
        user: u, readOnly: false,
        stamp: { userId: u.id, userName: u.name, shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at: clock.t },
        ...over,
      };
    },
    done() {
      setActiveAdapter(prevAdapter);
      useClock(prevClock);
      resetHooks();
      unsub();
    },
  };
}

/** A valid IMEI from a number: 14 digits and their check digit. */
export function imei(n: number): string {
  return withImeiCheck('35' + String(n).padStart(12, '0'));
}

export async function addModel(f: Fixture, over: Rec = {}): Promise<Rec> {
  return f.adapter.create('models', {
    kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: 'Black', tac: '', cost: 400_000,
    price: 500_000, floor: 450_000, warrantyMonths: 12, proposedPrice: 0, photo: '', ...over,
  }, 'm');
}

export async function addItem(f: Fixture, over: Rec = {}): Promise<Rec> {
  return f.adapter.create('items', {
    kind: 'accessory', name: 'Case', category: 'case', brand: '', quality: 'good', sku: '', forModel: '', qty: 0,
    cost: 0, costAt: null, price: 5000, floor: 0, reorderAt: 10, photo: '', ...over,
  }, 'i');
}
