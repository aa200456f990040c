/*
 * Text lookup and error texts of the buying screens. The merged
 * dictionaries win; a key they lack comes from this module's own rows.
 */
import { errorText, money, t, textsOf, type ErrorText } from '../../kit/text';
import { BUY_TEXTS, TRADEIN_TEXTS } from './texts';

export const tx = textsOf([...BUY_TEXTS, ...TRADEIN_TEXTS]);

const amountOf = (key: string, field: string): ErrorText => (e) => ({ key, params: { amount: money(Number((e as Record<string, unknown>)[field]) || 0) } });

/** Codes only this module throws, with the keys that say them. */
export const BUY_ERRORS: Readonly<Record<string, ErrorText>> = {
  COMPANY_NOT_FOUND: 'buy.err.companyNotFound',
  COMPANY_NAME: 'buy.err.companyName',
  COMPANY_EXISTS: (e) => ({ key: 'buy.err.companyExists', params: { name: String((e as { name?: unknown }).name ?? '') } }),
  PURCHASE_EMPTY: 'buy.err.empty',
  BUY_BAD_QTY: 'buy.err.qty',
  BUY_BAD_COST: 'buy.err.cost',
  AMOUNT_TOO_LARGE: 'buy.err.tooLarge',
  PURCHASE_NOT_FOUND: 'buy.err.notFound',
  PURCHASE_LINE: 'buy.err.line',
  RECEIVE_LINE_FULL: 'buy.err.lineFull',
  RECEIVE_OVER: (e) => ({ key: 'buy.err.over', params: { left: Number((e as { left?: unknown }).left) || 0 } }),
  PURCHASE_IN_USE: 'buy.err.inUse',
  PAY_OVER_OWING: amountOf('buy.err.overOwing', 'owing'),
  CASHBOX_SHORT: amountOf('buy.err.boxShort', 'balance'),
  PAY_FROM: 'buy.err.from',
};

/** Codes other modules throw too, said here in buying's words. */
const LOCAL: Readonly<Record<string, ErrorText>> = {
  OVER_LIMIT: amountOf('buy.err.overLimit', 'limit'),
  BAD_AMOUNT: 'buy.err.amount',
  NO_OPEN_SHIFT: 'buy.err.noShift',
  ITEM_NOT_FOUND: 'buy.err.item',
  // A scan refused at receiving says whose number it is, or how many digits came.
  IMEI_TAKEN: (e) => {
    const u = (e as { unit?: { soldNo?: unknown; imei?: unknown } }).unit;
    return { key: 'unit.imeiTaken', params: { who: String(u?.soldNo || u?.imei || '') } };
  },
  IMEI_INVALID: (e) => {
    const r = (e as { reading?: { digits?: string; reason?: string } }).reading;
    return r?.reason === 'imei.blank' ? { key: 'imei.blank' } : { key: 'unit.imeiInvalid', params: { n: r?.digits?.length ?? 0 } };
  },
};

/** What a failure of these screens says to the user. */
export function buyError(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  const code = msg.split(':')[0] ?? msg;
  const how = BUY_ERRORS[code] ?? LOCAL[code];
  if (typeof how === 'string') return tx(how);
  if (how) {
    const { key, params } = how(e);
    return t(key, params ?? null) === key ? tx(key, params ?? null) : t(key, params ?? null);
  }
  return errorText(e);
}
