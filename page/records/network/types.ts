/*
 * The supplier network's shapes: the shop's identity, cards, envelopes,
 * the relay queue, the documents exchanged with suppliers (price lists,
 * orders, delivery notes) and the records kept of them.
 */
import type { Rec } from '../../data/adapter';

export interface Identity {
  version: 1;
  address: string;
  /** ECDSA P-256 signing key, base64 SubjectPublicKeyInfo. */
  publicKey: string;
  /** ECDH P-256 sealing key, base64 SubjectPublicKeyInfo. */
  boxKey: string;
  /** base64 PKCS #8; never leaves this till except sealed (recovery file, archive). */
  signPrivate: string;
  boxPrivate: string;
  createdAt: number;
}

export interface Card {
  address: string;
  publicKey: string;
  boxKey: string;
  name: string;
}

export interface CardFile extends Card {
  kind: 'vorn.card';
  v: 1;
}

export type ReadCardOutcome = { ok: true; card: Card } | { ok: false; reason: 'unsupported' | 'malformed' | 'addressMismatch' };

export type VerifyOutcome = 'ok' | 'unsupported' | 'malformed' | 'unsigned' | 'noKey' | 'badSignature';

export interface Envelope {
  kind: 'vorn.envelope';
  v: 1;
  to: string;
  epk: string;
  salt: string;
  iv: string;
  data: string;
  at: number;
}

export type OpenOutcome = { ok: true; doc: unknown } | { ok: false; reason: 'unsupported' | 'notOurs' | 'noKey' | 'cannotOpen' };

export interface QueueEntry {
  id: string;
  at: number;
  kind: 'order';
  ref: string;
  envelope: Envelope;
  tries: number;
  lastError: string | null;
}

export type RelayState = 'off' | 'queued' | 'sent' | 'unreachable';

export interface SendResult { state: RelayState; sent: number; queued: number }

export interface CollectResult {
  state: RelayState;
  got: number;
  filed: number;
  left: number;
  dropped: number;
  reason?: 'noIdentity';
  lastError?: string;
}

export interface RelayStatus { configured: boolean; queued: number; oldest: number | null; lastError: string | null }

/** What the relay's answer to one post was: its JSON, or the error it became. */
export type RelayAnswer = { ok: true; value: unknown } | { ok: false; error: string };

export type RestoreOutcome =
  | { ok: true; address: string; createdAt: number }
  | { ok: false; reason: 'unsupported' | 'malformed' | 'corrupt' | 'password' }
  | { ok: false; reason: 'different'; have: string; incoming: string };

export interface RecoveryFile {
  kind: 'vorn.identity';
  version: 1;
  address: string;
  createdAt: number;
  sealedAt: number;
  sealed: Record<string, unknown>;
}

// ---- documents exchanged with suppliers ----

export const DOC_KINDS = ['vorn.pricelist', 'vorn.order', 'vorn.delivery'] as const;
export type DocKind = (typeof DOC_KINDS)[number];

export interface ListItem { sku: string; name: string; price: number; moq?: number; photo?: string }

export interface PriceListDoc {
  kind: 'vorn.pricelist';
  supplierName?: string;
  issuedAt?: string;
  validUntil?: string;
  currency?: string;
  items?: ListItem[];
  from?: string;
  sig?: string;
  [k: string]: unknown;
}

export interface OrderLine { sku: string; name: string; qty: number; price: number }

export interface OrderDoc {
  kind: 'vorn.order';
  v: 1;
  no: string;
  shopId: string;
  shopName: string;
  shopPhone: string;
  supplierId: string;
  listId: string | null;
  placedAt: number;
  currency: string;
  fxRate: number;
  note: string;
  lines: OrderLine[];
  from?: string;
  box?: string;
  sig?: string;
  [k: string]: unknown;
}

export interface DeliveryDoc {
  kind: 'vorn.delivery';
  v?: number;
  no?: string;
  orderNo?: string;
  supplierId?: string;
  shippedAt?: string;
  currency?: string;
  note?: string;
  lines?: Array<{ sku?: unknown; name?: unknown; qty?: unknown; price?: unknown }>;
  from?: string;
  sig?: string;
  [k: string]: unknown;
}

export interface SupplierList extends Rec {
  id: string;
  companyId: string;
  companyName: string;
  issuedAt: number;
  validUntil: string | null;
  currency: string;
  items: ListItem[];
  count: number;
  verified: boolean;
  at: number;
  day: string;
}

export interface DeliveryEntry {
  kind: 'vorn.delivery';
  v: 1;
  no: string;
  orderNo: string;
  supplierId: string;
  shippedAt: number;
  currency: string;
  note: string;
  lines: OrderLine[];
  receivedAt: number;
  receivedBy: string;
}

export type OrderState = 'draft' | 'placed' | 'part' | 'received' | 'cancelled';

export interface Order extends Rec {
  id: string;
  no: string;
  state: OrderState;
  companyId: string;
  companyName: string;
  listId: string | null;
  placedAt: number;
  day: string;
  currency: string;
  fxRate: number;
  lines: OrderLine[];
  count: number;
  total: number;
  note: string;
  deliveries: DeliveryEntry[];
  doc: OrderDoc;
  receivedAt: number | null;
  cancelledAt?: number | null;
  cancelReason?: string | null;
}

export interface OutstandingLine extends OrderLine { delivered: number; outstanding: number }

export type InboxState = 'held' | 'blocked';
export const INBOX_STATES: readonly InboxState[] = ['held', 'blocked'];
export type BlockReason = 'unknownSupplier' | 'unknownOrder' | 'orderCancelled' | 'orderClosed' | 'unknownKind' | 'unsigned' | 'badSignature';

export interface InboxEntry {
  id: string;
  ref: string;
  kind: string;
  state: InboxState;
  reason: BlockReason | null;
  title: string;
  orderNo: string | null;
  supplierId: string | null;
  count: number;
  at: number;
  doc: Record<string, unknown>;
}
