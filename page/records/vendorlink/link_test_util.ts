/*
 * A fake shell and a hand-driven clock for the link's background jobs, so
 * their tests neither wait for real time nor need a browser.
 */
import type { ControlStatus, HeldStatus, LinkDeps, UiCommand } from './types';

export type Answer = unknown | ((...args: unknown[]) => unknown);

export interface FakeLink {
  deps: LinkDeps;
  /** Every channel called, in order, with its arguments. */
  calls: Array<[string, ...unknown[]]>;
  /** The answer of a channel (by name, or "controlEdit:<id>" for one edit); an Error rejects. */
  answers: Map<string, Answer>;
  held: { status: HeldStatus; booted: boolean; training: boolean };
  /** Moves the clock on, running every timer that falls due on the way. */
  advance(ms: number): Promise<void>;
  pendingTimers(): number;
}

/** Lets promise chains that wait on nothing but each other run out. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

export function statusWith(commands: UiCommand[], over: Partial<ControlStatus> = {}): ControlStatus {
  return {
    bridge: true, off: false, enrolled: true, configError: '', server: 'https://vendor.test', appVersion: '1.0.3',
    deviceName: 'PC', store: { id: 's1', name: 'Shop' }, title: '', message: '', notice: null, update: null,
    contact: null, serverTime: 0, checking: false, commands, wipedAt: 0,
    sync: { pending: 0, offline: false, stopped: false, lastPushAt: 0, dropped: 0 },
    ...over,
  };
}

export function fakeLink(commands: UiCommand[] = []): FakeLink {
  let t = 0;
  let nextId = 1;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const calls: FakeLink['calls'] = [];
  const answers = new Map<string, Answer>([['controlAck', { ok: true }], ['controlJournal', { ok: true }]]);
  const held = { status: statusWith(commands) as HeldStatus, booted: true, training: false };
  const deps: LinkDeps = {
    async call(channel, ...args) {
      calls.push([channel, ...args]);
      const key = channel === 'controlEdit' && answers.has(`${channel}:${String(args[0])}`) ? `${channel}:${String(args[0])}` : channel;
      let a = answers.get(key);
      if (typeof a === 'function') a = await (a as (...x: unknown[]) => unknown)(...args);
      if (a instanceof Error) throw a;
      if (a === undefined) throw new Error('no such channel: ' + channel);
      return a;
    },
    status: () => held.status,
    booted: () => held.booted,
    training: () => held.training,
    now: () => t,
    setTimer(fn, ms) {
      const id = nextId++;
      timers.set(id, { at: t + ms, fn });
      return id;
    },
    clearTimer(h) {
      timers.delete(h as number);
    },
  };
  return {
    deps,
    calls,
    answers,
    held,
    async advance(ms) {
      const end = t + ms;
      for (;;) {
        await settle();
        const due = [...timers].filter(([, j]) => j.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        t = due[1].at;
        due[1].fn();
      }
      t = end;
      await settle();
    },
    pendingTimers: () => timers.size,
  };
}
