/*
 * What the sale, invoices and returns screens share: their text lookup, the
 * sales service and the small pieces of display they have in common (the form pieces are the kit's).
 */
import { hasText, t, textsOf } from '../../../kit';
import { can, currentContext, effectiveUser, ManagerApproval, type ApprovedNow } from '../../staff';
import { salesService, SALE_TEXT_ROWS, type Cart, type SalesService } from '..';
import { COUNTER_TEXTS } from '../counter_texts';
import { UI_TEXTS } from '../screen_texts';
import './sales.css';
import './counter.css';

const both = [...SALE_TEXT_ROWS, ...UI_TEXTS, ...COUNTER_TEXTS];
export const tx = textsOf(both);

/** A key of the shared or the engine's texts when it has one, else this screen's own. */
export function txOr(key: string, own: string, params?: Record<string, unknown>): string {
  const merged = t(key, params ?? null);
  if (merged !== key) return merged;
  if (both.some((r) => r[0] === key)) return tx(key, params ?? null);
  return tx(own, params ?? null);
}

/** The page's selling service. */
export function svc(): SalesService {
  return salesService();
}

export { can, currentContext, effectiveUser, hasText, ManagerApproval, type ApprovedNow };

/** A keyboard key as the screens show it beside the button it presses. */
export function Kbd(props: { k: string }) {
  return <kbd class="sl-kbd" dir="ltr">{props.k}</kbd>;
}

/** The label of a tender method: the engine's or the shared text when there is one. */
export function tenderLabel(method: string): string {
  return txOr('tender.' + method, 'sale.ui.tender.' + method);
}

/** The cart with a manager's on-the-spot approval added to it. */
export function withApproval(cart: Cart, approved: ApprovedNow): Cart {
  return { ...cart, approvedNow: [...(cart.approvedNow ?? []), approved] };
}
