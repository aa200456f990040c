import { describe, expect, it } from 'vitest';
import {
  CLOSABLE_FROM, DAY, STATES, TRANSITIONS, addMonths, closeFigures, coverDaysLeft, coverEnd, coverEndingSoon, coverLive,
  coverMatches, coversOfTab, damageChecks, intakeKnown, jobRevenue, orderJobs, overdueJobs, partsCost, perTechnician, readIntake,
  reopenRate, repairWindowCovers, repairWindows, sheetMoves, transitionKey, waitingWarns, wholeAmount,
} from './rules';
import type { RepairJob, RepairState, Warranty } from './types';

const local = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h).getTime();
const T0 = local(2026, 9, 17);

function job(extra: Partial<RepairJob> = {}): RepairJob {
  return {
    id: 'j-1', no: 'J-1', at: T0, day: '2026-09-17', state: 'received', stateAt: T0, stateNote: '', readyAt: null,
    imei: null, unitId: null, modelId: null, deviceName: 'Phone', customerId: null, customerName: 'A', customerPhone: '0750',
    fault: 'screen', diagnosis: '', checks: {}, passcode: '', estimate: 0, labour: 0, final: 0, discount: 0, parts: [],
    technicianId: null, technicianName: null, promisedAt: null, warrantyDays: 30, reopenedFrom: null, collectedAt: null,
    collectedDay: null, approvalId: null, voidedAt: null, ...extra,
  } as RepairJob;
}

function cover(extra: Partial<Warranty>): Warranty {
  return { id: 'w-1', imei: '1', unitId: null, source: 'shop', months: 0, startAt: T0, refId: null, refNo: null, customerId: null,
    customerName: '', deviceName: '', note: '', claims: [], voidedAt: null, ...extra } as Warranty;
}

describe('the job state machine', () => {
  // Every pair of states: the right the move needs, or null when the table has no such move.
  const table: Record<RepairState, Partial<Record<RepairState, string>>> = {
    received: { diagnosed: 'repairDiagnose', waiting: 'repairDiagnose', working: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
    diagnosed: { waiting: 'repairDiagnose', working: 'repairDiagnose', ready: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
    waiting: { working: 'repairDiagnose', diagnosed: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
    working: { ready: 'repairDiagnose', waiting: 'repairDiagnose', unrepairable: 'repairDiagnose' },
    ready: { working: 'repairDiagnose', collected: 'repairClose' },
    refused: { collected: 'repairClose' },
    unrepairable: { collected: 'repairClose', refused: 'repairClose' },
    collected: {},
  };
  const names = STATES.map((s) => s.state);
  const pairs = names.flatMap((from) => names.filter((to) => to !== from).map((to) => [from, to, table[from][to] ?? null] as const));

  it.each(pairs)('%s -> %s needs %s', (from, to, key) => {
    if (key) expect(transitionKey(from, to)).toBe(key);
    else expect(() => transitionKey(from, to)).toThrow(expect.objectContaining({ message: `REPAIR_STATE:${from}->${to}`, from, to }));
  });

  it('matches the table it is read from, and closes only from ready, refused and unrepairable', () => {
    expect(TRANSITIONS).toEqual(table);
    expect([...CLOSABLE_FROM].sort()).toEqual(['ready', 'refused', 'unrepairable']);
  });

  it('refuses an unknown target by name, and reads the older spelling of waiting for parts', () => {
    expect(() => transitionKey('received', 'lost')).toThrow('REPAIR_STATE:lost');
    expect(transitionKey('waitingParts', 'working')).toBe('repairDiagnose');
  });

  it('offers on the sheet the moves the user holds, never collected', () => {
    const tech = (k: string) => k === 'repairDiagnose';
    const all = () => true;
    expect(sheetMoves(job({ state: 'received' }), tech)).toEqual(['diagnosed', 'waiting', 'working', 'unrepairable']);
    expect(sheetMoves(job({ state: 'received' }), all)).toEqual(['diagnosed', 'waiting', 'working', 'refused', 'unrepairable']);
    expect(sheetMoves(job({ state: 'ready' }), all)).toEqual(['working']);
    expect(sheetMoves(job({ state: 'collected' }), all)).toEqual([]);
    expect(sheetMoves(job({ state: 'working', voidedAt: 5 }), all)).toEqual([]);
  });
});

describe('intake', () => {
  const good = { deviceName: ' iPhone  12 ', customerName: 'Shilan', customerPhone: '٠٧٥٠ ١٢٣', fault: 'no sound', estimate: '25,000', promisedDays: '2' };

  it.each([
    ['device', { deviceName: '' }, 'REPAIR_DEVICE_REQUIRED'],
    ['customer', { customerName: '  ' }, 'REPAIR_CUSTOMER_REQUIRED'],
    ['phone', { customerPhone: 'none' }, 'REPAIR_PHONE_REQUIRED'],
    ['fault', { fault: '' }, 'REPAIR_FAULT_REQUIRED'],
    ['negative estimate', { estimate: -5 }, 'REPAIR_AMOUNT'],
    ['fractional estimate', { estimate: 10.5 }, 'REPAIR_AMOUNT'],
    ['promised days as words', { promisedDays: 'soon' }, 'REPAIR_DAYS'],
  ])('refuses a missing or bad %s', (_n, change, code) => {
    expect(() => readIntake({ ...good, ...change }, 30)).toThrow(code);
  });

  it('reads digits in any script, defaults the window and the device, and answers every check', () => {
    const f = readIntake({ ...good, deviceName: '', imei: '35 6938 0356 43809', checks: { screen: true, sim: 'yes' } }, 30, 'iPhone 12 128GB');
    expect(f).toMatchObject({ imei: '356938035643809', deviceName: 'iPhone 12 128GB', customerPhone: '0750123', estimate: 25_000, promisedDays: 2, warrantyDays: 30 });
    expect(f.checks).toEqual({ powers: false, screen: true, back: false, water: false, opened: false, sim: false, case: false });
    expect(damageChecks(f.checks)).toEqual(['powers', 'screen']);
    expect(readIntake({ ...good, warrantyDays: 0 }, 30).warrantyDays).toBe(0);
  });

  it('keeps whole dinars only', () => {
    expect(wholeAmount('١٢٥,٠٠٠')).toBe(125_000);
    expect(wholeAmount('')).toBe(0);
    expect(() => wholeAmount('12a')).toThrow('REPAIR_AMOUNT');
  });
});

describe('close figures', () => {
  it.each([
    ['quoted 100,000, charged 80,000', 'ready', 100_000, 80_000, { quoted: 100_000, final: 80_000, discount: 20_000 }],
    ['charged more than quoted', 'ready', 50_000, 60_000, { quoted: 50_000, final: 60_000, discount: 0 }],
    ['handed back unrepaired with a check fee', 'refused', 100_000, 5_000, { quoted: 5_000, final: 5_000, discount: 0 }],
    ['unrepairable, nothing charged', 'unrepairable', 100_000, 0, { quoted: 0, final: 0, discount: 0 }],
  ])('%s', (_n, state, estimate, final, want) => {
    expect(closeFigures({ state, estimate } as RepairJob, final)).toEqual(want);
  });
});

describe('the reopen window', () => {
  const collectedAt = T0;
  it.each([
    ['the moment of collection', collectedAt, 30, true],
    ['exactly 30 days later', collectedAt + 30 * DAY, 30, true],
    ['one millisecond after', collectedAt + 30 * DAY + 1, 30, false],
    ['no window given', collectedAt + DAY, 0, false],
  ])('%s', (_n, at, days, covered) => {
    expect(repairWindowCovers({ collectedAt, warrantyDays: days }, at)).toBe(covered);
  });
  it('does not cover a job never collected', () => {
    expect(repairWindowCovers({ collectedAt: null, warrantyDays: 30 }, T0)).toBe(false);
  });
});

describe('cover ends', () => {
  it.each([
    ['12 months from 31 January', local(2026, 1, 31), 12, local(2027, 1, 31)],
    ['1 month from 31 January (short February)', local(2027, 1, 31), 1, local(2027, 2, 28)],
    ['1 month from 31 January in a leap year', local(2028, 1, 31), 1, local(2028, 2, 29)],
    ['12 months from 29 February', local(2028, 2, 29), 12, local(2029, 2, 28)],
    ['48 months from 29 February', local(2028, 2, 29), 48, local(2032, 2, 29)],
    ['6 months from 31 August', local(2026, 8, 31), 6, local(2027, 2, 28)],
    ['3 months from 30 November into the next year', local(2026, 11, 30), 3, local(2027, 2, 28)],
  ])('%s', (_n, start, months, end) => {
    expect(addMonths(start, months)).toBe(end);
    expect(coverEnd({ startAt: start, months, days: 0 })).toBe(end);
  });

  it('counts days before months, and a cover with neither ends at its start', () => {
    expect(coverEnd({ startAt: T0, months: 12, days: 30 })).toBe(T0 + 30 * DAY);
    expect(coverEnd({ startAt: T0, months: 0 })).toBe(T0);
  });

  it('is live to its last millisecond, not voided, and has whole days left rounded up', () => {
    const w = cover({ days: 30 });
    expect(coverLive(w, T0 + 30 * DAY)).toBe(true);
    expect(coverLive(w, T0 + 30 * DAY + 1)).toBe(false);
    expect(coverLive(cover({ days: 30, voidedAt: T0 }), T0)).toBe(false);
    expect(coverLive(cover({ months: 0 }), T0)).toBe(false);
    expect(coverDaysLeft(w, T0 + 29 * DAY + 1)).toBe(1);
    expect(coverDaysLeft(w, T0 + 40 * DAY)).toBe(0);
  });
});

describe('a device the shop knows at intake', () => {
  const unit = (status: string) => ({ status, modelName: 'Galaxy A56', storage: '256GB', soldAt: T0 - 40 * DAY, soldNo: 'S1466' });
  const shop = cover({ id: 'w-s', months: 12, startAt: T0 - 40 * DAY, source: 'shop' });
  const company = cover({ id: 'w-c', months: 24, startAt: T0 - 40 * DAY, source: 'company' });
  const ended = cover({ id: 'w-e', days: 30, startAt: T0 - 40 * DAY, source: 'repair' });
  it.each([
    ['still in stock: only its name', unit('stock'), [shop], { kind: 'stock', name: 'Galaxy A56 256GB' }],
    ['sold with a live cover: the longest-running one', unit('sold'), [ended, shop, company],
      { kind: 'sold', soldNo: 'S1466', soldAt: T0 - 40 * DAY, cover: { source: 'company', endsAt: addMonths(T0 - 40 * DAY, 24) }, endedAt: null }],
    ['sold, every cover over: when the last one ended', unit('sold'), [ended], { kind: 'sold', cover: null, endedAt: T0 - 10 * DAY }],
    ['sold, a voided cover counts for nothing', unit('sold'), [cover({ months: 12, startAt: T0, voidedAt: T0 })], { kind: 'sold', cover: null, endedAt: null }],
    ['sold and never covered', unit('sold'), [], { kind: 'sold', cover: null, endedAt: null }],
  ] as const)('%s', (_l, u, covers, want) => {
    expect(intakeKnown(u, [...covers], T0)).toMatchObject(want);
  });

  it('says nothing of a unit returned, lost or unknown', () => {
    expect([intakeKnown(unit('returned'), [shop], T0), intakeKnown(unit('lost'), [], T0), intakeKnown(null, [shop], T0)]).toEqual([null, null, null]);
  });
});

describe('covers ending soon', () => {
  const end = T0 + 30 * DAY;
  it.each([
    ['30-day window, 10 days left (a third)', cover({ days: 30 }), end - 10 * DAY, true],
    ['30-day window, 11 days left', cover({ days: 30 }), end - 11 * DAY, false],
    ['30-day window, 1 ms left', cover({ days: 30 }), end - 1, true],
    ['30-day window, over', cover({ days: 30 }), end + 1, false],
    ['7-day window, 3 days left', cover({ days: 7 }), T0 + 4 * DAY, true],
    ['7-day window, 4 days left', cover({ days: 7 }), T0 + 3 * DAY, false],
    ['12-month warranty, 30 days left', cover({ months: 12 }), addMonths(T0, 12) - 30 * DAY, true],
    ['12-month warranty, 31 days left', cover({ months: 12 }), addMonths(T0, 12) - 31 * DAY, false],
    ['120-day window uses the 30-day window', cover({ days: 120 }), T0 + 90 * DAY, true],
    ['voided warranty', cover({ months: 12, voidedAt: T0 }), addMonths(T0, 12) - DAY, false],
  ])('%s', (_n, w, now, soon) => {
    expect(coverEndingSoon(w, now)).toBe(soon);
  });
});

describe('repair return windows', () => {
  it('are made for collected jobs with a window, never for open, voided or windowless ones', () => {
    const parts = [{ itemId: 'i-1', name: 'Screen', quality: 'original', qty: 1, cost: 40_000, price: 60_000, at: T0 }];
    const jobs = [
      job({ id: 'j-1', no: 'J-1', state: 'collected', collectedAt: T0, warrantyDays: 30, imei: '35', parts }),
      job({ id: 'j-2', state: 'ready' }),
      job({ id: 'j-3', state: 'collected', collectedAt: T0, warrantyDays: 0 }),
      job({ id: 'j-4', state: 'collected', collectedAt: T0, voidedAt: T0 }),
    ];
    const w = repairWindows(jobs);
    expect(w).toHaveLength(1);
    expect(w[0]).toMatchObject({ id: 'rw-j-1', derived: true, source: 'repair', repairId: 'j-1', refNo: 'J-1', startAt: T0, days: 30, months: 0, imei: '35', parts, claims: [] });
    expect(coverEnd(w[0]!)).toBe(T0 + 30 * DAY);
  });
});

describe('the lists', () => {
  it('orders ready first, then open, then closed, each oldest state change first', () => {
    const list = orderJobs([
      job({ id: 'closed', state: 'collected', stateAt: 1 }),
      job({ id: 'open-new', state: 'working', stateAt: 30 }),
      job({ id: 'ready-new', state: 'ready', stateAt: 20 }),
      job({ id: 'open-old', state: 'waitingParts', stateAt: 10 }),
      job({ id: 'ready-old', state: 'ready', stateAt: 5 }),
    ]);
    expect(list.map((j) => j.id)).toEqual(['ready-old', 'ready-new', 'open-old', 'open-new', 'closed']);
  });

  it('warns for a device ready three days, or an open job past its promise', () => {
    expect(waitingWarns(job({ state: 'ready', stateAt: T0 }), T0 + 3 * DAY)).toBe(true);
    expect(waitingWarns(job({ state: 'ready', stateAt: T0 }), T0 + 3 * DAY - 1)).toBe(false);
    expect(waitingWarns(job({ state: 'working', promisedAt: T0 }), T0 + 1)).toBe(true);
    expect(waitingWarns(job({ state: 'collected', promisedAt: T0 }), T0 + DAY)).toBe(false);
  });

  it('tabs and searches covers', () => {
    const a = cover({ id: 'a', months: 12, startAt: T0 - 350 * DAY, customerName: 'Shilan', imei: '356938035643809' });
    const b = cover({ id: 'b', days: 30, startAt: T0 - 25 * DAY, source: 'repair', parts: [{ name: 'Battery' } as never] });
    const c = cover({ id: 'c', months: 12, startAt: T0 - 400 * DAY, claims: [{ id: 'cl-1' } as never] });
    expect(coversOfTab([a, b, c], 'live', T0).map((w) => w.id)).toEqual(['b', 'a']);
    expect(coversOfTab([a, b, c], 'ending', T0).map((w) => w.id)).toEqual(['b', 'a']);
    expect(coversOfTab([a, b, c], 'claims', T0).map((w) => w.id)).toEqual(['c']);
    expect(coverMatches(a, '643809')).toBe(true);
    expect(coverMatches(b, '643809')).toBe(false);
    expect(coverMatches(b, 'batt')).toBe(true);
    expect(coverMatches(a, 'shil')).toBe(true);
  });
});

describe('bench figures', () => {
  const part = (cost: number, qty: number) => ({ itemId: 'i', name: 'p', quality: '', qty, cost, price: 0, at: T0 });
  const jobs = [
    job({ id: '1', technicianName: 'Karwan', state: 'collected', final: 80_000, estimate: 100_000, parts: [part(20_000, 2)] }),
    job({ id: '2', technicianName: 'Karwan', state: 'collected', final: 30_000, reopenedFrom: '1' }),
    job({ id: '3', technicianName: 'Dara', state: 'ready', estimate: 200_000, parts: [part(50_000, 1)] }),
    job({ id: '4', technicianName: 'Dara', state: 'working', estimate: 10_000, promisedAt: T0 - 1 }),
    job({ id: '5', technicianName: 'Dara', state: 'collected', final: 1_000_000, voidedAt: T0 }),
  ];

  it('adds parts at cost times quantity, and counts revenue as charged once collected', () => {
    expect(partsCost(jobs[0]!)).toBe(40_000);
    expect(jobRevenue(jobs[0]!)).toBe(80_000);
    expect(jobRevenue(jobs[2]!)).toBe(200_000);
  });

  it('finds ready and overdue jobs and the reopen rate among collected ones', () => {
    expect(overdueJobs(jobs, T0).map((j) => j.id)).toEqual(['4']);
    expect(reopenRate(jobs)).toBe(0.5);
    expect(reopenRate([])).toBe(0);
  });

  it('sums each technician, largest margin first, voided jobs left out', () => {
    expect(perTechnician(jobs)).toEqual([
      { name: 'Dara', jobs: 2, revenue: 210_000, parts: 50_000, margin: 160_000, reopenRate: 0 },
      { name: 'Karwan', jobs: 2, revenue: 110_000, parts: 40_000, margin: 70_000, reopenRate: 0.5 },
    ]);
  });
});
