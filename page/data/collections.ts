/*
 * The shop's record collections. The order is the store's own order (the one
 * every walk over all collections uses: emptiness test, counts, wipe).
 */

export const COLLECTIONS = [
  'models', 'units', 'items', 'services', 'customers', 'companies', 'invoices',
  'returns', 'purchases', 'tradeins', 'repairs', 'warranties', 'instalments',
  'instalmentPays', 'costs', 'money', 'bank', 'drawerCloses', 'shifts',
  'stockMoves', 'sites', 'transfers', 'orders', 'supplierLists',
] as const;

export type CollectionName = (typeof COLLECTIONS)[number];

const NAMES: ReadonlySet<string> = new Set(COLLECTIONS);

export function isCollection(name: unknown): name is CollectionName {
  return typeof name === 'string' && NAMES.has(name);
}

/** Id prefix the page passes when it creates a record of the collection. */
export const ID_PREFIX: Readonly<Record<CollectionName, string>> = {
  models: 'm', units: 'u', items: 'i', services: 'v', customers: 'c',
  companies: 'k', invoices: 's', returns: 'r', purchases: 'b', tradeins: 'x',
  repairs: 'j', warranties: 'w', instalments: 'q', instalmentPays: 'qp',
  costs: 'e', money: 'n', bank: 'g', drawerCloses: 'd', shifts: 's',
  stockMoves: 'sm', sites: 'st', transfers: 'tr', orders: 'po',
  supplierLists: 'pl',
};

/** Time fields every collection converts on the wire. */
export const COMMON_TIME_FIELDS = ['at', 'createdAt', 'updatedAt', 'voidedAt'] as const;

/**
 * Numeric fields the shell's store keeps as text. Only top-level members are
 * listed; nested lines, tenders and schedules cross as they are.
 */
const OWN_NUMERIC: Readonly<Record<CollectionName, readonly string[]>> = {
  models: ['price', 'floor', 'warrantyMonths'],
  units: ['cost', 'price', 'batteryHealth', 'receivedAt', 'returnedCount', 'soldAt', 'statusAt'],
  items: ['cost', 'price', 'floor', 'qty', 'reorderAt'],
  services: ['cost', 'price'],
  customers: ['debt', 'invoices', 'lastAt', 'dueAt'],
  companies: ['owing', 'owed'],
  invoices: ['at', 'total', 'paid', 'items', 'subtotal', 'surcharge', 'rounding', 'tendered', 'change', 'rate', 'rateAt'],
  returns: ['at', 'amount', 'cashAmount', 'debtAmount', 'rate', 'rateAt'],
  purchases: ['at', 'total', 'paid', 'remaining', 'items', 'rate', 'rateAt'],
  tradeins: ['at', 'paid', 'resale', 'batteryHealth'],
  repairs: ['at', 'estimate', 'final', 'labour', 'warrantyDays', 'stateAt', 'readyAt', 'promisedAt', 'collectedAt'],
  warranties: ['months', 'startAt', 'endsAt'],
  instalments: ['at', 'total', 'down', 'months', 'financed', 'markup', 'markupValue', 'firstDueAt'],
  instalmentPays: ['at', 'amount'],
  costs: ['at', 'amount', 'rate', 'rateAt'],
  money: ['at', 'amount', 'rate', 'rateAt'],
  bank: ['at', 'amount', 'rate', 'rateAt'],
  drawerCloses: ['at', 'expected', 'counted', 'diff', 'float', 'openedAt', 'closedAt', 'opens', 'movements', 'unreconciled', 'variance'],
  shifts: ['openedAt', 'closedAt', 'float', 'expected', 'counted', 'variance'],
  stockMoves: ['at', 'qty', 'cost'],
  sites: [],
  transfers: ['sentAt', 'receivedAt', 'count', 'value'],
  orders: ['placedAt', 'receivedAt', 'count', 'total', 'fxRate'],
  supplierLists: ['issuedAt', 'at', 'count'],
};

const NUMERIC = new Map<string, ReadonlySet<string>>(
  COLLECTIONS.map((c) => [c, new Set([...OWN_NUMERIC[c], ...COMMON_TIME_FIELDS])]),
);

/** The fields of `collection` that cross the bridge as text; empty for unknown names. */
export function numericFields(collection: string): ReadonlySet<string> {
  return NUMERIC.get(collection) ?? new Set();
}
