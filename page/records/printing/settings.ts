/*
 * The print settings out of the shop settings record (page/data/settings),
 * read and written only through it. The receipt's language and logo are this
 * module's own members of that record.
 */
import { readSettings, writeSettings, type ShopSettings } from '../../data/settings';
import type { PrintSettings, ReceiptLang } from './service';

function isLogo(v: unknown): v is PrintSettings['logo'] {
  if (!v || typeof v !== 'object') return false;
  const l = v as Record<string, unknown>;
  return typeof l.src === 'string' && l.src.startsWith('data:image/') && Number(l.width) > 0 && Number(l.height) > 0;
}

export function readPrintSettings(): PrintSettings {
  const s = readSettings();
  const text = (v: unknown, d: string) => (typeof v === 'string' ? v : d);
  return {
    shopName: text(s.shopName, 'Kestrova'),
    phone: text(s.phone, ''),
    address: text(s.address, ''),
    taxNo: text(s.taxNo, ''),
    printer: text(s.printer, 'unbound'),
    a4Printer: text(s.a4Printer, 'unbound'),
    paperMm: Number(s.paperMm) === 58 ? 58 : 80,
    printAuto: s.printAuto !== false,
    previewBeforePrint: s.previewBeforePrint === true,
    receiptLang: (s.receiptLang === 'ar' ? 'ar' : 'ku') as ReceiptLang,
    logo: isLogo(s.receiptLogo) ? s.receiptLogo as PrintSettings['logo'] : null,
  };
}

/** Merges print settings into the shop record and tells the page, as the frame's settings screens do. */
export function writePrintSettings(change: Partial<Pick<ShopSettings, 'printer' | 'a4Printer' | 'paperMm' | 'printAuto' |
  'previewBeforePrint' | 'receiptLang' | 'receiptLogo'>>): void {
  writeSettings(change);
}
