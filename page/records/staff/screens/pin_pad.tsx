/*
 * The PIN keypad. Digits come from its buttons or the keyboard, where
 * Arabic-Indic and Persian digits count as the digits they are (a till's
 * keyboard is often set to Kurdish or Arabic). Once the PIN reaches its
 * length it is handed over and the pad clears.
 */
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { digitOf } from '../pin';
import { tt } from '../tt';
import './staff.css';

export interface PinPadProps {
  length: number;
  onComplete: (pin: string) => unknown;
  disabled?: boolean;
  /** Listen to the keyboard (only one pad on screen should). */
  keyboard?: boolean;
  testId?: string;
  label?: string;
}

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'clear', '0', 'back'] as const;

export function PinPad(props: PinPadProps) {
  const [pin, setPin] = useState('');
  const pinRef = useRef('');
  const busy = useRef(false);
  const propsRef = useRef(props);
  propsRef.current = props;

  const set = (v: string) => {
    pinRef.current = v;
    setPin(v);
  };

  const press = async (key: string) => {
    const p = propsRef.current;
    if (p.disabled || busy.current) return;
    if (key === 'clear') return set('');
    if (key === 'back') return set(pinRef.current.slice(0, -1));
    const d = digitOf(key);
    if (d === null || pinRef.current.length >= p.length) return;
    const next = pinRef.current + d;
    set(next);
    if (next.length === p.length) {
      busy.current = true;
      try {
        await p.onComplete(next);
      } finally {
        busy.current = false;
        set('');
      }
    }
  };

  // Listening from layout time: a pad that replaces another (the second PIN
  // of a claim) must not miss keys typed the moment it appears.
  useLayoutEffect(() => {
    if (props.keyboard === false) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const target = e.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA')) return;
      if (e.key === 'Backspace') {
        e.preventDefault();
        e.stopPropagation();
        void press('back');
      } else if (e.key === 'Escape') {
        void press('clear');
      } else if (digitOf(e.key) !== null) {
        e.preventDefault();
        void press(e.key);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [props.keyboard]);

  return (
    <div class="pinpad" data-testid={props.testId ?? 'pinpad'} aria-disabled={props.disabled ? 'true' : 'false'}
      role="group" aria-label={props.label ?? tt('signin.pin')}>
      <div class="dots" aria-live="polite" aria-label={`${pin.length} / ${props.length}`} data-filled={pin.length}>
        {Array.from({ length: props.length }, (_, i) => <span key={i} class={i < pin.length ? 'on' : ''} />)}
      </div>
      <div class="keypad">
        {KEYS.map((k) => (
          <button type="button" key={k} data-key={k} disabled={props.disabled}
            aria-label={k === 'back' ? tt('signin.back') : k === 'clear' ? tt('signin.clear') : k}
            onClick={() => void press(k)}>
            {k === 'back' ? '⌫' : k === 'clear' ? tt('signin.clear') : k}
          </button>
        ))}
      </div>
    </div>
  );
}
