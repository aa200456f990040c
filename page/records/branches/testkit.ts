/*
 * Fixtures for the branches tests: the selling fixture (a store in page
 * memory, a stepping clock, the real journal, rights and catalogue) with the
 * branches service over it, the real catalogue's unit moves, and a second,
 * bare till over a store of its own for the file's other end.
 */
import type { Adapter, Rec } from '../../data/adapter';
import type { BatchLogs } from '../../data/batch_logs';
import { createMemoryAdapter } from '../../data/memory';
import { makeService } from '../../data/service';
import { createCatalogueService } from '../catalogue/service';
import { imei, saleEnv, type SaleEnv } from '../sales/testkit';
import { can } from '../staff/rights';
import type { User } from '../staff/types';
import type { TransferSeal } from './rules';
import { createBranchesService, type BranchesService } from './service';

export { imei };

export interface BranchEnv extends SaleEnv {
  branches: BranchesService;
  /** Makes the branches service again with other deps (a seal, a failing move). */
  remake(over?: Partial<Parameters<typeof createBranchesService>[0]>): BranchesService;
  site(name: string): Promise<Rec>;
  /** A unit in stock with IMEI imei(n) and this cost. */
  device(n: number, cost?: number, over?: Rec): Promise<Rec>;
  unitOf(n: number): Promise<Rec>;
}

/** A staff account with exactly these rights. */
export const staffWith = (id: string, perms: string[]): User =>
  ({ id, name: 'Staff ' + id, role: 'staff', pages: ['transfers'], perms: Object.fromEntries(perms.map((p) => [p, true])), limits: {} }) as unknown as User;

export async function branchEnv(): Promise<BranchEnv> {
  const env = (await saleEnv()) as BranchEnv;
  const catalogue = createCatalogueService({ io: env.records, now: env.clock.now, persist: env.store, can: (u, k) => can(u as User, k) });
  const sites = makeService({ name: 'sites', create: 'siteManage', update: 'siteManage', void: 'siteManage' });
  const make = (over: Partial<Parameters<typeof createBranchesService>[0]> = {}) => createBranchesService({
    io: env.records, now: env.clock.now, training: () => env.training.on, emit: (t, p) => env.events.push([t, p]),
    can: (u, k) => can(u as User, k), logs: { journal: env.journal, ledger: env.ledger }, sites, units: catalogue.units,
    shop: () => ({ shopId: 'shop-erbil', shopName: 'Kestrova Erbil' }), ...over,
  });
  env.branches = make();
  let model: Rec | null = null;
  Object.assign(env, {
    remake: (over = {}) => (env.branches = make(over)),
    site: (name: string) => env.records.create('sites', { name, phone: '0750' }, 'st'),
    async device(n: number, cost = 400_000, over: Rec = {}) {
      model ??= await env.model();
      return env.unit(n, { modelId: model.id, cost, ...over });
    },
    async unitOf(n: number) {
      return (await env.records.list<Rec>('units', { eq: { imei: imei(n) }, includeVoided: true }))[0]!;
    },
  } satisfies Partial<BranchEnv>);
  return env;
}

/** Logs that carry nothing: the second till of a test keeps no journal. */
const NO_LOGS: BatchLogs = {
  journal: { within: (_inputs, store) => store([], []) },
  ledger: { within: (_inputs, store) => store([], []) },
};

export interface OtherTill {
  io: Adapter;
  branches: BranchesService;
}

/** Another branch's till: a store of its own, the same rules, its own shop id. */
export function otherTill(env: SaleEnv, seal?: TransferSeal): OtherTill {
  const io = createMemoryAdapter('mock', { now: env.clock.now });
  const catalogue = createCatalogueService({ io, now: env.clock.now, can: (u, k) => can(u as User, k), append: async () => null });
  const sites = makeService({ name: 'sites', create: 'siteManage', update: 'siteManage', void: 'siteManage' });
  const branches = createBranchesService({
    io, now: env.clock.now, training: () => false, emit: () => {}, can: (u, k) => can(u as User, k), logs: NO_LOGS, sites,
    units: catalogue.units, shop: () => ({ shopId: 'shop-duhok', shopName: 'Kestrova Duhok' }), ...(seal ? { seal: () => seal } : {}),
  });
  return { io, branches };
}
