import { describe, expect, it } from 'vitest';
import { createClock, LAST_WRITE_KEY, normaliseStartHour, type Skew } from './clock';
import { memoryStorage } from './storage';

/** Local Baghdad time (UTC+3 all year) as ms. */
const local = (y: number, mo: number, d: number, h: number, mi = 0) => Date.UTC(y, mo - 1, d, h - 3, mi);

function fixture(start = local(2026, 9, 17, 10)) {
  let wall = start;
  const storage = memoryStorage();
  const clock = createClock({ wall: () => wall, storage: () => storage });
  return { clock, storage, setWall: (t: number) => { wall = t; } };
}

describe('business day', () => {
  it('runs in the shop time zone', () => {
    expect(new Date(local(2026, 9, 17, 0, 30)).getHours()).toBe(0);
  });

  it.each([
    ['00:30 belongs to the day before', local(2026, 9, 17, 0, 30), 6, '2026-09-16'],
    ['05:59 belongs to the day before', local(2026, 9, 17, 5, 59), 6, '2026-09-16'],
    ['06:00 starts the day', local(2026, 9, 17, 6, 0), 6, '2026-09-17'],
    ['23:59 is still the day', local(2026, 9, 17, 23, 59), 6, '2026-09-17'],
    ['start hour 0 is the plain date', local(2026, 9, 17, 0, 30), 0, '2026-09-17'],
    ['across a month end', local(2026, 10, 1, 2), 6, '2026-09-30'],
    ['across a year end', local(2027, 1, 1, 5), 6, '2026-12-31'],
  ])('%s', (_label, t, start, want) => {
    const { clock } = fixture();
    clock.setBusinessDayStart(start);
    expect(clock.businessDay(t)).toBe(want);
  });

  it.each([
    [6, 6], [0, 0], [23, 23], [7.9, 7], ['8', 8], [24, 6], [-1, 6], [NaN, 6], [null, 6], [undefined, 6], ['', 6], ['x', 6],
  ])('start hour %s is taken as %s', (given, want) => {
    expect(normaliseStartHour(given)).toBe(want);
  });

  it('gives the plain date and the time of day', () => {
    const { clock } = fixture();
    const t = local(2026, 9, 17, 5, 7);
    expect(clock.clockDay(t)).toBe('2026-09-17');
    expect(clock.clockTime(t)).toBe('05:07');
  });
});

describe('guarded clock', () => {
  it('follows the wall clock while it is ahead of the last write', () => {
    const { clock, setWall } = fixture();
    const t0 = clock.now();
    expect(clock.markWrite()).toBe(t0);
    setWall(t0 + 5000);
    expect(clock.now()).toBe(t0 + 5000);
    expect(clock.getSkew()).toBeNull();
  });

  it('never runs behind the last write when the clock is set back, and tells listeners once', () => {
    const { clock, storage, setWall } = fixture();
    const written = clock.markWrite();
    expect(storage.getItem(LAST_WRITE_KEY)).toBe(String(written));
    const told: Skew[] = [];
    const stop = clock.onSkew((s) => told.push(s));
    setWall(written - 3_600_000);
    expect(clock.now()).toBe(written);
    expect(clock.now()).toBe(written);
    expect(told).toEqual([{ wall: written - 3_600_000, lastWrite: written }]);
    expect(clock.getSkew()).toEqual({ wall: written - 3_600_000, lastWrite: written });
    // A write while set back keeps the later time.
    expect(clock.markWrite(written - 10)).toBe(written);
    setWall(written + 1);
    expect(clock.now()).toBe(written + 1);
    expect(clock.getSkew()).toBeNull();
    stop();
    setWall(written - 5);
    clock.now();
    expect(told).toHaveLength(1);
  });

  it('tells listeners once per episode while the wall clock creeps on behind the last write', () => {
    const { clock, setWall } = fixture();
    const written = clock.markWrite();
    const told: number[] = [];
    clock.onSkew((s) => told.push(s.wall));
    for (let i = 0; i < 50; i++) {
      setWall(written - 60_000 + i);
      expect(clock.now()).toBe(written);
    }
    expect(told).toEqual([written - 60_000]);
    setWall(written); // caught up: the episode ends
    clock.now();
    setWall(written - 10); // set back again: a new episode, told again
    clock.now();
    clock.now();
    expect(told).toEqual([written - 60_000, written - 10]);
  });

  it('keeps going when a skew listener throws', () => {
    const { clock, setWall } = fixture();
    const w = clock.markWrite();
    const seen: number[] = [];
    clock.onSkew(() => { throw new Error('boom'); });
    clock.onSkew((s) => seen.push(s.wall));
    setWall(w - 1);
    const err = console.error;
    console.error = () => {};
    try {
      expect(clock.now()).toBe(w);
    } finally {
      console.error = err;
    }
    expect(seen).toEqual([w - 1]);
  });
});
