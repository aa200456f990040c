import { describe, expect, it } from 'vitest';
import { startJournalReport, type Timers } from './journal_report';
import type { JournalState } from './journal';
import type { ShellAnswer } from './bridge';

/** Timers run by hand: nothing in these tests waits for real time. */
class ManualTimers implements Timers {
  t = 0;
  private jobs = new Map<number, { at: number; fn: () => void }>();
  private next = 1;
  set(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.jobs.set(id, { at: this.t + ms, fn });
    return id;
  }
  clear(h: unknown): void {
    this.jobs.delete(h as number);
  }
  advance(ms: number): void {
    this.t += ms;
    for (const [id, j] of [...this.jobs]) {
      if (j.at <= this.t) {
        this.jobs.delete(id);
        j.fn();
      }
    }
  }
}

function fixture(answer: ShellAnswer | Error = { ok: true, value: true }) {
  const timers = new ManualTimers();
  const listeners: Array<() => void> = [];
  const sent: JournalState[] = [];
  let length = 0;
  const r = startJournalReport({
    journal: { state: async () => ({ ok: true, length, head: 'h' + length }) },
    send: async (s) => {
      sent.push(s);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    subscribe: (_t, cb) => {
      listeners.push(cb);
      return () => listeners.splice(listeners.indexOf(cb), 1);
    },
    timers,
  });
  const fire = () => { length++; for (const l of [...listeners]) l(); };
  return { r, timers, sent, fire, listeners };
}

const settle = () => new Promise((res) => setTimeout(res, 0));

describe('reporting the chain to the shell', () => {
  it('reports at start, then once 1.5 s after the last of a burst', async () => {
    const { r, timers, sent, fire } = fixture();
    await r.first;
    expect(sent).toEqual([{ ok: true, length: 0, head: 'h0' }]);
    fire();
    timers.advance(1000);
    fire();
    timers.advance(1499);
    await settle();
    expect(sent).toHaveLength(1);
    timers.advance(1);
    await settle();
    expect(sent).toEqual([{ ok: true, length: 0, head: 'h0' }, { ok: true, length: 2, head: 'h2' }]);
    r.stop();
    fire();
    timers.advance(5000);
    await settle();
    expect(sent).toHaveLength(2);
  });

  it('ignores failures, and stops once the shell has no such channel', async () => {
    const failing = fixture(new Error('boom'));
    await expect(failing.r.first).resolves.toBeUndefined();
    const unbound = fixture({ ok: false, error: 'BRIDGE_UNBOUND' });
    await unbound.r.first;
    unbound.fire();
    unbound.timers.advance(2000);
    await settle();
    expect(unbound.sent).toHaveLength(1);
  });
});
