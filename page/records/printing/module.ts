/*
 * Printing's entries for the frame's registry. Receipts, tickets and
 * invoices belong to the shop's core (they print whatever switches are on);
 * the label sheets speak for the "labels" row of the module table. The
 * install mounts the preview and notice layer and hands the drawer its
 * printers.
 */
import { BUILD_ADAPTER } from '../../data/io';
import { h, render } from 'preact';
import type { ModuleEntry } from '../../kit/module';
import { receiptHtml } from '../../print';
import { setRepairTicketPrinter } from '../repairs';
import { setCloseReportPrinter, setDrawerClosePrinter } from '../shifts';
import { printDocument, printService } from './index';
import { livePrintService } from './live';
import { shellAnswerOf } from '../../data/bridge';
import { mountPrintHost } from './screens/host';
import { LabelDialog } from './screens/labels';
import { PRINT_ERRORS, PRINT_TEXTS } from './texts';

function installPrinting(): void {
  mountPrintHost();
  setDrawerClosePrinter(async (close) => (await printDocument({ kind: 'drawerClose', close })).state === 'printed');
  setCloseReportPrinter(async (report) => (await printDocument({ kind: 'report', report })).state === 'printed');
  // The job sheet's ticket: shown first, so the customer's copy is checked before it is printed.
  setRepairTicketPrinter(async (ticket) => (await printDocument({ kind: 'repairTicket', job: ticket, preview: true })).state === 'printed');
  // A plain-browser build (never the till's) lets browser tests draw receipts without a screen.
  if (BUILD_ADAPTER !== 'bridge' && typeof window !== 'undefined') {
    (window as unknown as { kestrovaPrint?: unknown }).kestrovaPrint = {
      service: printService,
      // Stands a function in for the shell's print channel; its answers read as the shell's would.
      withShell: (raw: (html: string, opts: unknown) => Promise<unknown>) =>
        livePrintService(async (html, opts) => shellAnswerOf(await raw(html, opts))),
      receiptHtml,
      labels(rows: Parameters<typeof LabelDialog>[0]['rows']) {
        const el = document.createElement('div');
        document.body.appendChild(el);
        render(h(LabelDialog, { rows, onClose: () => { render(null, el); el.remove(); } }), el);
      },
    };
  }
}

export const printingModule: ModuleEntry = {
  id: 'printing',
  module: 'core',
  texts: PRINT_TEXTS,
  errors: PRINT_ERRORS,
  install: installPrinting,
};

export const labelsModule: ModuleEntry = {
  id: 'printing.labels',
  module: 'labels',
};
