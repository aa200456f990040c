/*
 * Fixtures for the supplier network's tests: the shifts fixture (a store in
 * page memory, a stepping clock, the real journal and rights), the orders
 * and inbox over fresh collection services, the shop's network over a
 * key-value map, and a supplier with an identity of its own whose card the
 * shop takes the way the screen does.
 */
import type { Rec } from '../../data/adapter';
import { makeService } from '../../data/service';
import { businessDay } from '../../data/clock';
import { shiftEnv, journalEntries, type ShiftEnv } from '../shifts/testkit';
import { can } from '../staff/rights';
import type { User } from '../staff/types';
import { createInbox, type Inbox } from './inbox';
import { makeCard, makeIdentity, readCard, signDoc, verifyDoc } from './keys';
import { createOrders, type CompanyKeys, type Orders } from './orders';
import { createNetwork, type Network } from './relay';
import type { Identity, Order } from './types';

const c = globalThis.crypto;

export interface NetEnv extends ShiftEnv {
  orders: Orders;
  inbox: Inbox;
  net: Network;
  kvMap: Map<string, string>;
  supplier: Identity;
  /** A company holding the supplier's card keys. */
  company: CompanyKeys;
  /** Signed by the supplier (or by `by`). */
  signed<T extends Record<string, unknown>>(doc: T, by?: Identity): Promise<T>;
  addCompany(over?: Rec): Promise<CompanyKeys>;
  entries(type: string): Rec[];
  owner: User;
}

export async function netEnv(): Promise<NetEnv> {
  const env = (await shiftEnv()) as NetEnv;
  const orderSvc = makeService({ name: 'orders', create: 'orderPlace', update: ['orderPlace', 'orderReceive'], void: 'orderPlace' });
  const listSvc = makeService({ name: 'supplierLists', create: 'listImport', update: 'listImport', void: 'listImport' });
  const kvMap = new Map<string, string>();
  const kv = {
    get: async <T,>(k: string) => (kvMap.has(k) ? (JSON.parse(kvMap.get(k)!) as T) : null),
    set: async <T,>(k: string, v: T) => { kvMap.set(k, JSON.stringify(v)); return v; },
    del: async (k: string) => kvMap.delete(k),
  };
  const net = createNetwork({ kv, crypto: () => c, now: env.clock.now, relayAddress: () => '', post: async () => ({ ok: false, error: 'off' }) });
  const getCompany = async (id: string) => (await env.records.get<CompanyKeys>('companies', id));
  const orders = createOrders({
    can: (u, k) => can(u as User, k),
    journal: (e) => env.journal.append(e as never),
    services: { orders: orderSvc, supplierLists: listSvc },
    nextNo: () => env.records.nextSeq('orders', 'no', 'PO'),
    getCompany,
    verify: (doc, key) => verifyDoc(c, doc, key),
    sign: async (doc) => signDoc(c, await net.ensureIdentity(), doc),
    now: env.clock.now, businessDay: (at) => businessDay(at), training: () => env.training.on,
  });
  const inbox = createInbox({
    kv, now: env.clock.now,
    world: async () => ({
      companies: await env.records.list<CompanyKeys>('companies'),
      orders: await env.records.list<Order>('orders'),
      verify: (doc, key) => verifyDoc(c, doc, key),
    }),
    importList: async (doc, companyId, ctx) => orders.importPriceList(doc, await getCompany(companyId), ctx),
    receive: (orderId, doc, ctx) => orders.receiveOrder({ orderId, doc }, ctx),
  });
  const supplier = await makeIdentity(c, 1);
  const taken = await readCard(c, JSON.stringify(makeCard(supplier, 'Supplier')));
  if (!taken.ok) throw new Error('card');
  let n = 0;
  const addCompany = async (over: Rec = {}) => env.records.create<CompanyKeys>('companies', { name: 'Company ' + ++n, phone: '', note: '', owing: 0, ...over }, 'k');
  const company = await addCompany({ publicKey: taken.card.publicKey, boxKey: taken.card.boxKey });
  Object.assign(env, {
    orders, inbox, net, kvMap, supplier, company, addCompany, owner: env.users.owner,
    signed: (doc: Record<string, unknown>, by: Identity = supplier) => signDoc(c, by, doc),
    entries: (type: string) => journalEntries(env).filter((e) => e.type === type),
  });
  return env;
}
