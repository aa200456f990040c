import { describe, expect, it } from 'vitest';
import { inPeriod, isDate, newPeriod, periodBounds, periodDays, periodLabel, stepPeriod, type Period } from './period';

const range = (from: string, to: string): Period => ({ mode: 'range', anchor: to, from, to, changed: true });

describe('stepping a period', () => {
  it.each([
    ['a month on 31 March back: 28 February', newPeriod('month', '2026-03-31'), -1, '2026-02-28', '2026-02-01', '2026-02-28'],
    ['in a leap year: 29 February', newPeriod('month', '2028-03-31'), -1, '2028-02-29', '2028-02-01', '2028-02-29'],
    ['a month forward across the year', newPeriod('month', '2026-12-15'), 1, '2027-01-15', '2027-01-01', '2027-01-15'],
    ['a month back across the year', newPeriod('month', '2026-01-31'), -1, '2025-12-31', '2025-12-01', '2025-12-31'],
    ['a day back across a month', newPeriod('day', '2026-03-01'), -1, '2026-02-28', '2026-02-01', '2026-02-28'],
    ['a day forward', newPeriod('day', '2026-06-05'), 1, '2026-06-06', '2026-06-01', '2026-06-06'],
    ['1-10 May forward: 11-20 May', range('2026-05-01', '2026-05-10'), 1, '2026-05-20', '2026-05-11', '2026-05-20'],
    ['1-10 May back: 21-30 April', range('2026-05-01', '2026-05-10'), -1, '2026-04-30', '2026-04-21', '2026-04-30'],
    ['a one-day range moves one day', range('2026-05-01', '2026-05-01'), 1, '2026-05-02', '2026-05-02', '2026-05-02'],
  ] as const)('%s', (_name, p, dir, anchor, from, to) => {
    const next = stepPeriod(p, dir);
    expect(next).toEqual({ mode: p.mode, anchor, from, to, changed: true });
  });

  it('keeps the day of a month anchor where the month allows, not the clipped one', () => {
    // 31 March back twice: 28 February, then 28 January (the anchor moved, its day was clipped once).
    const twice = stepPeriod(stepPeriod(newPeriod('month', '2026-03-31'), -1), -1);
    expect(twice.anchor).toBe('2026-01-28');
  });
});

describe('what belongs to a period', () => {
  const month = newPeriod('month', '2026-03-14');
  const day = newPeriod('day', '2026-06-05');
  const may = range('2026-05-01', '2026-05-10');
  it.each([
    [month, '2026-03-01', true], [month, '2026-03-31', true], [month, '2026-04-01', false], [month, '2025-03-14', false],
    [day, '2026-06-05', true], [day, '2026-06-04', false], [day, '2026-06-06', false],
    [may, '2026-05-01', true], [may, '2026-05-10', true], [may, '2026-04-30', false], [may, '2026-05-11', false],
    // A record without a day counts in every period.
    [month, undefined, true], [day, '', true], [may, null, true],
  ] as const)('%o holds %s: %s', (p, d, want) => {
    expect(inPeriod(d, p)).toBe(want);
  });

  it.each([
    [month, '2026-03-01', '2026-03-31', 31, '3/2026'],
    [newPeriod('month', '2028-02-10'), '2028-02-01', '2028-02-29', 29, '2/2028'],
    [day, '2026-06-05', '2026-06-05', 1, '2026-06-05'],
    [may, '2026-05-01', '2026-05-10', 10, '2026-05-01 — 2026-05-10'],
  ] as const)('bounds, days and label of %o', (p, from, to, n, label) => {
    expect(periodBounds(p)).toEqual({ from, to });
    const days = periodDays(p);
    expect([days.length, days[0], days.at(-1)]).toEqual([n, from, to]);
    expect(periodLabel(p)).toBe(label);
  });

  it('starts a new period on the date, from the first of its month', () => {
    expect(newPeriod('range', '2026-05-10')).toEqual({ mode: 'range', anchor: '2026-05-10', from: '2026-05-01', to: '2026-05-10', changed: false });
  });

  it.each([['2026-02-29', false], ['2028-02-29', true], ['2026-13-01', false], ['26-01-01', false], ['2026-01-05', true]])('%s is a date: %s', (d, ok) => {
    expect(isDate(d)).toBe(ok);
  });
});
