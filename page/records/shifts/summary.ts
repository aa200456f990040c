/*
 * What a shift did, as the owner reads it at the close: sales, refunds,
 * collections, expenses and other cash paid out, and each way of paying's
 * total. The cash figures come from the drawer ledger (what moved through
 * the drawer); the tenders from the shift's invoices (what each sale was
 * paid with, cards and wallets included). Whole dinars; dollars are counted
 * at the dinars the cashier took them for, with the dollars beside them.
 */
import type { Rec } from '../../data/adapter';
import type { Movement } from '../../data/ledger';
import { codeError, isLive, tenderValue } from './rules';

/** The ways of paying the close names, in this order, each even when nothing came in by it. */
export const SUMMARY_TENDERS = ['cash', 'card', 'fib', 'fastpay', 'zaincash', 'qicard', 'usd'] as const;
export type SummaryTender = (typeof SUMMARY_TENDERS)[number];

export interface TenderTotal {
  method: SummaryTender;
  /** Dinars. */
  amount: number;
  /** Dollars, for the dollar line only. */
  dollars?: number;
}

export interface ShiftSummary {
  /** The shift's sales at their totals, however paid (credit and instalments included). */
  sales: number;
  salesCount: number;
  /** Cash paid back for returns and voided sales. */
  refunds: number;
  /** Debts and instalments paid into the drawer. */
  collections: number;
  /** Expenses paid from the drawer. */
  expenses: number;
  /** Other cash paid out of the drawer: purchases, trade-ins bought for cash, money given. */
  payouts: number;
  tenders: TenderTotal[];
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The summary of a shift from its own movements and its invoices. */
export function shiftSummary(movements: readonly Pick<Movement, 'kind' | 'amount'>[], invoices: readonly Rec[]): ShiftSummary {
  const by = (kind: string) => movements.filter((m) => m.kind === kind).reduce((s, m) => s + Math.abs(num(m.amount)), 0);
  const totals = new Map<SummaryTender, { amount: number; cents: number }>(SUMMARY_TENDERS.map((m) => [m, { amount: 0, cents: 0 }]));
  let sales = 0;
  let salesCount = 0;
  for (const inv of invoices) {
    if (!isLive(inv)) continue;
    sales += Math.round(num(inv.total));
    salesCount += 1;
    const tenders = Array.isArray(inv.tenders) ? inv.tenders : [];
    // An older invoice without tenders was paid in cash.
    if (tenders.length === 0) totals.get('cash')!.amount += Math.round(num(inv.paid));
    for (const t of tenders) {
      if (!t || typeof t.method !== 'string') continue;
      const usd = t.method === 'cash' && String(t.currency ?? 'IQD').toUpperCase() === 'USD';
      const key = (usd ? 'usd' : t.method) as SummaryTender;
      const slot = totals.get(key);
      if (!slot) continue;
      slot.amount += tenderValue(t);
      // Dollars are added up in cents, so 0.1 + 0.2 never shows as 0.30000000000000004.
      if (usd) slot.cents += Math.round(num(t.amount) * 100);
    }
  }
  return {
    sales,
    salesCount,
    refunds: by('refund'),
    collections: by('debtIn'),
    expenses: by('expense'),
    payouts: by('payout'),
    tenders: SUMMARY_TENDERS.map((method) => {
      const t = totals.get(method)!;
      return method === 'usd' ? { method, amount: t.amount, dollars: t.cents / 100 } : { method, amount: t.amount };
    }),
  };
}

/**
 * What leaves the drawer at a close and what stays for the next shift. The
 * float left is asked; the rest of the count is taken out. Left blank, the
 * whole count stays in the drawer.
 */
export function splitCount(counted: number, floatLeft: number | null): { floatLeft: number; takenOut: number } {
  const c = Math.max(0, Math.round(num(counted)));
  if (floatLeft === null) return { floatLeft: c, takenOut: 0 };
  const f = Math.round(num(floatLeft));
  if (f < 0 || f > c) throw codeError('FLOAT_OVER_COUNT', { counted: c, floatLeft: f });
  return { floatLeft: f, takenOut: c - f };
}
