/*
 * The sales folder's entries for the frame's registry: the sale and
 * invoices screens belong to the always-on core, the returns screen to the
 * returns switch. Texts, error codes and the wiring are given once, with the
 * first.
 */
import type { ModuleEntry } from '../../kit/module';
import { installSales, SALE_ERRORS, SALE_TEXT_ROWS } from '.';
import { COUNTER_TEXTS } from './counter_texts';
import { UI_TEXTS } from './screen_texts';
import { seedReturns, seedSales } from './seed';
import { InvoicesScreen } from './screens/invoices';
import { PricingScreen } from './screens/pricing';
import { ReturnsScreen } from './screens/returns';
import { SaleScreen } from './screens/sale';

export const SALES_TEXTS = [...SALE_TEXT_ROWS, ...UI_TEXTS, ...COUNTER_TEXTS];

export const salesModule: ModuleEntry = {
  id: 'sales',
  module: 'core',
  screens: { sale: SaleScreen, invoices: InvoicesScreen, 'settings/pricing': PricingScreen },
  texts: SALES_TEXTS,
  errors: SALE_ERRORS,
  install: installSales,
  seed: { invoices: seedSales },
};

export const returnsModule: ModuleEntry = {
  id: 'sales.returns',
  module: 'returns',
  screens: { returns: ReturnsScreen },
  seed: { returns: seedReturns },
};
