/*
 * Record shapes of the catalogue: models, device units, items, services,
 * stock moves, the stock count session and the shop's own brands.
 * Money is whole dinars; times are milliseconds since the epoch.
 */

export type ModelKind = 'phone' | 'tablet' | 'watch';
export type Condition = 'new' | 'used' | 'refurb';
export type Grade = 'A' | 'B' | 'C';
export type UnitStatus = 'stock' | 'reserved' | 'sold' | 'repair' | 'returned' | 'lost' | 'transit';
export type ItemKind = 'accessory' | 'part';
export type Quality = 'original' | 'good' | 'copy' | '';
export type StockReason = 'sale' | 'refund' | 'void' | 'goodsIn' | 'repair' | 'wastage' | 'stocktake' | 'correction';

export interface Common {
  id: string;
  createdAt?: number;
  updatedAt?: number | null;
  voidedAt?: number | null;
  voidReason?: string | null;
  [k: string]: unknown;
}

export interface Model extends Common {
  kind: ModelKind;
  brand: string;
  name: string;
  storage: string;
  colour: string;
  tac: string;
  cost: number;
  price: number;
  floor: number;
  warrantyMonths: number;
  proposedPrice: number;
  photo: string;
}

export interface Unit extends Common {
  imei: string;
  imei2: string | null;
  serial?: string;
  modelId: string;
  modelName: string;
  storage: string;
  colour: string;
  condition: Condition;
  grade: Grade;
  batteryHealth: number | null;
  cost: number;
  price: number;
  status: UnitStatus;
  statusAt: number;
  statusRefId?: string | null;
  statusRefNo?: string | null;
  statusNote?: string | null;
  receivedAt: number;
  receivedDay: string;
  soldInvoiceId: string | null;
  soldNo?: string | null;
  soldAt: number | null;
  soldDay?: string | null;
  customerId: string | null;
  source?: 'supplier' | 'tradein';
  sourceName?: string;
  returnedCount: number;
  imeiCheck: boolean;
  ownership: string;
  note?: string;
  photo?: string;
  siteId?: string;
  fromTransferId?: string | null;
}

export interface Item extends Common {
  kind: ItemKind;
  name: string;
  category: string;
  brand: string;
  quality: Quality;
  sku: string;
  forModel: string;
  qty: number;
  cost: number;
  costAt: number | null;
  price: number;
  floor: number;
  reorderAt: number;
  photo: string;
}

export interface ServiceRec extends Common {
  name: string;
  price: number;
  cost: number;
}

export interface StockMove extends Common {
  at: number;
  day: string;
  itemId: string;
  name: string;
  qty: number;
  cost: number | null;
  reason: StockReason;
  refId: string | null;
  refNo: string | null;
  note: string;
}

/** One line of a stock move or goods in. */
export interface StockLine {
  itemId: string;
  qty: number;
  name?: string;
  cost?: number | null;
}

export type CountScope = 'accessory' | 'part';

/** The stock count in progress (key "stocktake"). */
export interface CountSession {
  id: string;
  scope: CountScope;
  startedAt: number;
  day: string;
  by: string;
  expected: Record<string, number>;
  cost: Record<string, number>;
  counted: Record<string, number>;
  /**
   * When each count was entered. The item's expected quantity at that moment
   * is the quantity at the start plus the moves booked since: a sale rung up
   * while the shelf is being counted must not count as a shortfall too.
   */
  countedAt: Record<string, number>;
  /** Item names at the start, so the difference lines read well even for voided items. */
  names: Record<string, string>;
  closedAt: number | null;
}

export interface CountLine {
  id: string;
  name: string;
  expected: number;
  counted: number;
  diff: number;
  value: number;
}

export interface CustomBrand {
  name: string;
  logo: string;
  at: number;
  by: string | null;
}

export interface LibraryEntry {
  brand: string;
  name: string;
  kind: ModelKind;
  storages: string[];
  /** Key of a bundled picture, or absent. */
  photo?: string;
}

/** The outcome of reading typed or scanned IMEI text. */
export interface ImeiReading {
  /** The digits left after normalising (any length). */
  digits: string;
  /** How many digits were read. */
  count: number;
  accepted: boolean;
  /** True/false for 15 digits; null when not 15 digits. */
  check: boolean | null;
  /** The digit the Luhn rule expects in 15th place; null when not 15 digits. */
  expectedCheck: number | null;
  /** null when fully right; else a text key. */
  reason: null | 'imei.blank' | 'unit.imeiInvalid' | 'imei.checkDigit';
  /** 2-6-6-1 digits with spaces, or the digits as read. */
  display: string;
  /** The last six digits. */
  short: string;
}
