/*
 * The print service over the live page: the shop settings, the texts, the
 * canvas, the shell's silent print channel (or the browser's print), the
 * journal and the preview. Screens of this module and index.ts share it.
 */
import { hooks } from '../../data/hooks';
import { shellChannel, shellHas } from '../../data/bridge';
import { activeAdapter, isTraining } from '../../data/io';
import { t } from '../../kit/text';
import { ensurePrintFonts, frameBrowserPrint, RECEIPT_80, renderPage, sendToPrinter, type PrintHtml, type PrintState } from '../../print';
import { can, currentContext } from '../staff';
import { printNotice } from './notice';
import { askPreview, showNotice } from './screens/host';
import { createPrintService, type PrintService } from './service';
import { readPrintSettings } from './settings';

export type PrintHtmlFn = PrintHtml;

/**
 * The shell's silent print channel, not the store adapter's: a trainee's
 * session swaps the store adapter for one in memory, yet its receipts still
 * go to the till's printer.
 */
export function shellPrintHtml(): PrintHtmlFn | undefined {
  return shellHas('printHtml') ? (html, opts) => shellChannel('printHtml', html, opts) : undefined;
}

let service: PrintService | null = null;

/**
 * The print operations over the live page: settings, texts, canvas, shell,
 * journal and preview. `printHtml` stands in for the shell's channel (the
 * browser benchmark hands the pictures to the real dispatcher that way).
 */
export function livePrintService(printHtml?: PrintHtmlFn): PrintService {
  return createPrintService({
    settings: readPrintSettings,
    tr: (l) => (key, params) => t(key, params ?? null, l),
    // Roll documents are printed by thermal heads: black and white only.
    render: (page) => renderPage(page, document, { mono: page.width <= RECEIPT_80 }),
    send: (html, printer, copies) => sendToPrinter(html, printer, copies, {
      printHtml: printHtml ?? shellPrintHtml(),
      browserPrint: typeof document === 'undefined' ? undefined : frameBrowserPrint(),
    }),
    append: (e) => hooks().append(e),
    training: isTraining,
    preview: askPreview,
    fonts: () => (typeof document === 'undefined' ? Promise.resolve() : ensurePrintFonts()),
    can: (user, key) => can(user as Parameters<typeof can>[0], key),
    shop: activeAdapter,
  });
}

export function printService(): PrintService {
  service ??= livePrintService();
  return service;
}

/** Replaces the live service (tests, the browser harness); null restores it. */
export function setPrintService(s: PrintService | null): void {
  service = s;
}

export function ctx() {
  try {
    return currentContext();
  } catch {
    return null;
  }
}

export function told(out: PrintState, afterSale = false): PrintState {
  const n = printNotice(out, afterSale);
  if (n) showNotice(n);
  return out;
}

