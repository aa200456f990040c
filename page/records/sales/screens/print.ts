/*
 * The sale's paper goes through the printing module: the receipt right
 * after a sale (when the shop prints them), the receipt again on F8, a
 * reprint from the invoices screen, and the A4 invoice. The printing module
 * draws, previews when the shop asks, sends, and tells the user how it went.
 */
import { io } from '../../../data/io';
import { printAfterSale, printDocument, printReceipt } from '../../printing';
import type { PlanInput } from '../../../print';
import type { CommitResult, Invoice, Tradein } from '../types';

const cashierOf = (inv: Invoice): string | undefined => {
  const n = inv.userName ?? inv.openedByName;
  return typeof n === 'string' && n ? n : undefined;
};

/** The automatic receipt of a sale just made (nothing when the shop prints none). */
export function printSold(res: CommitResult): void {
  void printAfterSale(res.invoice, { plan: (res.plan as PlanInput | null) ?? null, cashier: cashierOf(res.invoice), tradein: res.tradein })
    .catch(() => {});
}

/** The device taken in part payment of the invoice (its paper names it), or null when none was. */
export async function tradeinOfInvoice(inv: Pick<Invoice, 'id' | 'tenders'>): Promise<Tradein | null> {
  if (!(inv.tenders ?? []).some((t) => t.method === 'tradein')) return null;
  const found = await io.list<Tradein>('tradeins', { eq: { invoiceId: inv.id }, includeVoided: true });
  return found[0] ?? null;
}

/** The invoice's instalment plan that still stands (a voided one is not the customer's any more), or null. */
export async function planOfInvoice(inv: Pick<Invoice, 'id'>): Promise<PlanInput | null> {
  const plans = await io.list<PlanInput & { invoiceId?: string; voidedAt?: unknown }>('instalments', { eq: { invoiceId: inv.id } });
  return plans.find((p) => p.voidedAt === null || p.voidedAt === undefined) ?? null;
}

/**
 * The receipt now: the last sale's on F8, or a reprint marked as a copy. A
 * reprint carries the invoice's plan, as the first receipt did, when none is given.
 */
export async function printInvoice(inv: Invoice, o: { reprint?: boolean; plan?: unknown } = {}): Promise<unknown> {
  try {
    const plan = o.plan !== undefined ? (o.plan as PlanInput | null) : await planOfInvoice(inv);
    const tradein = await tradeinOfInvoice(inv);
    return await printReceipt(inv, { reprint: o.reprint, plan, tradein, cashier: cashierOf(inv) });
  } catch {
    return null;
  }
}

/** The A4 invoice, for a customer who asks for one. */
export function printA4(inv: Invoice): Promise<unknown> {
  return printDocument({ kind: 'invoiceA4', invoice: inv }).catch(() => null);
}
