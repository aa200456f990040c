/*
 * Buying's pure rules: line totals and what is owed, the companies list and
 * card, the reorder suggestion, the purchases list's tabs and counts, how
 * much of each line has arrived, and how a payment settles purchases.
 * Nothing here reads the store; the service hands the records in.
 */
import type { Rec } from '../../data/adapter';
import { codeError, isLive, num } from '../../data/record';
import type { DraftLine, LineProgress, Purchase, PurchaseLine } from './types';

export const DAY_MS = 86_400_000;
/** No shop buys more than this in one go: a bound that keeps every sum an exact integer. */
export const MAX_AMOUNT = 1_000_000_000_000;

export const REORDER_DAYS = 90;
export const REORDER_DEVICES = 8;
export const REORDER_ITEMS = 12;
/** The share of a model's price taken as its cost when the model records none. */
export const COST_FROM_PRICE = 0.88;

export { isLive, num };

/** A quantity: a whole number of at least 1, below the bound. */
export function checkQty(v: unknown): number {
  const n = num(v);
  if (!Number.isInteger(n) || n < 1) throw codeError('BUY_BAD_QTY');
  if (n > MAX_AMOUNT) throw codeError('AMOUNT_TOO_LARGE');
  return n;
}

/** A cost: whole dinars, not below 0, below the bound. */
export function checkCost(v: unknown): number {
  const n = num(v);
  if (!Number.isInteger(n) || n < 0) throw codeError('BUY_BAD_COST');
  if (n > MAX_AMOUNT) throw codeError('AMOUNT_TOO_LARGE');
  return n;
}

/** The saved lines with their totals, and the purchase's total; refuses sums past the bound. */
export function priceLines(lines: readonly DraftLine[]): { lines: PurchaseLine[]; total: number; items: number } {
  const out: PurchaseLine[] = [];
  let total = 0;
  let items = 0;
  for (const l of lines) {
    const qty = checkQty(l.qty);
    const cost = checkCost(l.cost);
    const lineTotal = qty * cost;
    if (!Number.isSafeInteger(lineTotal) || lineTotal > MAX_AMOUNT) throw codeError('AMOUNT_TOO_LARGE');
    total += lineTotal;
    items += qty;
    if (total > MAX_AMOUNT) throw codeError('AMOUNT_TOO_LARGE');
    out.push(l.kind === 'item'
      ? { kind: 'item', itemId: l.itemId, name: l.name, category: l.category ?? '', quality: l.quality ?? '', qty, cost, total: lineTotal }
      : { modelId: l.modelId, name: l.name, qty, cost, total: lineTotal });
  }
  return { lines: out, total, items };
}

/** What is still owed on a purchase: total less paid, never below 0. */
export function owingOf(p: Pick<Purchase, 'total' | 'paid'>): number {
  return Math.max(0, Math.round(num(p.total)) - Math.round(num(p.paid)));
}

/** A company's owing: the unpaid part of its purchases not voided. */
export function companyOwing(companyId: string, purchases: readonly Rec[]): number {
  let sum = 0;
  for (const p of purchases) if (isLive(p) && p.companyId === companyId) sum += owingOf(p as Purchase);
  return sum;
}

export interface CompanyRow {
  company: Rec;
  owing: number;
  loads: number;
}

/** The companies list: live companies by owing, largest first, then by name. */
export function companyRows(companies: readonly Rec[], purchases: readonly Rec[]): CompanyRow[] {
  const owing = new Map<string, number>();
  const loads = new Map<string, number>();
  for (const p of purchases) {
    if (!isLive(p)) continue;
    const id = String(p.companyId);
    owing.set(id, (owing.get(id) ?? 0) + owingOf(p as Purchase));
    loads.set(id, (loads.get(id) ?? 0) + 1);
  }
  return companies.filter(isLive)
    .map((c) => ({ company: c, owing: owing.get(c.id) ?? 0, loads: loads.get(c.id) ?? 0 }))
    .sort((a, b) => b.owing - a.owing || String(a.company.name).localeCompare(String(b.company.name)));
}

export interface CompanyCard {
  loads: number;
  lastAt: number | null;
  topModel: { name: string; qty: number } | null;
  brands: Array<{ brand: string; qty: number }>;
  owing: number;
}

/**
 * The card view of one company: its loads (purchases not voided), the time
 * of the last one, the model bought in the largest quantity, and the brands
 * of its device lines by quantity. A line's brand comes from its model.
 */
export function companyCard(companyId: string, purchases: readonly Rec[], models: readonly Rec[]): CompanyCard {
  const mine = purchases.filter((p) => isLive(p) && p.companyId === companyId);
  const brandOf = new Map(models.map((m) => [String(m.id), String(m.brand ?? '').trim()]));
  const byModel = new Map<string, { name: string; qty: number }>();
  const byBrand = new Map<string, number>();
  let lastAt: number | null = null;
  for (const p of mine) {
    const at = num(p.at);
    if (lastAt === null || at > lastAt) lastAt = at;
    for (const l of (p.lines ?? []) as PurchaseLine[]) {
      if (l.kind === 'item') continue;
      const key = l.modelId ? 'm:' + l.modelId : 'n:' + l.name;
      const row = byModel.get(key) ?? { name: l.name, qty: 0 };
      row.qty += num(l.qty);
      byModel.set(key, row);
      const brand = (l.modelId && brandOf.get(l.modelId)) || '';
      if (brand) byBrand.set(brand, (byBrand.get(brand) ?? 0) + num(l.qty));
    }
  }
  let topModel: { name: string; qty: number } | null = null;
  for (const row of byModel.values()) if (!topModel || row.qty > topModel.qty) topModel = row;
  const brands = [...byBrand].map(([brand, qty]) => ({ brand, qty })).sort((a, b) => b.qty - a.qty || a.brand.localeCompare(b.brand));
  return { loads: mine.length, lastAt, topModel, brands, owing: companyOwing(companyId, purchases) };
}

// ------------------------------------------------------------ reorder

export interface ReorderDeviceInput {
  units: readonly Rec[];
  models: readonly Rec[];
  now: number;
  /** Models already in the purchase. */
  skip?: ReadonlySet<string>;
}

/** A model's cost for a purchase line: its own, else 0.88 of its price. */
export function modelCost(m: Rec): number {
  const cost = Math.round(num(m.cost));
  return cost > 0 ? cost : Math.round(COST_FROM_PRICE * num(m.price));
}

/**
 * Devices to buy again: models with units sold in the 90 days before the
 * later of now and the last sale, and none in stock; most sold first, at
 * most 8. Half the number sold, rounded, kept between 2 and 10.
 */
export function reorderDevices(input: ReorderDeviceInput): DraftLine[] {
  const live = input.units.filter(isLive);
  let ref = input.now;
  for (const u of live) if (num(u.soldAt) > ref) ref = num(u.soldAt);
  const since = ref - REORDER_DAYS * DAY_MS;
  const sold = new Map<string, number>();
  const inStock = new Set<string>();
  for (const u of live) {
    const id = String(u.modelId ?? '');
    if (!id) continue;
    if (u.status === 'stock') inStock.add(id);
    const at = num(u.soldAt);
    if (u.soldAt !== null && u.soldAt !== undefined && at >= since && at <= ref) sold.set(id, (sold.get(id) ?? 0) + 1);
  }
  const models = new Map(input.models.filter(isLive).map((m) => [String(m.id), m]));
  return [...sold]
    .filter(([id]) => !inStock.has(id) && models.has(id) && !input.skip?.has(id))
    .sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]))
    .slice(0, REORDER_DEVICES)
    .map(([id, n]) => {
      const m = models.get(id)!;
      return { modelId: id, name: modelLineName(m), qty: Math.min(10, Math.max(2, Math.round(n / 2))), cost: modelCost(m) };
    });
}

/**
 * Accessories and parts at or below their reorder level, lowest quantity
 * first, at most 12: twice the level less what is on hand (nothing below 0
 * counts as on hand), at least 1.
 */
export function reorderItems(items: readonly Rec[], skip?: ReadonlySet<string>): DraftLine[] {
  return items
    .filter((i) => isLive(i) && num(i.reorderAt) > 0 && num(i.qty) <= num(i.reorderAt) && !skip?.has(String(i.id)))
    .sort((a, b) => num(a.qty) - num(b.qty) || String(a.name).localeCompare(String(b.name)))
    .slice(0, REORDER_ITEMS)
    .map((i) => ({
      kind: 'item' as const, itemId: String(i.id), name: String(i.name ?? ''), category: String(i.category ?? ''), quality: String(i.quality ?? ''),
      qty: Math.max(1, 2 * Math.trunc(num(i.reorderAt)) - Math.max(0, Math.trunc(num(i.qty)))),
      cost: Math.round(num(i.cost)),
    }));
}

/** A device line's name: brand, model name and storage. */
export function modelLineName(m: Rec): string {
  const storage = String(m.storage ?? '').trim();
  const parts = [m.brand, m.name, ['—', '-', '–'].includes(storage) ? '' : storage].map((s) => String(s ?? '').trim()).filter(Boolean);
  return parts.join(' ');
}

// ------------------------------------------------------------ the purchases list

export type PurchaseTab = 'all' | 'pending' | 'received';
export const PURCHASE_TABS: readonly PurchaseTab[] = ['all', 'pending', 'received'];

function fold(s: unknown): string {
  return String(s ?? '').toLowerCase().replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) & 0x0f)).trim();
}

/** Live purchases of a tab matching the search (number, company, line names), newest first. */
export function filterPurchases(purchases: readonly Rec[], tab: PurchaseTab, query: string): Purchase[] {
  const q = fold(query);
  return (purchases.filter(isLive) as Purchase[])
    .filter((p) => tab === 'all' || (tab === 'pending' ? p.received !== true : p.received === true))
    .filter((p) => !q || [p.no, p.companyName, ...(p.lines ?? []).map((l) => l.name)].some((s) => fold(s).includes(q)))
    .sort((a, b) => num(b.at) - num(a.at) || String(b.no).localeCompare(String(a.no)));
}

/** The counts above the list: purchases per tab, and the total owed. */
export function purchaseCounts(purchases: readonly Rec[]): { all: number; pending: number; received: number; owed: number } {
  let all = 0;
  let pending = 0;
  let owed = 0;
  for (const p of purchases) {
    if (!isLive(p)) continue;
    all += 1;
    if (p.received !== true) pending += 1;
    owed += owingOf(p as Purchase);
  }
  return { all, pending, received: all - pending, owed };
}

// ------------------------------------------------------------ receiving

/**
 * How much of each line has arrived, rebuilt from the store: the units that
 * carry the purchase's id (by model) and its goods-in stock moves (by item).
 * Two lines of one model or item are filled in order.
 */
export function lineProgress(p: Pick<Purchase, 'id' | 'lines'>, units: readonly Rec[], moves: readonly Rec[]): LineProgress[] {
  const units_ = new Map<string, number>();
  for (const u of units) {
    if (u.purchaseId !== p.id) continue;
    const k = String(u.modelId ?? '');
    units_.set(k, (units_.get(k) ?? 0) + 1);
  }
  const items_ = new Map<string, number>();
  for (const m of moves) {
    if (m.refId !== p.id || m.reason !== 'goodsIn' || !isLive(m)) continue;
    const k = String(m.itemId ?? '');
    items_.set(k, (items_.get(k) ?? 0) + Math.trunc(num(m.qty)));
  }
  return (p.lines ?? []).map((l, index) => {
    const pool = l.kind === 'item' ? items_ : units_;
    const key = String((l.kind === 'item' ? l.itemId : l.modelId) ?? '');
    const have = pool.get(key) ?? 0;
    const received = Math.max(0, Math.min(have, num(l.qty)));
    pool.set(key, have - received);
    return { index, ordered: num(l.qty), received };
  });
}

// ------------------------------------------------------------ paying

/**
 * How a payment to a company settles its purchases: the chosen purchase
 * first, then the oldest still owed. Refuses more than the company owes.
 */
export function allocatePayment(purchases: readonly Rec[], companyId: string, amount: number, firstId?: string | null): Array<{ id: string; amount: number }> {
  const open = (purchases.filter((p) => isLive(p) && p.companyId === companyId && owingOf(p as Purchase) > 0) as Purchase[])
    .sort((a, b) => Number(b.id === firstId) - Number(a.id === firstId) || num(a.at) - num(b.at) || String(a.no).localeCompare(String(b.no)));
  const owing = open.reduce((s, p) => s + owingOf(p), 0);
  if (amount > owing) throw codeError('PAY_OVER_OWING', { owing });
  const out: Array<{ id: string; amount: number }> = [];
  let left = amount;
  for (const p of open) {
    if (left <= 0) break;
    const take = Math.min(left, owingOf(p));
    out.push({ id: p.id, amount: take });
    left -= take;
  }
  return out;
}
