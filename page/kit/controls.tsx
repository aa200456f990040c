/*
 * Small controls every screen shares: a switch, a segmented choice and a
 * labelled field. Each target is at least 44 px high (a thumb on a till) and
 * laid out with logical sides, so right to left needs nothing extra.
 */
import type { ComponentChildren } from 'preact';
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
