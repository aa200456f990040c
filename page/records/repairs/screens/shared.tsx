/*
 * What the bench and warranty screens share: their text lookup, the
 * service, the action context, lists that reload when their records
 * change, form plumbing and small widgets.
 */
import { useState } from 'preact/hooks';
import { errorText, textsOf } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { repairsService } from '../service';
import { ROWS } from '../texts';
import { typedAmount as typedNumber } from '../../../kit/loaded';
export { typedAmount as typedNumber, useLoaded } from '../../../kit/loaded';

export const tx = textsOf(ROWS);
export const svc = () => repairsService();
export { can, currentContext, effectiveUser };
export const MASK = '•••';


/** An amount field: digits only, grouped as typed, left to right. */
export function AmountInput(props: { value: number; onChange: (n: number) => void; testId?: string; autofocus?: boolean; label?: string }) {
  return (
    <input class="input rp-amount" inputMode="numeric" autoComplete="off" dir="ltr" data-testid={props.testId}
      aria-label={props.label} data-autofocus={props.autofocus ? '' : undefined}
      value={props.value ? props.value.toLocaleString('en-US') : ''}
      onInput={(e) => props.onChange(typedNumber((e.target as HTMLInputElement).value))} />
  );
}

export function Tabs<T extends string>(props: { value: T; tabs: Array<[T, string]>; onChange: (v: T) => void }) {
  return (
    <nav class="tabs rp-tabs">
      {props.tabs.map(([k, label]) => (
        <a key={k} href="#" aria-current={props.value === k ? 'page' : undefined} data-testid={'tab-' + k}
          onClick={(e) => { e.preventDefault(); props.onChange(k); }}>{label}</a>
      ))}
    </nav>
  );
}

export function Figure(props: { label: string; value: string; tone?: 'bad' | 'good'; testId?: string }) {
  return (
    <div class={'rp-figure' + (props.tone ? ' ' + props.tone : '')} data-testid={props.testId}>
      <span class="muted">{props.label}</span>
      <b>{props.value}</b>
    </div>
  );
}

export function Failure(props: { error: unknown }) {
  return props.error ? <p class="rp-error" role="alert" data-testid="form-error">{errorText(props.error)}</p> : null;
}

/** Runs a form's submit once at a time and keeps its failure to show. */
export function useSubmit(run: () => Promise<void>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const submit = async (e?: Event) => {
    e?.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await run();
    } catch (err) {
      setError(err);
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, submit };
}

export function Actions(props: { onClose: () => void; form: string; busy?: boolean; label: string; danger?: boolean; testId?: string }) {
  return (
    <>
      <button type="button" class="btn" onClick={props.onClose}>{tx('states.cancel')}</button>
      <button type="submit" form={props.form} class={'btn ' + (props.danger ? 'danger' : 'primary')} disabled={props.busy}
        data-testid={props.testId}>{props.label}</button>
    </>
  );
}
