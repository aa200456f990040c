/*
 * The application's screens. The table is data: the router, the gate, the
 * home tiles and the rights editor all read it, so a screen exists in one
 * place only. Order follows the home screen's tile order.
 */

export interface RouteAction {
  id: string;
  labelKey: string;
  /** Right needed; undefined means everyone. */
  requires?: string;
  /** Keyboard key that triggers it on its screen. */
  key?: string;
}

/** A right, a list of rights (any one suffices), or null for everyone. */
export type Requires = string | string[] | null;

export interface Route {
  id: string;
  path: string;
  module: string;
  family: string | null;
  order: number;
  parent: string;
  tile: boolean;
  group?: string;
  requires: Requires;
  caps?: string[];
  actions: RouteAction[];
  labelKey: string;
  descKey: string;
  scrollBehavior: 'top' | 'remember';
  density: 'comfortable' | 'compact';
}

interface RouteSpec {
  id: string;
  module?: string;
  family?: string | null;
  order: number;
  parent?: string;
  tile?: boolean;
  group?: string;
  /** Omitted: "page:" + id. */
  requires?: Requires;
  actions?: RouteAction[];
  scrollBehavior?: 'top' | 'remember';
  density?: 'comfortable' | 'compact';
}

const PAGE = (id: string) => 'page:' + id;

const SPECS: RouteSpec[] = [
  {
    id: 'sale', family: 'sell', order: 1,
    actions: [
      { id: 'returns', labelKey: 'act.returns', requires: 'returnsAllow', key: 'F6' },
      { id: 'park', labelKey: 'act.park', key: 'F2' },
      { id: 'customer', labelKey: 'act.customer', requires: 'saleCustomer', key: 'F7' },
      { id: 'warranty', labelKey: 'act.warrantyCard', requires: 'warrantyIssue' },
    ],
  },
  { id: 'invoices', family: 'sell', order: 2, actions: [{ id: 'reprint', labelKey: 'act.reprint', requires: 'saleReprint' }] },
  { id: 'returns', module: 'returns', family: 'back', order: 3, parent: 'sale' },
  { id: 'customers', family: 'people', order: 4, actions: [{ id: 'whatsapp', labelKey: 'act.whatsapp', requires: 'custDebt' }] },
  { id: 'debt', module: 'credit', family: 'owed', order: 5, parent: 'customers', requires: 'custDebtReport' },
  { id: 'stock', family: 'goods', order: 6, group: 'stock', requires: [PAGE('units'), PAGE('items'), 'partUse'] },
  { id: 'stock/all', family: 'goods', order: 6.1, tile: false, group: 'stock', requires: [PAGE('units'), PAGE('items')] },
  {
    id: 'units', family: 'goods', order: 6.2, tile: false, group: 'stock',
    actions: [
      { id: 'intake', labelKey: 'act.intake', requires: 'unitAdd' },
      { id: 'label', labelKey: 'act.printLabel', requires: 'unitPrint' },
      { id: 'count', labelKey: 'act.stocktake', requires: 'stockCount' },
    ],
  },
  {
    id: 'models', family: 'goods', order: 6.25, tile: false, group: 'stock',
    actions: [
      { id: 'add', labelKey: 'model.new', requires: 'modelEdit' },
      { id: 'library', labelKey: 'model.fromLibrary', requires: 'modelEdit' },
    ],
  },
  { id: 'items', family: 'goods', order: 6.3, tile: false, group: 'stock', actions: [{ id: 'label', labelKey: 'act.printLabel', requires: 'itemPrint' }] },
  { id: 'imei', family: 'trace', order: 7, requires: null },
  { id: 'buying', module: 'supply', family: 'owed', order: 8 },
  {
    id: 'repairs', module: 'bench', family: 'bench', order: 9,
    actions: [
      { id: 'intake', labelKey: 'act.repairIntake', requires: 'repairOpen', key: 'F4' },
      { id: 'ticket', labelKey: 'act.printTicket', requires: 'repairOpen' },
    ],
  },
  { id: 'warranty', module: 'warranty', family: 'bench', order: 10 },
  { id: 'companies', module: 'supply', family: 'owed', order: 11 },
  {
    id: 'money', module: 'cashbook', family: 'sell', order: 14,
    actions: [
      { id: 'receive', labelKey: 'act.receive', requires: 'recvCustomerDebt' },
      { id: 'give', labelKey: 'act.give', requires: 'sendGive' },
    ],
  },
  { id: 'cost', module: 'expenses', family: 'back', order: 15 },
  { id: 'bank', module: 'vorn', family: 'cash', order: 16 },
  {
    id: 'instalments', module: 'instalments', family: 'credit', order: 17,
    requires: ['instalmentOpen', 'instalmentCollect'],
    actions: [{ id: 'collect', labelKey: 'act.collect', requires: 'instalmentCollect' }],
  },
  { id: 'report', family: 'records', order: 18 },
  { id: 'shift', module: 'drawer', family: 'records', order: 19 },
  { id: 'journal', module: 'audit', family: 'records', order: 20, requires: 'journalRead' },
  { id: 'notifications', family: 'back', order: 21 },
  { id: 'settings/users', module: 'staff', family: 'people', order: 22, parent: 'settings', requires: 'userManage' },
  {
    id: 'transfers', module: 'multisite', family: 'goods', order: 23, requires: 'transferSend',
    actions: [{ id: 'send', labelKey: 'act.transferSend', requires: 'transferSend' }],
  },
  { id: 'settings', family: 'system', order: 24 },
  { id: 'online', family: 'online', order: 25 },
  { id: 'repairs/parts', module: 'bench', family: 'goods', order: 30, parent: 'repairs', tile: false, group: 'stock', requires: 'partUse' },
  { id: 'buying/order', module: 'supply', family: null, order: 31, parent: 'buying', tile: false, requires: 'buyAdd' },
  { id: 'buying/orders', module: 'supply', family: null, order: 32, parent: 'buying', tile: false, requires: 'buyAdd' },
  { id: 'buying/tradein', module: 'tradein', family: null, order: 33, parent: 'buying', tile: false, requires: 'tradeIn' },
  { id: 'settings/shop', family: null, order: 34, parent: 'settings', tile: false, requires: 'shopPrinter' },
  { id: 'settings/pricing', family: null, order: 35, parent: 'settings', tile: false, requires: 'pricingRule' },
  { id: 'settings/data', family: null, order: 36, parent: 'settings', tile: false, requires: 'shopData' },
  { id: 'settings/remote', module: 'phone', family: null, order: 37, parent: 'settings', tile: false, requires: 'shopRemote' },
  { id: 'settings/modules', family: null, order: 38, parent: 'settings', tile: false, requires: 'shopModules' },
  { id: 'settings/about', family: null, order: 39, parent: 'settings', tile: false, requires: null },
  { id: 'settings/sites', module: 'multisite', family: null, order: 40, parent: 'settings', tile: false, requires: 'siteManage' },
  { id: 'settings/network', module: 'network', family: null, order: 41, parent: 'settings', tile: false, requires: 'listImport' },
];

function build(s: RouteSpec): Route {
  return {
    id: s.id,
    path: '/' + s.id,
    module: s.module ?? 'core',
    family: s.family === undefined ? null : s.family,
    order: s.order,
    parent: s.parent ?? 'home',
    tile: s.tile ?? true,
    ...(s.group ? { group: s.group } : {}),
    requires: s.requires === undefined ? PAGE(s.id) : s.requires,
    actions: s.actions ?? [],
    labelKey: 'nav.' + s.id,
    descKey: 'desc.' + s.id,
    scrollBehavior: s.scrollBehavior ?? 'top',
    density: s.density ?? 'comfortable',
  };
}

export const ROUTES: readonly Route[] = Object.freeze(SPECS.map(build));

/** Older names people may still have bookmarked or typed; each opens its new screen. */
export const ALIASES: Readonly<Record<string, string>> = Object.freeze({
  products: 'stock/all',
  warehouse: 'stock',
  accessories: 'items',
  parts: 'repairs/parts',
  recipes: 'invoices',
  repair: 'repairs',
});

const BY_ID = new Map(ROUTES.map((r) => [r.id, r]));
const BY_PATH = new Map(ROUTES.map((r) => [r.path, r]));

export function routeById(id: string): Route | undefined {
  return BY_ID.get(id);
}

export function routeByPath(path: string): Route | undefined {
  return BY_PATH.get(path);
}

/** The tabs sharing one screen with `id` (the stock group), in order. */
export function groupOf(id: string): Route[] {
  const r = BY_ID.get(id);
  if (!r?.group) return [];
  return ROUTES.filter((x) => x.group === r.group).sort((a, b) => a.order - b.order);
}
