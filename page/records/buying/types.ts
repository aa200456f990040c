/*
 * Buying's records: the supplier companies, the purchases made from them,
 * and the payments that settle what the shop owes.
 */
import type { Rec } from '../../data/adapter';

export interface Company extends Rec {
  id: string;
  name: string;
  phone: string;
  note: string;
  /** Kept at 0: what the shop owes is always added up from the purchases. */
  owing: number;
  voidedAt?: number | null;
}

/** A device line (a model) or an item line (an accessory or part). */
export interface PurchaseLine {
  kind?: 'item';
  modelId?: string;
  itemId?: string;
  name: string;
  category?: string;
  quality?: string;
  qty: number;
  cost: number;
  total: number;
}

export type PayFrom = 'drawer' | 'box';

/** One payment as the purchases it settled remember it. */
export interface PaymentPart {
  /** The payment's id: the drawer or cash-box record that moved the money. */
  id: string;
  at: number;
  amount: number;
  from: PayFrom;
  by: string;
}

/** What a saved receipt found: counts rebuilt from the store, and the scans that failed. */
export interface ReceiptSummary {
  ordered: number;
  received: number;
  complete: boolean;
  failed: Array<{ imei: string; code: string }>;
}

export interface Purchase extends Rec {
  id: string;
  no: string;
  at: number;
  day: string;
  companyId: string;
  companyName: string;
  lines: PurchaseLine[];
  total: number;
  paid: number;
  remaining: number;
  /** Left false: each payment is a drawer or cash-box record of its own (see the service). */
  paidFromDrawer: boolean;
  received: boolean;
  receivedAt: number | null;
  note: string;
  items: number;
  payments?: PaymentPart[];
  receipt?: ReceiptSummary | null;
  voidedAt?: number | null;
}

/** A line as the entry screen holds it before saving. */
export interface DraftLine {
  kind?: 'item';
  modelId?: string;
  itemId?: string;
  name: string;
  category?: string;
  quality?: string;
  qty: number;
  cost: number;
}

/** Received and ordered counts of one line. */
export interface LineProgress {
  index: number;
  ordered: number;
  received: number;
}

/** A supplier payment as the company card lists it. */
export interface SupplierPayment {
  id: string;
  at: number;
  amount: number;
  from: PayFrom;
  note: string;
  userName: string;
  purchases: string[];
}
