/*
 * The journal chain's summary for the vendor link: the shell sends the
 * latest one with each check-in. Boot reports the chain it has just checked;
 * from then on a burst of journal entries (a sale writes several) is
 * reported once, 1.5 s after its last entry. Nothing is read before boot,
 * when the chain has not been checked yet. Failures are ignored: the next
 * burst reports again.
 */
import { startJournalReport } from '../../data/journal_report';
import { journal as pageJournal, type Journal } from '../../data/journal';
import type { LinkDeps, Stop } from './types';

export interface SummaryParts {
  journal?: Pick<Journal, 'state'>;
  subscribe?: (topic: string, cb: () => void) => () => void;
}

export function startJournalSummary(deps: LinkDeps, parts: SummaryParts = {}): Stop {
  const journal = parts.journal ?? pageJournal;
  const r = startJournalReport({
    journal: { state: () => (deps.booted() ? journal.state() : Promise.reject(new Error('NOT_BOOTED'))) },
    // A failure is thrown, and ignored there: the next burst reports again.
    send: (state) => deps.call('controlJournal', state).then((value) => ({ ok: true as const, value })),
    subscribe: parts.subscribe,
    timers: { set: deps.setTimer, clear: deps.clearTimer },
    initial: false,
  });
  return r.stop;
}
