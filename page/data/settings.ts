/*
 * The shop settings record: one JSON object in local storage, read and
 * written here only (the frame's settings screens and every module alike).
 * Readers always get a whole record (defaults under whatever is stored), so
 * an old or damaged value can never leave a screen without a setting it needs.
 */
import { emit } from './bus';
import { localStore } from './storage';

export const SETTINGS_KEY = 'vorn-settings';

export interface PricingRule {
  pct: number;
  applyTo: 'none' | 'all' | 'credit';
  roundTo: number;
  showOnInvoice: boolean;
}

export interface ShopSettings {
  schemaVersion: number;
  shopName: string;
  phone: string;
  address: string;
  taxNo: string;
  printer: string;
  a4Printer: string;
  paperMm: number;
  printAuto: boolean;
  previewBeforePrint: boolean;
  currency: string;
  cashRounding: number;
  usdRate: number;
  useDrawer: boolean;
  useBench: boolean;
  useInstalments: boolean;
  businessDayStartHour: number;
  uiScale: number;
  lowStockAlerts: boolean;
  warrantyMonths: number;
  repairWarrantyDays: number;
  staleDays: number;
  dueSoonDays: number;
  lateHighDays: number;
  pricing: PricingRule;
  seedMode: string;
  display?: 'till' | 'office' | 'glare';
  density?: 'comfortable' | 'compact';
  glare?: boolean;
  /** The receipt's language and logo, the printing module's members. */
  receiptLang?: 'ku' | 'ar';
  receiptLogo?: unknown;
  [extra: string]: unknown;
}

export const DEFAULT_PRICING: Readonly<PricingRule> = Object.freeze({
  pct: 0,
  applyTo: 'none',
  roundTo: 250,
  showOnInvoice: false,
});

export const DEFAULT_SETTINGS: Readonly<ShopSettings> = Object.freeze({
  schemaVersion: 1,
  shopName: 'Kestrova',
  // A shop's contact lines are what it gives: a made-up one would print on its receipts.
  phone: '',
  address: '',
  taxNo: '',
  printer: 'unbound',
  a4Printer: 'unbound',
  paperMm: 80,
  printAuto: true,
  previewBeforePrint: false,
  currency: 'iqd',
  cashRounding: 250,
  usdRate: 1450,
  useDrawer: true,
  useBench: true,
  useInstalments: true,
  businessDayStartHour: 6,
  uiScale: 1,
  lowStockAlerts: true,
  warrantyMonths: 12,
  repairWarrantyDays: 30,
  staleDays: 60,
  dueSoonDays: 7,
  lateHighDays: 30,
  pricing: DEFAULT_PRICING,
  seedMode: 'demo',
});

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function storedObject(): Record<string, unknown> {
  try {
    const text = localStore().getItem(SETTINGS_KEY);
    if (text === null) return {};
    const v = JSON.parse(text);
    return isObject(v) ? v : {};
  } catch {
    return {};
  }
}

/**
 * What the shop has set, without the defaults: for a reader that must tell
 * a value the shop gave from a default (sample data is what the seed said,
 * not the default).
 */
export function storedSettings(): Partial<ShopSettings> {
  return storedObject() as Partial<ShopSettings>;
}

/** The defaults overlaid with the stored record; `pricing` is overlaid member by member. */
export function readSettings(): ShopSettings {
  const stored = storedObject();
  const pricing = isObject(stored.pricing) ? { ...DEFAULT_PRICING, ...stored.pricing } : { ...DEFAULT_PRICING };
  return { ...DEFAULT_SETTINGS, ...stored, pricing } as ShopSettings;
}

/**
 * Merges `change` into the current record, stores it and tells the page.
 * A storage that refuses the write is ignored; the returned record then
 * holds the change only for the caller.
 */
export function writeSettings(change: Partial<ShopSettings>): ShopSettings {
  const current = readSettings();
  const next = { ...current, ...change } as ShopSettings;
  if (isObject(change.pricing)) next.pricing = { ...current.pricing, ...change.pricing };
  try {
    localStore().setItem(SETTINGS_KEY, JSON.stringify(next));
  } catch {
    // storage full or locked
  }
  emit('settings', { op: 'update', row: next, change });
  return next;
}
