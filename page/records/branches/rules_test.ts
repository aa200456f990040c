import { describe, expect, it } from 'vitest';
import { DAY } from '../../data/record';
import { imei } from '../sales/testkit';
import { branchList, daysOnRoad, planReceive, snapshotOf } from './rules';

describe('days on the road', () => {
  const now = Date.UTC(2026, 8, 20, 12);
  it.each([
    ['unknown', null, 0],
    ['zero', 0, 0],
    ['text that is no time', 'soon', 0],
    ['sent a minute ago', now - 60_000, 0],
    ['one day less a minute', now - DAY + 60_000, 0],
    ['exactly three days', now - 3 * DAY, 3],
    ['ten and a half days, stored as text', String(now - 10.5 * DAY), 10],
    ['in the future (a clock set back)', now + DAY, 0],
  ])('%s', (_why, sentAt, days) => {
    expect(daysOnRoad(sentAt, now)).toBe(days);
  });
});

describe('what a receipt takes', () => {
  const A = imei(1), B = imei(2), C = imei(3);
  const doc = { imeis: [A, B, C], receivedImeis: [] as string[] };
  // The same IMEI typed on the Sorani keyboard reads as the same device.
  const soraniA = A.replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));
  it.each([
    ['[A, A, B] of A, B, C', doc, [A, A, B], { took: [A, B], missing: [C], complete: false }],
    ['the rest after A and B', { ...doc, receivedImeis: [A, B] }, [C], { took: [C], missing: [], complete: true }],
    ['already received ones skipped', { ...doc, receivedImeis: [A] }, [A, B, C], { took: [B, C], missing: [], complete: true }],
    ['Sorani digits and spaces', doc, [' ' + soraniA + ' '], { took: [A], missing: [B, C], complete: false }],
  ])('%s', (_why, d, given, want) => {
    expect(planReceive(d, given)).toEqual(want);
  });
  it.each([
    ['an IMEI not on the document', doc, [A, imei(9)], 'TRANSFER_NOT_ON_DOCUMENT:' + imei(9)],
    ['nothing given', doc, [], 'TRANSFER_NOTHING_TO_RECEIVE'],
    ['only received ones', { ...doc, receivedImeis: [A] }, [A], 'TRANSFER_NOTHING_TO_RECEIVE'],
  ])('refuses %s', (_why, d, given, code) => {
    expect(() => planReceive(d, given)).toThrow(code);
  });
});

describe('the branch list', () => {
  it('puts home first under the shop name (its id when unnamed), then live sites by name', () => {
    const sites = [
      { id: 'st-2', name: 'Zakho', phone: '' }, { id: 'st-1', name: 'Akre', phone: '0750' },
      { id: 'st-3', name: 'Amedi', phone: '', voidedAt: 5 }, { id: 'st-4', name: 'Duhok', phone: '' },
    ];
    expect(branchList(sites, 'Kestrova').map((b) => [b.id, b.name, b.home])).toEqual([
      ['site-1', 'Kestrova', true], ['st-1', 'Akre', false], ['st-4', 'Duhok', false], ['st-2', 'Zakho', false],
    ]);
    expect(branchList([], '  ')[0]!.name).toBe('site-1');
  });
});

describe('a unit snapshot', () => {
  it('keeps the fields that remake the unit, numbers read from text, condition new by default', () => {
    expect(snapshotOf({ id: 'u-1', imei: imei(1), modelId: 'm-1', modelName: 'A56', storage: '256GB', colour: 'Black', condition: '',
      grade: '', price: '500000', cost: '399999.6', batteryHealth: '', receivedAt: '17', status: 'stock', siteId: 'x' })).toEqual({
      id: 'u-1', imei: imei(1), modelId: 'm-1', modelName: 'A56', storage: '256GB', colour: 'Black', condition: 'new',
      grade: null, price: 500_000, cost: 400_000, batteryHealth: null, receivedAt: 17,
    });
  });
});
