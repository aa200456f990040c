/*
 * Shapes of selling: the cart (a tab), its lines, what pricing returns, the
 * payment the sheet hands over, the stored invoice, return and trade-in, and
 * the parked tabs. Money is whole dinars everywhere except a dollar tender's
 * `amount`, which is dollars (cents allowed) beside its dinar `value`.
 */
import type { ActionContext } from '../../data/stamp';

export type { ActionContext };

export type LineKind = 'unit' | 'item' | 'service' | 'repair';
export type SaleMode = 'cash' | 'credit' | 'instalment';
export type InvoiceState = 'paid' | 'credit' | 'instalment';
export type Currency = 'IQD' | 'USD';
export type TenderMethod = 'cash' | 'card' | 'fib' | 'fastpay' | 'zaincash' | 'qicard' | 'tradein';
export type Settlement = 'cash' | 'debt' | 'split';
export type RefundSettlement = 'auto' | 'cash' | 'debt';
export type SaleFlag = 'overDiscount' | 'priceOverride' | 'overCredit' | 'outOfStock';

/** One line of a cart. `qty` is always 1 for units and repairs. */
export interface CartLine {
  kind: LineKind;
  refId: string;
  name: string;
  /** Unit price. */
  price: number;
  qty: number;
  floor: number;
  cost: number | null;
  imei?: string;
  brand?: string;
  quality?: string | null;
  warrantyMonths?: number;
  /** Repair lines: the job number shown. */
  jobNo?: string;
  /** Item lines: pieces on hand when the line was added (the screen warns at 0 or fewer than sold). */
  onHand?: number;
}

export interface CartDiscount {
  pct: number;
  amount: number;
  approved: boolean;
}

export interface CartCustomer {
  id: string;
  name: string;
  phone?: string;
  debt: number;
  [k: string]: unknown;
}

/** A cart (tab) in the sale screen. */
export interface Cart {
  id: string;
  lines: CartLine[];
  customer: CartCustomer | null;
  discount: CartDiscount;
  mode: SaleMode;
  note: string;
  floorOverride: boolean;
  openedBy: string | null;
  openedByName: string | null;
  openedShiftId: string | null;
  openedAt: number;
  approvalId: string | null;
  transferredFrom?: string | null;
  /**
   * Managers' on-the-spot approvals for this cart (the staff module's
   * tokens, one per limit key). They live only in the page: a parked or
   * reloaded cart has none, so a manager is asked again.
   */
  approvedNow?: readonly unknown[];
  /** Set when parked. */
  parkedAt?: number;
  parkedTotal?: number;
}

/** A cart as stored among the parked tabs. */
export interface ParkedCart extends Cart {
  parkedAt: number;
  parkedTotal: number;
}

export interface ParkedTabs {
  tabs: Cart[];
  activeId: string | null;
}

/** The shop's surcharge rule. */
export interface PricingRule {
  pct: number;
  applyTo: 'none' | 'all' | 'credit';
  roundTo: number;
  showOnInvoice: boolean;
}

/** The user's selling limits; null means unlimited. */
export interface SellerLimits {
  discountMaxPct: number | null;
  discountMaxAmount: number | null;
  creditMax: number | null;
  customerDebtCeiling: number | null;
  /** Approval tiers of the two credit limits ("block" refuses, "deferred" files a request). */
  creditMaxTier?: 'block' | 'deferred';
  customerDebtCeilingTier?: 'block' | 'deferred';
}

export interface PricedLine {
  kind: LineKind;
  refId: string;
  name: string;
  qty: number;
  /** Unit price. */
  unit: number;
  base: number;
  surcharge: number;
  lineTotal: number;
  floor: number;
  cost: number | null;
}

export interface MinPriceLine {
  kind: LineKind;
  refId: string;
  name: string;
  /** Net unit price after the cart discount; whole dinars, rounded down. */
  netUnit: number;
  floor: number;
}

export interface CreditEscalation {
  debt: number;
  total: number;
  ceiling: number;
  over: number;
  creditMax: number | null;
  customerDebtCeiling: number | null;
  tier: 'block' | 'deferred';
}

export interface Priced {
  lines: PricedLine[];
  subtotal: number;
  surcharge: number;
  gross: number;
  /** The discount taken. */
  discount: number;
  discountWanted: number;
  /** Null when unlimited. */
  discountCap: number | null;
  discountCapBy: 'discountMaxPct' | 'discountMaxAmount' | null;
  total: number;
  profit: { cost: number; margin: number } | null;
  flags: {
    overDiscountCeiling: boolean;
    minPrice: MinPriceLine[];
    creditEscalation: CreditEscalation | null;
  };
}

/** A tender as stored: `value` is its dinars; for USD `amount` is dollars. */
export interface Tender {
  method: TenderMethod | string;
  amount: number;
  currency: Currency;
  rate: number;
  ref: string | null;
  /** Whole dinars this tender is worth (for USD: what the cashier entered). */
  value: number;
}

/** A tender as the payment sheet enters it. For USD, `dinars` is what was entered. */
export interface TenderInput {
  method?: string;
  amount?: number;
  currency?: Currency | string;
  rate?: number;
  ref?: string | null;
  /** Dinars entered for a USD tender; wins over amount × rate. */
  dinars?: number;
}

export interface CashPayable {
  wholeCash: boolean;
  payable: number;
  rounding: number;
}

export interface TradeinChecks {
  icloud: boolean;
  imei: boolean;
  works: boolean;
  id: boolean;
  noBlock?: boolean;
}

/** The trade-in form. */
export interface TradeinForm {
  imei: string;
  deviceName: string;
  modelId?: string | null;
  storage?: string;
  colour?: string;
  sellerName: string;
  sellerPhone: string;
  sellerId: string;
  checks: TradeinChecks;
  grade?: 'A' | 'B' | 'C';
  batteryHealth?: number | null;
  paid: number;
  resale: number;
  note?: string;
  settlement?: 'cash' | 'invoice';
}

export interface Tradein {
  id: string;
  no: string;
  at: number;
  day: string;
  unitId: string;
  imei: string;
  deviceName: string;
  sellerName: string;
  sellerPhone: string;
  sellerId: string;
  checks: TradeinChecks;
  grade: string;
  batteryHealth: number | null;
  paid: number;
  resale: number;
  note: string;
  reusedUnit: boolean;
  settlement: 'cash' | 'invoice';
  invoiceId: string | null;
  invoiceNo: string | null;
  voidedAt?: number | null;
  [k: string]: unknown;
}

/** What the payment sheet hands to commit. */
export interface Payment {
  mode?: SaleMode;
  tenders: TenderInput[];
  tradein: TradeinForm | null;
  /** Cash handed over (cash sales). */
  tendered?: number;
  /** Credit: paid at the sale. Missing means none given (not 0). */
  paid?: number;
  /** Instalment: down payment. */
  down?: number;
  months?: number;
  markup?: { kind: 'percent' | 'amount'; value: number } | null;
  firstDueAt?: number;
}

export interface InvoiceLine {
  kind: LineKind;
  refId: string;
  name: string;
  qty: number;
  price: number;
  surcharge: number;
  total: number;
  cost: number | null;
  imei: string | null;
  quality: string | null;
  warrantyMonths: number;
  repairId: string | null;
  /** On a return's line: which line of the invoice it took back. */
  index?: number;
}

export interface ApprovalNote {
  id: string;
  key: string;
  state: string;
  amount: number;
  ceiling: number | null;
}

export interface Invoice {
  id: string;
  no: string;
  at: number;
  day: string;
  customerId: string | null;
  customerName: string;
  customerPhone: string;
  items: number;
  lines: InvoiceLine[];
  subtotal: number;
  surcharge: number;
  rounding: number;
  discount: { pct: number; amount: number; applied: number };
  total: number;
  paid: number;
  tendered: number;
  change: number;
  mode: SaleMode;
  state: InvoiceState;
  note: string;
  tabId: string | null;
  openedBy: string | null;
  openedShiftId: string | null;
  /** "approved": every request was approved on the spot or self-approved, at least one by a manager. */
  approval: 'pending' | 'selfApproved' | 'approved' | null;
  approvals: ApprovalNote[];
  flags: SaleFlag[];
  tenders: Tender[];
  voidedAt: number | null;
  voidReason: string | null;
  [k: string]: unknown;
}

export interface ReturnRecord {
  id: string;
  no: string;
  at: number;
  day: string;
  originId: string;
  origin: string;
  customerId: string | null;
  customerName: string;
  reason: string;
  amount: number;
  cashAmount: number;
  debtAmount: number;
  /** What rounding the cash part to the cash step added (or took off). */
  rounding?: number;
  settlement: Settlement;
  lines: InvoiceLine[];
  approval: string | null;
  approvalId: string | null;
  voidedAt?: number | null;
  [k: string]: unknown;
}

/** A line picked on the returns screen: which invoice line and how many come back. */
export interface ReturnPick {
  /** Index into the invoice's lines. */
  index: number;
  qty: number;
}

export interface RefundInput {
  invoice: Invoice;
  amount: number;
  reason: string;
  lines: ReturnPick[];
  restock?: boolean;
  settlement?: RefundSettlement;
}

/** The refund sheet's preview of picked lines. */
export interface RefundOffer {
  picked: number;
  offered: number;
  remaining: number;
  already: number;
  proRata: boolean;
  capped: boolean;
  /** Pieces of each invoice line that may still come back (sold minus what earlier returns took). */
  left: number[];
}

export interface CommitResult {
  invoice: Invoice;
  approvals: ApprovalNote[];
  change: number;
  warranties: unknown[];
  plan: unknown | null;
  tradein: Tradein | null;
  tradeinUnit: unknown | null;
}

export interface RefundResult {
  ret: ReturnRecord;
  cashAmount: number;
  debtAmount: number;
}

/** What a scan found; `line` is added to the cart by `scan`. */
export type ScanResult =
  | { kind: 'added'; line: CartLine; cart: Cart }
  | { kind: 'raised'; line: CartLine; cart: Cart }
  | { kind: 'hits'; hits: SearchHit[] }
  | { kind: 'none' };

export interface SearchHit {
  kind: LineKind;
  refId: string;
  name: string;
  price: number;
  detail?: string;
  /** Devices of the same model in stock, or an accessory's pieces on hand: shown where the choice is made. */
  onHand?: number;
}

export interface InvoiceQuery {
  day?: string;
  from?: string;
  to?: string;
  text?: string;
  customerId?: string;
  includeVoided?: boolean;
  limit?: number;
}

/** Payment sheet figures for a cart in a mode. */
export interface PaymentPreview {
  priced: Priced;
  cash: CashPayable;
  paidSoFar: number;
  remaining: number;
  change: number;
  quickCash: number[];
}

/**
 * Everything the screens call. Cart edits return the new cart (carts are
 * values; the screen keeps the current one). Failures throw an Error whose
 * message is a code (see the module's error table) with details on the error.
 */
export interface SalesService {
  // carts
  newTab(ctx: ActionContext): Cart;
  scan(cart: Cart, code: string, ctx: ActionContext): Promise<ScanResult>;
  search(text: string): Promise<SearchHit[]>;
  addHit(cart: Cart, hit: SearchHit, ctx: ActionContext): Promise<Cart>;
  /** A ready job brought to the till to be paid and handed over: its repair line, and its customer when the cart has none. */
  handOver(cart: Cart, jobId: string, ctx: ActionContext): Promise<Cart>;
  setQty(cart: Cart, index: number, qty: number): Cart;
  setPrice(cart: Cart, index: number, price: number): Cart;
  setWarranty(cart: Cart, index: number, months: number): Cart;
  removeLine(cart: Cart, index: number): Cart;
  setDiscount(cart: Cart, pct: number, amount: number): Cart;
  setCustomer(cart: Cart, customer: CartCustomer | null): Cart;
  setMode(cart: Cart, mode: SaleMode): Cart;
  setNote(cart: Cart, note: string): Cart;
  setFloorOverride(cart: Cart, on: boolean): Cart;

  // pricing
  priceCart(cart: Cart, ctx: ActionContext, mode?: SaleMode): Priced;
  preview(cart: Cart, mode: SaleMode, tenders: TenderInput[], tendered: number, ctx: ActionContext): PaymentPreview;
  tender(input: TenderInput): Tender;

  // the sale
  commit(cart: Cart, priced: Priced, payment: Payment, ctx: ActionContext): Promise<CommitResult>;
  refund(input: RefundInput, ctx: ActionContext): Promise<RefundResult>;
  refundOffer(invoice: Invoice, picks: ReturnPick[]): Promise<RefundOffer>;
  void(invoice: Invoice, reason: string, ctx: ActionContext): Promise<Invoice>;

  // trade-ins
  assertBuyable(form: TradeinForm, ctx: ActionContext): Promise<void>;
  buyTradein(form: TradeinForm, ctx: ActionContext): Promise<{ tradein: Tradein; unit: unknown }>;

  // parked tabs
  tabs: {
    load(): Promise<ParkedTabs>;
    save(tabs: Cart[], activeId: string | null): Promise<void>;
    clear(): Promise<void>;
    boot(): Promise<void>;
    open(): Promise<Cart[]>;
    count(): Promise<number>;
    full(): Promise<boolean>;
    /** Parks `cart` in front; refuses with PARK_FULL at the limit. */
    park(cart: Cart, ctx: ActionContext): Promise<ParkedTabs>;
    /** Takes a parked tab out (parking `current` first when it has lines); `retired` when its mode had to fall back to cash. */
    unpark(id: string, current: Cart | null, ctx: ActionContext): Promise<{ cart: Cart; tabs: ParkedTabs; retired: boolean }>;
  };

  // queries
  invoice(id: string): Promise<Invoice | null>;
  invoiceByNo(no: string): Promise<Invoice | null>;
  invoices(q: InvoiceQuery): Promise<Invoice[]>;
  returnsOf(invoiceId: string): Promise<ReturnRecord[]>;
  tradeinOf(invoiceId: string): Promise<Tradein | null>;
}
