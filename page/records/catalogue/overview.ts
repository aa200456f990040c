/*
 * The stock overview's rows: every accessory and part and every device on
 * the shelf, searched as the user types, with what needs attention first
 * (accessories out of stock, then those running low) so a glance at the top
 * of the list is the reorder list.
 */
import { matchesQuery } from '../../kit';
import { stockLevel } from './rules';
import type { Item, Unit } from './types';

export interface OverviewRow {
  kind: 'item' | 'unit';
  id: string;
  /** What the row opens: the item's id, or the unit's IMEI for its trace. */
  open: string;
  name: string;
  sub: string;
  qty: number | null;
  price: number;
  level: 'out' | 'low' | null;
}

const live = (r: { voidedAt?: unknown }) => r.voidedAt === null || r.voidedAt === undefined;

/** An item's state: its reorder level, and out whenever none is left, reorder level or not. */
export function attention(item: Item): 'out' | 'low' | null {
  return stockLevel(item) ?? ((Number(item.qty) || 0) <= 0 ? 'out' : null);
}

const RANK = { out: 0, low: 1 } as const;

/** The rows for `query`: out, then low, then the rest by name; devices after accessories of the same standing. */
export function stockOverview(items: readonly Item[], units: readonly Unit[], query: string): OverviewRow[] {
  const rows: OverviewRow[] = [];
  for (const i of items) {
    if (!live(i) || !matchesQuery(`${i.name} ${i.sku ?? ''} ${i.brand ?? ''} ${i.forModel ?? ''}`, query)) continue;
    rows.push({ kind: 'item', id: i.id, open: i.id, name: i.name, sub: i.sku ?? '', qty: Number(i.qty) || 0, price: Number(i.price) || 0, level: attention(i) });
  }
  for (const u of units) {
    if (!live(u) || u.status !== 'stock') continue;
    const name = [u.modelName, u.storage, u.colour].filter(Boolean).join(' ');
    if (!matchesQuery(`${name} ${u.imei}`, query)) continue;
    rows.push({ kind: 'unit', id: u.id, open: u.imei, name, sub: u.imei, qty: null, price: Number(u.price) || 0, level: null });
  }
  const rank = (r: OverviewRow) => (r.level ? RANK[r.level] : 2);
  return rows.sort((a, b) => rank(a) - rank(b) || (a.kind === b.kind ? 0 : a.kind === 'item' ? -1 : 1) || a.name.localeCompare(b.name));
}
