/*
 * The sales module's public face: the cart and invoice shapes, the selling
 * rules, the service (its interface, a factory for tests and benches, and
 * the page's shared instance), its texts and error table. The screens
 * (module.ts, screens/) and other modules use only this.
 */
import { emit } from '../../data/bus';
import { businessDay, markWrite, now } from '../../data/clock';
import { setHooks } from '../../data/hooks';
import type { Adapter } from '../../data/adapter';
import { activeAdapter, io, isTraining } from '../../data/io';
import { approvals } from '../../data/journal_approvals';
import { persist } from '../../data/persist';
import { localStore, readSetting } from '../../data/storage';
import { readSettings } from '../../data/settings';
import { t } from '../../kit/text';
import { catalogue, readImei } from '../catalogue';
import { customersService, MAX_MONTHS, planRemaining, planTerms, shrinkPlan } from '../customers';
import { issueWarranty, repairSaleOps, repairSold } from '../repairs';
import { postingsOnCreate, postingsOnVoid, requireOpenShift } from '../shifts';
import { approvalTier, approverOf, can, limit, moduleOn, needsApproval, type RightsUser } from '../staff';
import { createSalesService as createEngine, type SalesDeps } from './service';

export * from './types';
export {
  MAX_TABS, TENDER_METHODS, REF_METHODS, REQUIRED_CHECKS, OPTIONAL_CHECKS, WALK_IN_NAME, EMPTY, SaleError,
  priceCart, cashPayable, tenderValue, normaliseTender, paidAmount, defaultTenders, tenderedAndChange, quickCash, remainingAfter,
  refundSplit, refundOffer, ageMinutes, missingChecks, tradeinHolder, assertTradein, suggestedResale, tradeinMargin, emptyDiscount, newTab, readTabs, openTabs,
  parkTab, unparkTab, migrateLegacyTabs, unitLineName, addLine, looksLikeImei, lineQty, isCredit,
} from './rules';
export { SALE_TEXT_ROWS, SALE_TEXTS } from './texts';
export { SALE_ERRORS } from './errors';
export { PARKED_KEY, type OnTheSpot, type SalesDeps, type RepairsLink, type WarrantiesLink, type PlansLink } from './service';

/** The older device-scoped list of parked sales. */
const LEGACY_KEY = 'vorn-parked-sales';

function shopBits(): { cashRounding?: number; pricing?: unknown; warrantyMonths?: number; usdRate?: number } {
  return readSettings();
}

/** The page's wiring of the selling service; `overrides` replaces parts (the repair bench, when it is there). */
export function pageSalesDeps(overrides: Partial<SalesDeps> = {}): SalesDeps {
  const cat = catalogue();
  return {
    io,
    now,
    businessDay: (at) => businessDay(at),
    markWrite: (at) => markWrite(at),
    rights: {
      can: (u, k) => can(u as RightsUser | null, k),
      limit: (u, k) => limit(u as RightsUser | null, k),
      needsApproval: (u, k, a) => needsApproval(u as RightsUser | null, k, a),
      tier: (k) => (approvalTier(k) === 'deferred' ? 'deferred' : 'block'),
      approvedNow: (token, k, forUser) => {
        const u = approverOf(token, k, forUser, now());
        return u ? { id: u.id, name: u.name, user: u } : null;
      },
    },
    moduleOn,
    adapter: activeAdapter,
    approvals,
    units: cat.units,
    stock: cat.stock,
    readImei,
    drawer: { requireOpenShift, postingsOnCreate, postingsOnVoid },
    plans: {
      terms: (input) => planTerms(input as never),
      maxMonths: Math.min(36, MAX_MONTHS),
      open: (input, ctx) => customersService().openPlan(input as never, ctx),
      remaining: (plan) => planRemaining(plan as never),
      shrink: (plan, by) => shrinkPlan(plan as never, by),
    },
    repairs: {
      ready: async () => io.list('repairs', { eq: { state: 'ready' } }),
      opsForSale: (input, ctx) => repairSaleOps(input, ctx),
      sold: (input, ctx) => repairSold(input, ctx),
    },
    warranties: { issue: (input, ctx) => issueWarranty(input, ctx) },
    persist,
    legacyTabs: {
      read: () => {
        const v = readSetting(LEGACY_KEY);
        return Array.isArray(v) ? v : null;
      },
      remove: () => localStore().removeItem(LEGACY_KEY),
    },
    settings: shopBits,
    emit,
    training: isTraining,
    text: (key) => t(key),
    ...overrides,
  };
}

type Engine = ReturnType<typeof createEngine>;

let shared: Engine | null = null;
const perShop = new WeakMap<Adapter, Engine>();

/**
 * The page's selling service for the active shop, made on first use. Each
 * shop (the till's, a trainee's practice shop) has its own, so nothing the
 * service remembers between calls (numbers, sales being finished) crosses
 * from practice into the real shop or back.
 */
export function salesService(): Engine {
  if (shared) return shared;
  const shop = activeAdapter();
  let engine = perShop.get(shop);
  if (!engine) perShop.set(shop, (engine = createEngine(pageSalesDeps())));
  return engine;
}

/**
 * A selling service over the page's wiring with some parts replaced (a test
 * hands in its store); with nothing replaced, the page's shared one.
 */
export function createSalesService(over: Partial<SalesDeps> = {}): Engine {
  return Object.keys(over).length ? createEngine(pageSalesDeps(over)) : salesService();
}

/** Replaces the service for every shop (null gives each shop its own again); returns the previous replacement. */
export function useSalesService(s: Engine | null): Engine | null {
  const prev = shared;
  shared = s;
  return prev;
}

let installed = false;

/** Wiring the frame runs once: older parked sales are adopted at boot. */
export function installSales(): void {
  if (installed) return;
  installed = true;
  setHooks({ startParkedTabs: () => salesService().tabs.boot() });
}
