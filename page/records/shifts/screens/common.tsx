/*
 * Pieces the shift, expense and cash-box screens share: reading amounts
 * typed on either keyboard, a loader that reloads on bus events, and the
 * money figure blocks.
 */
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { money } from '../../../kit/text';
import './shifts.css';

/**
 * A typed amount as a number: Arabic-Indic and Persian digits read as
 * digits, thousands separators and spaces ignored. Blank is null; anything
 * else that is not a number is NaN, so the service refuses it.
 */
export function readAmount(text: string): number | null {
  const s = String(text ?? '')
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0))
    .replace(/[,\u066C\u060C\s]/g, '');
  if (s === '') return null;
  return /^\d+$/.test(s) ? Number(s) : NaN;
}

/** Loads with `fn` now and again whenever one of `topics` is emitted. */
export function useLoaded<T>(topics: string[], fn: () => Promise<T>, deps: unknown[] = []): [T | null, () => void] {
  const [value, setValue] = useState<T | null>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    let alive = true;
    const load = () => void fn().then((v) => alive && setValue(v), () => {});
    load();
    const off = subscribe(topics, load);
    return () => {
      alive = false;
      off();
    };
  }, [...deps, tick]);
  return [value, () => setTick((n) => n + 1)];
}

/** A labelled figure: a label over a large amount. */
export function Figure(props: { label: ComponentChildren; value: number; tone?: 'good' | 'bad' | 'warn'; testId?: string }) {
  return (
    <div class={'sh-figure' + (props.tone ? ' ' + props.tone : '')} data-testid={props.testId}>
      <span class="l">{props.label}</span>
      <span class="v">{money(props.value)}</span>
    </div>
  );
}

/** An amount field that accepts digits of both keyboards. */
export function AmountInput(props: { value: string; onInput: (v: string) => void; testId?: string; autoFocus?: boolean; label?: string }) {
  return (
    <input class="input sh-amount" inputMode="numeric" autoComplete="off" value={props.value} data-testid={props.testId}
      aria-label={props.label} data-autofocus={props.autoFocus ? '' : undefined}
      onInput={(e) => props.onInput((e.target as HTMLInputElement).value)} />
  );
}
