/*
 * Preset jobs for staff accounts. A preset is copied into the account when it
 * is given (later changes to this table do not reach existing accounts).
 */
import { zeroLimits } from './keys';

export interface Preset {
  id: string;
  pages: readonly string[];
  perms: readonly string[];
  limits: Readonly<Record<string, number>>;
  /** Lifetime of an account given this preset, or null. */
  expiresHours: number | null;
  readOnly: boolean;
  adapter: 'training' | null;
}

export const PRESETS: readonly Preset[] = [
  {
    id: 'cashier',
    pages: ['sale', 'returns', 'invoices', 'customers', 'items', 'units', 'warranty', 'imei', 'repairs', 'shift'],
    perms: ['credit', 'custDebt', 'saleCustomer', 'voidOwn', 'returnsAllow', 'unitSell', 'recvCustomerDebt', 'drawerClose',
      'warrantyIssue', 'warrantyClaim', 'repairOpen', 'repairClose', 'instalmentCollect', 'saleReprint', 'instalmentOpen', 'refundIssue'],
    limits: {
      discountMaxPct: 3, discountMaxAmount: 15_000, creditMax: 250_000, customerDebtCeiling: 1_500_000,
      voidWindowMin: 10, recvMax: 500_000, refundMax: 50_000, instalmentMax: 1_500_000,
    },
    expiresHours: null, readOnly: false, adapter: null,
  },
  {
    id: 'technician',
    pages: ['repairs', 'imei', 'units', 'items', 'warranty'],
    perms: ['repairOpen', 'repairDiagnose', 'repairPrice', 'partUse', 'itemEdit', 'warrantyClaim', 'unitEdit'],
    limits: { repairDiscountMax: 10_000 },
    expiresHours: null, readOnly: false, adapter: null,
  },
  {
    id: 'stock',
    pages: ['units', 'models', 'items', 'buying', 'companies', 'imei'],
    perms: ['unitAdd', 'unitEdit', 'unitPrint', 'itemAdd', 'itemEdit', 'itemPrint', 'modelEdit', 'buyReceive', 'stockReceive', 'compEdit', 'stockCount'],
    limits: { stocktakeTolerance: 300_000 },
    expiresHours: null, readOnly: false, adapter: null,
  },
  {
    id: 'accountant',
    pages: ['report', 'bank', 'cost', 'money', 'companies', 'invoices'],
    perms: ['costAdd', 'costEdit', 'costCategorise', 'bankDeposit', 'journalRead', 'reportStaff', 'reportBench', 'backdate', 'instalmentCollect'],
    limits: { backdateDays: 7 },
    expiresHours: null, readOnly: false, adapter: null,
  },
  {
    id: 'relief',
    pages: ['sale', 'imei'],
    perms: ['saleCustomer'],
    limits: {},
    expiresHours: 24, readOnly: false, adapter: null,
  },
  {
    id: 'viewer',
    pages: ['report', 'invoices', 'units', 'repairs'],
    perms: [],
    limits: {},
    expiresHours: null, readOnly: true, adapter: null,
  },
  {
    id: 'trainee',
    pages: ['sale', 'imei'],
    perms: ['credit', 'custDebt', 'saleCustomer', 'voidOwn'],
    limits: { discountMaxPct: 3, voidWindowMin: 10 },
    expiresHours: null, readOnly: false, adapter: 'training',
  },
];

const BY_ID: ReadonlyMap<string, Preset> = new Map(PRESETS.map((p) => [p.id, p]));

export function presetById(id: unknown): Preset | undefined {
  return typeof id === 'string' ? BY_ID.get(id) : undefined;
}

/** The rights an account gets from a preset: fresh objects, every limit key present. */
export function presetRights(p: Preset): { pages: string[]; perms: Record<string, true>; limits: Record<string, number> } {
  const perms: Record<string, true> = {};
  for (const k of p.perms) perms[k] = true;
  return { pages: [...p.pages], perms, limits: { ...zeroLimits(), ...p.limits } };
}
