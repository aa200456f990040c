/*
 * Small controls shared by the frame's screens: switch, segmented choice,
 * labelled field, dialog and the product mark.
 */
import type { ComponentChildren, SVGAttributes } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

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

export function Field(props: {
  label: ComponentChildren;
  hint?: ComponentChildren;
  children: ComponentChildren;
}) {
  return (
    <label class="field">
      <span class="label">{props.label}</span>
      {props.children}
      {props.hint ? <span class="hint">{props.hint}</span> : null}
    </label>
  );
}

/** A modal dialog; the page marks itself so route focus and Backspace leave it alone. */
export function Dialog(props: { title: ComponentChildren; children: ComponentChildren; onClose: () => void; testId?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    document.documentElement.dataset.dialog = 'open';
    ref.current?.focus();
    return () => {
      delete document.documentElement.dataset.dialog;
    };
  }, []);
  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <div class="card dialog" role="dialog" aria-modal="true" tabIndex={-1} ref={ref} data-testid={props.testId}
        onKeyDown={(e) => e.key === 'Escape' && props.onClose()}>
        <h2>{props.title}</h2>
        {props.children}
      </div>
    </div>
  );
}

/** The product mark: a rounded tile with braces around a phone. */
export function Mark(props: SVGAttributes<SVGSVGElement>) {
  return (
    <svg viewBox="0 0 64 64" aria-hidden="true" {...props}>
      <defs>
        <linearGradient id="mk-g" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#4C86FF" />
          <stop offset="1" stop-color="#1B3FB8" />
        </linearGradient>
      </defs>
      <g class="mark-shape">
        <rect x="2" y="2" width="60" height="60" rx="16" fill="url(#mk-g)" />
        <path d="M20 18c-4 0-5 2-5 5v5c0 2-1 4-4 4 3 0 4 2 4 4v5c0 3 1 5 5 5" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
        <path d="M44 18c4 0 5 2 5 5v5c0 2 1 4 4 4-3 0-4 2-4 4v5c0 3-1 5-5 5" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
        <rect x="25" y="16" width="14" height="32" rx="3.5" fill="none" stroke="#fff" stroke-width="3.2" />
        <path d="M30 42.5h4" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
      </g>
    </svg>
  );
}
