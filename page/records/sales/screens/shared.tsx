/*
 * What the sale, invoices and returns screens share: their text lookup, the
 * sales service, records that reload when the bus says they changed, the
 * amount field and the small pieces of display they have in common.
 */
import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { hasText, t, textsOf } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { saleError, salesService, SALE_TEXT_ROWS, type SalesService } from '..';
import { UI_TEXTS } from '../screen_texts';
import './sales.css';
import { typedAmount } from '../../../kit/loaded';
export { typedAmount, useLoaded } from '../../../kit/loaded';

const both = [...SALE_TEXT_ROWS, ...UI_TEXTS];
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

/** A failure of the selling engine or of a screen's input, in words. */
export const errorText = (e: unknown): string => saleError(e);
export { can, currentContext, effectiveUser, hasText };


/** An amount field: digits only, grouped as typed, left to right. */
export function AmountInput(props: {
  value: number; onChange: (n: number) => void; testId?: string; autofocus?: boolean; label?: string;
  placeholder?: string; onEnter?: () => void; big?: boolean;
}) {
  return (
    <input class={'input sl-amount' + (props.big ? ' big' : '')} inputMode="numeric" autoComplete="off" dir="ltr"
      data-testid={props.testId} aria-label={props.label} autoFocus={props.autofocus}
      data-autofocus={props.autofocus ? '' : undefined} placeholder={props.placeholder}
      value={props.value ? props.value.toLocaleString('en-US') : ''}
      onFocus={(e) => (e.target as HTMLInputElement).select()}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && props.onEnter) {
          e.preventDefault();
          props.onEnter();
        }
      }}
      onInput={(e) => props.onChange(typedAmount((e.target as HTMLInputElement).value))} />
  );
}

/** A keyboard key as the screens show it beside the button it presses. */
export function Kbd(props: { k: string }) {
  return <kbd class="sl-kbd" dir="ltr">{props.k}</kbd>;
}

/** A label over its figure. */
export function Figure(props: { label: string; value: ComponentChildren; tone?: 'bad' | 'good' | 'big'; testId?: string }) {
  return (
    <div class={'sl-figure' + (props.tone ? ' ' + props.tone : '')} data-testid={props.testId}>
      <span class="l">{props.label}</span>
      <b class="v">{props.value}</b>
    </div>
  );
}

/** Runs a submit once at a time and keeps its failure to show. */
export function useRun() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const inFlight = useRef(false);
  async function run(fn: () => Promise<void>): Promise<void> {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError(null);
    try {
      await fn();
    } catch (e) {
      setError(e);
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  }
  return { busy, error, setError, run };
}

export function Failure(props: { error: unknown; text?: (e: unknown) => string }) {
  if (!props.error) return null;
  return <p class="sl-error" role="alert" data-testid="form-error">{(props.text ?? errorText)(props.error)}</p>;
}

/** The label of a tender method: the engine's or the shared text when there is one. */
export function tenderLabel(method: string): string {
  return txOr('tender.' + method, 'sale.ui.tender.' + method);
}

/** Methods that need a reference (a card slip, a wallet transfer number). */
export const REF_METHODS: readonly string[] = ['card', 'fib', 'fastpay', 'zaincash', 'qicard'];
