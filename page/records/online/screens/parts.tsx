/*
 * Pieces the storefront's tabs share: a market read that shows its failure
 * with a retry instead of an empty tab, the error texts of the rules and the
 * service, and an order's age and status.
 */
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { t } from '../../../kit';
import type { MarketAnswer } from '../market';
import { orderAge } from '../rules';

export interface MarketRead<T> {
  value: T | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/** One market read, run again when `deps` change or on `reload`; the latest answer wins. */
export function useMarket<T>(read: () => Promise<MarketAnswer>, deps: readonly unknown[]): MarketRead<T> {
  const [state, setState] = useState<{ value: T | null; error: string | null; loading: boolean }>({ value: null, error: null, loading: true });
  const seq = useRef(0);
  const run = useCallback(() => {
    const mine = ++seq.current;
    setState((s) => ({ ...s, loading: true }));
    void read().then((a) => {
      if (mine !== seq.current) return;
      setState(a.ok ? { value: a.data as T, error: null, loading: false } : { value: null, error: a.error ?? 'offline', loading: false });
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  useEffect(() => {
    run();
    return () => {
      seq.current++;
    };
  }, [run]);
  return { ...state, reload: run };
}

/** A failed read: the message and a way to try again. */
export function Failed(props: { error: string | null; onRetry: () => void; testId?: string }) {
  return (
    <div class="row on-failed" data-testid={props.testId ?? 'online-failed'}>
      <span class="on-error">{t('online.err.generic')}</span>
      <button type="button" class="btn" onClick={props.onRetry}>{t('online.retry')}</button>
    </div>
  );
}

/** The text of a rule's or the service's error code. */
export const errText = (code: string | null | undefined): string => (code ? t('online.err.' + code) : '');

/** The text of a market failure as the storefront shows it. */
export function marketErr(a: MarketAnswer, special: Record<string, string> = {}): string {
  const key = a.error ? special[a.error] : undefined;
  return t(key ?? 'online.err.generic');
}

export function ageText(createdAt: unknown, now = Date.now()): string {
  const at = typeof createdAt === 'number' ? createdAt : Date.parse(String(createdAt));
  if (!Number.isFinite(at)) return '';
  const a = orderAge(at, now);
  return t('online.age.' + a.unit, { n: a.n });
}

export function StatusPill(props: { status: string }) {
  const warn = props.status === 'pending';
  return <span class={'pill' + (warn ? ' warn' : '')} data-status={props.status}>{t('online.status.' + props.status)}</span>;
}
