/*
 * The print settings out of the shop settings record ("vorn-settings"),
 * with the defaults under whatever is stored. The receipt's language and
 * logo are this module's own members of that record.
 */
import { emit } from '../../data/bus';
import { localStore, readSetting } from '../../data/storage';
import type { PrintSettings, ReceiptLang } from './service';

export const SETTINGS_KEY = 'vorn-settings';

const DEFAULTS: PrintSettings = {
  shopName: 'Kestrova', phone: '', address: '', taxNo: '',
  printer: 'unbound', a4Printer: 'unbound', paperMm: 80, printAuto: true, previewBeforePrint: false,
  receiptLang: 'ku', logo: null,
};

function isLogo(v: unknown): v is PrintSettings['logo'] {
  if (!v || typeof v !== 'object') return false;
  const l = v as Record<string, unknown>;
  return typeof l.src === 'string' && l.src.startsWith('data:image/') && Number(l.width) > 0 && Number(l.height) > 0;
}

export function readPrintSettings(): PrintSettings {
  const raw = readSetting(SETTINGS_KEY);
  const s = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw as Record<string, unknown> : {};
  const text = (k: keyof PrintSettings, d: string) => (typeof s[k] === 'string' ? s[k] as string : d);
  return {
    shopName: text('shopName', DEFAULTS.shopName),
    phone: text('phone', ''),
    address: text('address', ''),
    taxNo: text('taxNo', ''),
    printer: text('printer', 'unbound'),
    a4Printer: text('a4Printer', 'unbound'),
    paperMm: Number(s.paperMm) === 58 ? 58 : 80,
    printAuto: s.printAuto !== false,
    previewBeforePrint: s.previewBeforePrint === true,
    receiptLang: (s.receiptLang === 'ar' ? 'ar' : 'ku') as ReceiptLang,
    logo: isLogo(s.receiptLogo) ? s.receiptLogo as PrintSettings['logo'] : null,
  };
}

/** Merges print settings into the shop record and tells the page, as the frame's settings writer does. */
export function writePrintSettings(change: Partial<Record<'printer' | 'a4Printer' | 'paperMm' | 'printAuto' |
  'previewBeforePrint' | 'receiptLang' | 'receiptLogo', unknown>>): void {
  const raw = readSetting(SETTINGS_KEY);
  const current = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw as Record<string, unknown> : {};
  const next = { ...current, ...change };
  try {
    localStore().setItem(SETTINGS_KEY, JSON.stringify(next));
  } catch {
    // storage full or locked: the change lasts for this session only through the event
  }
  emit('settings', { op: 'update', row: next, change });
}
