/*
 * Text lookup and error texts of the network screens: a service code
 * becomes "po.err." + the code (before ":"), an inbox refusal its blocked
 * reason, a card or recovery outcome "net.err." + the reason.
 */
import { errorText, t, textsOf, type ErrorText } from '../../kit/text';
import { NET_TEXTS, PO_TEXTS } from './texts';

export const tx = textsOf([...NET_TEXTS, ...PO_TEXTS]);

const withSku = (key: string): ErrorText => (e) => ({ key, params: { sku: String(e instanceof Error ? e.message : e).split(':').slice(1).join(':') } });

const CODES = [
  'ORDER_NO_SUPPLIER', 'ORDER_EMPTY', 'ORDER_LIST_EXPIRED', 'ORDER_NOT_FOUND', 'ORDER_CANCELLED', 'ORDER_CLOSED',
  'ORDER_NEEDS_REASON', 'LIST_WRONG_KIND', 'LIST_UNKNOWN_SUPPLIER', 'LIST_BAD_SIGNATURE', 'DELIVERY_WRONG_KIND',
  'DELIVERY_WRONG_ORDER', 'DELIVERY_BAD_SIGNATURE', 'DELIVERY_EMPTY', 'INBOX_NOT_FOUND',
] as const;

const REASONS = ['unknownSupplier', 'unknownOrder', 'orderCancelled', 'orderClosed', 'unknownKind', 'unsigned', 'badSignature'] as const;

/** Codes only this module throws, with the keys that say them. */
export const NET_ERRORS: Readonly<Record<string, ErrorText>> = {
  ...Object.fromEntries(CODES.map((c) => [c, 'po.err.' + c])),
  ...Object.fromEntries(REASONS.map((r) => ['INBOX_' + r.toUpperCase(), 'po.blocked.' + r])),
  ORDER_BELOW_MOQ: withSku('po.err.ORDER_BELOW_MOQ'),
  DELIVERY_NOT_ORDERED: withSku('po.err.DELIVERY_NOT_ORDERED'),
};

/** What a failure of these screens says to the user. */
export function poError(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  const code = msg.split(':')[0] ?? msg;
  if (code === 'FORBIDDEN') return tx('po.err.FORBIDDEN');
  const how = NET_ERRORS[code];
  if (typeof how === 'string') return tx(how);
  if (how) { const { key, params } = how(e); return tx(key, params ?? null); }
  return errorText(e);
}

export { t };
