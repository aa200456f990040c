/*
 * The owner's phone view in the page: its settings screen (route
 * "settings/remote") over the till's remote channels, and the loop that
 * publishes the day's figures while the view is on.
 *
 *   remote      the channels, each answering the view's status
 *   publisher   publishing follows the view's state (follow(on))
 */
import { shellChannel } from '../../data/bridge';
import { now } from '../../data/clock';
import { shifts } from '../shifts';
import { createPublisher } from './publisher';
import { createRemoteService } from './service';

export * from './types';
export { pairingAddress, readStatus } from './rules';

export const remote = createRemoteService({ call: (channel, ...args) => shellChannel(channel, ...args) });

export const publisher = createPublisher({
  start: (everyMs, onResult) => shifts.startPublishing(everyMs, undefined, onResult),
  now,
});

/** At start: a view left on (the page was reloaded) keeps being fed. */
export async function resumePublishing(): Promise<void> {
  try {
    publisher.follow((await remote.status()).on);
  } catch {
    // no till program (a plain browser): nothing to feed
  }
}
