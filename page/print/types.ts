/*
 * What the printed documents are drawn from. The shapes are the parts of the
 * shop's records that a customer or the owner reads on paper, so a caller
 * can pass the stored record itself: every member not listed here is
 * ignored, and optional members are optional because older records or
 * walk-in sales lack them.
 */

/** A text of the receipt's language: the shop may print in Arabic while its screens are in Kurdish. */
export type Tr = (key: string, params?: Record<string, string | number>) => string;

/** The shop's header, from the shop settings record. */
export interface ShopHeader {
  shopName: string;
  phone?: string;
  address?: string;
  /** Only printed when set; an empty text means the shop has none. */
  taxNo?: string | null;
}

/** One invoice line as the sale stored it; totals are the stored ones, never recomputed on paper. */
export interface SaleLineInput {
  kind?: string;
  name: string;
  qty: number;
  /** Unit price. */
  price: number;
  /** Line total as charged (after any surcharge). */
  total: number;
  /** Units only: printed so the customer can match the device and claim warranty by it. */
  imei?: string | null;
  /** Accessories only: the grade the customer was sold, already in the receipt's language. */
  quality?: string | null;
  warrantyMonths?: number;
}

/** A tender; `currency`/`rate` are present for foreign-currency payments. */
export interface TenderInput {
  method: string;
  amount: number;
  currency?: string;
  rate?: number;
  /** Whole dinars the tender was taken for (a dollar tender: what the cashier counted it as). */
  value?: number;
}

/** A sale invoice (collection `invoices`), the parts a receipt or an A4 invoice shows. */
export interface SaleInvoiceInput {
  id?: string;
  no: string;
  day?: string;
  at?: number;
  userName?: string | null;
  customerId?: string | null;
  customerName?: string | null;
  lines: SaleLineInput[];
  subtotal?: number;
  /** The discount as entered and as taken; only `applied` is printed. */
  discount?: { applied?: number } | number | null;
  rounding?: number;
  total: number;
  paid?: number;
  /** Cash handed over (with the change it gave). */
  tendered?: number;
  change?: number | null;
  tenders?: TenderInput[];
  tax?: number;
  mode?: string;
}

/** The instalment plan a sale opened, reduced to what the customer signs up to. */
export interface PlanInput {
  no: string;
  down?: number;
  financed?: number;
  total?: number;
  markup?: number;
  /** "percent" as the plans store it ("pct" read the same), else an amount. */
  markupKind?: 'percent' | 'pct' | 'amount' | string;
  markupValue?: number;
  months?: number;
  firstDueAt?: number;
  /** Each instalment's due time: `dueAt` in ms as the plans store it, or `due` as a day or ms. */
  schedule?: { dueAt?: number; due?: number | string; amount: number; paid?: number; waived?: number }[];
  customerName?: string | null;
  deviceName?: string | null;
}

/** One instalment payment (collection `instalmentPays`). */
export interface PaymentInput {
  planNo?: string;
  amount: number;
  day?: string;
  at?: number;
}

/** A repair job (collection `repairs`) as the intake ticket shows it. */
export interface RepairJobInput {
  no: string;
  day?: string;
  at?: number;
  deviceName: string;
  imei?: string | null;
  customerName: string;
  customerPhone?: string | null;
  /** The fault in the customer's words. */
  fault: string;
  estimate?: number | null;
  /** Promised ready time in ms, or null when none was promised. */
  promisedAt?: number | null;
  technicianName?: string | null;
  /** Condition at intake; true is a tick. */
  checks?: Record<string, boolean>;
  warrantyDays?: number;
}

/** A drawer close (collection `drawerCloses`). */
export interface DrawerCloseInput {
  shiftId: string;
  day: string;
  openedAt?: number;
  closedAt?: number;
  closedByName?: string | null;
  float: number;
  expected: number;
  counted: number;
  /** counted − expected. */
  diff: number;
  opens?: number;
  movements?: number;
  nonCash?: { method: string; amount: number }[];
  /** What the shift did: sales, refunds, collections, expenses, other cash paid out, and each way of paying's total. */
  summary?: {
    sales: number; salesCount?: number; refunds: number; collections: number; expenses: number; payouts?: number;
    tenders: { method: string; amount: number; dollars?: number }[];
  } | null;
  /** Cash left for the next shift, and the rest of the count taken out. */
  floatLeft?: number;
  takenOut?: number;
  unreconciled?: number;
  note?: string;
}

/** A purchase from a supplier (collection `purchases`). */
export interface PurchaseInput {
  id?: string;
  no: string;
  day?: string;
  supplierName?: string | null;
  lines: { name: string; quality?: string | null; qty: number; cost: number; total?: number }[];
  total: number;
  paid?: number;
}

/** A transfer between branches, for its A4 delivery paper. */
export interface TransferPaperInput {
  id?: string;
  no: string;
  day?: string;
  toName: string;
  carrier?: string | null;
  units: { modelName: string; storage?: string; colour?: string; imei: string; cost: number }[];
  value: number;
  /** Costs are printed only for a user who may see them; else the columns stay empty. */
  showCost: boolean;
}

/** A device unit or an accessory item, for a label. */
export interface LabelRowInput {
  /** Units: model name and storage; items: the name. */
  modelName?: string;
  storage?: string;
  colour?: string;
  grade?: string;
  name?: string;
  quality?: string;
  price?: number;
  imei?: string;
  sku?: string;
}
