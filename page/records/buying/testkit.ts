/*
 * Fixtures for the buying tests: the selling fixture (a store in page
 * memory, a stepping clock, the real journal, ledger, shifts and rights),
 * the real catalogue service over the same store, and the buying service
 * wired to them with fresh collection services. A drawer posting can be
 * made to fail, so a test sees what a failure leaves behind.
 */
import type { Rec } from '../../data/adapter';
import { makeService } from '../../data/service';
import { createCatalogueService } from '../catalogue/service';
import { saleEnv, type SaleEnv } from '../sales/testkit';
import { can, limit } from '../staff/rights';
import type { User } from '../staff/types';
import { createBuyingService, type BuyingService } from './service';

export { imei } from '../sales/testkit';

export interface BuyEnv extends SaleEnv {
  buying: BuyingService;
  catalogue: ReturnType<typeof createCatalogueService>;
  failDrawer: { next: boolean };
  clerk: User;
  company(over?: Rec): Promise<Rec>;
}

/** A staff account with exactly these rights. */
export const staffWith = (id: string, perms: string[], limits: Record<string, number> = {}): User =>
  ({ id, name: 'Staff ' + id, role: 'staff', pages: ['buying', 'companies'], perms: Object.fromEntries(perms.map((p) => [p, true])), limits }) as unknown as User;

export const BUY_RIGHTS = ['buyAdd', 'buyEdit', 'buyReceive', 'unitAdd', 'stockReceive', 'compAdd', 'compEdit', 'supplierPay'];

export async function buyEnv(): Promise<BuyEnv> {
  const env = (await saleEnv()) as BuyEnv;
  const catalogue = createCatalogueService({ io: env.records, now: env.clock.now, persist: env.store, can: (u, k) => can(u as User, k) });
  const failDrawer = { next: false };
  const purchases = env.services.purchases ?? makeService({ name: 'purchases', create: 'buyAdd', update: 'buyEdit', void: 'buyEdit' });
  const companies = makeService({ name: 'companies', create: 'compAdd', update: 'compEdit', void: 'compEdit' });
  const buying = createBuyingService({
    io: env.records,
    now: env.clock.now,
    training: () => env.training.on,
    emit: (t, p) => env.events.push([t, p]),
    can: (u, k) => can(u as User, k),
    limit: (u, k) => limit(u as User, k),
    journal: (e) => env.journal.append(e as never),
    services: { purchases, companies },
    units: catalogue.units,
    stock: catalogue.stock,
    drawer: {
      requireOpenShift: () => {
        const id = env.svc.currentId();
        if (!id) throw new Error('NO_OPEN_SHIFT');
        return id;
      },
      postDocument: async (c, row, ctx) => {
        if (failDrawer.next) {
          failDrawer.next = false;
          throw new Error('LEDGER_DOWN');
        }
        return env.svc.postCreated(c, row, ctx);
      },
    },
    cashBox: async () => (await env.svc.cashBox()).balance,
  });
  let n = 0;
  Object.assign(env, {
    buying, catalogue, failDrawer,
    clerk: staffWith('u-clerk', BUY_RIGHTS, { supplierPayMax: 2_000_000 }),
    async company(over: Rec = {}) {
      n += 1;
      return env.records.create('companies', { name: 'Company ' + n, phone: '0750', note: '', owing: 0, ...over }, 'k');
    },
  });
  return env;
}
