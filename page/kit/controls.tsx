/*
 * Small controls every screen shares: a switch, a segmented choice and a
 * labelled field. Each target is at least 44 px high (a thumb on a till) and
 * laid out with logical sides, so right to left needs nothing extra.
 */
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import './kit.css';

export function Switch(props: {
  checked: boolean;
  onChange: (on: boolean) => void;
  label: ComponentChildren;
  hint?: ComponentChildren;
  disabled?: boolean;
  testId?: string;
}) {
  const { checked, onChange, label, hint, disabled, testId } = props;
  return (
    <div
      class="switch" role="switch" tabIndex={disabled ? -1 : 0} aria-checked={checked ? 'true' : 'false'}
      aria-disabled={disabled ? 'true' : undefined} data-testid={testId}
      onClick={() => !disabled && onChange(!checked)}
      onKeyDown={(e) => {
        if (!disabled && (e.key === ' ' || e.key === 'Enter')) {
          e.preventDefault();
          onChange(!checked);
        }
      }}
    >
      <span class="track" />
      <span class="text">
        <b>{label}</b>
        {hint ? <small>{hint}</small> : null}
      </span>
    </div>
  );
}

/** One choice out of a few, shown side by side (pressed = chosen). */
export function Seg<T extends string>(props: {
  value: T;
  options: { value: T; label: ComponentChildren; testId?: string }[];
  onChange: (v: T) => void;
  label?: string;
}) {
  return (
    <div class="seg" role="group" aria-label={props.label}>
      {props.options.map((o) => (
        <button type="button" key={o.value} aria-pressed={o.value === props.value ? 'true' : 'false'}
          data-testid={o.testId} onClick={() => props.onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** A label over its control, with an optional hint and error under it. */
export function Field(props: {
  label: ComponentChildren;
  hint?: ComponentChildren;
  error?: ComponentChildren;
  children: ComponentChildren;
}) {
  return (
    <label class="field">
      <span class="label">{props.label}</span>
      {props.children}
      {props.hint ? <span class="hint">{props.hint}</span> : null}
      {props.error ? <span class="error-text" role="alert">{props.error}</span> : null}
    </label>
  );
}

export interface MenuItem {
  id: string;
  label: ComponentChildren;
  onSelect: () => void;
  /** A step that cannot be undone at a tap (disabling an account): red words, never a red block. */
  danger?: boolean;
  testId?: string;
}

/**
 * One button that opens a row's actions as a list of large targets, in place
 * of a row of small buttons. The list floats over the page (so a scrolling
 * table never clips it), takes the focus, and closes on Escape, on a tap
 * elsewhere and after a choice.
 */
export function RowMenu(props: { label: string; items: readonly MenuItem[]; testId?: string }) {
  const [at, setAt] = useState<{ top: number; left: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!at) return;
    const first = list.current?.querySelector<HTMLElement>('button');
    first?.focus();
    const away = (e: Event) => {
      if (!list.current?.contains(e.target as Node) && !button.current?.contains(e.target as Node)) setAt(null);
    };
    document.addEventListener('pointerdown', away, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('pointerdown', away, true);
      window.removeEventListener('resize', close);
    };
  }, [at]);
  const close = () => setAt(null);
  const open = () => {
    const r = button.current!.getBoundingClientRect();
    // Room for the list: keep it inside the window on every side.
    const width = 240;
    const height = props.items.length * 52 + 12;
    const left = Math.max(8, Math.min(r.left, window.innerWidth - width - 8));
    const below = r.bottom + 4;
    const top = below + height <= window.innerHeight - 8 ? below : Math.max(8, r.top - height - 4);
    setAt({ top, left });
  };
  if (props.items.length === 0) return null;
  return (
    <>
      <button type="button" class="btn icon row-menu-btn" ref={button} aria-haspopup="menu" aria-expanded={at ? 'true' : 'false'}
        aria-label={props.label} title={props.label} data-testid={props.testId} onClick={() => (at ? close() : open())}>
        <span aria-hidden="true">⋯</span>
      </button>
      {at ? (
        <div class="row-menu" role="menu" ref={list} style={{ top: `${at.top}px`, left: `${at.left}px` }}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              close();
              button.current?.focus();
              return;
            }
            if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
            e.preventDefault();
            const items = [...(list.current?.querySelectorAll<HTMLElement>('button') ?? [])];
            const i = items.indexOf(document.activeElement as HTMLElement);
            items[(i + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length]?.focus();
          }}>
          {props.items.map((it) => (
            <button type="button" role="menuitem" key={it.id} class={it.danger ? 'danger' : ''} data-testid={it.testId}
              onClick={() => { close(); it.onSelect(); }}>
              {it.label}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}
