/*
 * Buying from suppliers, for the frame's registry. The screens are not built
 * yet; what is here is the open work shown before the supply switch is
 * turned off: purchases still owed to suppliers, and its parts of the demo
 * shop. The folder's owner adds screens, texts and errors to this entry.
 */
import type { Rec } from '../../data/adapter';
import type { ModuleEntry, ObligationRule } from '../../kit/module';
import { seedCompanies, seedPurchases, seedTradeIns } from './seed';

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const live = (r: Rec): boolean => r.voidedAt === null || r.voidedAt === undefined;

export const supplierOwed: ObligationRule = {
  reads: ['purchases'],
  count: (records) => {
    const owed = records('purchases').filter((p) => live(p) && num(p.remaining) > 0);
    return {
      code: 'SUPPLIER_OWED', count: owed.length, amount: owed.reduce((s, p) => s + Math.round(num(p.remaining)), 0),
      labelKey: 'module.ob.SUPPLIER_OWED',
    };
  },
};

export const supplyModule: ModuleEntry = {
  id: 'buying',
  module: 'supply',
  obligations: [supplierOwed],
  seed: { companies: seedCompanies, tradeIns: seedTradeIns, purchases: seedPurchases },
};
