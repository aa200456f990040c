import { describe, expect, it } from 'vitest';
import type { PublishResult } from '../shifts';
import { createPublisher, PUBLISH_EVERY_MS } from './publisher';

describe('phone view publisher', () => {
  it('runs one loop while the view is on, keeps its last answer and stops with the view', () => {
    const starts: number[] = [];
    let stops = 0;
    let send: (r: PublishResult) => void = () => {};
    const p = createPublisher({
      start: (every, onResult) => { starts.push(every); send = onResult; return () => { stops += 1; }; },
      now: () => 42,
    });
    p.follow(false);
    expect(starts).toEqual([]);
    p.follow(true);
    p.follow(true); // a second "on" (the screen and the boot check) starts no second loop
    expect(starts).toEqual([PUBLISH_EVERY_MS]);
    send({ published: false, reason: 'off', snapshot: null });
    expect(p.last.value).toEqual({ at: 42, result: { published: false, reason: 'off', snapshot: null } });
    p.follow(false);
    expect(stops).toBe(1);
    expect(p.running()).toBe(false);
    expect(p.last.value).toBeNull();
    p.follow(true);
    expect(starts.length).toBe(2);
  });
});
