/*
 * The fixed table of permission keys. Every right the page checks is one of
 * these: page keys (which screens a user sees), flags (actions) and limits
 * (amounts above which an action needs approval or is refused).
 *
 * Invariant: a key name appears once; page keys are "page:" + route id.
 */

export type PermKind = 'page' | 'flag' | 'limit';
export type LimitUnit = '%' | 'IQD' | 'min' | 'day';
export type ApprovalTier = 'deferred' | 'block';

export interface PermKey {
  key: string;
  kind: PermKind;
  /** The screen the key belongs to, or null. */
  route: string | null;
  /** Only owners ever hold it. */
  ownerOnly: boolean;
  /** Only owners may grant it. */
  ownerGrantOnly: boolean;
  /** Hidden behind "more" in the rights editor. */
  advanced: boolean;
  unit?: LimitUnit;
  tier?: ApprovalTier;
  /** Limits only: the value a user without a number of their own has. */
  default?: number;
  labelKey: string;
  hintKey: string;
}

export const PAGE_ROUTES = [
  'sale', 'invoices', 'returns', 'customers', 'units', 'models', 'items', 'repairs', 'warranty',
  'buying', 'companies', 'money', 'cost', 'bank', 'report', 'shift', 'notifications', 'online',
  'settings',
] as const;

/** Page routes a user's `pages` may list (settings belongs to owners alone). */
export const GRANTABLE_PAGES: readonly string[] = PAGE_ROUTES.filter((r) => r !== 'settings');

/**
 * Route ids a `pages` list may hold: the grantable pages plus the IMEI trace,
 * which every user may open but the presets list too.
 */
export const KNOWN_PAGE_ROUTES: ReadonlySet<string> = new Set([...GRANTABLE_PAGES, 'imei']);

interface LimitRow { key: string; route: string | null; unit: LimitUnit; tier: ApprovalTier; label: string }

const LIMITS: readonly LimitRow[] = [
  { key: 'discountMaxPct', route: 'sale', unit: '%', tier: 'deferred', label: 'limit.discountPct' },
  { key: 'discountMaxAmount', route: 'sale', unit: 'IQD', tier: 'deferred', label: 'limit.discountAmount' },
  { key: 'creditMax', route: 'sale', unit: 'IQD', tier: 'deferred', label: 'limit.creditMax' },
  { key: 'customerDebtCeiling', route: 'sale', unit: 'IQD', tier: 'block', label: 'limit.customerDebtCeiling' },
  { key: 'voidWindowMin', route: 'sale', unit: 'min', tier: 'block', label: 'limit.voidWindowMin' },
  { key: 'refundMax', route: 'returns', unit: 'IQD', tier: 'deferred', label: 'limit.refundMax' },
  { key: 'stocktakeTolerance', route: 'units', unit: 'IQD', tier: 'deferred', label: 'limit.stocktakeTolerance' },
  { key: 'repairDiscountMax', route: 'repairs', unit: 'IQD', tier: 'deferred', label: 'limit.repairDiscount' },
  { key: 'tradeInMax', route: 'buying', unit: 'IQD', tier: 'block', label: 'limit.tradeInMax' },
  { key: 'supplierPayMax', route: 'companies', unit: 'IQD', tier: 'block', label: 'limit.supplierPayMax' },
  { key: 'recvMax', route: 'money', unit: 'IQD', tier: 'deferred', label: 'limit.recvMax' },
  { key: 'sendMax', route: 'money', unit: 'IQD', tier: 'deferred', label: 'limit.sendMax' },
  { key: 'instalmentMax', route: 'instalments', unit: 'IQD', tier: 'block', label: 'limit.instalmentMax' },
  { key: 'drawerVarianceTolerance', route: 'shift', unit: 'IQD', tier: 'block', label: 'limit.drawerVariance' },
  { key: 'backdateDays', route: null, unit: 'day', tier: 'block', label: 'limit.backdateDays' },
];

/** Flags by the route they belong to (null: no screen of their own). */
const FLAGS_BY_ROUTE: ReadonlyArray<[string | null, readonly string[]]> = [
  ['sale', ['credit', 'voidOwn', 'priceOverride', 'saleCustomer']],
  ['returns', ['returnsAllow', 'refundIssue']],
  ['units', ['unitSell', 'unitAdd', 'unitEdit', 'unitPrint', 'unitCost', 'stockCount', 'stockReceive', 'modelEdit', 'sellPrice']],
  ['items', ['itemAdd', 'itemEdit', 'itemCost', 'itemPrint']],
  ['repairs', ['repairOpen', 'repairDiagnose', 'repairClose', 'repairPrice', 'partUse']],
  ['warranty', ['warrantyIssue', 'warrantyClaim', 'warrantyVoid']],
  ['buying', ['buyReceive', 'buyAdd', 'buyEdit', 'buyPrint', 'tradeIn', 'listImport', 'orderPlace', 'orderReceive']],
  ['companies', ['compAdd', 'compEdit', 'compMoney', 'supplierPay']],
  ['money', ['recvCustomerDebt', 'recvPrint', 'sendGive', 'sendPrint']],
  ['bank', ['bankDeposit', 'bankWithdraw']],
  ['cost', ['costAdd', 'costEdit', 'costCategorise']],
  ['instalments', ['instalmentOpen', 'instalmentCollect', 'instalmentWaive']],
  ['report', ['reportStaff', 'reportCost', 'reportMargin', 'reportBench']],
  ['invoices', ['invoiceMoney', 'saleReprint']],
  ['shift', ['drawerClose', 'drawerOpenNoSale']],
  ['journal', ['journalRead', 'journalExport']],
  ['transfers', ['transferSend', 'transferReceive']],
  ['settings', ['siteManage', 'userManage', 'userAddRelief', 'pricingRule', 'shopPrinter', 'shopDisplay', 'shopLoginLook', 'shopModules', 'shopData', 'shopRemote']],
  ['customers', ['custAdd', 'custEdit', 'custDebt', 'custDebtReport']],
  [null, ['backdate', 'approve']],
];

const OWNER_ONLY: ReadonlySet<string> = new Set([
  'unitCost', 'itemCost', 'siteManage', 'warrantyVoid', 'compMoney', 'bankWithdraw', 'instalmentWaive',
  'reportCost', 'reportMargin', 'invoiceMoney', 'journalExport', 'userManage', 'shopLoginLook',
  'shopModules', 'shopData', 'shopRemote', 'custDebtReport', 'page:settings',
]);

const OWNER_GRANT_ONLY: ReadonlySet<string> = new Set(['approve']);

const ADVANCED: ReadonlySet<string> = new Set([
  'refundIssue', 'priceOverride', 'unitAdd', 'modelEdit', 'itemAdd', 'warrantyVoid', 'buyAdd', 'compAdd',
  'costAdd', 'instalmentWaive', 'reportStaff', 'reportBench', 'drawerOpenNoSale', 'journalRead',
  'journalExport', 'backdate', 'approve', 'userManage', 'userAddRelief', 'pricingRule', 'shopLoginLook',
  'shopModules', 'shopData', 'shopRemote', 'custAdd',
]);

function row(key: string, kind: PermKind, route: string | null, extra: Partial<PermKey> = {}): PermKey {
  return {
    key,
    kind,
    route,
    ownerOnly: OWNER_ONLY.has(key),
    ownerGrantOnly: OWNER_GRANT_ONLY.has(key),
    advanced: ADVANCED.has(key),
    labelKey: 'perm.' + key,
    hintKey: 'perm.' + key + '.hint',
    ...extra,
  };
}

export const PERM_KEYS: readonly PermKey[] = [
  ...PAGE_ROUTES.map((r) => row('page:' + r, 'page', r)),
  ...FLAGS_BY_ROUTE.flatMap(([route, keys]) => keys.map((k) => row(k, 'flag', route))),
  ...LIMITS.map((l) => row(l.key, 'limit', l.route, { unit: l.unit, tier: l.tier, default: 0, labelKey: l.label, hintKey: l.label + '.hint' })),
];

const BY_KEY: ReadonlyMap<string, PermKey> = new Map(PERM_KEYS.map((k) => [k.key, k]));

export function permKey(key: string): PermKey | undefined {
  return BY_KEY.get(key);
}

export const LIMIT_KEYS: readonly string[] = LIMITS.map((l) => l.key);
export const FLAG_KEYS: readonly string[] = PERM_KEYS.filter((k) => k.kind === 'flag').map((k) => k.key);

export function isPageKey(key: string): boolean {
  return BY_KEY.get(key)?.kind === 'page';
}
export function isLimitKey(key: string): boolean {
  return BY_KEY.get(key)?.kind === 'limit';
}
export function isFlagKey(key: string): boolean {
  return BY_KEY.get(key)?.kind === 'flag';
}
export function isOwnerOnly(key: string): boolean {
  return OWNER_ONLY.has(key);
}
export function isOwnerGrantOnly(key: string): boolean {
  return OWNER_GRANT_ONLY.has(key);
}

/** Every limit key with its default: the shape a new account's `limits` starts from. */
export function zeroLimits(): Record<string, number> {
  const out: Record<string, number> = {};
  for (const l of LIMITS) out[l.key] = 0;
  return out;
}
