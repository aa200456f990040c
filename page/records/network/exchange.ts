/*
 * The background exchange with the relay: send what is queued, then
 * collect and file into the supplier inbox, 20 seconds after start and
 * every 5 minutes after, while the relay address is set, the module is on,
 * someone is signed in and no trainee is practising. A run never overlaps
 * the last one, and a failure waits for the next turn: the till never
 * waits for the line.
 */
import { isTraining } from '../../data/io';
import { moduleOn, signedInId } from '../staff';
import { network, relayAddress, supplierInbox } from './index';

export const FIRST_MS = 20_000;
export const EVERY_MS = 5 * 60_000;

export interface ExchangeDeps {
  ready: () => boolean;
  run: () => Promise<unknown>;
  setTimer: (fn: () => void, ms: number) => unknown;
}

/** One exchange loop over injected pieces (tests step it without real time). */
export function createExchange(deps: ExchangeDeps) {
  let running = false;
  const tick = async () => {
    if (!running && deps.ready()) {
      running = true;
      try { await deps.run(); } catch { /* the next turn tries again */ } finally { running = false; }
    }
    deps.setTimer(tick, EVERY_MS);
  };
  return { start: () => deps.setTimer(tick, FIRST_MS), tick };
}

let started = false;

export function startExchange(): void {
  if (started) return;
  started = true;
  createExchange({
    ready: () => relayAddress() !== '' && moduleOn('network') && !!signedInId.value && !isTraining(),
    run: async () => {
      await network().relaySend();
      const inbox = supplierInbox();
      await network().relayCollect({ handle: (doc, meta) => inbox.fileIncoming(doc, meta) });
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
  }).start();
}
