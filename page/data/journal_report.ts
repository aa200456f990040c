/*
 * Tells the shell the journal chain's state (`ok`, `length`, `head`) so the
 * vendor link can send it with the next check-in: once at start, and 1.5 s
 * after the last of any burst of journal activity. The shell keeps only the
 * latest summary, so one report per burst is enough. Failures are ignored:
 * the next burst reports again.
 */
import { subscribe as busSubscribe } from './bus';
import { shellChannel, type ShellAnswer } from './bridge';
import { isTraining } from './io';
import { journal as pageJournal, type Journal, type JournalState } from './journal';

export const REPORT_DELAY_MS = 1500;

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface ReportDeps {
  journal?: Pick<Journal, 'state'>;
  /** The shell's channel; answers BRIDGE_UNBOUND without a shell. */
  send?: (state: JournalState) => Promise<ShellAnswer>;
  subscribe?: (topic: string, cb: () => void) => () => void;
  timers?: Timers;
  delayMs?: number;
  /** Report once at once (default true); boot may have reported already. */
  initial?: boolean;
}

const realTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/**
 * A practice shop's journal is not the shop's: nothing of it reaches the
 * shell, and the report carries on once the practice ends.
 */
function defaultSend(state: JournalState): Promise<ShellAnswer> {
  if (isTraining()) return Promise.resolve({ ok: false, error: 'TRAINING' });
  return shellChannel('controlJournal', state);
}

/**
 * Reports once now, then after each burst of "journal" events. Returns the
 * stop function. `report()` on the result sends at once (tests, boot).
 */
export function startJournalReport(deps: ReportDeps = {}) {
  const journal = deps.journal ?? pageJournal;
  const send = deps.send ?? defaultSend;
  const subscribe = deps.subscribe ?? ((t: string, cb: () => void) => busSubscribe(t, cb));
  const timers = deps.timers ?? realTimers;
  const delay = deps.delayMs ?? REPORT_DELAY_MS;
  let handle: unknown = null;
  // Once the shell answers that it has no such channel, later bursts are not reported.
  let unbound = false;

  async function report(): Promise<void> {
    if (unbound) return;
    try {
      const state = await journal.state();
      const res = await send(state);
      if (!res.ok && res.error === 'BRIDGE_UNBOUND') unbound = true;
    } catch {
      // Reporting is best effort.
    }
  }

  const unsubscribe = subscribe('journal', () => {
    if (unbound) return;
    if (handle !== null) timers.clear(handle);
    handle = timers.set(() => {
      handle = null;
      void report();
    }, delay);
  });

  const first = deps.initial === false ? Promise.resolve() : report();

  return {
    first,
    report,
    stop(): void {
      unsubscribe();
      if (handle !== null) timers.clear(handle);
      handle = null;
    },
  };
}
