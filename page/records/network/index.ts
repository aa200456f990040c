/*
 * The supplier network's public face and the page's shared instances: the
 * shop's identity and relay (relay.ts), supplier orders and price lists
 * (orders.ts) and the supplier inbox (inbox.ts), wired to the active
 * adapter, the companies and the rights.
 *
 * A trainee's practice shop gets instances of its own over its own
 * key-value store, with the relay off: a practice order is never sealed
 * for a real supplier, and the real identity is never read.
 */
import type { Adapter } from '../../data/adapter';
import { shellChannel, shellHas } from '../../data/bridge';
import { emit } from '../../data/bus';
import { businessDay, now } from '../../data/clock';
import { hooks } from '../../data/hooks';
import { activeAdapter, BUILD_ADAPTER, io, isTraining } from '../../data/io';
import { persist } from '../../data/persist';
import { canSeal, seal, unsealText } from '../../data/seal';
import { services } from '../../data/services';
import { readLocalText } from '../../data/storage';
import { can, type RightsUser } from '../staff';
import { createInbox, type Inbox } from './inbox';
import { signDoc, verifyDoc, viewCrypto } from './keys';
import { createOrders, type CompanyKeys, type Orders } from './orders';
import { createNetwork, type Network, type Sealer } from './relay';
import type { Order, RelayAnswer } from './types';

export * from './types';
export { canonicalText } from './canon';
export { readDocFile, safeFileName, outstandingLines, shortLines, daysOut, openOrders, isExpired, minimumOf, refOf } from './rules';
export { docFileText } from './relay';

/** The relay's address as built; empty in shipped builds, so the relay is off. */
const BUILT_RELAY: string = (import.meta.env?.VITE_RELAY_ADDRESS as string | undefined) ?? '';
/**
 * A plain-browser build (never the till's) may point at a relay on this
 * machine through local storage, so tests and a developer can run the
 * exchange against the relay stand-in.
 */
export const DEV_RELAY_KEY = 'vorn-dev-relay';

export function relayAddress(): string {
  if (isTraining()) return '';
  if (BUILD_ADAPTER !== 'bridge') {
    const dev = readLocalText(DEV_RELAY_KEY);
    if (dev && /^https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?(\/|$)/.test(dev)) return dev;
  }
  return BUILT_RELAY;
}

/** One post to the relay: through the till's channel, or from the page itself outside it. */
export async function relayPost(url: string, body: unknown): Promise<RelayAnswer> {
  if (shellHas()) {
    const r = await shellChannel('relayPost', url, body);
    return r.ok ? { ok: true, value: r.value } : { ok: false, error: r.error };
  }
  try {
    const res = await fetch(url, { method: 'POST', headers: { 'content-type': 'application/json' }, cache: 'no-store', body: JSON.stringify(body) });
    if (res.status < 200 || res.status > 299) return { ok: false, error: 'HTTP ' + res.status };
    return { ok: true, value: await res.json() };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/** The recovery file is sealed exactly as a shop archive's body, so the two open alike. */
export const archiveSealer: Sealer = {
  seal: async (text, password) => ({ ...(await seal(text, password)) }),
  open: async (sealed, password) => {
    const r = await unsealText(sealed, password);
    if (r.ok) return { ok: true, text: r.value };
    return { ok: false, reason: r.reason === 'noCrypto' ? 'unsupported' : r.reason };
  },
};

interface Instances { net: Network; orders: Orders; inbox: Inbox }
const byAdapter = new WeakMap<Adapter, Instances>();

function make(): Instances {
  const net = createNetwork({
    kv: persist, crypto: viewCrypto, now, relayAddress, post: relayPost,
    sealer: archiveSealer,
  });
  const getCompany = async (id: string) => (id ? ((await services.companies.get(id)) as CompanyKeys | null) : null);
  const orders = createOrders({
    can: (u, k) => can(u as RightsUser | null, k),
    journal: (e) => hooks().append(e as never),
    services: { orders: services.orders, supplierLists: services.supplierLists },
    nextNo: () => io.nextSeq('orders', 'no', 'PO'),
    getCompany,
    verify: (doc, key) => verifyDoc(viewCrypto(), doc, key),
    sign: async (doc) => signDoc(viewCrypto(), await net.ensureIdentity(), doc),
    now, businessDay: (at) => businessDay(at), training: isTraining,
  });
  const inbox = createInbox({
    kv: persist, now,
    world: async () => ({
      companies: (await services.companies.list()) as CompanyKeys[],
      orders: (await services.orders.list()) as Order[],
      verify: (doc, key) => verifyDoc(viewCrypto(), doc, key),
    }),
    importList: async (doc, companyId, ctx) => orders.importPriceList(doc, await getCompany(companyId), ctx),
    receive: (orderId, doc, ctx) => orders.receiveOrder({ orderId, doc }, ctx),
    changed: () => emit('inbox', null),
  });
  return { net, orders, inbox };
}

function instances(): Instances {
  const a = activeAdapter();
  let i = byAdapter.get(a);
  if (!i) byAdapter.set(a, (i = make()));
  return i;
}

/** The shop's identity, cards and relay, for the active shop (a practice shop's own while training). */
export const network = (): Network => instances().net;
export const supplierOrders = (): Orders => instances().orders;
export const supplierInbox = (): Inbox => instances().inbox;
/** Whether password sealing is at hand for the recovery file. */
export const canSealRecovery = (): boolean => canSeal() && viewCrypto() !== null;
