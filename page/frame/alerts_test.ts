import { beforeEach, describe, expect, it } from 'vitest';
import { createClock } from '../data/clock';
import { DAY_MS, markRead, previousBusinessDay, unreadCount, type AlertRecords } from '../data/journal_alerts';
import { memoryStorage, setLocalStore } from '../data/storage';
import { shopAlerts } from './alerts';

// Tests run in Asia/Baghdad (UTC+3); the business day starts at 06:00 local.
const clock = createClock({ wall: () => 0, storage: memoryStorage });
const businessDay = (t: number) => clock.businessDay(t);
const local = (y: number, mo: number, d: number, h: number, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const NOW = local(2026, 9, 17, 14);
const noDrawerAlert = { drawerCloses: [{ id: 'd1', day: '2026-09-16', voidedAt: null }] };

beforeEach(() => setLocalStore(memoryStorage()));

describe('the drawer alert', () => {
  it.each([
    // time, closes on file, expected day named by the alert (or null for no alert)
    // 04:00 local is 01:00 UTC: a UTC date a day back would name the 17th, the day still trading.
    ['04:00 on the 18th is still the 17th\'s business day', local(2026, 9, 18, 4), ['2026-09-16'], null],
    ['04:00 on the 18th, nothing closed on the 16th', local(2026, 9, 18, 4), [], 'shift:2026-09-16'],
    ['07:00 on the 18th wants the 17th closed', local(2026, 9, 18, 7), ['2026-09-16'], 'shift:2026-09-17'],
    ['07:00 on the 18th with the 17th closed', local(2026, 9, 18, 7), ['2026-09-17'], null],
    ['05:59 on the 1st of a month: today\'s close does not count for yesterday', local(2026, 10, 1, 5, 59), ['2026-09-30'], 'shift:2026-09-29'],
  ] as const)('%s', (_n, now, days, want) => {
    const alerts = shopAlerts({ drawerCloses: days.map((d, i) => ({ id: 'd' + i, day: d, voidedAt: null })) }, now, {}, {}, { businessDay });
    const shift = alerts.find((a) => a.kind === 'shift');
    expect(shift?.id ?? null).toBe(want);
  });

  it('ignores a voided close, and stays quiet with the drawer module off', () => {
    const now = local(2026, 9, 18, 7);
    const voided = { drawerCloses: [{ id: 'd', day: '2026-09-17', voidedAt: 5 }] };
    expect(shopAlerts(voided, now, {}, {}, { businessDay }).some((a) => a.kind === 'shift')).toBe(true);
    expect(shopAlerts({}, now, { drawer: false }, {}, { businessDay }).some((a) => a.kind === 'shift')).toBe(false);
    expect(previousBusinessDay(local(2026, 1, 1, 3), businessDay)).toBe('2025-12-30');
  });
});

describe('stock and stale units', () => {
  it('names the five oldest stale units and sums the rest', () => {
    const units = Array.from({ length: 7 }, (_, i) => ({
      id: 'u' + i, status: 'stock', voidedAt: null, modelName: 'M' + i, cost: 100 * (i + 1), imei: '35' + i,
      receivedAt: NOW - (61 + i) * DAY_MS,
    }));
    units.push({ id: 'fresh', status: 'stock', voidedAt: null, modelName: 'F', cost: 1, imei: '', receivedAt: NOW - 59 * DAY_MS });
    units.push({ id: 'sold', status: 'sold', voidedAt: null, modelName: 'S', cost: 1, imei: '', receivedAt: NOW - 400 * DAY_MS });
    const stale = shopAlerts({ units, ...noDrawerAlert }, NOW, {}, {}, { businessDay }).filter((a) => a.kind === 'stale');
    expect(stale.filter((a) => a.id !== 'stale:more').map((a) => a.id).sort()).toEqual(['u2', 'u3', 'u4', 'u5', 'u6'].map((x) => 'stale:' + x));
    const more = stale.find((a) => a.id === 'stale:more')!;
    expect(more).toMatchObject({ title: '2', meta: '300', sortKey: 3 });
  });

  it.each([
    ['out part', { kind: 'part', qty: 0, reorderAt: 3 }, true, { severity: 'high', sortKey: 1 }],
    ['out accessory', { kind: 'accessory', qty: -1, reorderAt: 10 }, true, { severity: 'medium', sortKey: 1 }],
    ['low accessory', { kind: 'accessory', qty: 10, reorderAt: 10 }, true, { severity: 'low', sortKey: 2 }],
    ['enough', { kind: 'accessory', qty: 11, reorderAt: 10 }, true, null],
    ['reorder level 0 never alerts', { kind: 'accessory', qty: 0, reorderAt: 0 }, true, null],
    ['a part with the bench off', { kind: 'part', qty: 0, reorderAt: 3 }, false, null],
  ] as const)('%s', (_n, item, bench, want) => {
    const alerts = shopAlerts({ items: [{ id: 'i1', name: 'Cable', voidedAt: null, ...item }], ...noDrawerAlert }, NOW, { bench }, {}, { businessDay });
    const a = alerts.find((x) => x.kind === 'stock');
    if (want === null) expect(a).toBeUndefined();
    else expect(a).toMatchObject(want);
  });
});

describe('order and read marks', () => {
  const records: AlertRecords = {
    repairs: [
      { id: 'j1', state: 'ready', readyAt: NOW - 3 * DAY_MS, voidedAt: null },
      { id: 'j2', state: 'working', promisedAt: NOW - DAY_MS, no: 'J-2', voidedAt: null },
      { id: 'j3', state: 'working', promisedAt: NOW + DAY_MS, voidedAt: null },
    ],
    instalments: [
      { id: 'q1', customerName: 'A', voidedAt: null, schedule: [{ dueAt: NOW - 40 * DAY_MS, amount: 100, paid: 0, waived: 0 }] },
      { id: 'q2', customerName: 'B', voidedAt: null, schedule: [{ dueAt: NOW + 3 * DAY_MS, amount: 100, paid: 0, waived: 0 }] },
      { id: 'q3', customerName: 'C', voidedAt: null, schedule: [{ dueAt: NOW - 5 * DAY_MS, amount: 100, paid: 100, waived: 0 }] },
    ],
    warranties: [{ id: 'w1', months: 12, startAt: NOW - 350 * DAY_MS, endsAt: NOW + 10 * DAY_MS, voidedAt: null }],
    ...noDrawerAlert,
  };

  it('sorts by sort key, then newest first', () => {
    const alerts = shopAlerts(records, NOW, {}, {}, { businessDay });
    expect(alerts.map((a) => [a.id, a.severity])).toEqual([
      ['bench:j2', 'high'],
      ['bench:ready', 'high'],
      ['instal:q1', 'high'],
      ['instal:q2', 'low'],
      ['warranty:ending', 'low'],
    ]);
  });

  it('counts what is newer than the user\'s mark', () => {
    const alerts = shopAlerts(records, NOW, {}, {}, { businessDay });
    expect(unreadCount(alerts, 'u1')).toBe(5);
    const seen: string[] = [];
    markRead('u1', NOW - 2 * DAY_MS, (t) => seen.push(t));
    expect(unreadCount(alerts, 'u1')).toBe(3);
    expect(unreadCount(alerts, 'u2')).toBe(5);
    expect(seen).toEqual(['notifications']);
  });
});
