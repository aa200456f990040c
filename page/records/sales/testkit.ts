/*
 * Fixtures for the selling tests: the drawer's own test fixture (a store in
 * page memory, a stepping clock, the real journal, ledger, approvals and
 * rights, accounts made from the presets), the real catalogue service over
 * the same store, and the selling service wired to them. Every batch the
 * store receives is recorded, and a batch or a ledger write can be made to
 * fail, so tests see what a failure leaves behind.
 */
import type { BatchOp, Rec } from '../../data/adapter';
import { businessDay } from '../../data/clock';
import { createApprovals } from '../../data/journal_approvals';
import { withImeiCheck } from '../../data/record';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage } from '../../data/storage';
import { createCatalogueService } from '../catalogue/service';
import { createPasscodeVault } from '../repairs/passcodes';
import { createRepairsService } from '../repairs/service';
import { readImei } from '../catalogue/rules';
import { customersService, MAX_MONTHS, planRemaining, planTerms, shrinkPlan } from '../customers';
import { postingsOnCreate, postingsOnVoid } from '../shifts/rules';
import { shiftEnv, type ShiftEnv } from '../shifts/testkit';
import { approvalTier, can, limit, needsApproval } from '../staff/rights';
import { approverOf } from '../staff/approve_now';
import type { User } from '../staff/types';
import { createSalesService, type SalesDeps } from './service';
import type { Cart, CartLine, TradeinForm } from './types';

export interface SaleEnv extends ShiftEnv {
  sales: ReturnType<typeof createSalesService>;
  /** What `sales` was made with: a second service over the same store (a restart) takes them. */
  salesDeps: SalesDeps;
  batches: BatchOp[][];
  /** Fails the next batch with STORE_DOWN. */
  failBatch: { next: boolean };
  /** Fails the next ledger posting (and with it the document's whole batch) with LEDGER_DOWN. */
  failPost: { next: boolean };
  modules: Record<string, boolean>;
  settings: { cashRounding?: number; pricing?: unknown; warrantyMonths?: number };
  approvalsFiled: Rec[];
  issued: Rec[];
  closed: Array<[string, number]>;
  extra: Record<string, User>;
  sctx(u: User, extra?: Partial<ActionContext>): ActionContext;
  model(over?: Rec): Promise<Rec>;
  unit(imeiN: number, over?: Rec): Promise<Rec>;
  item(over?: Rec): Promise<Rec>;
  customer(over?: Rec): Promise<Rec>;
  cart(u: User, lines: CartLine[], over?: Partial<Cart>): Cart;
  list(collection: string): Promise<Rec[]>;
}

/** A valid IMEI from a number: 14 digits and their check digit. */
export function imei(n: number): string {
  return withImeiCheck('35' + String(n).padStart(12, '0'));
}

const staff = (id: string, name: string, perms: string[], limits: Record<string, number> = {}): User =>
  ({ id, name, role: 'staff', pages: ['sale', 'returns', 'invoices', 'shift'], perms: Object.fromEntries(perms.map((p) => [p, true])), limits }) as unknown as User;

export async function saleEnv(over: Partial<SalesDeps> = {}): Promise<SaleEnv> {
  const env = (await shiftEnv()) as SaleEnv;
  const records = env.records;
  const batches: BatchOp[][] = [];
  const failBatch = { next: false };
  const batch = records.batch.bind(records);
  records.batch = async (ops: BatchOp[]) => {
    if (failBatch.next) {
      failBatch.next = false;
      throw new Error('STORE_DOWN');
    }
    batches.push(ops);
    return batch(ops);
  };
  const failPost = { next: false };
  const modules: Record<string, boolean> = { credit: true, instalments: true, drawer: true, returns: true, tradein: true };
  const settings: SaleEnv['settings'] = { cashRounding: 250, warrantyMonths: 12, pricing: { pct: 0, applyTo: 'none', roundTo: 250 } };
  const approvalsFiled: Rec[] = [];
  const real = createApprovals({ journal: env.journal, can: (u, k) => can(u as User, k), training: () => env.training.on });
  const catalogue = createCatalogueService({ io: records, now: env.clock.now, persist: env.store, can: (u, k) => can(u as User, k), approvals: real });
  const issued: Rec[] = [];
  const closed: Array<[string, number]> = [];
  // The real bench over the same store, so a sold job is closed as the till closes it.
  const bench = createRepairsService({
    io: records, now: env.clock.now, businessDay: (at) => businessDay(at), markWrite: () => env.clock.now(),
    can: (u, k) => can(u as User, k), limit: (u, k) => limit(u as User, k), needsApproval: (u, k, a) => needsApproval(u as User, k, a),
    append: (e) => env.journal.append(e as never), approvals: real, emit: (t, p) => env.events.push([t, p]),
    training: () => env.training.on, catalogue: catalogue as never, passcodes: createPasscodeVault(() => memoryStorage()),
    settings: () => ({ repairWarrantyDays: 30 }),
  });
  const deps: SalesDeps = {
    io: records,
    now: env.clock.now,
    businessDay: (at) => businessDay(at),
    random: (() => {
      let s = 1;
      return () => ((s = (s * 48271) % 2147483647) / 2147483647);
    })(),
    rights: {
      can: (u, k) => can(u as User, k),
      limit: (u, k) => limit(u as User, k),
      needsApproval: (u, k, a) => needsApproval(u as User, k, a),
      tier: (k) => (approvalTier(k) === 'deferred' ? 'deferred' : 'block'),
      approvedNow: (token, k, forUser) => {
        const u = approverOf(token, k, forUser, env.clock.now());
        return u ? { id: u.id, name: u.name, user: u } : null;
      },
    },
    moduleOn: (id) => modules[id] !== false,
    logs: {
      journal: env.journal,
      ledger: {
        within: (inputs, store) => {
          if (failPost.next && inputs.length) {
            failPost.next = false;
            return Promise.reject(new Error('LEDGER_DOWN'));
          }
          return env.ledger.within(inputs, store);
        },
      },
    },
    adapter: () => records,
    approvals: {
      entry: (input, ctx) => {
        approvalsFiled.push(input);
        return real.entry(input, ctx);
      },
      decisionEntry: (req, stamp) => real.decisionEntry(req as never, stamp),
    },
    units: catalogue.units,
    stock: catalogue.stock,
    readImei,
    drawer: {
      requireOpenShift: () => {
        const id = env.svc.currentId();
        if (!id) throw new Error('NO_OPEN_SHIFT');
        return id;
      },
      postingsOnCreate,
      postingsOnVoid,
    },
    plans: { terms: (i) => planTerms(i as never), maxMonths: Math.min(36, MAX_MONTHS), open: (i, ctx) => customersService().openPlan(i as never, ctx), remaining: (p) => planRemaining(p as never), shrink: (p, by) => shrinkPlan(p as never, by) },
    repairs: {
      ready: async () => (await records.list<Rec>('repairs', { eq: { state: 'ready' } })),
      opsForSale: (input, ctx) => bench.jobs.saleOps(input, ctx),
      sold: async (input, ctx) => {
        const r = await bench.jobs.saleClosed(input, ctx);
        closed.push([input.jobId, Number(r.job.final)]);
        return r;
      },
    },
    warranties: {
      issue: async (input) => {
        issued.push(input);
        return input;
      },
    },
    persist: env.store,
    settings: () => settings,
    emit: (t, p) => env.events.push([t, p]),
    training: () => env.training.on,
    ...over,
  };
  const sales = createSalesService(deps);
  let counter = 0;
  const extra: Record<string, User> = {
    seller: staff('u-seller', 'Seller', ['unitSell', 'credit', 'voidOwn', 'returnsAllow', 'refundIssue', 'priceOverride', 'tradeIn', 'warrantyIssue', 'repairClose', 'instalmentOpen'],
      { discountMaxPct: 3, discountMaxAmount: 15_000, creditMax: 250_000, customerDebtCeiling: 1_500_000, voidWindowMin: 10, refundMax: 50_000, tradeInMax: 500_000, instalmentMax: 1_500_000 }),
    creditManager: { ...staff('u-cm', 'Credit manager', ['unitSell', 'credit', 'voidOwn']), limits: { creditMax: 1_500_000, customerDebtCeiling: 5_000_000 } } as unknown as User,
    noUnits: staff('u-nu', 'No units', []),
  };
  Object.assign(env, {
    sales, salesDeps: deps, batches, failBatch, failPost, modules, settings, approvalsFiled, issued, closed, extra,
    sctx: (u: User, x: Partial<ActionContext> = {}) => env.ctx(u, x),
    async model(o: Rec = {}) {
      return records.create('models', { kind: 'phone', brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: 'Black', tac: '', cost: 400_000, price: 500_000, floor: 450_000, warrantyMonths: 12, proposedPrice: 0, photo: '', ...o }, 'm');
    },
    async unit(n: number, o: Rec = {}) {
      const m = o.modelId ? null : await env.model();
      return records.create('units', {
        imei: imei(n), imei2: null, modelId: m?.id ?? o.modelId, modelName: 'Samsung Galaxy A56', storage: '256GB', colour: 'Black', condition: 'new',
        grade: 'A', batteryHealth: null, cost: 400_000, price: 500_000, status: 'stock', statusAt: 0, receivedAt: 0, receivedDay: '2026-09-01',
        soldInvoiceId: null, soldAt: null, customerId: null, returnedCount: 0, imeiCheck: true, ownership: 'own', ...o,
      }, 'u');
    },
    async item(o: Rec = {}) {
      counter += 1;
      return records.create('items', { kind: 'accessory', name: 'Case ' + counter, category: 'case', brand: '', quality: 'good', sku: '62910415' + String(counter).padStart(5, '0'), forModel: '', qty: 10, cost: 2_000, price: 5_000, floor: 0, reorderAt: 3, photo: '', ...o }, 'i');
    },
    async customer(o: Rec = {}) {
      return records.create('customers', { name: 'Shvan', phone: '07501234567', debt: 0, invoices: 0, lastAt: 0, note: '', ...o }, 'c');
    },
    cart(u: User, lines: CartLine[], o: Partial<Cart> = {}) {
      return { ...sales.newTab(env.ctx(u)), lines, ...o };
    },
    list: (c: string) => records.list<Rec>(c as never, { includeVoided: true }),
  });
  return env;
}

export function unitLine(u: Rec, over: Partial<CartLine> = {}): CartLine {
  return { kind: 'unit', refId: String(u.id), name: 'Samsung Galaxy A56 256GB', price: Number(u.price), qty: 1, floor: 450_000, cost: Number(u.cost), imei: String(u.imei), warrantyMonths: 12, ...over };
}

export function itemLine(i: Rec, qty = 1, over: Partial<CartLine> = {}): CartLine {
  return { kind: 'item', refId: String(i.id), name: String(i.name), price: Number(i.price), qty, floor: Number(i.floor ?? 0), cost: Number(i.cost), ...over };
}

export function tradeinForm(n: number, over: Partial<TradeinForm> = {}): TradeinForm {
  return {
    imei: imei(n), deviceName: 'Apple iPhone 12 128GB', sellerName: 'Karwan', sellerPhone: '07701112222', sellerId: 'ID-55',
    checks: { icloud: true, imei: true, works: true, id: true }, paid: 200_000, resale: 236_000, grade: 'B', ...over,
  };
}
