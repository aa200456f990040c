/*
 * The units list in page memory. The store filters only on exact fields, so
 * searching as the user types runs here: each unit gets one lower-cased
 * search text once (IMEIs, model, storage, colour, note), and a keystroke
 * is a pass of `includes` over plain strings. 50,000 units search in a few
 * milliseconds; the screen draws only the rows in view.
 *
 * The index follows the store through bus events: a changed unit replaces
 * its row, so the list never reloads whole after an intake.
 */
import { asciiDigits, squash } from './rules';
import type { Unit, UnitStatus } from './types';

export interface UnitRow {
  unit: Unit;
  hay: string;
  brand: string;
}

export type UnitSort = 'newest' | 'oldest' | 'priceHigh' | 'priceLow' | 'model';

export interface UnitFilter {
  q?: string;
  brand?: string;
  status?: UnitStatus | '';
  siteId?: string;
  sort?: UnitSort;
}

function hayOf(u: Unit): string {
  return [u.imei, u.imei2 ?? '', u.modelName, u.storage, u.colour, u.serial ?? '', u.note ?? '', u.soldNo ?? ''].join(' ').toLowerCase();
}

/** The brand of a unit: its model's, else the first word of its model name. */
function brandOf(u: Unit, brandByModel: ReadonlyMap<string, string>): string {
  const b = brandByModel.get(u.modelId) ?? String(u.modelName ?? '').split(' ')[0] ?? '';
  return squash(b);
}

export function createUnitIndex() {
  let rows: UnitRow[] = [];
  let byId = new Map<string, UnitRow>();
  let brandByModel: ReadonlyMap<string, string> = new Map();
  // Rows in each sort order, made once and dropped on any change, so a
  // keystroke is one pass over rows already in order and never a sort.
  const sorted = new Map<UnitSort, UnitRow[]>();
  const changed = () => sorted.clear();

  function rowOf(u: Unit): UnitRow {
    return { unit: u, hay: hayOf(u), brand: brandOf(u, brandByModel) };
  }

  function inOrder(sort: UnitSort): UnitRow[] {
    let list = sorted.get(sort);
    if (list) return list;
    const n = (v: unknown) => Number(v) || 0;
    list = [...rows];
    if (sort === 'newest') list.sort((a, b) => n(b.unit.receivedAt) - n(a.unit.receivedAt));
    else if (sort === 'oldest') list.sort((a, b) => n(a.unit.receivedAt) - n(b.unit.receivedAt));
    else if (sort === 'priceHigh') list.sort((a, b) => n(b.unit.price) - n(a.unit.price));
    else if (sort === 'priceLow') list.sort((a, b) => n(a.unit.price) - n(b.unit.price));
    else list.sort((a, b) => String(a.unit.modelName).localeCompare(String(b.unit.modelName)) || n(b.unit.receivedAt) - n(a.unit.receivedAt));
    sorted.set(sort, list);
    return list;
  }

  return {
    /** Replaces everything: a list read from the store and the model brands. */
    load(units: readonly Unit[], brands: ReadonlyMap<string, string>): void {
      changed();
      brandByModel = brands;
      rows = [];
      byId = new Map();
      for (const u of units) {
        if (u.voidedAt !== null && u.voidedAt !== undefined) continue;
        const r = rowOf(u);
        rows.push(r);
        byId.set(u.id, r);
      }
    },
    /** Adds or replaces units (a page of a list read from the store). */
    addMany(units: readonly Unit[]): void {
      changed();
      for (const u of units) {
        if (!byId.has(u.id)) {
          if (u.voidedAt !== null && u.voidedAt !== undefined) continue;
          const r = rowOf(u);
          rows.push(r);
          byId.set(u.id, r);
        } else this.put(u);
      }
    },
    /** New model brands: each row's brand is worked out again. */
    setBrands(brands: ReadonlyMap<string, string>): void {
      changed();
      brandByModel = brands;
      for (const r of rows) r.brand = brandOf(r.unit, brandByModel);
    },
    /** One unit created or changed; a voided one leaves the list. */
    put(u: Unit): void {
      changed();
      const old = byId.get(u.id);
      const gone = u.voidedAt !== null && u.voidedAt !== undefined;
      if (gone) {
        if (old) {
          rows = rows.filter((r) => r !== old);
          byId.delete(u.id);
        }
        return;
      }
      const r = rowOf(u);
      if (old) rows[rows.indexOf(old)] = r;
      else rows.push(r);
      byId.set(u.id, r);
    },
    get size(): number {
      return rows.length;
    },
    get(id: string): Unit | null {
      return byId.get(id)?.unit ?? null;
    },
    /** The units matching a filter, sorted. Words of the query must all appear. */
    filter(f: UnitFilter): Unit[] {
      const words = asciiDigits(String(f.q ?? '')).toLowerCase().split(/\s+/).filter(Boolean);
      // A number typed with spaces (an IMEI as printed, 35 693803 …) is one number.
      const digitsOnly = words.length > 1 && words.every((w) => /^\d+$/.test(w)) ? [words.join('')] : words;
      const brand = f.brand ? squash(f.brand) : '';
      const out: Unit[] = [];
      for (const r of inOrder(f.sort ?? 'newest')) {
        const u = r.unit;
        if (f.status && u.status !== f.status) continue;
        if (brand && r.brand !== brand) continue;
        if (f.siteId && (u.siteId ?? 'site-1') !== f.siteId) continue;
        let ok = true;
        for (const w of digitsOnly) {
          if (!r.hay.includes(w)) {
            ok = false;
            break;
          }
        }
        if (ok) out.push(u);
      }
      return out;
    },
  };
}

export type UnitIndex = ReturnType<typeof createUnitIndex>;
