/*
 * The cart's lines as the sale screen shows them: one row a line with its
 * quantity steps, its price (a tap opens the line's dialog) and its total;
 * and, once a sale is done and the cart is empty, what was sold.
 */
import { useEffect, useRef, useState } from 'preact/hooks';
import { now as clockNow } from '../../../data/clock';
import { amount, iso, money } from '../../../kit';
import { debtAdded } from '../rules';
import type { Cart, CartLine, CommitResult, Priced } from '../types';
import { printA4 } from './print';
import { Kbd, can, effectiveUser, tx, txOr } from './shared';

function lineDetail(l: CartLine): string {
  if (l.kind === 'unit' && l.imei) return 'IMEI ' + l.imei;
  if (l.kind === 'repair') return tx('sale.ui.kind.repair');
  if (l.kind === 'service') return tx('sale.ui.kind.service');
  return l.brand ? l.brand : tx('sale.ui.kind.item');
}

/** An accessory line selling more pieces than were on hand when it was added. */
export const short = (l: CartLine): boolean => l.kind === 'item' && l.onHand !== undefined && l.qty > l.onHand;

/** Lines whose quantity the cashier sets (a device or a repair is always one). */
export const editableQty = (l: CartLine | undefined): boolean => !!l && (l.kind === 'item' || l.kind === 'service');

export function SaleLines(props: {
  cart: Cart;
  priced: Priced;
  sel: number;
  onSelect: (i: number) => void;
  onQty: (i: number, qty: number) => void;
  onPrice: (i: number) => void;
  onRemove: (i: number) => void;
}) {
  const { cart, sel } = props;
  const pl = props.priced.lines;
  const under = new Set(props.priced.flags.minPrice.map((m) => m.kind + ':' + m.refId));
  const body = useRef<HTMLTableSectionElement>(null);
  // The line just added (or picked) is the selected one: keep it in view in a long cart.
  useEffect(() => {
    const row = body.current?.children[sel] as HTMLElement | undefined;
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [sel, cart.lines.length]);
  return (
    <table class="sl-lines">
      <thead><tr>
        <th>{tx('sale.ui.col.item')}</th>
        <th class="num">{tx('sale.ui.col.qty')}</th>
        <th class="num">{tx('sale.ui.col.price')}</th>
        <th class="num">{tx('sale.ui.col.total')}</th>
        <th />
      </tr></thead>
      <tbody ref={body}>
        {cart.lines.map((l, i) => (
          <tr key={l.kind + l.refId} class={i === sel ? 'sel' : undefined} data-testid={'line-' + i}
            onClick={() => props.onSelect(i)}>
            <td>
              <div class="sl-namecell">
                <b class="sl-name">{l.name}</b>
                <small class="muted" dir={l.imei ? 'ltr' : undefined}>{lineDetail(l)}</small>
                {short(l) ? <small class="sl-mark" data-testid={'nostock-' + i}>{tx('sale.ui.noStock')}</small> : null}
                {under.has(l.kind + ':' + l.refId) ? <small class="sl-mark" data-testid={'underfloor-' + i}>{tx('sale.ui.belowFloor')}</small> : null}
              </div>
            </td>
            <td class="num">
              {editableQty(l) ? (
                <span class="sl-step">
                  <button type="button" class="btn icon" aria-label="−" data-testid={'minus-' + i} onClick={() => props.onQty(i, l.qty - 1)}>−</button>
                  <b dir="ltr" data-testid={'qty-' + i}>{l.qty}</b>
                  <button type="button" class="btn icon" aria-label="+" data-testid={'plus-' + i} onClick={() => props.onQty(i, l.qty + 1)}>+</button>
                </span>
              ) : <b dir="ltr">1</b>}
            </td>
            <td class="num">
              <button type="button" class="sl-price" data-testid={'price-' + i} onClick={() => props.onPrice(i)}>
                {amount(l.price)}
              </button>
            </td>
            <td class="num"><b>{amount(pl[i]?.lineTotal ?? l.price * l.qty)}</b></td>
            <td class="num">
              <button type="button" class="btn icon ghost" aria-label={tx('sale.ui.remove')} data-testid={'remove-' + i}
                onClick={() => props.onRemove(i)}>✕</button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** The last sale, shown in the empty cart: its number, the change, and what went to debt or approval. */
/** How long the A4 invoice is offered after a sale. */
const A4_OFFER_MS = 9000;

export function DonePanel(props: { done: CommitResult; onPrint: () => void }) {
  const inv = props.done.invoice;
  const pending = props.done.approvals.some((a) => a.state === 'pending');
  // Right after the sale, for those who may print an invoice again, the A4 copy a business customer may ask for.
  const left = A4_OFFER_MS - (clockNow() - Number(inv.at ?? 0));
  const [offer, setOffer] = useState(() => left > 0 && can(effectiveUser(), 'saleReprint'));
  useEffect(() => {
    if (!offer) return;
    const timer = setTimeout(() => setOffer(false), Math.max(0, left));
    return () => clearTimeout(timer);
  }, [inv.id]);
  return (
    <div class="sl-done" data-testid="sale-done">
      <b class="sl-done-title">{txOr('sale.done', 'sale.ui.done', { no: iso(inv.no) })}</b>
      {props.done.change > 0 ? <p class="sl-change" data-testid="done-change">{tx('sale.ui.change')}: {money(props.done.change)}</p> : null}
      {inv.mode !== 'cash' ? <p class="muted" data-testid="done-debt">{tx('sale.ui.toDebt')}: {money(debtAdded(inv, props.done.plan as { markup?: unknown } | null))}</p> : null}
      {props.done.approvals.length ? (
        <p class={'sl-note ' + (pending ? 'warn' : 'ok')} data-testid="done-approval">
          {tx(pending ? 'sale.ui.approvalPending' : inv.approval === 'approved' ? 'sale.ui.approvalManager' : 'sale.ui.approvalSelf')}
        </p>
      ) : null}
      <div class="row">
        <button type="button" class="btn" data-testid="done-print" onClick={props.onPrint}>{tx('sale.ui.print')} <Kbd k="F8" /></button>
      </div>
      {offer ? (
        <p class="sl-note ok row" role="status" data-testid="done-a4-offer">
          <span class="grow">{tx('sale.a4Offer')}</span>
          <button type="button" class="btn" data-testid="done-a4" onClick={() => { setOffer(false); void printA4(inv); }}>{tx('sale.ui.a4')}</button>
        </p>
      ) : null}
    </div>
  );
}
