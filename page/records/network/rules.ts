/*
 * Pure rules of supplier documents and orders: reading a document file,
 * file names, order lines, minimum quantities, expiry, what is still
 * outstanding on an order, and the supplier inbox's references and
 * decisions.
 */
import { isLive, num } from '../../data/record';
import { safeFileName } from '../../kit/file';
import { canonicalText } from './canon';
import { DOC_KINDS, type BlockReason, type ListItem, type Order, type OrderLine, type OutstandingLine, type VerifyOutcome } from './types';

export { isLive, num, safeFileName };

const DAY_MS = 86_400_000;

/** A document file read: its object, or why it is none of ours. */
export function readDocFile(text: string): { ok: true; doc: Record<string, unknown> } | { ok: false; reason: 'malformed' | 'notOurs' } {
  let v: unknown;
  try { v = JSON.parse(text); } catch { return { ok: false, reason: 'malformed' }; }
  if (!v || typeof v !== 'object' || Array.isArray(v) || !DOC_KINDS.includes((v as { kind?: never }).kind as never)) return { ok: false, reason: 'notOurs' };
  return { ok: true, doc: v as Record<string, unknown> };
}

/** Document lines as an order keeps them: sku and name trimmed, whole quantities, quantities of 0 dropped. */
export function normaliseLines(lines: unknown): OrderLine[] {
  if (!Array.isArray(lines)) return [];
  return lines.map((l: Record<string, unknown> | null) => ({
    sku: String(l?.sku ?? '').trim(),
    name: String(l?.name ?? '').trim(),
    qty: Math.max(0, Math.floor(num(l?.qty))),
    price: num(l?.price),
  })).filter((l) => l.qty > 0);
}

/** The least an item may be ordered in: its `moq` rounded down, at least 1. */
export function minimumOf(item: Pick<ListItem, 'moq'> | undefined): number {
  return Math.max(1, Math.floor(num(item?.moq)));
}

/** A list is expired when `validUntil` reads as a date and `now` is after it. */
export function isExpired(list: { validUntil?: unknown }, now: number): boolean {
  if (typeof list.validUntil !== 'string' || !list.validUntil) return false;
  const t = Date.parse(list.validUntil);
  return Number.isFinite(t) && now > t;
}

/** Sum of quantity × price; prices are whole dinars for IQD, and rounding keeps a total whole whatever came in. */
export function linesTotal(lines: readonly OrderLine[]): number {
  return Math.round(lines.reduce((s, l) => s + l.qty * l.price, 0));
}

export function linesCount(lines: readonly OrderLine[]): number {
  return lines.reduce((s, l) => s + l.qty, 0);
}

/** Each order line with what has arrived of it and what is still to come. */
export function outstandingLines(order: Pick<Order, 'lines' | 'deliveries'>): OutstandingLine[] {
  return (order.lines ?? []).map((l) => {
    const delivered = (order.deliveries ?? []).reduce((s, d) => s + (d.lines ?? []).filter((x) => x.sku === l.sku).reduce((a, x) => a + num(x.qty), 0), 0);
    return { ...l, delivered, outstanding: Math.max(0, l.qty - delivered) };
  });
}

export function shortLines(order: Pick<Order, 'lines' | 'deliveries'>): OutstandingLine[] {
  return outstandingLines(order).filter((l) => l.outstanding > 0);
}

export function daysOut(order: Pick<Order, 'placedAt'>, now: number): number {
  return Math.max(0, Math.floor((now - num(order.placedAt)) / DAY_MS));
}

export function isOpen(o: Order): boolean {
  return isLive(o) && (o.state === 'placed' || o.state === 'part');
}

/** Open orders, newest placed first. */
export function openOrders(all: readonly Order[]): Order[] {
  return all.filter(isOpen).sort((a, b) => num(b.placedAt) - num(a.placedAt));
}

/** A short stable hash of a text, for references of documents that carry no signature. */
function textHash(s: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < s.length; i++) {
    const ch = s.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (h2 >>> 0).toString(16).padStart(8, '0') + (h1 >>> 0).toString(16).padStart(8, '0');
}

/**
 * The inbox's reference of a document: one per document, so the same note
 * collected twice is filed once, yet two notes without a number from one
 * sender (or two lists of one date) never share one and lose the second.
 * It ends in the signature, which differs for every signed document, or in
 * a hash of the canonical text when there is none.
 */
export function refOf(doc: unknown): string | null {
  if (!doc || typeof doc !== 'object') return null;
  const d = doc as Record<string, unknown>;
  const kind = d.kind === 'vorn.pricelist' ? 'list' : d.kind === 'vorn.delivery' ? 'delivery' : null;
  if (!kind) return null;
  const sender = String(d.from || d.supplierId || '?');
  const which = kind === 'list' ? String(d.issuedAt || '?') : String(d.no || '?');
  const unique = typeof d.sig === 'string' && d.sig ? d.sig : 'h' + textHash(canonicalText(d));
  return `${kind}|${sender}|${which}|${unique}`;
}

/** What the inbox knows of the shop's records when it decides an entry. */
export interface InboxWorld {
  companies: ReadonlyArray<{ id: string; publicKey?: unknown; voidedAt?: unknown }>;
  orders: readonly Order[];
  /** The outcome of checking `doc` against `publicKey`. */
  verify: (doc: unknown, publicKey: unknown) => Promise<VerifyOutcome>;
}

/**
 * Whether an inbox entry can be recorded now, and for whom. On this path a
 * document counts only with a good signature from the key the shop took
 * from its supplier's card: anyone can copy a `from` off a public card.
 */
export async function decideEntry(doc: Record<string, unknown>, w: InboxWorld): Promise<{ reason: BlockReason | null; companyId: string | null; order: Order | null }> {
  const blocked = (reason: BlockReason) => ({ reason, companyId: null, order: null });
  if (doc.kind === 'vorn.pricelist') {
    const company = w.companies.find((c) => isLive(c as never) && typeof c.publicKey === 'string' && c.publicKey !== '' && c.publicKey === doc.from);
    if (!company) return blocked('unknownSupplier');
    const v = await w.verify(doc, company.publicKey);
    if (v !== 'ok') return blocked(v === 'unsigned' ? 'unsigned' : 'badSignature');
    return { reason: null, companyId: company.id, order: null };
  }
  if (doc.kind === 'vorn.delivery') {
    const order = w.orders.find((o) => isLive(o) && o.no === doc.orderNo);
    if (!order) return blocked('unknownOrder');
    if (order.state === 'cancelled') return blocked('orderCancelled');
    if (order.state === 'received') return blocked('orderClosed');
    const company = w.companies.find((c) => c.id === order.companyId && isLive(c as never));
    const v = await w.verify(doc, company?.publicKey);
    if (v !== 'ok') return blocked(v === 'unsigned' ? 'unsigned' : v === 'noKey' ? 'unknownSupplier' : 'badSignature');
    return { reason: null, companyId: order.companyId, order };
  }
  return blocked('unknownKind');
}
