/*
 * The link's background work besides keeping the status: the remote edits,
 * the journal summary, and what the link being on means for the claim of an
 * owner's first PIN and the first copy of the settings. Without the link
 * only the last stays, answering "off" as the rest of the page expects.
 */
import { startEditWalk } from './edits';
import { startJournalSummary } from './journal_report';
import { controlOn, linkAvailable, linkDeps, pinSetup } from './link';
import { startOnline } from './online';
import type { Stop } from './types';

let running: Stop | null = null;

/** Starts the jobs once; later calls answer the same stop. */
export function startLinkJobs(): Stop {
  if (running) return running;
  const stops: Stop[] = [startOnline(controlOn, pinSetup)];
  if (linkAvailable()) {
    const deps = linkDeps();
    stops.push(startEditWalk(deps), startJournalSummary(deps));
  }
  running = () => {
    for (const s of stops) s();
    running = null;
  };
  return running;
}
