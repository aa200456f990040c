/*
 * What the customers, money and instalment screens share: their text
 * lookup, the service, the current action context, lists that reload when
 * the records they show change, and the small widgets they have in common.
 */
import { textsOf } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { customersService } from '../service';
import { ROWS } from '../texts';
import { typedAmount } from '../../../kit/loaded';
export { typedAmount, useLoaded } from '../../../kit/loaded';

export const tx = textsOf(ROWS);
export const svc = () => customersService();
export { can, currentContext, effectiveUser };


/** An amount field: digits only, grouped as typed, left to right. */
export function AmountInput(props: { value: number; onChange: (n: number) => void; testId?: string; autofocus?: boolean; label?: string }) {
  return (
    <input class="input cu-amount" inputMode="numeric" autoComplete="off" dir="ltr" data-testid={props.testId}
      aria-label={props.label} autoFocus={props.autofocus} data-autofocus={props.autofocus ? '' : undefined}
      value={props.value ? props.value.toLocaleString('en-US') : ''}
      onInput={(e) => props.onChange(typedAmount((e.target as HTMLInputElement).value))} />
  );
}

export function Tabs<T extends string>(props: { value: T; tabs: Array<[T, string]>; onChange: (v: T) => void }) {
  return (
    <nav class="tabs cu-tabs">
      {props.tabs.map(([k, label]) => (
        <a key={k} href="#" aria-current={props.value === k ? 'page' : undefined} data-testid={'tab-' + k}
          onClick={(e) => { e.preventDefault(); props.onChange(k); }}>{label}</a>
      ))}
    </nav>
  );
}

/** A figure at the top of a screen: a label over its value. */
export function Figure(props: { label: string; value: string; tone?: 'bad' | 'good'; testId?: string }) {
  return (
    <div class={'cu-figure' + (props.tone ? ' ' + props.tone : '')} data-testid={props.testId}>
      <span class="muted">{props.label}</span>
      <b>{props.value}</b>
    </div>
  );
}
