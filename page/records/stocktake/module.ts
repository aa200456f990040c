/*
 * The stocktake entry for the frame's registry. The blind count is an
 * action of the catalogue's units and items screens (the `count` action of
 * the `units` route, right `stockCount`); the entry has no route of its own,
 * as the module table says, and owns the count's texts and error codes.
 * Switching the module off refuses `stockCount`, which hides the count.
 */
import type { ModuleEntry } from '../../kit/module';
import { COUNT_ERRORS, COUNT_ROWS } from './texts';

export const stocktakeModule: ModuleEntry = {
  id: 'stocktake',
  module: 'stocktake',
  texts: COUNT_ROWS,
  errors: COUNT_ERRORS,
};
