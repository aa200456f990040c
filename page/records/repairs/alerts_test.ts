import { describe, expect, it } from 'vitest';
import { alertSettings, type AlertInput, type AlertRecords } from '../../data/journal_alerts';
import { benchAlerts, warrantyAlerts } from './alerts';
import { coverRunning, jobsOpen } from './obligations';
import { DAY, addMonths } from './rules';

const NOW = new Date(2026, 8, 17, 14).getTime();
const input = (records: AlertRecords): AlertInput => ({
  records, now: NOW, settings: alertSettings(), businessDay: () => '2026-09-17', active: () => true,
});

describe('bench alerts', () => {
  it('counts ready devices from the oldest, and names each open job past its promise whatever its spelling', () => {
    const alerts = benchAlerts(input({ repairs: [
      { id: 'j1', state: 'ready', readyAt: NOW - 4 * DAY, voidedAt: null },
      { id: 'j2', state: 'ready', readyAt: NOW - DAY, voidedAt: null },
      { id: 'j3', no: 'J-3', state: 'waitingParts', promisedAt: NOW - 2 * DAY, deviceName: 'A54', customerName: 'Shilan', voidedAt: null },
      { id: 'j4', state: 'ready', promisedAt: NOW - 2 * DAY, readyAt: NOW - 4 * DAY, voidedAt: 5 },
      { id: 'j5', state: 'collected', promisedAt: NOW - 2 * DAY, voidedAt: null },
      { id: 'j6', state: 'working', promisedAt: NOW + DAY, voidedAt: null },
    ] }));
    expect(alerts.map((a) => [a.id, a.at, a.meta])).toEqual([
      ['bench:ready', NOW - 4 * DAY, '4'],
      ['bench:j3', NOW - 2 * DAY, 'A54 · Shilan · 2'],
    ]);
    expect(alerts[0]!.title.startsWith('2 ')).toBe(true);
  });
});

describe('cover alerts and open work', () => {
  // A 12-month warranty ends on its calendar date, not after 360 days.
  const start = NOW - 340 * DAY;
  const records = { warranties: [
    { id: 'w1', months: 12, startAt: start, voidedAt: null },
    { id: 'w2', months: 12, startAt: NOW - 400 * DAY, voidedAt: null },
    { id: 'w3', months: 12, startAt: start, voidedAt: 9 },
    { id: 'w4', months: 6, startAt: NOW - 10 * DAY, voidedAt: null },
  ] };

  it('raises one alert for the covers with 30 days or less left', () => {
    expect(warrantyAlerts(input(records))).toEqual([expect.objectContaining({ id: 'warranty:ending', title: '1', at: addMonths(start, 12) })]);
  });

  it('counts running covers and jobs still in the shop before a switch goes off', () => {
    const of = (c: string) => (c === 'warranties' ? records.warranties : [
      { id: 'a', state: 'waitingParts', voidedAt: null }, { id: 'b', state: 'ready', voidedAt: null },
      { id: 'c', state: 'collected', voidedAt: null }, { id: 'd', state: 'working', voidedAt: 3 },
    ]);
    expect(coverRunning.count(of as never, NOW).count).toBe(2);
    expect(jobsOpen.count(of as never, NOW).count).toBe(2);
  });
});
