/*
 * Supplier orders and price lists: importing a signed list, placing an
 * order against it (signed, saved as a file by the screen, queued for the
 * relay when the company can take it), receiving goods against an order by
 * hand or by the supplier's delivery note, and cancelling.
 *
 * Each operation checks the context and rights, then its inputs, then
 * writes through the collection services (which journal their own create
 * and update entries), then journals its own "order." entry. Nothing here
 * moves stock: goods are entered through purchases afterwards.
 */
import type { Rec } from '../../data/adapter';
import { codeError, type ServiceDeps } from '../../data/record';
import type { CollectionService } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import {
  isExpired, isLive, linesCount, linesTotal, minimumOf, normaliseLines, num, outstandingLines, shortLines,
} from './rules';
import type { DeliveryEntry, Identity, ListItem, Order, OrderDoc, OutstandingLine, SupplierList, VerifyOutcome } from './types';

export interface CompanyKeys extends Rec { id: string; name: string; publicKey?: string; boxKey?: string }

export interface OrdersDeps extends ServiceDeps {
  can: (user: unknown, key: string) => boolean;
  journal: (e: { type: string; severity: string; payload: Record<string, unknown>; stamp: ActionContext['stamp'] }) => Promise<unknown>;
  services: { orders: CollectionService; supplierLists: CollectionService };
  nextNo: () => Promise<string>;
  getCompany: (id: string) => Promise<CompanyKeys | null>;
  verify: (doc: unknown, publicKey: unknown) => Promise<VerifyOutcome>;
  /** Signs an order with the shop's identity, making one when there is none. */
  sign: <T extends Record<string, unknown>>(doc: T) => Promise<T>;
  now: () => number;
  businessDay: (at: number) => string;
  training: () => boolean;
}

export interface PlaceInput {
  list?: Pick<SupplierList, 'id' | 'items' | 'currency' | 'validUntil'> | null;
  company: CompanyKeys | null | undefined;
  lines: Array<{ sku?: unknown; name?: unknown; qty?: unknown; price?: unknown }>;
  fxRate?: unknown;
  note?: unknown;
  shop: { name: string; phone: string };
}

export interface ReceiveInput {
  orderId: string;
  doc?: Record<string, unknown> | null;
  lines?: Array<{ sku?: unknown; qty?: unknown; name?: unknown; price?: unknown }> | null;
  note?: unknown;
}

const cut = (v: unknown, n: number) => String(v ?? '').slice(0, n);

export function createOrders(deps: OrdersDeps) {
  function check(ctx: ActionContext | null | undefined, key: string): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw codeError('MISSING_STAMP');
    if (ctx.readOnly) throw codeError('VIEW_AS_READONLY');
    if (!deps.can(ctx.user, key)) throw codeError('FORBIDDEN:' + key);
  }

  async function journal(type: string, severity: string, payload: Record<string, unknown>, ctx: ActionContext): Promise<void> {
    if (!deps.training()) await deps.journal({ type, severity, payload, stamp: ctx.stamp });
  }

  // Orders are numbered and changed one at a time: two places never share
  // a number, and two receipts of one order never overwrite each other.
  let queue: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = queue.catch(() => {}).then(fn);
    queue = run;
    return run;
  }

  async function liveOrder(id: string): Promise<Order> {
    const o = id ? ((await deps.services.orders.get(id)) as Order | null) : null;
    if (!o || !isLive(o)) throw codeError('ORDER_NOT_FOUND');
    return o;
  }

  async function importPriceList(doc: Record<string, unknown>, company: CompanyKeys | null | undefined, ctx: ActionContext): Promise<{ record: SupplierList; verified: boolean; reason: VerifyOutcome }> {
    check(ctx, 'listImport');
    if (doc?.kind !== 'vorn.pricelist') throw codeError('LIST_WRONG_KIND');
    if (!company?.id) throw codeError('LIST_UNKNOWN_SUPPLIER');
    const reason = await deps.verify(doc, company.publicKey);
    if (reason === 'badSignature') throw codeError('LIST_BAD_SIGNATURE');
    const at = deps.now();
    const issued = typeof doc.issuedAt === 'string' ? Date.parse(doc.issuedAt) : NaN;
    const items: ListItem[] = (Array.isArray(doc.items) ? doc.items : []).map((i: Record<string, unknown>) => {
      const item: ListItem = { sku: String(i?.sku ?? '').trim(), name: String(i?.name ?? '').trim(), price: num(i?.price) };
      if (i?.moq !== undefined) item.moq = num(i.moq);
      if (typeof i?.photo === 'string') item.photo = i.photo;
      return item;
    });
    const record = (await deps.services.supplierLists.create({
      companyId: company.id,
      companyName: company.name,
      issuedAt: Number.isFinite(issued) ? issued : at,
      validUntil: typeof doc.validUntil === 'string' ? doc.validUntil : null,
      currency: typeof doc.currency === 'string' && doc.currency ? doc.currency : 'IQD',
      items,
      count: items.length,
      verified: reason === 'ok',
      at,
      day: deps.businessDay(at),
    }, ctx)) as SupplierList;
    return { record, verified: reason === 'ok', reason };
  }

  async function placeOrder(input: PlaceInput, ctx: ActionContext): Promise<{ record: Order; doc: OrderDoc }> {
    check(ctx, 'orderPlace');
    return serial(async () => {
      const company = input.company;
      if (!company?.id) throw codeError('ORDER_NO_SUPPLIER');
      const lines = normaliseLines(input.lines);
      if (!lines.length) throw codeError('ORDER_EMPTY');
      const at = deps.now();
      if (input.list && isExpired(input.list, at)) throw codeError('ORDER_LIST_EXPIRED');
      const items = new Map((input.list?.items ?? []).map((i) => [String(i.sku).trim(), i]));
      const under = lines.find((l) => l.qty < minimumOf(items.get(l.sku)));
      if (under) throw codeError('ORDER_BELOW_MOQ:' + under.sku, { sku: under.sku, min: minimumOf(items.get(under.sku)) });
      const no = await deps.nextNo();
      const fx = typeof input.fxRate === 'number' && Number.isFinite(input.fxRate) ? input.fxRate : 1;
      const currency = input.list?.currency || 'IQD';
      const doc = await deps.sign<OrderDoc>({
        kind: 'vorn.order', v: 1, no,
        shopId: ctx.stamp.shopId, shopName: input.shop.name, shopPhone: input.shop.phone,
        supplierId: company.id, listId: input.list?.id ?? null, placedAt: at,
        currency, fxRate: fx, note: cut(input.note, 200), lines,
      });
      const record = (await deps.services.orders.create({
        no, state: 'placed', companyId: company.id, companyName: company.name, listId: input.list?.id ?? null,
        placedAt: at, day: deps.businessDay(at), currency, fxRate: fx, lines, count: linesCount(lines),
        total: linesTotal(lines), note: cut(input.note, 200), deliveries: [], doc, receivedAt: null,
      }, ctx)) as Order;
      await journal('order.place', 'info', { id: record.id, no, companyId: company.id, count: record.count, total: record.total, currency }, ctx);
      return { record, doc };
    });
  }

  async function receiveOrder(input: ReceiveInput, ctx: ActionContext): Promise<{ record: Order; delivery: DeliveryEntry; outstanding: OutstandingLine[] }> {
    check(ctx, 'orderReceive');
    return serial(async () => {
      const order = await liveOrder(input.orderId);
      if (order.state === 'cancelled') throw codeError('ORDER_CANCELLED');
      if (order.state === 'received') throw codeError('ORDER_CLOSED');
      const doc = input.doc ?? null;
      if (doc) {
        if (doc.kind !== 'vorn.delivery') throw codeError('DELIVERY_WRONG_KIND');
        if (doc.orderNo !== undefined && doc.orderNo !== null && String(doc.orderNo) !== order.no) throw codeError('DELIVERY_WRONG_ORDER');
        const company = await deps.getCompany(order.companyId);
        if ((await deps.verify(doc, company?.publicKey)) === 'badSignature') throw codeError('DELIVERY_BAD_SIGNATURE');
      }
      const lines = normaliseLines(input.lines ?? doc?.lines);
      if (!lines.length) throw codeError('DELIVERY_EMPTY');
      const ordered = new Set(order.lines.map((l) => l.sku));
      const stray = lines.find((l) => !ordered.has(l.sku));
      if (stray) throw codeError('DELIVERY_NOT_ORDERED:' + stray.sku, { sku: stray.sku });
      const at = deps.now();
      const shipped = typeof doc?.shippedAt === 'string' ? Date.parse(doc.shippedAt) : NaN;
      const delivery: DeliveryEntry = {
        kind: 'vorn.delivery', v: 1,
        no: doc && typeof doc.no === 'string' && doc.no ? doc.no : 'DN-' + at,
        orderNo: order.no, supplierId: order.companyId,
        shippedAt: Number.isFinite(shipped) ? shipped : at,
        currency: order.currency, note: cut(input.note ?? doc?.note, 200), lines,
        receivedAt: at, receivedBy: ctx.stamp.userName ?? '',
      };
      const deliveries = [...(order.deliveries ?? []), delivery];
      const outstanding = shortLines({ lines: order.lines, deliveries });
      const complete = outstanding.length === 0;
      const record = (await deps.services.orders.update(order.id, {
        deliveries, state: complete ? 'received' : 'part', receivedAt: complete ? at : null,
      }, ctx)) as Order;
      await journal('order.receive', complete ? 'info' : 'stockOut', {
        id: order.id, no: order.no, took: linesCount(lines), shortLines: outstanding.length, complete,
      }, ctx);
      return { record, delivery, outstanding };
    });
  }

  async function cancelOrder(input: { orderId: string; reason: unknown }, ctx: ActionContext): Promise<Order> {
    check(ctx, 'orderPlace');
    return serial(async () => {
      const reason = String(input.reason ?? '').trim();
      if (!reason) throw codeError('ORDER_NEEDS_REASON');
      const order = await liveOrder(input.orderId);
      if (order.state === 'received') throw codeError('ORDER_CLOSED');
      // A second cancel would overwrite when and why, and journal twice.
      if (order.state === 'cancelled') throw codeError('ORDER_CANCELLED');
      const record = (await deps.services.orders.update(order.id, { state: 'cancelled', cancelledAt: deps.now(), cancelReason: reason }, ctx)) as Order;
      await journal('order.cancel', 'void', { id: order.id, no: order.no, reason, outstanding: shortLines(order).length }, ctx);
      return record;
    });
  }

  return { importPriceList, placeOrder, receiveOrder, cancelOrder, outstandingLines };
}

export type Orders = ReturnType<typeof createOrders>;
export type { Identity };
