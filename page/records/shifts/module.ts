/*
 * The drawer's entry for the frame's registry: the shift screen (with the
 * ledger and the drawer-close report as its tabs), its texts and error
 * codes, and the wiring of the ledger postings at start. The expense and
 * cash-box screens belong to their own switches of the module table
 * ("expenses", "vorn"), so they come as entries of their own.
 */
import type { ModuleEntry } from '../../kit/module';
import { money, t } from '../../kit/text';
import { effectiveUser } from '../staff';
import { installShifts, shifts } from './index';
import { seesExpected } from './rules';
import { BankScreen } from './screens/bank';
import { CostScreen } from './screens/costs';
import { ShiftScreen } from './screens/shift';
import { seedBank, seedCosts, seedShifts } from './seed';
import { SHIFT_TEXT_ROWS } from './texts';
import { SHIFT_ERRORS } from './tx';

export const shiftsModule: ModuleEntry = {
  id: 'shifts',
  module: 'drawer',
  screens: { shift: ShiftScreen },
  texts: SHIFT_TEXT_ROWS,
  errors: SHIFT_ERRORS,
  install: installShifts,
  seed: { closes: seedShifts },
  figures: {
    // Whether the drawer is open, and what it should hold for those who may know (the count is blind).
    shift: async () => {
      const e = await shifts.expected();
      if (!e.open) return { text: t('home.fig.drawerShut'), warn: true };
      return seesExpected(effectiveUser()) ? { text: t('home.fig.drawerHolds', { amount: money(e.expected) }) } : { text: t('home.fig.drawerOpen') };
    },
  },
};

export const expensesModule: ModuleEntry = {
  id: 'shifts.expenses',
  module: 'expenses',
  screens: { cost: CostScreen },
  seed: { costs: seedCosts },
};

export const cashBoxModule: ModuleEntry = {
  id: 'shifts.cashbox',
  module: 'vorn',
  screens: { bank: BankScreen },
  seed: { bank: seedBank },
};

export { LedgerCheckPanel } from './screens/ledger_check';
