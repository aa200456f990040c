/*
 * Buying from suppliers, for the frame's registry: the purchases and
 * companies screens, the open work shown before the supply switch is turned
 * off (purchases still owed to suppliers), and its parts of the demo shop.
 * Buying a used device over the counter belongs to the trade-in switch, so
 * it comes as an entry of its own.
 */
import type { ModuleEntry, ObligationRule } from '../../kit/module';
import { isLive, num } from './rules';
import { BuyingScreen } from './screens/buying';
import { CompaniesScreen } from './screens/companies';
import { TradeinScreen } from './screens/tradein';
import { seedCompanies, seedPurchases, seedTradeIns } from './seed';
import { BUY_TEXTS, TRADEIN_TEXTS } from './texts';
import { BUY_ERRORS } from './tx';

export const supplierOwed: ObligationRule = {
  reads: ['purchases'],
  count: (records) => {
    const owed = records('purchases').filter((p) => isLive(p) && num(p.remaining) > 0);
    return {
      code: 'SUPPLIER_OWED', count: owed.length, amount: owed.reduce((s, p) => s + Math.round(num(p.remaining)), 0),
      labelKey: 'module.ob.SUPPLIER_OWED',
    };
  },
};

export const supplyModule: ModuleEntry = {
  id: 'buying',
  module: 'supply',
  screens: { buying: BuyingScreen, companies: CompaniesScreen },
  texts: BUY_TEXTS,
  errors: BUY_ERRORS,
  obligations: [supplierOwed],
  numericFields: { purchases: ['at', 'total', 'paid', 'remaining', 'items'] },
  seed: { companies: seedCompanies, tradeIns: seedTradeIns, purchases: seedPurchases },
};

export const tradeInModule: ModuleEntry = {
  id: 'buying.tradein',
  module: 'tradein',
  screens: { 'buying/tradein': TradeinScreen },
  texts: TRADEIN_TEXTS,
};
