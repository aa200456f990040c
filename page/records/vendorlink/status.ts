/*
 * Keeping the link's status in the page: one read when the page starts, the
 * shell's "control:status" event as it comes, and a read every minute in case
 * an event was lost (an event pushed before the page listened is gone).
 */
import { readStatus } from './rules';
import type { ControlStatus, LinkDeps, Stop } from './types';

export const STATUS_EVERY_MS = 60_000;

export interface StatusJobDeps extends Pick<LinkDeps, 'call' | 'setTimer' | 'clearTimer'> {
  /** Subscribes to the shell's status event; answers the unsubscribe function. */
  listen: (fn: (answer: unknown) => void) => Stop;
  /** Takes each answer that is a status. */
  hold: (status: ControlStatus) => void;
  /** The first read has answered, whatever it said. */
  settled?: () => void;
}

/**
 * Starts keeping the status; answers the stop function. A read that fails
 * or answers no status leaves the held one as it was. A read that answers
 * after an event arrived is dropped: the event is the fresher word.
 */
export function keepStatus(deps: StatusJobDeps): Stop {
  let stopped = false;
  let timer: unknown = null;
  /** Bumped by every status taken; a read started before the bump is stale. */
  let taken = 0;

  const take = (answer: unknown): boolean => {
    const s = readStatus(answer);
    if (!s || stopped) return false;
    taken += 1;
    deps.hold(s);
    return true;
  };

  const read = async (): Promise<void> => {
    const seen = taken;
    try {
      const answer = await deps.call('controlStatus');
      if (!stopped && taken === seen) take(answer);
    } catch {
      // The next read tries again.
    }
  };

  const schedule = () => {
    if (stopped) return;
    timer = deps.setTimer(() => {
      void read().finally(schedule);
    }, STATUS_EVERY_MS);
  };

  let unlisten: Stop = () => {};
  try {
    unlisten = deps.listen((answer) => { take(answer); });
  } catch {
    // Without the event the minute's read still keeps the status.
  }
  void read().finally(() => {
    deps.settled?.();
    schedule();
  });

  return () => {
    stopped = true;
    if (timer !== null) deps.clearTimer(timer);
    try {
      unlisten();
    } catch {
      // Nothing left to undo.
    }
  };
}
