/*
 * The catalogue's entry for the frame's registry: the stock screens, the
 * IMEI trace, its texts, what its error codes say, and the stock alerts.
 */
import type { ModuleEntry } from '../../kit/module';
import { lowStockAlerts, staleAlerts } from './duties';
import { ImeiScreen } from './screens/trace';
import { ItemsScreen } from './screens/items';
import { ModelsScreen } from './screens/models';
import { StockScreen } from './screens/stock';
import { UnitsScreen } from './screens/units';
import { seedItems, seedModels, seedUnits } from './seed';
import { ERROR_TEXT } from './errors';
import { CATALOGUE_ROWS } from './texts';

export const catalogueModule: ModuleEntry = {
  id: 'catalogue',
  module: 'core',
  screens: {
    stock: StockScreen,
    'stock/all': StockScreen,
    units: UnitsScreen,
    models: ModelsScreen,
    items: ItemsScreen,
    imei: ImeiScreen,
  },
  texts: CATALOGUE_ROWS,
  errors: ERROR_TEXT,
  alerts: [staleAlerts, lowStockAlerts],
  seed: { models: seedModels, units: seedUnits, items: seedItems },
};
