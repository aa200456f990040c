/*
 * The customers folder's entries for the frame's registry. One folder holds
 * four rows of the module table, because the shop switches them apart: the
 * customers list is always there (core), debts (credit), money received and
 * given (cashbook) and instalment plans each have their own switch. Texts,
 * error codes and the wiring are given once, with the first.
 */
import { amount, money, textsOf, type ModuleEntry, type TileFigure } from '../../kit';
import { debtOpen, instalmentAlerts, plansLive } from './duties';
import { readFigures } from './figures';
import { num } from './rules';
import { seedFigures, seedMoney, seedPeople } from './seed';
import { createCustomersService, useCustomersService } from './service';
import { CustomersScreen, DebtScreen } from './screens/customers';
import { InstalmentsScreen } from './screens/instalments';
import { MoneyScreen } from './screens/money';
import { ROWS } from './texts';

const tx = textsOf(ROWS);

/** What the services' failures say on screen. */
export const CUSTOMER_ERRORS: NonNullable<ModuleEntry['errors']> = {
  PHONE_REQUIRED: 'cust.phoneRequired',
  PHONE_TAKEN: (e) => ({ key: 'customers.phoneTaken', params: { name: String((e as { name?: string }).name ?? '') } }),
  OVER_LIMIT: (e) => ({ key: 'deny.overLimit', params: { limit: amount(num((e as { limit?: number }).limit)) } }),
  INSTAL_NEEDS_CUSTOMER: 'instal.needsCustomer',
  INSTAL_BAD_MARKUP: 'instal.badMarkup',
  INSTAL_BAD_FIRST_DUE: 'instal.badFirstDue',
  INSTAL_BAD_MONTHS: 'instal.badMonths',
  INSTAL_CEILING: (e) => ({ key: 'instal.ceiling', params: { ceiling: amount(num((e as { ceiling?: number }).ceiling)) } }),
  INSTAL_OVER_DEBT: (e) => ({ key: 'instal.overDebt', params: { debt: amount(num((e as { debt?: number }).debt)) } }),
  OVER_REMAINING: (e) => ({ key: 'instal.overRemaining', params: { remaining: amount(num((e as { remaining?: number }).remaining)) } }),
  PLAN_CLOSED: 'instal.closed',
};

/** How many customers are on file: a count, so the tile costs no read of the records. */
const customersTile: TileFigure = async () => {
  const n = await readFigures.customers();
  return n > 0 ? { text: tx('cust.count', { n }) } : null;
};

/** Who owes the shop and how much in all; nothing when nobody does. */
const debtTile: TileFigure = async () => {
  const f = await readFigures.debt();
  return f.owing > 0 ? { text: tx('debt.fig.owing', { n: f.owing, amount: money(f.total) }) } : null;
};


export const customersModule: ModuleEntry = {
  id: 'customers',
  module: 'core',
  screens: { customers: CustomersScreen },
  figures: { customers: customersTile },
  texts: ROWS,
  errors: CUSTOMER_ERRORS,
  seed: { people: seedPeople, figures: seedFigures },
  numericFields: { customers: ['debt', 'invoices', 'lastAt'], money: ['amount'], instalments: ['total', 'down', 'financed', 'markup', 'markupValue', 'firstDueAt', 'months'], instalmentPays: ['amount'] },
  install() {
    // Reminder messages in the language the screens show.
    useCustomersService(createCustomersService({ text: (key, params) => tx(key, params ?? null) }));
  },
};

export const debtModule: ModuleEntry = {
  id: 'customers.debt',
  module: 'credit',
  screens: { debt: DebtScreen },
  figures: { debt: debtTile },
  obligations: [debtOpen],
};

export const cashbookModule: ModuleEntry = {
  id: 'customers.money',
  module: 'cashbook',
  screens: { money: MoneyScreen },
  seed: { money: seedMoney },
};

export const instalmentsModule: ModuleEntry = {
  id: 'customers.instalments',
  module: 'instalments',
  screens: { instalments: InstalmentsScreen },
  // The tile's figure (plans due within a week of the latest sale, or late) is the report's, with the other home figures.
  obligations: [plansLive],
  alerts: [instalmentAlerts],
};

export const CUSTOMER_MODULES: readonly ModuleEntry[] = [customersModule, debtModule, cashbookModule, instalmentsModule];
