/*
 * The pieces every form and summary on a screen is built from: an amount
 * field that reads both keyboards, a labelled figure, the line that says why
 * an action failed, tabs, and the hook that runs a form's action once at a
 * time. One of each, so a fix (a digit set, a double submit) lands once.
 */
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { foldDigits, readWhole } from '../data/record';
import { errorText } from './text';
import './kit.css';

/** What an amount field's text stands for: a whole number not below 0, else null (blank or typed wrong). */
export function amountOf(text: string): number | null {
  const n = readWhole(text);
  return n === null || Number.isNaN(n) || n < 0 ? null : n;
}

/** An amount as the field shows it: grouped Western digits, left to right. */
export function amountText(n: number | null): string {
  return n === null ? '' : n.toLocaleString('en-US');
}

/**
 * An amount field. It takes Western, Arabic-Indic and Extended (Sorani)
 * digits with separators, shows a good amount grouped as it is typed, and
 * keeps text it cannot read as typed, marked invalid, while its value is
 * null, so nothing typed is thrown away and a wrong amount is never guessed.
 */
export function AmountInput(props: {
  value: number | null;
  onChange: (n: number | null) => void;
  testId?: string;
  label?: string;
  autoFocus?: boolean;
  placeholder?: string;
  /** Enter in the field (the sale's pay-and-finish). */
  onEnter?: () => void;
  /** Extra classes (a module's size or layout). */
  class?: string;
  disabled?: boolean;
  id?: string;
}) {
  const [text, setText] = useState(() => amountText(props.value));
  // A value set from outside (a "pay all" button, a reset) replaces the text.
  useEffect(() => {
    if (amountOf(text) !== props.value) setText(amountText(props.value));
  }, [props.value]);
  const bad = text.trim() !== '' && amountOf(text) === null;
  return (
    <input class={'input amount' + (props.class ? ' ' + props.class : '')} inputMode="numeric" autoComplete="off" dir="ltr"
      id={props.id} data-testid={props.testId} aria-label={props.label} aria-invalid={bad ? 'true' : undefined}
      autoFocus={props.autoFocus} data-autofocus={props.autoFocus ? '' : undefined} placeholder={props.placeholder}
      disabled={props.disabled} value={text}
      onFocus={(e) => (e.target as HTMLInputElement).select()}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && props.onEnter) {
          e.preventDefault();
          props.onEnter();
        }
      }}
      onInput={(e) => {
        const el = e.target as HTMLInputElement;
        const n = amountOf(el.value);
        const shown = n === null ? el.value : amountText(n);
        // Write it back at once: the same state twice would not re-render, and
        // the typed separator would stay on screen.
        if (el.value !== shown) el.value = shown;
        setText(shown);
        props.onChange(n);
      }} />
  );
}

/**
 * A typed day as the field holds it: "year-month-day" with the digits of
 * either keyboard and "/" or "." between, read to the canonical
 * "2026-12-15"; null when it is no real calendar day.
 */
export function dayOf(text: string): string | null {
  const m = /^\s*(\d{4})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,2})\s*$/.exec(foldDigits(String(text ?? '')));
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = new Date(y, mo - 1, d, 12);
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d) return null;
  return `${y}-${String(mo).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}

/** The day `days` after a canonical day (before, for a negative count). */
export function dayAfter(day: string, days: number): string {
  const [y, m, d] = day.split('-').map(Number);
  const at = new Date(y!, m! - 1, d! + days, 12);
  return `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, '0')}-${String(at.getDate()).padStart(2, '0')}`;
}

/**
 * A day field written as every date on the page is (year-month-day, Western
 * digits, left to right), never in the browser's own date format, with a
 * day back and a day on under a thumb. The value is the canonical day, or
 * the text as typed while it is no day yet (marked invalid); `min` and `max`
 * bound the steps.
 */
export function DateInput(props: {
  value: string;
  onChange: (day: string) => void;
  testId?: string;
  label?: string;
  min?: string;
  max?: string;
}) {
  const day = dayOf(props.value);
  const step = (by: number) => {
    let next = dayAfter(day ?? props.min ?? props.value, by);
    if (props.min && next < props.min) next = props.min;
    if (props.max && next > props.max) next = props.max;
    props.onChange(next);
  };
  return (
    <span class="date-input">
      <button type="button" class="btn icon" aria-label={props.label} tabIndex={-1} disabled={!day}
        data-testid={props.testId ? props.testId + '-back' : undefined} onClick={() => step(-1)}>−</button>
      <input class="input" dir="ltr" inputMode="numeric" autoComplete="off" placeholder="0000-00-00" value={props.value}
        aria-label={props.label} aria-invalid={props.value !== '' && !day ? 'true' : undefined} data-testid={props.testId}
        onInput={(e) => {
          const typed = (e.target as HTMLInputElement).value;
          props.onChange(dayOf(typed) ?? typed);
        }} />
      <button type="button" class="btn icon" aria-label={props.label} tabIndex={-1} disabled={!day}
        data-testid={props.testId ? props.testId + '-on' : undefined} onClick={() => step(1)}>+</button>
    </span>
  );
}

/** A label over its value: the figures at the top of a screen or a dialog. */
export function Figure(props: {
  label: ComponentChildren;
  value: ComponentChildren;
  tone?: 'good' | 'bad' | 'warn' | 'big';
  testId?: string;
  class?: string;
}) {
  return (
    <div class={'figure' + (props.tone ? ' ' + props.tone : '') + (props.class ? ' ' + props.class : '')} data-testid={props.testId}>
      <span class="l">{props.label}</span>
      <b class="v">{props.value}</b>
    </div>
  );
}

/** Why the last action failed, in words; nothing when it did not. */
export function ErrorLine(props: { error: unknown; text?: (e: unknown) => string; testId?: string }) {
  if (props.error === null || props.error === undefined || props.error === false) return null;
  return <p class="error-line" role="alert" data-testid={props.testId ?? 'form-error'}>{(props.text ?? errorText)(props.error)}</p>;
}

/** Tabs over a part of a screen; the chosen one is marked for the reader and the eye. */
export function Tabs<T extends string>(props: {
  value: T;
  tabs: readonly (readonly [T, ComponentChildren])[];
  onChange: (v: T) => void;
  label?: string;
  class?: string;
}) {
  return (
    <nav class={'tabs' + (props.class ? ' ' + props.class : '')} aria-label={props.label}>
      {props.tabs.map(([k, label]) => (
        <a key={k} href="#" aria-current={props.value === k ? 'page' : undefined} data-testid={'tab-' + k}
          onClick={(e) => { e.preventDefault(); props.onChange(k); }}>{label}</a>
      ))}
    </nav>
  );
}

export interface ActionState {
  busy: boolean;
  error: unknown;
}

/**
 * Runs a form's action once at a time: a second press while one runs does
 * nothing (a double tap must never post twice), and a failure is kept to
 * show. Plain so it is tested without a screen; `useAction` wraps it.
 */
export function createAction(publish: (s: ActionState) => void) {
  let busy = false;
  let error: unknown = null;
  const show = () => publish({ busy, error });
  return {
    /** True when `fn` ran and finished; false when it failed or another action was running. */
    async run(fn: () => Promise<unknown> | unknown): Promise<boolean> {
      if (busy) return false;
      busy = true;
      error = null;
      show();
      try {
        await fn();
        return true;
      } catch (e) {
        error = e ?? new Error('failed');
        return false;
      } finally {
        busy = false;
        show();
      }
    },
    setError(e: unknown): void {
      error = e;
      show();
    },
  };
}

/**
 * `createAction` for a screen: `{ busy, error, run, setError, submit, onSubmit }`.
 * `run(fn)` runs any action; `submit(fn)` makes a form's onSubmit running
 * `fn`; `onSubmit` is one running the action given here (the form's own).
 * Either prevents the form's default.
 */
export function useAction(action?: () => Promise<unknown> | unknown) {
  const [state, setState] = useState<ActionState>({ busy: false, error: null });
  const runner = useRef<ReturnType<typeof createAction> | null>(null);
  runner.current ??= createAction(setState);
  const a = runner.current;
  // The latest closure: a form's action reads the fields as they are now.
  const own = useRef(action);
  own.current = action;
  return {
    busy: state.busy,
    error: state.error,
    run: a.run,
    setError: a.setError,
    submit: (fn: () => Promise<unknown> | unknown) => (e?: Event) => {
      e?.preventDefault();
      void a.run(fn);
    },
    onSubmit: (e?: Event) => {
      e?.preventDefault();
      if (own.current) void a.run(own.current);
    },
  };
}
