/*
 * The accounting module's entry: it has no screen of its own. While the shop
 * has it on, the report shows the accountant's summary of the period and its
 * spreadsheet export (the report draws the card this folder gives it).
 */
import type { ModuleEntry } from '../../kit/module';
import { ACCOUNTING_TEXTS } from './texts';

export const accountingModule: ModuleEntry = {
  id: 'accounting',
  module: 'accounting',
  texts: ACCOUNTING_TEXTS,
};
