/*
 * Buying's public face: the record shapes, the pure rules (the reorder
 * suggestion among them), the service factory for tests and benches, and
 * the page's shared service wired to the catalogue, the drawer and the
 * rights. Screens reach it through the module entry, never from here.
 */
import { hooks } from '../../data/hooks';
import { services } from '../../data/services';
import { catalogue } from '../catalogue';
import { postDocument, requireOpenShift, shifts } from '../shifts';
import { can, limit, type RightsUser } from '../staff';
import { createBuyingService, type BuyingService } from './service';

export * from './types';
export {
  allocatePayment, companyCard, companyOwing, companyRows, filterPurchases, lineProgress, MAX_AMOUNT, modelCost, owingOf,
  priceLines, purchaseCounts, PURCHASE_TABS, reorderDevices, reorderItems, type CompanyCard, type CompanyRow, type PurchaseTab,
} from './rules';
export { createBuyingService, type BuyingDeps, type BuyingService, type IntakeLoad, type NewPurchase, type PayInput } from './service';

let shared: BuyingService | null = null;

/** The page's buying service (made on first use over the active adapter). */
export function buyingService(): BuyingService {
  const cat = catalogue();
  shared ??= createBuyingService({
    can: (u, k) => can(u as RightsUser | null, k),
    limit: (u, k) => limit(u as RightsUser | null, k),
    journal: (e) => hooks().append(e as never),
    services: { purchases: services.purchases, companies: services.companies },
    units: cat.units as never,
    stock: cat.stock as never,
    drawer: { requireOpenShift, postDocument },
    cashBox: async () => (await shifts.cashBox()).balance,
  });
  return shared;
}

/** Replaces the shared service (tests); returns the previous one. */
export function useBuyingService(s: BuyingService | null): BuyingService | null {
  const prev = shared;
  shared = s;
  return prev;
}
