/*
 * Two small pieces every module's screens need: a store read that follows
 * the bus, and digits typed in any script read as a whole number.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../data/bus';

/**
 * A value read from the store, read again whenever one of `topics` changes.
 * A failed read keeps the last value and sets `error` (a screen shows it
 * with `ErrorLine`); the next good read clears it.
 */
export function useLoaded<T>(topics: string[], read: () => Promise<T>, deps: unknown[] = []): { value: T | null; error: unknown; reload: () => void } {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    let alive = true;
    read().then(
      (v) => { if (alive) { setValue(v); setError(null); } },
      (e) => { if (alive) setError(e ?? new Error('failed')); console.error('[screen] load failed', e); },
    );
    return () => { alive = false; };
  }, [tick, ...deps]);
  useEffect(() => subscribe(topics, () => setTick((n) => n + 1)), []);
  return { value, error, reload: () => setTick((n) => n + 1) };
}

/** Digits typed in any script (Arabic-Indic and Persian included), as a whole number (0 when none). */
export function typedAmount(s: string): number {
  const d = s.replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (c) => String(c.charCodeAt(0) & 0xf)).replace(/[^\d]/g, '');
  return d ? Number(d) : 0;
}
