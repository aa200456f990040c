/*
 * The guarded clock and the business day.
 *
 * `now()` never runs behind the last write: a till whose clock is set back
 * would otherwise date new records before older ones and break every
 * "latest first" list and the journal's order. The last write time lives in
 * local storage ("vorn-last-write-at") so it survives a restart.
 *
 * The business day starts at the shop's start hour (6 by default): a sale at
 * 00:30 belongs to the evening's day, so one trading night is one day.
 */
import { localStore, type KeyStore } from './storage';

export const DEFAULT_BUSINESS_DAY_START = 6;
export const LAST_WRITE_KEY = 'vorn-last-write-at';

export interface Skew { wall: number; lastWrite: number }

export interface ClockDeps {
  wall: () => number;
  storage: () => KeyStore;
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

function ymd(d: Date): string {
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** A whole hour 0..23 (fractions cut off); anything else gives the default. */
export function normaliseStartHour(h: unknown): number {
  const n = typeof h === 'number' ? h : typeof h === 'string' && h.trim() !== '' ? Number(h) : NaN;
  if (!Number.isFinite(n) || n < 0 || n >= 24) return DEFAULT_BUSINESS_DAY_START;
  return Math.trunc(n);
}

export function createClock(deps: ClockDeps) {
  let startHour = DEFAULT_BUSINESS_DAY_START;
  let skew: Skew | null = null;
  // Listeners hear of a skew once per episode: from the first `now()` behind
  // the last write until the wall clock catches up again. The wall moves on
  // every millisecond while behind, so telling them per reading would tell
  // them on nearly every call.
  let told = false;
  const listeners = new Set<(s: Skew) => void>();

  function lastWrite(): number {
    const n = Number(deps.storage().getItem(LAST_WRITE_KEY));
    return Number.isFinite(n) ? n : 0;
  }

  function now(): number {
    const wall = deps.wall();
    const last = lastWrite();
    if (wall >= last) {
      skew = null;
      told = false;
      return wall;
    }
    skew = { wall, lastWrite: last };
    if (!told) {
      told = true;
      for (const cb of [...listeners]) {
        try {
          cb({ ...skew });
        } catch (e) {
          console.error('[clock] skew listener failed', e);
        }
      }
    }
    return last;
  }

  /** Keeps the larger of `at` and the stored last write time; returns it. */
  function markWrite(at?: number): number {
    const when = at ?? now();
    const kept = Math.max(when, lastWrite());
    try {
      deps.storage().setItem(LAST_WRITE_KEY, String(kept));
    } catch {
      // A full storage must not fail the write that already happened.
    }
    return kept;
  }

  return {
    now,
    markWrite,
    getSkew: (): Skew | null => (skew ? { ...skew } : null),
    onSkew(cb: (s: Skew) => void): () => void {
      listeners.add(cb);
      return () => listeners.delete(cb);
    },
    setBusinessDayStart(h: unknown): number {
      startHour = normaliseStartHour(h);
      return startHour;
    },
    businessDayStart: () => startHour,
    /** Local date of `t`, moved to the previous date before the start hour. */
    businessDay(t: number = now()): string {
      const d = new Date(t);
      if (d.getHours() < startHour) return ymd(new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1, 12));
      return ymd(d);
    },
    clockDay: (t: number = now()): string => ymd(new Date(t)),
    clockTime(t: number = now()): string {
      const d = new Date(t);
      return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
    },
  };
}

export type Clock = ReturnType<typeof createClock>;

let clock: Clock = createClock({ wall: () => Date.now(), storage: localStore });

/** Replaces the page's clock (tests, a fixed demo time); returns the one it replaced. */
export function useClock(c: Clock): Clock {
  const prev = clock;
  clock = c;
  return prev;
}

export const now = (): number => clock.now();
export const markWrite = (at?: number): number => clock.markWrite(at);
export const getSkew = (): Skew | null => clock.getSkew();
export const onSkew = (cb: (s: Skew) => void): (() => void) => clock.onSkew(cb);
export const setBusinessDayStart = (h: unknown): number => clock.setBusinessDayStart(h);
export const businessDay = (t?: number): string => clock.businessDay(t);
export const clockDay = (t?: number): string => clock.clockDay(t);
export const clockTime = (t?: number): string => clock.clockTime(t);
