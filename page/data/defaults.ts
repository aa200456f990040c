/*
 * Shape defaults merged under a new record's own values, so every sale,
 * return, purchase and money record carries its currency, tenders and tax
 * block even when the screen that made it did not think of them.
 */
import type { Rec, Stamp } from './adapter';
import { HOME_SITE } from './stamp';

const SITE_AND_SHIFT = new Set(['invoices', 'returns', 'purchases', 'shifts', 'drawerCloses', 'costs', 'money', 'bank']);
const DOCUMENTS = new Set(['invoices', 'returns', 'purchases']);
const FOREIGN_AMOUNT = new Set(['invoices', 'returns', 'purchases', 'costs', 'money', 'bank']);

const has = (r: Rec, k: string) => r[k] !== undefined && r[k] !== null;

/** A cash tender of `amount` dinars. */
export function cashTender(amount: number): Rec {
  return { method: 'cash', amount, currency: 'IQD', rate: 1, ref: null };
}

/** `record` with the defaults of its collection merged under it. */
export function applyShapeDefaults(collection: string, record: Rec, stamp?: Partial<Stamp> | null): Rec {
  if (!SITE_AND_SHIFT.has(collection)) return record;
  const d: Rec = {};
  d.siteId = stamp?.siteId ?? HOME_SITE;
  if ('shiftId' in record || (stamp && 'shiftId' in stamp)) d.shiftId = stamp?.shiftId ?? null;
  if (FOREIGN_AMOUNT.has(collection)) {
    d.currency = 'IQD';
    d.rate = 1;
    d.rateAt = 0;
  }
  if (DOCUMENTS.has(collection)) {
    const basis = has(record, 'paid') ? Number(record.paid) : has(record, 'total') ? Number(record.total) : 0;
    d.tenders = basis > 0 ? [cashTender(basis)] : [];
    d.tax = { class: 'none', rate: 0, amount: 0, inclusive: true };
  }
  const out: Rec = { ...d };
  for (const [k, v] of Object.entries(record)) {
    if (v === undefined || v === null) {
      if (!(k in d)) out[k] = v;
    } else {
      out[k] = v;
    }
  }
  return out;
}
