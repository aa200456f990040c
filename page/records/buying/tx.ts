/*
 * Text lookup and error texts of the buying screens. The merged
 * dictionaries win; a key they lack comes from this module's own rows. The
 * codes other modules throw too (BAD_AMOUNT, OVER_LIMIT, IMEI_TAKEN, ...)
 * are said by their owner's table, the same on every screen.
 */
import { money, textsOf, type ErrorText } from '../../kit/text';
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
  PURCHASE_NOT_FOUND: 'buy.err.notFound',
  PURCHASE_LINE: 'buy.err.line',
  RECEIVE_LINE_FULL: 'buy.err.lineFull',
  RECEIVE_OVER: (e) => ({ key: 'buy.err.over', params: { left: Number((e as { left?: unknown }).left) || 0 } }),
  PURCHASE_IN_USE: 'buy.err.inUse',
  PAY_OVER_OWING: amountOf('buy.err.overOwing', 'owing'),
  CASHBOX_SHORT: amountOf('buy.err.boxShort', 'balance'),
  PAY_FROM: 'buy.err.from',
};
