/*
 * The catalogue's pure rules: reading IMEIs, model keys, the unit status
 * machine, condition and price checks, stock move reasons, moving average
 * cost, low stock, the stock count's arithmetic, the price-list reader and
 * brand planning. No I/O here: sales, repairs, transfers and imports call
 * these directly, and the service composes them with the store.
 */
import { foldDigits, imeiCheckDigit } from '../../data/record';
import type {
  Condition, CountLine, CountSession, Grade, ImeiReading, Item, Model, ModelKind, StockReason, Unit, UnitStatus,
} from './types';

// ---------------------------------------------------------------- digits

// The record layer's digit folding and IMEI check digit, under the names this
// module's callers know.
export { foldDigits as asciiDigits, imeiCheckDigit };
const asciiDigits = foldDigits;

// ---------------------------------------------------------------- IMEI

/** 2, 6, 6 and 1 digits with spaces between. */
export function imeiDisplay(digits: string): string {
  if (digits.length !== 15) return digits;
  return `${digits.slice(0, 2)} ${digits.slice(2, 8)} ${digits.slice(8, 14)} ${digits.slice(14)}`;
}

/**
 * Reads an IMEI as typed, scanned or photographed: spaces, slashes and any
 * other non-digits go, Eastern digits become ASCII. Fifteen digits are
 * accepted even with a wrong check digit (old and grey-market devices carry
 * such numbers), flagged with reason "imei.checkDigit".
 */
export function readImei(text: unknown): ImeiReading {
  const digits = asciiDigits(String(text ?? '')).replace(/[^0-9]/g, '');
  const count = digits.length;
  const short = digits.slice(-6);
  if (count === 0) {
    return { digits, count, accepted: false, check: null, expectedCheck: null, reason: 'imei.blank', display: '', short };
  }
  if (count !== 15) {
    return { digits, count, accepted: false, check: null, expectedCheck: null, reason: 'unit.imeiInvalid', display: digits, short };
  }
  const expectedCheck = imeiCheckDigit(digits);
  const check = expectedCheck === digits.charCodeAt(14) - 48;
  return {
    digits, count, accepted: true, check, expectedCheck,
    reason: check ? null : 'imei.checkDigit', display: imeiDisplay(digits), short,
  };
}

// ---------------------------------------------------------------- models

const NO_VARIANT = new Set(['', '—', '-', '–']);

/** Trimmed, single-spaced, lower-cased. */
export function squash(v: unknown): string {
  return String(v ?? '').trim().replace(/\s+/g, ' ').toLowerCase();
}

/** A storage or colour as the key sees it: blank for none. */
export function variantKey(v: unknown): string {
  const s = squash(v);
  return NO_VARIANT.has(s) ? '' : s;
}

/** The duplicate-check key of a model: brand|name|storage|colour. */
export function modelKey(m: { brand?: unknown; name?: unknown; storage?: unknown; colour?: unknown }): string {
  return [squash(m.brand), squash(m.name), variantKey(m.storage), variantKey(m.colour)].join('|');
}

export function normaliseKind(v: unknown): ModelKind {
  return v === 'tablet' || v === 'watch' ? v : 'phone';
}

/** A unit's model name: brand and name joined by a space. */
export function modelDisplayName(m: { brand?: unknown; name?: unknown }): string {
  return [String(m.brand ?? '').trim(), String(m.name ?? '').trim()].filter(Boolean).join(' ');
}

/** The library's and the price list's floor: 93 % of the price to the nearest 5,000; 0 without a price. */
export function floorFor(price: unknown): number {
  const p = Number(price);
  if (!Number.isFinite(p) || p <= 0) return 0;
  return Math.round((p * 0.93) / 5000) * 5000;
}

// ---------------------------------------------------------------- unit statuses

export const UNIT_STATUSES: readonly UnitStatus[] = ['stock', 'reserved', 'sold', 'repair', 'returned', 'lost', 'transit'];

export function isSellableStatus(s: unknown): boolean {
  return s === 'stock';
}

/** Allowed transitions and the right each needs. */
export const TRANSITIONS: Readonly<Record<UnitStatus, Readonly<Partial<Record<UnitStatus, string>>>>> = {
  stock: { reserved: 'unitSell', sold: 'unitSell', repair: 'repairOpen', lost: 'unitEdit', transit: 'transferSend' },
  reserved: { stock: 'unitSell', sold: 'unitSell', lost: 'unitEdit' },
  sold: { returned: 'returnsAllow', repair: 'repairOpen' },
  repair: { stock: 'unitEdit', sold: 'unitSell', returned: 'returnsAllow', lost: 'unitEdit' },
  returned: { stock: 'unitEdit', lost: 'unitEdit', repair: 'repairOpen' },
  lost: { stock: 'unitEdit' },
  transit: { stock: 'transferReceive', lost: 'unitEdit' },
};

export class UnitStateError extends Error {
  constructor(message: string, readonly from: string, readonly to: string) {
    super(message);
  }
}

/**
 * The right a move from `from` to `to` needs: null when none is needed
 * (an invoice void puts sold→returned→stock back by itself), and `noop`
 * when the unit is already there.
 */
export function transitionRight(from: string, to: string, under?: string | null): { key: string | null; noop: boolean } {
  if (!(UNIT_STATUSES as readonly string[]).includes(to)) throw new UnitStateError('UNIT_STATE:' + to, from, to);
  if (from === to) return { key: null, noop: true };
  const key = TRANSITIONS[from as UnitStatus]?.[to as UnitStatus];
  if (!key) throw new UnitStateError(`UNIT_STATE:${from}->${to}`, from, to);
  if (under === 'void' && ((from === 'sold' && to === 'returned') || (from === 'returned' && to === 'stock'))) {
    return { key: null, noop: false };
  }
  return { key, noop: false };
}

/** Statuses a unit may be edited in. */
const EDITABLE = new Set<string>(['stock', 'reserved', 'repair', 'returned']);

/** Why a unit cannot be edited ("void" or its status), or null. */
export function lockReason(u: Pick<Unit, 'status'> & { voidedAt?: unknown }): string | null {
  if (u.voidedAt !== null && u.voidedAt !== undefined) return 'void';
  return EDITABLE.has(String(u.status)) ? null : String(u.status);
}

/** A unit whose IMEI may still be corrected: never sold, never back. */
export function isFresh(u: Partial<Unit> & { voidedAt?: unknown }): boolean {
  return lockReason(u as Unit) === null && (u.status === 'stock' || u.status === 'reserved')
    && !u.soldInvoiceId && !u.soldAt && !(Number(u.returnedCount) > 0);
}

/** Statuses from which the same IMEI may be taken in again. */
export const REINTAKE_FROM: ReadonlySet<string> = new Set(['sold', 'returned', 'lost']);

/**
 * Why a unit's intake cannot simply be voided, or null when it can: it must
 * be a live unit in stock that was never sold and came in on its own, not
 * with a supplier's delivery, a transfer or a trade-in (each of those holds
 * money or a trail that the unit's void alone would leave wrong).
 */
export function intakeVoidBlock(u: {
  voidedAt?: unknown; status?: unknown; soldInvoiceId?: unknown; returnedCount?: unknown;
  purchaseId?: unknown; fromTransferId?: unknown; source?: unknown;
}): 'void' | 'notInStock' | 'sold' | 'purchase' | 'transfer' | 'tradein' | null {
  if (u.voidedAt) return 'void';
  if (u.status !== 'stock') return 'notInStock';
  if (u.soldInvoiceId || Number(u.returnedCount) > 0) return 'sold';
  if (u.purchaseId) return 'purchase';
  if (u.fromTransferId) return 'transfer';
  if (u.source === 'tradein') return 'tradein';
  return null;
}

// ---------------------------------------------------------------- condition, grade, battery

export interface ConditionInput { condition?: unknown; grade?: unknown; batteryHealth?: unknown }
export interface ConditionOut { condition: Condition; grade: Grade; batteryHealth: number | null }

function blank(v: unknown): boolean {
  return v === null || v === undefined || (typeof v === 'string' && v.trim() === '');
}

/** Battery health: blank is unknown (null); else a whole 1..100 (a trailing % is fine). */
export function readBattery(v: unknown): number | null {
  if (blank(v)) return null;
  const text = typeof v === 'number' ? String(v) : asciiDigits(String(v)).trim().replace(/\s*[%٪]$/, '');
  if (!/^\d+(\.0+)?$/.test(text)) throw new Error('BATTERY_RANGE');
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1 || n > 100) throw new Error('BATTERY_RANGE');
  return n;
}

/** New units are always grade A with no battery figure; used and refurbished ones default to B. */
export function normaliseCondition(input: ConditionInput): ConditionOut {
  const c = blank(input.condition) ? 'new' : String(input.condition).trim().toLowerCase();
  if (c !== 'new' && c !== 'used' && c !== 'refurb') throw new Error('UNIT_CONDITION:' + String(input.condition));
  if (c === 'new') return { condition: 'new', grade: 'A', batteryHealth: null };
  const g = blank(input.grade) ? 'B' : String(input.grade).trim().toUpperCase();
  if (g !== 'A' && g !== 'B' && g !== 'C') throw new Error('UNIT_GRADE:' + String(input.grade));
  return { condition: c, grade: g, batteryHealth: readBattery(input.batteryHealth) };
}

// ---------------------------------------------------------------- prices

export interface PriceCheck {
  /** The model's price at intake, the unit's own on edit; undefined when unknown. */
  base?: number | null;
  floor?: number | null;
  canSellPrice: boolean;
}

/** Checks a unit price; returns it rounded to whole dinars. */
export function checkUnitPrice(price: unknown, opts: PriceCheck): number {
  const p = typeof price === 'string' ? Number(asciiDigits(price).replace(/[,\s٬]/g, '')) : Number(price);
  if (blank(price) || !Number.isFinite(p) || p < 0) throw new Error('UNIT_PRICE');
  const base = opts.base;
  if (base !== null && base !== undefined && Number.isFinite(Number(base)) && Math.round(p) !== Math.round(Number(base)) && !opts.canSellPrice) {
    throw new Error('FORBIDDEN:sellPrice');
  }
  const floor = Number(opts.floor ?? 0);
  if (floor > 0 && p > 0 && p < floor - 0.0001) throw new Error('UNIT_UNDER_FLOOR');
  return Math.round(p);
}

/** The form rule for models and items: a floor above a price is refused. */
export function floorAbovePrice(price: unknown, floor: unknown): boolean {
  const p = Number(price);
  const f = Number(floor);
  return f > 0 && p > 0 && f > p;
}

// ---------------------------------------------------------------- stock moves

export interface ReasonRule { severity: 'stockOut' | null; key: string | null }

export const STOCK_REASONS: Readonly<Record<StockReason, ReasonRule>> = {
  sale: { severity: null, key: null },
  refund: { severity: null, key: null },
  void: { severity: null, key: null },
  goodsIn: { severity: null, key: 'stockReceive' },
  repair: { severity: null, key: 'partUse' },
  wastage: { severity: 'stockOut', key: 'itemEdit' },
  stocktake: { severity: 'stockOut', key: 'stockCount' },
  correction: { severity: 'stockOut', key: 'itemEdit' },
};

/**
 * Reasons only a document may give: a sale, a refund or a void writes them in
 * its own batch beside the invoice and the journal entry that explain them.
 * Given by hand they would move stock with nothing to show why.
 */
export const DOCUMENT_REASONS: ReadonlySet<string> = new Set<StockReason>(['sale', 'refund', 'void']);

export function reasonRule(reason: unknown): ReasonRule {
  const r = STOCK_REASONS[reason as StockReason];
  if (!r || !Object.prototype.hasOwnProperty.call(STOCK_REASONS, String(reason))) throw new Error('STOCK_REASON:' + String(reason));
  return r;
}

/** Lines with an item and a whole non-zero quantity. */
export function keptLines<T extends { itemId?: unknown; qty?: unknown }>(lines: readonly T[] | null | undefined): T[] {
  return (lines ?? []).filter((l) => typeof l?.itemId === 'string' && l.itemId !== '' && Number.isFinite(Number(l.qty)) && Math.trunc(Number(l.qty)) !== 0);
}

/** Quantity per item, summed over the lines. */
export function sumByItem(lines: readonly { itemId: string; qty: number }[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const l of lines) out.set(l.itemId, (out.get(l.itemId) ?? 0) + Math.trunc(Number(l.qty)));
  return out;
}

// ---------------------------------------------------------------- average cost

const money = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.round(n) : 0;
};

/**
 * The moving average cost after receiving `qty` at `unitCost` onto `item`.
 * A negative quantity on hand counts as none: goods sold before they were
 * booked in must not drag the cost of the new ones. Whole dinars.
 */
export function averageCost(item: { qty?: unknown; cost?: unknown }, qty: unknown, unitCost: unknown): number {
  const c = money(item.cost);
  const n = Math.trunc(Number(qty));
  if (!(n > 0) || unitCost === null || unitCost === undefined || unitCost === '' || !Number.isFinite(Number(unitCost))) return c;
  const k = money(unitCost);
  const q = Math.max(0, Math.trunc(Number(item.qty) || 0));
  if (q === 0) return k;
  return Math.round((q * c + n * k) / (q + n));
}

/** Final cost per item after receiving `lines` in order; items missing from `items` are left out. */
export function receiveCosts(items: ReadonlyMap<string, { qty?: unknown; cost?: unknown }>, lines: readonly { itemId: string; qty: number; cost?: number | null }[]): Map<string, number> {
  const running = new Map<string, { qty: number; cost: number }>();
  for (const l of lines) {
    const item = items.get(l.itemId);
    if (!item) continue;
    const cur = running.get(l.itemId) ?? { qty: Math.trunc(Number(item.qty) || 0), cost: money(item.cost) };
    const n = Math.trunc(Number(l.qty));
    const cost = averageCost(cur, n, l.cost);
    running.set(l.itemId, { qty: cur.qty + n, cost });
  }
  return new Map([...running].map(([id, v]) => [id, v.cost]));
}

// ---------------------------------------------------------------- low stock

/** "out", "low" or null for an item with a reorder level. */
export function stockLevel(item: Pick<Item, 'qty' | 'reorderAt'> & { voidedAt?: unknown }): 'out' | 'low' | null {
  if (item.voidedAt !== null && item.voidedAt !== undefined) return null;
  const reorder = Number(item.reorderAt) || 0;
  const qty = Number(item.qty) || 0;
  if (!(reorder > 0) || qty > reorder) return null;
  return qty <= 0 ? 'out' : 'low';
}

export function lowStockSeverity(kind: string, level: 'out' | 'low'): 'high' | 'medium' | 'low' {
  if (level === 'out') return kind === 'part' ? 'high' : 'medium';
  return 'low';
}

export const DEFAULT_REORDER: Readonly<Record<string, number>> = { accessory: 10, part: 3 };

export const ITEM_CATEGORIES: Readonly<Record<'accessory' | 'part', readonly string[]>> = {
  accessory: ['case', 'glass', 'charger', 'adapter', 'cable', 'audio', 'power', 'other'],
  part: ['screen', 'battery', 'port', 'camera', 'board', 'other'],
};

// ---------------------------------------------------------------- unit age

const DAY = 86_400_000;

export function unitAgeDays(u: { receivedAt?: unknown }, now: number): number {
  const r = Number(u.receivedAt);
  if (!Number.isFinite(r) || r <= 0) return 0;
  return Math.max(0, Math.floor((now - r) / DAY));
}

export function isStale(u: { status?: unknown; receivedAt?: unknown }, now: number, staleDays = 60): boolean {
  return u.status === 'stock' && unitAgeDays(u, now) >= staleDays;
}

// ---------------------------------------------------------------- stock count

export interface CountMove { itemId: string; qty: number; at: number; reason?: string }

export interface CountResult {
  lines: Array<CountLine & { book: number }>;
  shortfall: number;
  net: number;
  counted: number;
}

/**
 * The differences of a count. What each item should hold when it was
 * counted is its quantity at the start plus the moves booked between the
 * start and its count: a sale made while the count runs is already out of
 * the stock figure, so it must not also show up as missing.
 *
 * `diff` is measured against what can physically be there (never below 0)
 * and gives the value; `book` is the quantity to move so the item ends at
 * the counted figure plus whatever moved after it was counted.
 */
export function countDifferences(session: Pick<CountSession, 'startedAt' | 'expected' | 'cost' | 'counted'> & {
  countedAt?: Record<string, number>; onHand?: Record<string, number>; names?: Record<string, string>;
}, moves: readonly CountMove[], finishedAt: number): CountResult {
  const since = new Map<string, CountMove[]>();
  for (const m of moves) {
    if (m.reason === 'stocktake' || !(m.at >= session.startedAt)) continue;
    const list = since.get(m.itemId);
    if (list) list.push(m);
    else since.set(m.itemId, [m]);
  }
  const lines: CountResult['lines'] = [];
  let counted = 0;
  for (const [id, raw] of Object.entries(session.counted)) {
    const c = Math.max(0, Math.trunc(Number(raw)));
    if (!Number.isFinite(c)) continue;
    counted += 1;
    const at = session.countedAt?.[id] ?? finishedAt;
    const moved = (since.get(id) ?? []).filter((m) => m.at <= at).reduce((s, m) => s + Math.trunc(m.qty), 0);
    const start = Number(session.onHand?.[id] ?? session.expected[id] ?? 0);
    const system = start + moved;
    const expected = Math.max(0, system);
    const diff = c - expected;
    const book = c - system;
    if (diff === 0 && book === 0) continue;
    const cost = money(session.cost[id]);
    lines.push({ id, name: session.names?.[id] ?? '', expected, counted: c, diff, value: diff * cost, book });
  }
  lines.sort((a, b) => a.value - b.value);
  const shortfall = lines.reduce((s, l) => s + (l.value < 0 ? -l.value : 0), 0);
  const net = lines.reduce((s, l) => s + l.value, 0);
  return { lines, shortfall, net, counted };
}

/** Whether a count's shortfall needs an approval: only above a tolerance above 0. */
export function countNeedsApproval(shortfall: number, tolerance: number): boolean {
  return tolerance > 0 && shortfall > tolerance;
}

// ---------------------------------------------------------------- delimited text and the price list

/**
 * Splits delimited text into rows of cells. Comma, semicolon and tab all
 * separate; a double quote opens quoting anywhere outside quotes, "" inside
 * quotes is one quote; LF, CR and CRLF end a line. A leading byte-order
 * mark is dropped and rows whose cells are all blank are left out.
 */
export function parseDelimited(text: string): string[][] {
  let s = String(text ?? '');
  if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  const endRow = () => {
    row.push(cell);
    cell = '';
    if (row.some((c) => c.trim() !== '')) rows.push(row);
    row = [];
  };
  for (let i = 0; i < s.length; i += 1) {
    const ch = s[i]!;
    if (quoted) {
      if (ch === '"') {
        if (s[i + 1] === '"') {
          cell += '"';
          i += 1;
        } else quoted = false;
      } else cell += ch;
      continue;
    }
    if (ch === '"') quoted = true;
    else if (ch === ',' || ch === ';' || ch === '\t') {
      row.push(cell);
      cell = '';
    } else if (ch === '\r' || ch === '\n') {
      endRow();
      if (ch === '\r' && s[i + 1] === '\n') i += 1;
    } else cell += ch;
  }
  if (cell !== '' || row.length > 0) endRow();
  return rows;
}

export type PriceField = 'brand' | 'name' | 'storage' | 'colour' | 'cost' | 'price' | 'floor' | 'warrantyMonths';

export const PRICE_ALIASES: ReadonlyArray<[PriceField, readonly string[]]> = [
  ['brand', ['brand', 'براند', 'مارکە', 'کۆمپانیا', 'الماركة', 'make']],
  ['name', ['name', 'model', 'مۆدێل', 'ناو', 'ناوی مۆدێل', 'الموديل', 'الاسم', 'device']],
  ['storage', ['storage', 'بیرگە', 'memory', 'gb', 'الذاكرة', 'capacity']],
  ['colour', ['colour', 'color', 'ڕەنگ', 'اللون']],
  ['cost', ['cost', 'buy', 'buyprice', 'نرخی کڕین', 'کڕین', 'سعر الشراء', 'الكلفة']],
  ['price', ['price', 'sell', 'sellprice', 'نرخی فرۆشتن', 'فرۆشتن', 'نرخ', 'سعر البيع', 'السعر']],
  ['floor', ['floor', 'min', 'minprice', 'کەمترین نرخ', 'أقل سعر']],
  ['warrantyMonths', ['warranty', 'گەرەنتی', 'مانگ', 'الكفالة']],
];

const NUMBER_FIELDS: readonly PriceField[] = ['cost', 'price', 'floor', 'warrantyMonths'];

export function headerKey(cell: string): string {
  return String(cell ?? '').replace(/\uFEFF/g, '').trim().toLowerCase().replace(/[_.\-]+/g, ' ').replace(/\s+/g, ' ');
}

/** Column of each field: the first matching column wins, and a column serves one field. */
export function mapHeader(header: readonly string[]): Partial<Record<PriceField, number>> {
  const keys = header.map(headerKey);
  const used = new Set<number>();
  const out: Partial<Record<PriceField, number>> = {};
  for (const [field, aliases] of PRICE_ALIASES) {
    const want = new Set(aliases.map(headerKey));
    for (let i = 0; i < keys.length; i += 1) {
      if (used.has(i)) continue;
      const k = keys[i]!;
      if (want.has(k) || want.has(k.replace(/ /g, ''))) {
        out[field] = i;
        used.add(i);
        break;
      }
    }
  }
  return out;
}

/**
 * A number as price lists write it: Eastern digits, thousands separated by
 * commas (ASCII, Arabic ٬ or ،) or spaces. Null for blank; NaN when it is
 * not a number.
 */
export function readListNumber(v: unknown): number | null {
  const raw = asciiDigits(String(v ?? '')).replace(/[,\u066C\u060C\s\u00A0\u202F\u2009]/g, '').replace(/\u066B/g, '.');
  if (raw === '') return null;
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(raw)) return NaN;
  return Number(raw);
}

export interface PriceRow {
  line: number;
  brand: string;
  name: string;
  storage: string;
  colour: string;
  cost: number | null;
  price: number;
  floor: number;
  warrantyMonths: number;
  /** Whether floor and warranty came from the file. */
  given: { cost: boolean; floor: boolean; warrantyMonths: boolean };
}

export type PriceProblem =
  | { line: number; code: 'noName' }
  | { line: number; code: 'noPrice' }
  | { line: number; code: 'badNumber'; field: PriceField; value: string }
  | { line: number; code: 'dupNameInFile'; firstLine: number }
  | { line: number; code: 'noHeader' };

export interface PriceListParse {
  columns: Partial<Record<PriceField, number>>;
  rows: PriceRow[];
  problems: PriceProblem[];
  /** Data rows left out: conflicts plus rows with errors. */
  skipped: number;
}

/**
 * Reads a price list. Rows and problems only: matching them against the
 * catalogue is the plan's job. Line 1 is the header.
 */
export function parsePriceList(text: string): PriceListParse {
  const table = parseDelimited(text);
  const problems: PriceProblem[] = [];
  const rows: PriceRow[] = [];
  if (table.length === 0) return { columns: {}, rows, problems: [{ line: 1, code: 'noHeader' }], skipped: 0 };
  const columns = mapHeader(table[0]!);
  if (columns.name === undefined && columns.price === undefined) {
    return { columns, rows, problems: [{ line: 1, code: 'noHeader' }], skipped: table.length - 1 };
  }
  const seen = new Map<string, number>();
  let skipped = 0;
  for (let r = 1; r < table.length; r += 1) {
    const line = r + 1;
    const cells = table[r]!;
    const cell = (f: PriceField) => (columns[f] === undefined ? '' : String(cells[columns[f]!] ?? '').trim().replace(/\s+/g, ' '));
    const before = problems.length;
    const name = cell('name');
    if (!name) problems.push({ line, code: 'noName' });
    const nums: Partial<Record<PriceField, number | null>> = {};
    for (const f of NUMBER_FIELDS) {
      const text = cell(f);
      const n = readListNumber(text);
      if (n !== null && (!Number.isFinite(n) || n < 0)) problems.push({ line, code: 'badNumber', field: f, value: text });
      else nums[f] = n;
    }
    // A price that is there but unreadable is a badNumber already.
    if (nums.price === null) problems.push({ line, code: 'noPrice' });
    if (problems.length > before) {
      skipped += 1;
      continue;
    }
    const row: PriceRow = {
      line, brand: cell('brand'), name, storage: cell('storage'), colour: cell('colour'),
      cost: nums.cost === null || nums.cost === undefined ? null : Math.round(nums.cost),
      price: Math.round(nums.price!),
      floor: nums.floor === null || nums.floor === undefined ? floorFor(nums.price) : Math.round(nums.floor),
      warrantyMonths: nums.warrantyMonths === null || nums.warrantyMonths === undefined ? 12 : Math.round(nums.warrantyMonths),
      given: { cost: nums.cost !== null && nums.cost !== undefined, floor: nums.floor !== null && nums.floor !== undefined, warrantyMonths: nums.warrantyMonths !== null && nums.warrantyMonths !== undefined },
    };
    const key = modelKey(row);
    const first = seen.get(key);
    if (first !== undefined) {
      problems.push({ line, code: 'dupNameInFile', firstLine: first });
      skipped += 1;
      continue;
    }
    seen.set(key, line);
    rows.push(row);
  }
  return { columns, rows, problems, skipped };
}

export interface PricePlan {
  creates: PriceRow[];
  updates: Array<{ id: string; row: PriceRow; before: Pick<Model, 'price' | 'floor' | 'cost' | 'warrantyMonths'> }>;
  problems: PriceProblem[];
  skipped: number;
}

/** Each good row updates the model with its key, else creates one. */
export function planPriceList(parsed: PriceListParse, models: readonly Model[]): PricePlan {
  const byKey = new Map<string, Model>();
  for (const m of models) {
    if (m.voidedAt !== null && m.voidedAt !== undefined) continue;
    const k = modelKey(m);
    if (!byKey.has(k)) byKey.set(k, m);
  }
  const plan: PricePlan = { creates: [], updates: [], problems: parsed.problems, skipped: parsed.skipped };
  for (const row of parsed.rows) {
    const m = byKey.get(modelKey(row));
    if (m) plan.updates.push({ id: m.id, row, before: { price: m.price, floor: m.floor, cost: m.cost, warrantyMonths: m.warrantyMonths } });
    else plan.creates.push(row);
  }
  return plan;
}

// ---------------------------------------------------------------- brands

export const brandKey = squash;

/** The known spelling of a brand, else the name as typed (trimmed, single-spaced). */
export function snapBrand(name: unknown, known: readonly string[]): string {
  const k = brandKey(name);
  if (!k) return '';
  return known.find((b) => brandKey(b) === k) ?? String(name).trim().replace(/\s+/g, ' ');
}

export const LOGO_MAX = 400_000;

export function logoValid(logo: unknown): boolean {
  if (logo === null || logo === undefined || logo === '') return true;
  return typeof logo === 'string' && logo.length <= LOGO_MAX && /^data:image\/[a-z0-9.+-]+[;,]/i.test(logo);
}

export interface BrandRow {
  key: string;
  name: string;
  models: number;
  items: number;
  units: number;
  custom: boolean;
  library: boolean;
  logo: string;
}

/** One row per brand: the most used spelling, with counts; custom and library brands too. */
export function brandList(input: {
  models: readonly Model[]; items: readonly Item[]; stockUnits: readonly Unit[];
  custom: readonly { name: string; logo?: string }[]; library: readonly string[];
}): BrandRow[] {
  const rows = new Map<string, BrandRow & { spellings: Map<string, number> }>();
  const rowOf = (name: string) => {
    const key = brandKey(name);
    if (!key) return null;
    let r = rows.get(key);
    if (!r) {
      r = { key, name: name.trim(), models: 0, items: 0, units: 0, custom: false, library: false, logo: '', spellings: new Map() };
      rows.set(key, r);
    }
    return r;
  };
  const live = (x: { voidedAt?: unknown }) => x.voidedAt === null || x.voidedAt === undefined;
  const spell = (r: { spellings: Map<string, number> }, name: string) => {
    const s = name.trim().replace(/\s+/g, ' ');
    r.spellings.set(s, (r.spellings.get(s) ?? 0) + 1);
  };
  const brandOfModel = new Map<string, string>();
  for (const m of input.models) {
    brandOfModel.set(m.id, String(m.brand ?? ''));
    if (!live(m)) continue;
    const r = rowOf(String(m.brand ?? ''));
    if (r) {
      r.models += 1;
      spell(r, String(m.brand));
    }
  }
  for (const i of input.items) {
    if (!live(i) || i.kind !== 'accessory') continue;
    const r = rowOf(String(i.brand ?? ''));
    if (r) {
      r.items += 1;
      spell(r, String(i.brand));
    }
  }
  for (const u of input.stockUnits) {
    if (!live(u) || u.status !== 'stock') continue;
    const b = brandOfModel.get(u.modelId);
    const r = b ? rowOf(b) : null;
    if (r) {
      r.units += 1;
      spell(r, b!);
    }
  }
  for (const c of input.custom) {
    const r = rowOf(c.name);
    if (r) {
      r.custom = true;
      r.logo = c.logo ?? '';
      if (r.spellings.size === 0) spell(r, c.name);
    }
  }
  for (const l of input.library) {
    const r = rowOf(l);
    if (r) {
      r.library = true;
      if (r.spellings.size === 0) spell(r, l);
    }
  }
  return [...rows.values()].map(({ spellings, ...r }) => {
    let best = r.name;
    let most = -1;
    for (const [s, n] of spellings) if (n > most) { best = s; most = n; }
    return { ...r, name: best };
  }).sort((a, b) => (b.models + b.items + b.units) - (a.models + a.items + a.units) || a.name.localeCompare(b.name));
}

export interface RenamePlan {
  models: Array<{ id: string; brand: string }>;
  items: Array<{ id: string; brand: string }>;
  units: Array<{ id: string; modelName: string }>;
}

/**
 * What renaming brand `from` to `to` changes: models and accessories
 * spelled like it (parts carry no brand), and the model name copied onto
 * each unit of those models. Renaming onto a brand in use merges the two.
 */
export function planBrandRename(from: string, to: string, data: { models: readonly Model[]; items: readonly Item[]; units: readonly Unit[] }): RenamePlan {
  const k = brandKey(from);
  const live = (x: { voidedAt?: unknown }) => x.voidedAt === null || x.voidedAt === undefined;
  const models = data.models.filter((m) => live(m) && brandKey(m.brand) === k);
  const byId = new Map(models.map((m) => [m.id, m]));
  const plan: RenamePlan = {
    models: models.filter((m) => m.brand !== to).map((m) => ({ id: m.id, brand: to })),
    items: data.items.filter((i) => live(i) && i.kind === 'accessory' && brandKey(i.brand) === k && i.brand !== to).map((i) => ({ id: i.id, brand: to })),
    units: [],
  };
  for (const u of data.units) {
    const m = byId.get(u.modelId);
    if (!m) continue;
    const was = squash(u.modelName);
    if (was !== squash(`${m.brand} ${m.name}`)) continue;
    const next = modelDisplayName({ brand: to, name: m.name });
    if (u.modelName !== next) plan.units.push({ id: u.id, modelName: next });
  }
  return plan;
}
