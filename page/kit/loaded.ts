/*
 * Two small pieces every module's screens need: a store read that follows
 * the bus, and digits typed in any script read as a whole number.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../data/bus';

/** A value read from the store, read again whenever one of `topics` changes. */
export function useLoaded<T>(topics: string[], read: () => Promise<T>, deps: unknown[] = []): { value: T | null; reload: () => void } {
  const [value, setValue] = useState<T | null>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    let alive = true;
    read().then((v) => { if (alive) setValue(v); }, (e) => console.error('[screen] load failed', e));
    return () => { alive = false; };
  }, [tick, ...deps]);
  useEffect(() => subscribe(topics, () => setTick((n) => n + 1)), []);
  return { value, reload: () => setTick((n) => n + 1) };
}

/** Digits typed in any script (Arabic-Indic and Persian included), as a whole number (0 when none). */
export function typedAmount(s: string): number {
  const d = s.replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (c) => String(c.charCodeAt(0) & 0xf)).replace(/[^\d]/g, '');
  return d ? Number(d) : 0;
}
