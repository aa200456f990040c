import { describe, expect, it } from 'vitest';
import { createExchange, EVERY_MS, FIRST_MS } from './exchange';

describe('the background exchange', () => {
  it('first runs after 20 s, then every 5 minutes, only when ready, never twice at once, and survives a failure', async () => {
    const timers: Array<[() => void, number]> = [];
    let ready = false;
    let runs = 0;
    let release: (() => void) | null = null;
    const ex = createExchange({
      ready: () => ready,
      run: () => { runs++; if (runs === 2) return Promise.reject(new Error('HTTP 503')); return new Promise<void>((r) => { release = r; }); },
      setTimer: (fn, ms) => timers.push([fn, ms]),
    });
    ex.start();
    expect(timers.map((t) => t[1])).toEqual([FIRST_MS]);
    await ex.tick(); // not ready: nothing run, next turn booked
    expect([runs, timers.at(-1)![1]]).toEqual([0, EVERY_MS]);
    ready = true;
    const first = ex.tick();
    await ex.tick(); // the first is still running: this turn skips
    expect(runs).toBe(1);
    release!();
    await first;
    await ex.tick(); // fails, and the loop goes on
    expect(runs).toBe(2);
    expect(timers.at(-1)![1]).toBe(EVERY_MS);
  });
});
