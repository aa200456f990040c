/*
 * The sale's paper goes through the printing module: the receipt right
 * after a sale (when the shop prints them), the receipt again on F8, a
 * reprint from the invoices screen, and the A4 invoice. The printing module
 * draws, previews when the shop asks, sends, and tells the user how it went.
 */
import { printAfterSale, printDocument, printReceipt } from '../../printing';
import type { PlanInput } from '../../../print';
import type { CommitResult, Invoice } from '../types';

const cashierOf = (inv: Invoice): string | undefined => {
  const n = inv.userName ?? inv.openedByName;
  return typeof n === 'string' && n ? n : undefined;
};

/** The automatic receipt of a sale just made (nothing when the shop prints none). */
export function printSold(res: CommitResult): void {
  void printAfterSale(res.invoice, { plan: (res.plan as PlanInput | null) ?? null, cashier: cashierOf(res.invoice) }).catch(() => {});
}

/** The receipt now: the last sale's on F8, or a reprint marked as a copy. */
export function printInvoice(inv: Invoice, o: { reprint?: boolean; plan?: unknown } = {}): Promise<unknown> {
  return printReceipt(inv, { reprint: o.reprint, plan: (o.plan as PlanInput | null) ?? null, cashier: cashierOf(inv) }).catch(() => null);
}

/** The A4 invoice, for a customer who asks for one. */
export function printA4(inv: Invoice): Promise<unknown> {
  return printDocument({ kind: 'invoiceA4', invoice: inv }).catch(() => null);
}
