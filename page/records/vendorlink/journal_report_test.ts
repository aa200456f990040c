import { describe, expect, it } from 'vitest';
import { emit } from '../../data/bus';
import { startJournalSummary } from './journal_report';
import { fakeLink } from './link_test_util';

function fixture() {
  const link = fakeLink();
  let length = 0;
  let reads = 0;
  const stop = startJournalSummary(link.deps, {
    journal: { state: async () => { reads++; return { ok: true, length, head: 'h' + length }; } },
  });
  const entry = () => { length++; emit('journal', { seq: length - 1 }); };
  return { link, stop, entry, reads: () => reads };
}

describe('the journal summary for the vendor link', () => {
  it('reports a burst of entries once, 1.5 s after the last of it, through the page bus', async () => {
    const f = fixture();
    f.entry();
    await f.link.advance(1000);
    f.entry();
    await f.link.advance(1000);
    f.entry();
    await f.link.advance(1499);
    expect(f.link.calls).toEqual([]);
    await f.link.advance(1);
    expect(f.link.calls).toEqual([['controlJournal', { ok: true, length: 3, head: 'h3' }]]);
    f.entry();
    await f.link.advance(1500);
    expect(f.link.calls.at(-1)).toEqual(['controlJournal', { ok: true, length: 4, head: 'h4' }]);
    f.stop();
    f.entry();
    await f.link.advance(5000);
    expect(f.link.calls).toHaveLength(2);
  });

  it('reads nothing before boot, and shrugs off a failing shell', async () => {
    const f = fixture();
    f.link.held.booted = false;
    f.entry();
    await f.link.advance(2000);
    expect(f.reads()).toBe(0);
    expect(f.link.calls).toEqual([]);
    f.link.held.booted = true;
    f.link.answers.set('controlJournal', new Error('down'));
    f.entry();
    await f.link.advance(1500);
    f.link.answers.set('controlJournal', { ok: true });
    f.entry();
    await f.link.advance(1500);
    expect(f.link.calls).toEqual([
      ['controlJournal', { ok: true, length: 2, head: 'h2' }],
      ['controlJournal', { ok: true, length: 3, head: 'h3' }],
    ]);
    f.stop();
  });
});
