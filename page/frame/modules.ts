/*
 * The switchable feature sets of a shop. A module owns screens, rights,
 * collections and open work; switching one off hides its screens and refuses
 * its rights, but never deletes a record. The table is data: the gate, the
 * module service and the first-run form all read it. What a module does
 * (its screens, open-work counts, alerts) is in its entry under
 * page/records, listed in the registry.
 */
import type { CollectionName } from '../data/collections';
import type { Obligation, RecordsOf } from '../kit/module';

export type { Obligation, RecordsOf };

export interface ModuleOwns {
  routes: string[];
  /** Rights it owns: refused while it is off. */
  acts: string[];
  /** Rights that finish work already started: usable while it is off. */
  settles: string[];
  /** Rights shared with other modules: allowed while any owner is on. */
  multi: string[];
  limits: string[];
  collections: CollectionName[];
  settings: string[];
  alerts: string[];
  reports: string[];
  journalTypes: string[];
  tenders: string[];
  seedGroups: string[];
  i18n: string | null;
}

export interface Module {
  id: string;
  core: boolean;
  switchable: boolean;
  defaultOn: boolean;
  built: boolean;
  requires: string[];
  enhances: string[];
  legacySetting: string | null;
  owns: ModuleOwns;
  releases: string[];
  labelKey: string;
  descKey: string;
  askKey: string;
}

type ModuleSpec = Partial<Omit<Module, 'owns'>> & { id: string; owns?: Partial<ModuleOwns> };

const SPECS: ModuleSpec[] = [
  {
    id: 'core', core: true, switchable: false,
    owns: {
      routes: ['sale', 'invoices', 'customers', 'stock', 'stock/all', 'units', 'models', 'items', 'imei', 'report',
        'notifications', 'online', 'settings', 'settings/shop', 'settings/pricing', 'settings/data',
        'settings/modules', 'settings/about'],
    },
  },
  {
    id: 'bench', legacySetting: 'useBench',
    owns: {
      routes: ['repairs', 'repairs/parts'],
      acts: ['repairOpen', 'repairDiagnose', 'repairPrice', 'partUse'],
      settles: ['repairClose'],
      limits: ['repairDiscountMax'],
      collections: ['repairs'],
      journalTypes: ['repair.', 'repairs.'],
      seedGroups: ['repairs'],
      i18n: 'repair.',
    },
  },
  {
    id: 'warranty',
    owns: {
      routes: ['warranty'], acts: ['warrantyIssue', 'warrantyVoid'], settles: ['warrantyClaim'],
      collections: ['warranties'], journalTypes: ['warranty.', 'warranties.'], i18n: 'warranty.',
    },
  },
  {
    id: 'credit',
    owns: {
      routes: ['debt'], acts: ['credit', 'custDebtReport'], settles: ['custDebt'],
      limits: ['creditMax', 'customerDebtCeiling'], settings: ['dueSoonDays', 'lateHighDays'],
      alerts: ['debtDue'], reports: ['debt'], journalTypes: ['debt.'], tenders: ['credit'], i18n: 'debt.',
    },
  },
  {
    id: 'instalments', legacySetting: 'useInstalments', requires: ['credit'], enhances: ['credit'],
    owns: {
      routes: ['instalments'], acts: ['instalmentOpen', 'instalmentWaive'], settles: ['instalmentCollect'],
      limits: ['instalmentMax'], collections: ['instalments', 'instalmentPays'], alerts: ['instalmentDue'],
      journalTypes: ['instal.', 'instalments.', 'instalmentPays.'], tenders: ['instalment'], i18n: 'instal.',
    },
  },
  {
    id: 'returns',
    owns: {
      routes: ['returns'], acts: ['returnsAllow', 'refundIssue'], limits: ['refundMax'],
      collections: ['returns'], journalTypes: ['returns.', 'ret.'], i18n: 'ret.',
    },
  },
  {
    id: 'supply',
    owns: {
      routes: ['buying', 'buying/order', 'buying/orders', 'companies'],
      acts: ['buyReceive', 'buyAdd', 'buyEdit', 'buyPrint', 'compAdd', 'compEdit', 'supplierPay'], limits: ['supplierPayMax'],
      settles: ['compMoney'], multi: ['listImport', 'orderPlace', 'orderReceive'],
      collections: ['purchases', 'companies'], journalTypes: ['buy.', 'purchases.', 'companies.'], i18n: 'buy.',
    },
  },
  {
    id: 'tradein',
    owns: { routes: ['buying/tradein'], acts: ['tradeIn'], limits: ['tradeInMax'], collections: ['tradeins'],
      journalTypes: ['tradein.', 'tradeins.'], tenders: ['goods'], i18n: 'tradein.' },
  },
  {
    id: 'cashbook',
    owns: { routes: ['money'], acts: ['recvCustomerDebt', 'recvPrint', 'sendGive', 'sendPrint'],
      limits: ['recvMax', 'sendMax'], collections: ['money'], journalTypes: ['money.'], i18n: 'money.' },
  },
  {
    id: 'expenses',
    owns: { routes: ['cost'], acts: ['costAdd', 'costEdit', 'costCategorise'], collections: ['costs'],
      journalTypes: ['cost.', 'costs.'], i18n: 'cost.' },
  },
  {
    id: 'vorn', requires: ['drawer'],
    owns: { routes: ['bank'], acts: ['bankDeposit', 'bankWithdraw'], collections: ['bank'],
      journalTypes: ['bank.'], i18n: 'bank.' },
  },
  {
    id: 'drawer', legacySetting: 'useDrawer',
    owns: {
      routes: ['shift'], acts: ['drawerOpenNoSale'], settles: ['drawerClose'], limits: ['drawerVarianceTolerance'],
      collections: ['shifts', 'drawerCloses'], journalTypes: ['shift.', 'drawer.', 'drawerCloses.'], i18n: 'drawer.',
    },
  },
  {
    id: 'staff',
    owns: { routes: ['settings/users'], acts: ['userAddRelief'], multi: ['userManage'],
      journalTypes: ['user.', 'accountType.'], i18n: 'users.' },
  },
  {
    id: 'audit', switchable: false,
    owns: { routes: ['journal'], acts: ['journalRead', 'journalExport'], i18n: 'journal.' },
  },
  // Built: the reminder sheet's tabs (records/messaging) show while it is on.
  { id: 'messaging', defaultOn: false, built: true, requires: ['core'], owns: { i18n: 'msg.' } },
  {
    // A blind count with its tolerance approval: a control an owner chooses,
    // not something every till needs, so it stays switchable (off by default)
    // and comes with the "everything" profile. Built: its screen exists.
    id: 'stocktake', defaultOn: false, built: true, requires: ['core', 'audit'],
    owns: { multi: ['stockCount'], limits: ['stocktakeTolerance'], i18n: 'count.' },
  },
  { id: 'accounting', defaultOn: false, requires: ['core'], owns: { i18n: 'acct.' } },
  { id: 'labels', defaultOn: false, requires: ['core'], owns: { multi: ['unitPrint', 'itemPrint'], i18n: 'label.' } },
  {
    // Built: its screens exist; off by default, as most shops have one branch.
    id: 'multisite', defaultOn: false, built: true, requires: ['core'],
    owns: { routes: ['transfers', 'settings/sites'], acts: ['transferSend', 'transferReceive', 'siteManage'],
      collections: ['sites', 'transfers'], journalTypes: ['transfer.', 'transfers.', 'site.'], i18n: 'site.' },
  },
  {
    id: 'network', defaultOn: false, requires: ['core', 'supply'],
    owns: { routes: ['settings/network'], multi: ['listImport', 'orderPlace', 'orderReceive'],
      collections: ['orders', 'supplierLists'], journalTypes: ['po.', 'orders.', 'net.'], i18n: 'po.' },
  },
  { id: 'phone', defaultOn: false, requires: ['core'], owns: { routes: ['settings/remote'], acts: ['shopRemote'], i18n: 'phone.' } },
];

function build(s: ModuleSpec): Module {
  const core = s.core ?? false;
  const defaultOn = s.defaultOn ?? true;
  const o = s.owns ?? {};
  return {
    id: s.id,
    core,
    switchable: s.switchable ?? !core,
    defaultOn,
    built: s.built ?? defaultOn,
    // "core" is always on; listing it as a requirement only documents the dependency.
    requires: (s.requires ?? []).filter((r) => r !== 'core'),
    enhances: s.enhances ?? [],
    legacySetting: s.legacySetting ?? null,
    owns: {
      routes: o.routes ?? [], acts: o.acts ?? [], settles: o.settles ?? [], multi: o.multi ?? [],
      limits: o.limits ?? [], collections: o.collections ?? [], settings: o.settings ?? [], alerts: o.alerts ?? [],
      reports: o.reports ?? [], journalTypes: o.journalTypes ?? [], tenders: o.tenders ?? [],
      seedGroups: o.seedGroups ?? [], i18n: o.i18n ?? null,
    },
    releases: s.releases ?? [],
    labelKey: s.labelKey ?? 'module.' + s.id,
    descKey: s.descKey ?? 'module.' + s.id + '.desc',
    askKey: s.askKey ?? 'module.' + s.id + '.q',
  };
}

export const MODULES: readonly Module[] = Object.freeze(SPECS.map(build));

const BY_ID = new Map(MODULES.map((m) => [m.id, m]));

export function moduleById(id: string): Module | undefined {
  return BY_ID.get(id);
}

/** The modules a shop may switch, in table order (module settings, first run). */
export const SWITCHABLE: readonly Module[] = MODULES.filter((m) => m.switchable && !m.core);

export interface Profile {
  id: 'kiosk' | 'repair' | 'phoneShop' | 'everything';
  labelKey: string;
  on: readonly string[];
}

const KIOSK = ['returns', 'cashbook'];
const REPAIR = [...KIOSK, 'bench', 'warranty', 'supply'];
const PHONE_SHOP = [...REPAIR, 'credit', 'tradein', 'drawer', 'staff', 'expenses'];
const EVERYTHING = [...PHONE_SHOP, 'instalments', 'vorn', 'labels', 'stocktake'];

export const PROFILES: readonly Profile[] = Object.freeze([
  { id: 'kiosk', labelKey: 'profile.kiosk', on: KIOSK },
  { id: 'repair', labelKey: 'profile.repair', on: REPAIR },
  { id: 'phoneShop', labelKey: 'profile.phoneShop', on: PHONE_SHOP },
  { id: 'everything', labelKey: 'profile.everything', on: EVERYTHING },
] as Profile[]);

export const DEFAULT_PROFILE = 'phoneShop';

export function profileById(id: string): Profile | undefined {
  return PROFILES.find((p) => p.id === id);
}

/** The switch map a profile stands for: exactly its modules on among the switchable ones. */
export function profileMap(id: string): Record<string, boolean> | null {
  const p = profileById(id);
  if (!p) return null;
  const on = new Set(p.on);
  return Object.fromEntries(SWITCHABLE.map((m) => [m.id, on.has(m.id)]));
}

/** The profile whose switch map equals `map` over the switchable modules, or null. */
export function profileOf(map: Record<string, boolean>): string | null {
  for (const p of PROFILES) {
    const want = profileMap(p.id)!;
    if (SWITCHABLE.every((m) => Boolean(map[m.id]) === want[m.id])) return p.id;
  }
  return null;
}

/** Every module that requires `id`, directly or through another. */
export function dependantsOf(id: string): string[] {
  const out = new Set<string>();
  const walk = (x: string) => {
    for (const m of MODULES) {
      if (m.requires.includes(x) && !out.has(m.id)) {
        out.add(m.id);
        walk(m.id);
      }
    }
  };
  walk(id);
  return [...out];
}

/** Every module `id` requires, directly or through another. */
export function requirementsOf(id: string): string[] {
  const out = new Set<string>();
  const walk = (x: string) => {
    for (const r of moduleById(x)?.requires ?? []) {
      if (!out.has(r)) {
        out.add(r);
        walk(r);
      }
    }
  };
  walk(id);
  return [...out];
}

/**
 * A switch map after turning `id` on or off the way the forms do: off takes
 * every module that needs it along, on brings in what it needs. Unswitchable
 * modules are left out of the map.
 */
export function toggleInMap(map: Record<string, boolean>, id: string, on: boolean): Record<string, boolean> {
  const next = { ...map };
  const switchable = (x: string) => SWITCHABLE.some((m) => m.id === x);
  if (!switchable(id)) return next;
  next[id] = on;
  const linked = on ? requirementsOf(id) : dependantsOf(id);
  for (const x of linked) if (switchable(x)) next[x] = on;
  return next;
}
