import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../../data/storage';
import { handleWipe, WIPED_KEY } from './link';
import { keepStatus, STATUS_EVERY_MS } from './status';
import type { ControlStatus } from './types';

const st = (pending: number, over: Record<string, unknown> = {}) => ({
  bridge: true, off: false, enrolled: true, appVersion: '1.0.3', commands: [], wipedAt: 0,
  sync: { pending, offline: false, stopped: false, lastPushAt: 0, dropped: 0 }, ...over,
});

/** A shell whose "controlStatus" answers from a queue and whose event the test fires. */
function fakeShell() {
  const answers: Array<() => Promise<unknown>> = [];
  let listener: ((a: unknown) => void) | null = null;
  const held: ControlStatus[] = [];
  const shell = {
    calls: 0,
    unsubscribed: false,
    held,
    answer: (fn: () => Promise<unknown>) => answers.push(fn),
    fire: (a: unknown) => listener?.(a),
    settled: 0,
    start() {
      return keepStatus({
        call: async (channel: string) => {
          expect(channel).toBe('controlStatus');
          shell.calls += 1;
          const next = answers.shift();
          return next ? next() : st(0);
        },
        setTimer: (fn, ms) => setTimeout(fn, ms),
        clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
        listen: (fn) => {
          listener = fn;
          return () => { shell.unsubscribed = true; listener = null; };
        },
        hold: (s) => held.push(s),
        settled: () => { shell.settled += 1; },
      });
    },
  };
  return shell;
}

const pendings = (held: ControlStatus[]) => held.map((s) => s.sync.pending);

describe('keeping the status', () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it('reads once at start, takes every event, and reads again each minute', async () => {
    const shell = fakeShell();
    shell.answer(async () => st(3));
    const stop = shell.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(pendings(shell.held)).toEqual([3]);
    expect(shell.settled).toBe(1);

    shell.fire(st(7));
    expect(pendings(shell.held)).toEqual([3, 7]);

    shell.answer(async () => st(1));
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS - 1);
    expect(shell.calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pendings(shell.held)).toEqual([3, 7, 1]);
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS);
    expect(shell.calls).toBe(3);

    stop();
    expect(shell.unsubscribed).toBe(true);
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS * 3);
    expect(shell.calls).toBe(3);
    shell.fire(st(9));
    expect(pendings(shell.held)).not.toContain(9);
  });

  it('keeps the last status through failures, error answers and junk, and goes on reading', async () => {
    const shell = fakeShell();
    shell.answer(async () => st(2));
    shell.answer(async () => ({ error: 'store busy' }));
    shell.answer(async () => { throw new Error('gone'); });
    shell.answer(async () => ({ error: 'x', code: 1 }));
    shell.answer(async () => st(4));
    shell.start();
    await vi.advanceTimersByTimeAsync(0);
    shell.fire({ error: 'event failed' });
    shell.fire(null);
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS * 4);
    expect(shell.calls).toBe(5);
    expect(pendings(shell.held)).toEqual([2, 4]);
  });

  it('a first read that fails still settles, and the minute\'s read brings the status', async () => {
    const shell = fakeShell();
    shell.answer(async () => { throw new Error('not yet'); });
    shell.answer(async () => st(6));
    shell.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.held).toEqual([]);
    expect(shell.settled).toBe(1);
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS);
    expect(pendings(shell.held)).toEqual([6]);
  });

  it('drops a slow read that answers after a fresher event', async () => {
    const shell = fakeShell();
    shell.answer(() => new Promise((r) => setTimeout(() => r(st(1)), 500)));
    shell.start();
    await vi.advanceTimersByTimeAsync(100);
    shell.fire(st(8));
    await vi.advanceTimersByTimeAsync(500);
    expect(pendings(shell.held)).toEqual([8]);
  });

  it('a shell that cannot subscribe still gets the minute\'s reads', async () => {
    let reads = 0;
    keepStatus({
      call: async () => { reads += 1; return st(0); },
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      listen: () => { throw new Error('no event'); },
      hold: () => {},
    });
    await vi.advanceTimersByTimeAsync(STATUS_EVERY_MS * 2);
    expect(reads).toBe(3);
  });
});

describe('acting on a remote wipe', () => {
  function page(handled: string | null) {
    const storage = memoryStorage();
    storage.setItem('vorn-settings', '{"shopName":"x"}');
    storage.setItem('vorn-users', '[]');
    if (handled !== null) storage.setItem(WIPED_KEY, handled);
    const session = { cleared: 0, clear() { this.cleared += 1; } };
    let reloads = 0;
    let drops = 0;
    const deps = {
      storage: () => storage, session: () => session,
      dropDatabases: async () => { drops += 1; }, reload: () => { reloads += 1; },
    };
    return { storage, session, deps, reloads: () => reloads, drops: () => drops };
  }
  const wiped = (at: number) => ({ ...st(0, { wipedAt: at }) } as unknown as ControlStatus);

  it('clears everything once, keeps only the handled mark, and reloads', async () => {
    const p = page(null);
    expect(await handleWipe(wiped(1765800000000), p.deps)).toBe(true);
    expect(p.storage.length).toBe(1);
    expect(p.storage.getItem(WIPED_KEY)).toBe('1765800000000');
    expect([p.session.cleared, p.drops(), p.reloads()]).toEqual([1, 1, 1]);
    // The same status after the reload: nothing more happens.
    p.storage.setItem('vorn-settings', '{}');
    expect(await handleWipe(wiped(1765800000000), p.deps)).toBe(false);
    expect(p.storage.getItem('vorn-settings')).toBe('{}');
    expect(p.reloads()).toBe(1);
  });

  it.each<[string, number, string | null, boolean]>([
    ['no wipe', 0, null, false],
    ['already handled', 42, '42', false],
    ['a new one after an old one', 43, '42', true],
  ])('%s', async (_n, at, handled, acts) => {
    const p = page(handled);
    expect(await handleWipe(wiped(at), p.deps)).toBe(acts);
    expect(p.reloads()).toBe(acts ? 1 : 0);
    expect(p.storage.getItem('vorn-users')).toBe(acts ? null : '[]');
  });
});
