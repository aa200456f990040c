/*
 * The drawer's entry for the frame's registry: the shift screen (with the
 * ledger and the drawer-close report as its tabs), its texts and error
 * codes, and the wiring of the ledger postings at start. The expense and
 * cash-box screens belong to their own switches of the module table
 * ("expenses", "vorn"), so they come as entries of their own.
 */
import type { ModuleEntry } from '../../kit/module';
import { installShifts } from './index';
import { BankScreen } from './screens/bank';
import { CostScreen } from './screens/costs';
import { ShiftScreen } from './screens/shift';
import { SHIFT_TEXT_ROWS } from './texts';
import { SHIFT_ERRORS } from './tx';

export const shiftsModule: ModuleEntry = {
  id: 'shifts',
  module: 'drawer',
  screens: { shift: ShiftScreen },
  texts: SHIFT_TEXT_ROWS,
  errors: SHIFT_ERRORS,
  install: installShifts,
};

export const expensesModule: ModuleEntry = {
  id: 'shifts.expenses',
  module: 'expenses',
  screens: { cost: CostScreen },
};

export const cashBoxModule: ModuleEntry = {
  id: 'shifts.cashbox',
  module: 'vorn',
  screens: { bank: BankScreen },
};

export { LedgerCheckPanel } from './screens/ledger_check';
