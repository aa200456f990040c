/*
 * The receipt of a sale: drawn as a picture in the page and handed to the
 * shell's silent print channel (or the browser's dialog without the shell).
 * The receipt speaks the language of the screens at the moment it prints.
 */
import { readSetting } from '../../../data/storage';
import { io } from '../../../data/io';
import { dateTimeText, t } from '../../../kit';
import {
  drawReceipt, frameBrowserPrint, printerName, receiptData, receiptHtml, receiptWidth, renderPage, sendToPrinter,
  type PrintState, type SaleInvoiceInput,
} from '../../../print';
import type { Invoice } from '../types';

interface ShopBits {
  shopName: string;
  phone: string;
  address: string;
  taxNo: string;
  printer: unknown;
  paperMm: unknown;
  printAuto: boolean;
}

function shop(): ShopBits {
  const s = readSetting('vorn-settings');
  const r = s && typeof s === 'object' ? (s as Record<string, unknown>) : {};
  const str = (v: unknown, d = '') => (typeof v === 'string' ? v : d);
  return {
    shopName: str(r.shopName, 'Kestrova'),
    phone: str(r.phone),
    address: str(r.address),
    taxNo: str(r.taxNo),
    printer: r.printer,
    paperMm: r.paperMm,
    printAuto: r.printAuto !== false,
  };
}

/** Whether the shop prints every sale's receipt without being asked. */
export function printsAutomatically(): boolean {
  return shop().printAuto;
}

/** Prints `inv`'s receipt; `reprint` marks the paper as a copy. */
export async function printReceipt(inv: Invoice, opts: { reprint?: boolean } = {}): Promise<PrintState> {
  try {
    const s = shop();
    const width = receiptWidth(s.paperMm);
    const record = receiptData(inv as unknown as SaleInvoiceInput, s, {
      at: dateTimeText(inv.at).replace(/[\u2066-\u2069]/g, ''),
      cashier: String(inv.userName ?? inv.openedByName ?? ''),
      reprint: !!opts.reprint,
    });
    const page = drawReceipt(record, width, (key, params) => t(key, params ?? null));
    const png = await renderPage(page);
    const html = receiptHtml(png, width, Number(s.paperMm) === 58 ? 58 : 80);
    const printHtml = typeof io.printHtml === 'function' ? (h: string, o: { deviceName?: string; copies: number }) => io.printHtml!(h, o) : undefined;
    return await sendToPrinter(html, printerName(s.printer), 1, printHtml ? { printHtml } : { browserPrint: frameBrowserPrint() });
  } catch (e) {
    return { state: 'failed', error: e instanceof Error ? e.message : String(e) };
  }
}
