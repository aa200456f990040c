/*
 * What the buying screens share: the service, the signed-in user's rights,
 * the masked money of users who may not see what the shop owes, and the
 * dialog that pays a company.
 */
import { useState } from 'preact/hooks';
import { AmountInput, Dialog, ErrorLine, Field, Seg, money, useAction } from '../../../kit';
import { can, currentContext, effectiveUser, moduleOn } from '../../staff';
import { buyingService } from '../index';
import type { PayFrom } from '../types';
import { tx } from '../tx';
import './buying.css';

export { can, currentContext, effectiveUser, tx };
export const svc = buyingService;

export const MASK = '•••';

/** Money a user may see only with the companies' money right. */
export function owed(n: number, see: boolean): string {
  return see ? money(n) : MASK;
}

/** The sources a payment may come from for this user: the drawer while its module is on, the cash box while its is. */
export function paySources(): PayFrom[] {
  const out: PayFrom[] = [];
  if (moduleOn('drawer')) out.push('drawer');
  if (moduleOn('vorn')) out.push('box');
  return out;
}

export function PayDialog(props: { companyId: string; name: string; owing: number; purchaseId?: string | null; onClose: () => void; onPaid?: (amount: number) => void }) {
  const sources = paySources();
  const [from, setFrom] = useState<PayFrom>(sources[0] ?? 'drawer');
  const [value, setValue] = useState<number | null>(null);
  const [note, setNote] = useState('');
  const act = useAction();
  const pay = act.submit(async () => {
    await svc().pay({ companyId: props.companyId, amount: value ?? NaN, from, purchaseId: props.purchaseId ?? null, note }, currentContext());
    props.onPaid?.(value ?? 0);
    props.onClose();
  });
  return (
    <Dialog title={tx('buy.payTitle', { name: props.name })} onClose={props.onClose} testId="pay-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('buy.cancel')}</button>
        <button type="submit" form="pay-form" class="btn primary" data-testid="pay-save" disabled={act.busy || !value}>{tx('buy.paySave')}</button>
      </>}>
      <form id="pay-form" class="by-form" onSubmit={pay}>
        <p class="muted" data-testid="pay-owing">{tx('buy.payOwing', { amount: money(props.owing) })}</p>
        <Field label={tx('buy.payAmount')}>
          <div class="row">
            <AmountInput value={value} onChange={setValue} testId="pay-amount" autoFocus class="grow" />
            <button type="button" class="btn" data-testid="pay-half" onClick={() => setValue(Math.round(props.owing / 2))}>{tx('buy.payHalf')}</button>
            <button type="button" class="btn" data-testid="pay-all" onClick={() => setValue(props.owing)}>{tx('buy.payAll')}</button>
          </div>
        </Field>
        {sources.length > 1 ? (
          <Seg value={from} onChange={setFrom} label={tx('buy.payFrom')}
            options={sources.map((s) => ({ value: s, label: tx('buy.from.' + s), testId: 'pay-from-' + s }))} />
        ) : null}
        <Field label={tx('buy.payNote')}>
          <input class="input" value={note} data-testid="pay-note" onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={act.error} />
      </form>
    </Dialog>
  );
}

/** Whether this user may see what the shop owes its suppliers. */
export function seesMoney(): boolean {
  return can(effectiveUser(), 'compMoney');
}
