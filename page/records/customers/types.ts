/*
 * Records of customers, the cashbook and instalment plans, as stored. Numbers
 * are whole dinars and times milliseconds since the epoch. Stored records may
 * be older or hand-made (the demo set, restored archives), so the rules read
 * every number defensively instead of trusting these shapes.
 */

export interface Customer {
  id: string;
  name: string;
  /** As typed, normalised: Iraqi mobiles as 07XXXXXXXXX, anything else digits. */
  phone: string;
  /** What the customer owes; kept by the operations that change it, never recomputed. */
  debt: number;
  invoices: number;
  lastAt: number;
  note: string;
  createdAt?: number;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export type MoneyDir = 'in' | 'out';

export interface MoneyRecord {
  id: string;
  at: number;
  day: string;
  dir: MoneyDir;
  amount: number;
  customerId: string | null;
  customerName: string;
  note: string;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export type MarkupKind = 'percent' | 'amount';

export interface Markup {
  kind: MarkupKind | string;
  value: number;
}

export interface Instalment {
  n: number;
  dueAt: number;
  amount: number;
  paid: number;
  paidAt: number | null;
  waived: number;
  waivedAt: number | null;
}

export interface Plan {
  id: string;
  no: string;
  at: number;
  day: string;
  invoiceId: string;
  invoiceNo: string;
  customerId: string;
  customerName: string;
  customerPhone: string;
  unitId: string | null;
  imei: string;
  deviceName: string;
  total: number;
  down: number;
  financed: number;
  markup: number;
  markupKind: MarkupKind | '';
  markupValue: number;
  firstDueAt: number;
  months: number;
  schedule: Instalment[];
  closedAt: number | null;
  waivedAmount?: number;
  waiveReason?: string;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export interface PlanPayment {
  id: string;
  planId: string;
  planNo: string;
  customerId: string;
  customerName: string;
  at: number;
  day: string;
  amount: number;
  note: string;
  waived: boolean;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export type PlanState = 'done' | 'late' | 'live';

/** What a plan asks for now: the overdue total (or the next instalment), from when, and how late. */
export interface DueNow {
  amount: number;
  dueAt: number;
  late: number;
}

/** An error whose message is a code (screens translate it), with details the texts may fill in. */
export { codeError } from '../../data/record';
