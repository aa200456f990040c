/*
 * Keeps the day's figures flowing to the phone view for as long as it is
 * on, whichever screen the till shows: an owner who switches the view on
 * and goes back to selling still sees fresh figures on the phone. The
 * shifts module builds and sends the snapshot; this only starts and stops
 * its loop and keeps the last answer for the settings screen.
 */
import { signal } from '@preact/signals';
import type { PublishResult } from '../shifts';

export interface PublishLoop {
  /** Starts publishing now and every `everyMs`; answers the stop function. */
  start: (everyMs: number, onResult: (r: PublishResult) => void) => () => void;
  now: () => number;
}

export interface LastPublish {
  at: number;
  result: PublishResult;
}

export const PUBLISH_EVERY_MS = 30_000;

export function createPublisher(loop: PublishLoop) {
  const last = signal<LastPublish | null>(null);
  let stop: (() => void) | null = null;
  return {
    last,
    /** Follows the view's state: publishing while on, nothing while off. */
    follow(on: boolean): void {
      if (on && !stop) {
        stop = loop.start(PUBLISH_EVERY_MS, (result) => { last.value = { at: loop.now(), result }; });
      } else if (!on && stop) {
        stop();
        stop = null;
        last.value = null;
      }
    },
    running: () => stop !== null,
  };
}

export type Publisher = ReturnType<typeof createPublisher>;
