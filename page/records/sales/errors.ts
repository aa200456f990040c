/*
 * What the selling engine's failures say. Codes only this module throws are
 * in SALE_ERRORS, which the frame merges into the kit's one `errorText`;
 * codes other modules throw too (BAD_AMOUNT, INSTAL_CEILING, ...) are said
 * by their owner's table or the shared dictionaries, the same on every screen.
 */
import { amount, t, type ErrorText } from '../../kit/text';
import { num } from '../../data/record';

const field = (e: unknown, k: string): unknown => (e && typeof e === 'object' ? (e as Record<string, unknown>)[k] : undefined);
const money = (e: unknown, k: string): string => amount(num(field(e, k)));

const OWN_CODES = [
  'EMPTY_CART', 'BAD_QTY', 'CREDIT_NEEDS_CUSTOMER', 'UNDER_MIN_PRICE', 'TRADEIN_MISSING', 'TRADEIN_NOT_TENDERED',
  'TRADEIN_AMOUNT', 'TRADEIN_CHECKS', 'TRADEIN_NEEDS_SELLER', 'TRADEIN_NEEDS_ID', 'OVER_TOTAL', 'TENDER_NEEDS_REF',
  'BAD_RATE', 'NO_INVOICE', 'REFUND_NEEDS_REASON', 'VOID_NEEDS_REASON', 'ALREADY_VOID', 'ALREADY_REFUNDED',
  'VOID_HAS_INSTAL_PAYMENTS', 'PARK_FULL', 'SALE_BUSY', 'IMEI_NOT_FOUND', 'REPAIR_NOT_READY',
] as const;

/** Error code to text key (or key with parameters), for the module entry's `errors`. */
export const SALE_ERRORS: Readonly<Record<string, ErrorText>> = {
  ...Object.fromEntries(OWN_CODES.map((c) => [c, 'sale.err.' + c])),
  UNIT_GONE: (e) => ({
    key: 'sale.err.UNIT_GONE',
    params: { names: ((field(e, 'units') as { name?: string }[] | undefined) ?? []).map((u) => String(u.name ?? '')).join('، ') },
  }),
  DUPLICATE_UNIT: (e) => ({ key: 'sale.err.DUPLICATE_UNIT', params: { name: String(field(e, 'name') ?? '') } }),
  UNIT_NOT_FOR_SALE: (e) => ({ key: 'sale.err.UNIT_NOT_FOR_SALE', params: { state: t('unit.state.' + String(field(e, 'state') ?? '')) } }),
  CREDIT_CEILING: (e) => ({ key: 'sale.err.CREDIT_CEILING', params: { over: money(e, 'over'), ceiling: money(e, 'ceiling') } }),
  RETURN_OVER_SOLD: (e) => ({ key: 'sale.err.RETURN_OVER_SOLD', params: { name: String(field(e, 'name') ?? ''), left: num(field(e, 'left')) } }),
  TRADEIN_HELD: (e) => ({ key: 'sale.err.TRADEIN_HELD', params: { state: t('unit.state.' + String(field(e, 'state') ?? '')) } }),
  TRADEIN_CEILING: (e) => ({ key: 'sale.err.TRADEIN_CEILING', params: { ceiling: money(e, 'ceiling') } }),
  TENDER_METHOD: (e) => ({ key: 'sale.err.TENDER_METHOD', params: { method: String(field(e, 'method') ?? '') } }),
  TENDER_TOTAL: (e) => ({ key: 'sale.err.TENDER_TOTAL', params: { sum: money(e, 'sum'), expected: money(e, 'expected') } }),
  OVER_INVOICE: (e) => ({ key: 'sale.err.OVER_INVOICE', params: { remaining: money(e, 'remaining') } }),
  VOID_WINDOW: (e) => ({ key: 'sale.err.VOID_WINDOW', params: { ageMin: num(field(e, 'ageMin')), windowMin: num(field(e, 'windowMin')) } }),
  VOID_NOT_OWN: (e) => ({ key: 'sale.err.VOID_NOT_OWN', params: { by: String(field(e, 'by') ?? '') } }),
  SALE_WRITTEN: (e) => ({ key: 'sale.err.SALE_WRITTEN', params: { no: String(field(e, 'no') ?? '') } }),
  MODULE_OFF: 'sale.err.MODULE_OFF',
  VOID_HAS_TRADEIN: (e) => ({ key: 'sale.err.VOID_HAS_TRADEIN', params: { amount: money(e, 'amount') } }),
};
