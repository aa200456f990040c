/*
 * The sale screen's dialogs, one open at a time: payment, discount, the
 * customer, one line's quantity, price and warranty, selling under the
 * floor price, and clearing the cart. Each hands back a new cart; the
 * screen keeps it.
 */
import { useState } from 'preact/hooks';
import { AmountInput, Dialog, Field, amount, money, t, errorText } from '../../../kit';
import { readNumber } from '../../../data/record';
import type { Cart, CartLine, CommitResult, Priced } from '../types';
import { CustomerPicker } from './customer';
import { PaymentSheet } from './payment';
import { editableQty } from './sale_lines';
import { MAX_AMOUNT, MAX_QTY } from '../../../data/bounds';
import { can, currentContext, effectiveUser, ManagerApproval, svc, tx, txOr, withApproval, type ApprovedNow } from './shared';

export type DialogName = 'pay' | 'discount' | 'customer' | 'line' | 'floor' | 'clear' | null;

export function SaleDialogs(props: {
  dialog: DialogName;
  cart: Cart;
  priced: Priced;
  sel: number;
  setCart: (c: Cart) => void;
  open: (d: DialogName) => void;
  /** Closes the dialog and gives the scan field its focus back. */
  close: () => void;
  onDone: (r: CommitResult) => void;
}) {
  const { cart, sel, setCart, close } = props;
  switch (props.dialog) {
    case 'pay':
      return <PaymentSheet cart={cart} setCart={setCart} onClose={close} onDone={props.onDone} />;
    case 'discount':
      return (
        <DiscountDialog cart={cart} onClose={close}
          onSave={(pct, amt, approved, now) => {
            // Over the cap, the whole discount is given and an approval request goes with the sale
            // (approved already when a manager typed their PIN for it here).
            const next = svc().setDiscount(cart, pct, amt);
            const asked = approved ? { ...next, discount: { ...next.discount, approved: true } } : next;
            setCart(now ? withApproval(asked, now) : asked);
            close();
          }} />
      );
    case 'customer':
      return <CustomerPicker onClose={close} onPick={(c) => { setCart(svc().setCustomer(cart, c)); close(); }} />;
    case 'line': {
      const line = cart.lines[sel];
      if (!line) return null;
      return (
        <LineDialog line={line} onClose={close}
          onSave={(qty, price, months) => {
            let next = cart;
            if (editableQty(line)) next = svc().setQty(next, sel, qty);
            if (qty > 0 || !editableQty(line)) {
              next = svc().setPrice(next, sel, price);
              if (line.kind === 'unit' && months !== null) next = svc().setWarranty(next, sel, months);
            }
            setCart(next);
            close();
          }} />
      );
    }
    case 'floor':
      return (
        <FloorDialog priced={props.priced} onClose={close}
          onConfirm={(approved) => {
            const next = svc().setFloorOverride(cart, true);
            setCart(approved ? withApproval(next, approved) : next);
            props.open('pay');
          }} />
      );
    case 'clear':
      return (
        <Dialog title={tx('sale.ui.clearQ')} onClose={() => props.open(null)} testId="clear-dialog"
          actions={<>
            <button type="button" class="btn" onClick={() => props.open(null)}>{tx('sale.ui.cancel')}</button>
            <button type="button" class="btn danger" data-testid="clear-yes" data-autofocus="" onClick={() => {
              setCart(svc().newTab(currentContext()));
              close();
            }}>{tx('sale.ui.clear')}</button>
          </>}>
          <p>{tx('sale.ui.clearHint', { n: cart.lines.length })}</p>
        </Dialog>
      );
    default:
      return null;
  }
}

/**
 * The cart's discount as a percent, an amount or both. The percent is read
 * from either keyboard ("۱۰" from a Sorani keyboard is 10 %); text that is
 * not a number is marked and cannot be saved, never read as 0.
 */
function DiscountDialog(props: { cart: Cart; onClose: () => void; onSave: (pct: number, amount: number, approved: boolean, now?: ApprovedNow) => void }) {
  const [asking, setAsking] = useState(false);
  const [pct, setPct] = useState(String(props.cart.discount.pct || ''));
  const [amt, setAmt] = useState<number | null>(props.cart.discount.amount || null);
  const typed = readNumber(pct);
  const bad = typed !== null && Number.isNaN(typed);
  const pctNum = typed === null || bad ? 0 : Math.min(100, Math.max(0, typed));
  const amtNum = amt ?? 0;
  // An amount past what a shop takes is refused where it is typed; the sheet keeps the last sound total.
  let trial = svc().priceCart(props.cart, currentContext());
  let tooLarge = '';
  try {
    trial = svc().priceCart(svc().setDiscount(props.cart, pctNum, amtNum), currentContext());
  } catch (e) {
    tooLarge = errorText(e);
  }
  const blocked = bad || tooLarge !== '';
  const save = () => { if (!blocked) props.onSave(pctNum, amtNum, false); };
  const ask = () => { if (!blocked) props.onSave(pctNum, amtNum, true); };
  if (asking && !blocked) {
    return (
      <ManagerApproval approvalKey={trial.discountCapBy ?? 'discountMaxPct'} requester={{ id: String(currentContext().stamp.userId ?? '') }}
        onClose={() => setAsking(false)} onApproved={(a) => props.onSave(pctNum, amtNum, true, a)}>
        <p>{tx('sale.ui.discountTaken')}: <b>{money(trial.discountWanted)}</b></p>
      </ManagerApproval>
    );
  }
  return (
    <Dialog title={tx('sale.ui.discount')} onClose={props.onClose} testId="discount-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="discount-save" disabled={blocked} onClick={save}>{tx('sale.ui.save')}</button>
      </>}>
      <form class="sl-form" onSubmit={(e) => { e.preventDefault(); save(); }}>
        <div class="sl-two">
          <Field label={tx('sale.ui.discountPct')}>
            <input class="input amount sl-amount" inputMode="decimal" dir="ltr" value={pct} data-autofocus="" data-testid="discount-pct"
              aria-invalid={bad ? 'true' : undefined} onInput={(e) => setPct((e.target as HTMLInputElement).value)} />
          </Field>
          <Field label={tx('sale.ui.discountAmount')}>
            <AmountInput value={amt} onChange={setAmt} testId="discount-amount" class="sl-amount" />
          </Field>
        </div>
        {tooLarge ? <p class="sl-note warn" data-testid="discount-error">{tooLarge}</p> : null}
        <p>{tx('sale.ui.discountTaken')}: <b data-testid="discount-taken">{money(trial.discount)}</b> · {tx('sale.ui.total')}: <b>{money(trial.total)}</b></p>
        {trial.flags.overDiscountCeiling ? (
          <div class="sl-note warn" data-testid="discount-over">
            <p>{tx('sale.ui.discountCapped', { cap: trial.discountCap ?? 0 })}</p>
            <div class="row">
              <button type="button" class="btn" data-testid="discount-ask" onClick={ask}>{tx('sale.ui.discountAsk', { wanted: trial.discountWanted })}</button>
              <button type="button" class="btn primary" data-testid="discount-approve-now" onClick={() => setAsking(true)}>{t('approveNow.ask')}</button>
            </div>
          </div>
        ) : null}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

/** One line: its quantity (0 takes it off), its price for those allowed, a device's warranty months. */
function LineDialog(props: { line: CartLine; onClose: () => void; onSave: (qty: number, price: number, months: number | null) => void }) {
  const l = props.line;
  const qtyOk = editableQty(l);
  const [qty, setQty] = useState<number | null>(l.qty);
  const [price, setPrice] = useState<number | null>(l.price);
  const [months, setMonths] = useState<number | null>(l.warrantyMonths ?? null);
  const priceRight = can(effectiveUser(), 'sellPrice') || can(effectiveUser(), 'priceOverride');
  // A quantity or price left blank or typed wrong keeps the line as it is rather than zeroing it.
  const tooLarge = (qtyOk && (qty ?? 0) > MAX_QTY) ? errorText(new Error('QTY_TOO_LARGE')) : (price ?? 0) > MAX_AMOUNT ? errorText(new Error('AMOUNT_TOO_LARGE')) : '';
  const ok = (!qtyOk || qty !== null) && price !== null && !tooLarge;
  const save = () => { if (ok) props.onSave(qty ?? l.qty, price ?? l.price, months); };
  return (
    <Dialog title={l.name} onClose={props.onClose} testId="line-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="line-save" disabled={!ok} onClick={save}>{tx('sale.ui.save')}</button>
      </>}>
      <form class="sl-form" onSubmit={(e) => { e.preventDefault(); save(); }}>
        {qtyOk ? (
          <Field label={tx('sale.ui.col.qty')} hint={tx('sale.ui.qtyZero')}>
            <AmountInput value={qty} onChange={setQty} testId="line-qty" autoFocus class="sl-amount" />
          </Field>
        ) : null}
        <Field label={tx('sale.ui.col.price')} hint={l.floor ? tx('sale.ui.floorIs', { floor: l.floor }) : undefined}>
          {priceRight ? <AmountInput value={price} onChange={setPrice} testId="line-price" autoFocus={!qtyOk} class="sl-amount" />
            : <b>{money(l.price)}</b>}
        </Field>
        {tooLarge ? <p class="sl-note warn" data-testid="line-error">{tooLarge}</p> : null}
        {l.kind === 'unit' ? (
          <Field label={tx('sale.ui.warrantyMonths')}>
            <AmountInput value={months} onChange={setMonths} testId="line-warranty" class="sl-amount" />
          </Field>
        ) : null}
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

/**
 * Selling under the floor price: a user allowed to confirms the list; anyone
 * else has a manager approve it here, or parks the sale until one comes.
 */
function FloorDialog(props: { priced: Priced; onClose: () => void; onConfirm: (approved: ApprovedNow | null) => void }) {
  const allowed = can(effectiveUser(), 'priceOverride');
  const [asking, setAsking] = useState(false);
  const list = (
    <ul class="sl-floor">
      {props.priced.flags.minPrice.map((m) => (
        <li key={m.refId}><b>{m.name}</b> <span>{amount(m.netUnit)}</span> <span class="muted">{tx('sale.ui.floorIs', { floor: m.floor })}</span></li>
      ))}
    </ul>
  );
  if (asking) {
    return (
      <ManagerApproval approvalKey="priceOverride" requester={{ id: String(currentContext().stamp.userId ?? '') }}
        onClose={() => setAsking(false)} onApproved={(a) => props.onConfirm(a)}>
        <p>{txOr('sale.underFloor', 'sale.ui.underFloor')}</p>
        {list}
      </ManagerApproval>
    );
  }
  return (
    <Dialog title={txOr('sale.sellAnyway', 'sale.ui.sellAnyway')} onClose={props.onClose} testId="floor-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        {allowed ? (
          <button type="button" class="btn danger" data-testid="floor-yes" data-autofocus="" onClick={() => props.onConfirm(null)}>{tx('sale.ui.sellAnywayYes')}</button>
        ) : (
          <button type="button" class="btn primary" data-testid="floor-ask" data-autofocus="" onClick={() => setAsking(true)}>{t('approveNow.ask')}</button>
        )}
      </>}>
      <p>{txOr('sale.underFloor', 'sale.ui.underFloor')}{allowed ? null : ' ' + txOr('deny.needApproval', 'sale.ui.needApproval')}</p>
      {list}
      {allowed ? null : <p class="muted">{tx('sale.ui.floorAsk')}</p>}
    </Dialog>
  );
}
