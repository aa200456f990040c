/*
 * Printing's public face. Sales, repairs, customers and the drawer print
 * only through these:
 *
 *   printReceipt(invoice, options?)   the sale receipt now (reprints too),
 *                                     with the notice; previewed when the
 *                                     shop asks for it, a reprint always.
 *   printAfterSale(invoice, options?) the automatic receipt after a sale:
 *                                     nothing (null) when the shop turned
 *                                     it off; a notice only on failure.
 *   printDocument(doc)                any other document by kind: "payment",
 *                                     "repairTicket", "drawerClose", "report",
 *                                     "reportA4", "invoiceA4", "purchaseA4", "transferA4",
 *                                     "labels".
 *   printService()                    the same operations without notices,
 *                                     for a screen that shows its own.
 *   printNotice(outcome)              what a notice would say.
 *
 * Each answers the outcome {state: "printed" | "failed" | "unbound" |
 * "cancelled", error?}. A failed print leaves the sale, payment or job as
 * it was. Importing this file prints nothing and mounts nothing; the module
 * entry's install does that once at start.
 */
import type {
  A4Report, DrawerCloseInput, LabelRowInput, PaymentInput, PlanInput, PrintState, PurchaseInput, RepairJobInput, SaleInvoiceInput,
  TransferPaperInput,
} from '../../print';
import { ctx, printService, shellPrintHtml, told } from './live';
import type { LabelOptions, LabelOutcome, ReportDocument, SaleReceiptOptions } from './service';
import { readPrintSettings } from './settings';

export type { PrintState } from '../../print';
export type { LabelOutcome, PrintService, ReportDocument, SaleReceiptOptions } from './service';
export { printNotice, type PrintNotice } from './notice';
export { printService, setPrintService } from './live';
export { createPrintService, type PrintDeps } from './service';
export { LabelDialog } from './screens/labels';

export interface ReceiptOptions {
  plan?: PlanInput | null;
  tradein?: SaleReceiptOptions['tradein'];
  cashier?: string;
  reprint?: boolean;
  copies?: number;
  /** Overrides the shop's preview setting (a reprint is always previewed). */
  preview?: boolean;
}

/** Prints a sale receipt now and shows the outcome. */
export async function printReceipt(invoice: SaleInvoiceInput & { id?: string }, o: ReceiptOptions = {}): Promise<PrintState> {
  const s = readPrintSettings();
  const preview = o.preview ?? (o.reprint ? true : s.previewBeforePrint);
  const opts: SaleReceiptOptions = { ctx: ctx(), cashier: o.cashier, reprint: o.reprint, copies: o.copies, plan: o.plan, tradein: o.tradein, preview };
  return told(await printService().printSaleReceipt(invoice, opts));
}

/**
 * The automatic receipt of a sale just committed: skipped (null) when the
 * shop prints no receipts, or when there is no shell and no preview asked
 * (a plain browser would open its print dialog after every sale).
 */
export async function printAfterSale(invoice: SaleInvoiceInput & { id?: string }, o: Pick<ReceiptOptions, 'plan' | 'cashier' | 'tradein'> = {}): Promise<PrintState | null> {
  const s = readPrintSettings();
  if (!s.printAuto) return null;
  if (!shellPrintHtml() && !s.previewBeforePrint) return null;
  const out = await printService().printSaleReceipt(invoice, {
    ctx: ctx(), cashier: o.cashier, plan: o.plan, tradein: o.tradein, preview: s.previewBeforePrint,
  });
  return told(out, true);
}

export type PrintDoc =
  | { kind: 'payment'; plan: PlanInput & { id?: string }; payment: PaymentInput & { id?: string }; cashier?: string; copies?: number }
  | { kind: 'repairTicket'; job: RepairJobInput & { id?: string }; copies?: number; preview?: boolean }
  | { kind: 'drawerClose'; close: DrawerCloseInput & { id?: string }; preview?: boolean }
  | { kind: 'report'; report: ReportDocument }
  | { kind: 'reportA4'; report: A4Report; from?: string; to?: string }
  | { kind: 'invoiceA4'; invoice: SaleInvoiceInput & { id?: string }; customerTaxNo?: string | null; copies?: number }
  | { kind: 'purchaseA4'; purchase: PurchaseInput & { id?: string }; copies?: number }
  | { kind: 'transferA4'; transfer: TransferPaperInput; copies?: number }
  | ({ kind: 'labels'; rows: LabelRowInput[] } & Omit<LabelOptions, 'ctx'>);

/** Prints any other document and shows the outcome. Labels answer their counts too. */
export async function printDocument(doc: PrintDoc): Promise<PrintState | LabelOutcome> {
  const svc = printService();
  const c = ctx();
  switch (doc.kind) {
    case 'payment':
      return told(await svc.printPaymentReceipt(doc.plan, doc.payment, { ctx: c, cashier: doc.cashier, copies: doc.copies, preview: true }));
    case 'repairTicket':
      return told(await svc.printRepairTicket(doc.job, { ctx: c, copies: doc.copies, preview: doc.preview ?? false }));
    case 'drawerClose':
      return told(await svc.printDrawerClose(doc.close, { ctx: c, preview: doc.preview ?? false }));
    case 'report':
      return told(await svc.printReport(doc.report, { ctx: c, preview: true }));
    case 'reportA4':
      return told(await svc.printReportA4(doc.report, { ctx: c, preview: true, from: doc.from, to: doc.to }));
    case 'invoiceA4':
      return told(await svc.printInvoiceA4(doc.invoice, { ctx: c, customerTaxNo: doc.customerTaxNo, copies: doc.copies, preview: true }));
    case 'purchaseA4':
      return told(await svc.printPurchaseA4(doc.purchase, { ctx: c, copies: doc.copies }));
    case 'transferA4':
      return told(await svc.printTransferA4(doc.transfer, { ctx: c, copies: doc.copies }));
    case 'labels': {
      const { kind: _k, rows, ...o } = doc;
      return svc.printLabels(rows, { ...o, ctx: c });
    }
  }
}
