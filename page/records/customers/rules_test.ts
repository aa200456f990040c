import { describe, expect, it } from 'vitest';
import { mulberry32 } from '../../data/seed';
import {
  DAY, addMonths, amountDueNow, applyPayment, applyWaiver, debtors, dueSoon, iraqiMobile, lateTotal, localDate,
  matchesCustomer, normalisePhone, phoneKey, phoneMatches, planLateDays, planNext, planPaid, planRemaining,
  planSchedule, planState, planTerms, reminderDue, reminderLink, reminderText, roundToStep, splitAmounts,
  totalCredit, totalDebt, waNumber, waNumberLoose,
} from './rules';
import { debtFigure } from './figures';
import type { Instalment } from './types';

// Local times (tests run in the shop's zone, Asia/Baghdad).
const local = (y: number, m: number, d: number, h = 10, mi = 0) => new Date(y, m - 1, d, h, mi).getTime();
const NOW = local(2026, 9, 17, 10);

const cashier = { role: 'staff', perms: { instalmentOpen: true }, limits: { instalmentMax: 1_500_000 } };
const manager = { role: 'manager', perms: { approve: true }, limits: {} };
const owner = { role: 'owner' };

function inst(n: number, dueAt: number, amount: number, paid = 0, waived = 0): Instalment {
  return { n, dueAt, amount, paid, paidAt: null, waived, waivedAt: null };
}

describe('planTerms', () => {
  it('works out the amounts of the worked example', () => {
    const t = planTerms({ total: 1_200_000, down: 200_000, markup: { kind: 'percent', value: 10 }, step: 250, at: NOW });
    expect(t).toMatchObject({ financed: 1_000_000, markup: 100_000, payable: 1_100_000, markupKind: 'percent', markupValue: 10, firstDueAt: 0 });
    const s = planSchedule({ ...t, months: 6, startAt: NOW });
    expect(s.map((x) => x.amount)).toEqual([183_250, 183_250, 183_250, 183_250, 183_250, 183_750]);
    expect(s.every((x) => x.paid === 0 && x.paidAt === null && x.waived === 0)).toBe(true);
  });

  it.each([
    ['percent rounded to the step', { total: 333_333, markup: { kind: 'percent', value: 7 } }, 23_250, 333_333],
    ['percent to whole dinars at step 0', { total: 333_333, markup: { kind: 'percent', value: 7 }, step: 0 }, 23_333, 333_333],
    ['an amount markup', { total: 500_000, down: 100_000, markup: { kind: 'amount', value: 40_100 } }, 40_000, 400_000],
    ['no markup when nothing is financed', { total: 100_000, down: 150_000, markup: { kind: 'percent', value: 10 } }, 0, 0],
    ['a zero value is no markup whatever the kind', { total: 100_000, markup: { kind: 'bogus', value: 0 } }, 0, 100_000],
    ['a bad step falls back to 250', { total: 100_000, markup: { kind: 'percent', value: 3.3 }, step: -5 }, 3_250, 100_000],
    ['a percent typed with Arabic-Indic digits', { total: 1_000_000, markup: { kind: 'percent', value: '١٠' } }, 100_000, 1_000_000],
    ['a percent typed with Persian digits', { total: 1_000_000, markup: { kind: 'percent', value: '۱۰' } }, 100_000, 1_000_000],
    ['a percent with an Arabic decimal point', { total: 1_000_000, markup: { kind: 'percent', value: '٢٫٥' } }, 25_000, 1_000_000],
    ['a grouped amount typed as text', { total: 1_000_000, markup: { kind: 'amount', value: '٥٠٬٠٠٠' } }, 50_000, 1_000_000],
  ] as const)('%s', (_name, input, markup, financed) => {
    const t = planTerms({ ...input, at: NOW } as Parameters<typeof planTerms>[0]);
    expect([t.markup, t.financed, t.payable]).toEqual([markup, financed, financed + markup]);
  });

  it.each([
    ['an amount markup above the financed amount', { total: 300_000, down: 100_000, markup: { kind: 'amount', value: 200_001 } }, 'INSTAL_BAD_MARKUP'],
    ['a percent of 100.5', { total: 300_000, markup: { kind: 'percent', value: 100.5 } }, 'INSTAL_BAD_MARKUP'],
    ['an unknown kind', { total: 300_000, markup: { kind: 'flat', value: 5 } }, 'INSTAL_BAD_MARKUP'],
    ['an endless value', { total: 300_000, markup: { kind: 'amount', value: Infinity } }, 'INSTAL_BAD_MARKUP'],
    ['a markup that is not a number', { total: 300_000, markup: { kind: 'percent', value: 'ten' } }, 'INSTAL_BAD_MARKUP'],
    ['a negative markup', { total: 300_000, markup: { kind: 'percent', value: -5 } }, 'INSTAL_BAD_MARKUP'],
    ['a first due time before today', { total: 300_000, firstDueAt: local(2026, 9, 16, 23, 59) }, 'INSTAL_BAD_FIRST_DUE'],
    ['a first due time beyond 92 days', { total: 300_000, firstDueAt: NOW + 92 * DAY + 1 }, 'INSTAL_BAD_FIRST_DUE'],
    ['a first due time that is not a time', { total: 300_000, firstDueAt: 'soon' }, 'INSTAL_BAD_FIRST_DUE'],
  ] as const)('refuses %s', (_name, input, code) => {
    expect(() => planTerms({ ...input, at: NOW } as Parameters<typeof planTerms>[0])).toThrow(code);
  });

  it('accepts a first due time from local midnight today up to 92 days on', () => {
    expect(planTerms({ total: 1, firstDueAt: local(2026, 9, 17, 0), at: NOW }).firstDueAt).toBe(local(2026, 9, 17, 0));
    expect(planTerms({ total: 1, firstDueAt: NOW + 92 * DAY, at: NOW }).firstDueAt).toBe(NOW + 92 * DAY);
  });

  it('blocks a plan above the instalment ceiling, counting the markup, unless the user is vouched for', () => {
    const input = { total: 1_400_000, markup: { kind: 'percent', value: 10 }, at: NOW };
    let err: any;
    try { planTerms({ ...input, user: cashier }); } catch (e) { err = e; }
    expect(err?.message).toBe('INSTAL_CEILING');
    expect([err.ceiling, err.amount]).toEqual([1_500_000, 1_540_000]);
    expect(planTerms({ ...input, markup: null, user: cashier }).payable).toBe(1_400_000);
    expect(planTerms({ ...input, user: owner }).markup).toBe(140_000);
    expect(planTerms({ ...input, user: manager }).markup).toBe(140_000);
  });
});

describe('planSchedule', () => {
  const days = (s: Instalment[]) => s.map((x) => localDate(x.dueAt));

  it('counts every month from the first due date, clamping to the month end', () => {
    const jan31 = local(2027, 1, 31, 11, 30);
    const fromOpen = planSchedule({ financed: 400, payable: 400, months: 4, startAt: jan31, step: 0 });
    expect(days(fromOpen)).toEqual(['2027-02-28', '2027-03-28', '2027-04-28', '2027-05-28']);
    expect(new Date(fromOpen[0]!.dueAt).getHours()).toBe(11);
    const firstGiven = planSchedule({ financed: 400, payable: 400, months: 4, startAt: NOW, firstDueAt: jan31, step: 0 });
    expect(days(firstGiven)).toEqual(['2027-01-31', '2027-02-28', '2027-03-31', '2027-04-30']);
    const leap = planSchedule({ financed: 200, payable: 200, months: 2, startAt: local(2028, 1, 31), step: 0 });
    expect(days(leap)).toEqual(['2028-02-29', '2028-03-29']);
    expect(localDate(addMonths(local(2026, 12, 31), 2))).toBe('2027-02-28');
  });

  it('is empty when nothing is financed and has at least one instalment otherwise', () => {
    expect(planSchedule({ financed: 0, payable: 0, months: 6, startAt: NOW })).toEqual([]);
    expect(planSchedule({ financed: 1000, payable: 1000, months: 0, startAt: NOW }).map((x) => x.amount)).toEqual([1000]);
    expect(planSchedule({ financed: 1000, payable: 1000, months: 2.9, startAt: NOW })).toHaveLength(2);
  });

  it('never makes an instalment negative: 22,500 over 36 at 250', () => {
    // Rounding 625 up to 750 for 35 instalments leaves −3,750 for the last.
    expect(roundToStep(22_500 / 36, 250) * 35).toBeGreaterThan(22_500);
    const amounts = splitAmounts(22_500, 36, 250);
    expect(amounts.reduce((a, b) => a + b, 0)).toBe(22_500);
    expect(Math.min(...amounts)).toBeGreaterThanOrEqual(0);
    expect(amounts.slice(0, 35).every((a) => a % 250 === 0 && (a === 500 || a === 750))).toBe(true);
  });

  it('adds up exactly and stays at or above 0 for random amounts, keeping the plain rule where it works', () => {
    const rnd = mulberry32(7);
    const steps = [0, 250, 500, 1000, 5000];
    for (let i = 0; i < 4000; i += 1) {
      const total = Math.floor(rnd() * (rnd() < 0.3 ? 60_000 : 5_000_000));
      const down = rnd() < 0.5 ? Math.floor(rnd() * total) : 0;
      const step = steps[Math.floor(rnd() * steps.length)]!;
      const months = 1 + Math.floor(rnd() * 48);
      const markup = rnd() < 0.5 ? { kind: 'percent', value: Math.floor(rnd() * 30) } : null;
      const t = planTerms({ total, down, markup, step, at: NOW });
      const s = planSchedule({ ...t, months, startAt: NOW });
      if (t.financed <= 0) {
        expect(s).toEqual([]);
        continue;
      }
      const amounts = s.map((x) => x.amount);
      const ctx = JSON.stringify({ total, down, step, months, markup });
      expect(amounts.reduce((a, b) => a + b, 0), ctx).toBe(t.payable);
      expect(Math.min(...amounts), ctx).toBeGreaterThanOrEqual(0);
      if (step > 0) expect(amounts.slice(0, -1).every((a) => a % step === 0), ctx).toBe(true);
      const regular = roundToStep(t.payable / months, step);
      if (regular * (months - 1) <= t.payable) expect(amounts.slice(0, -1).every((a) => a === regular), ctx).toBe(true);
    }
  });
});

describe('plan queries', () => {
  // Due on the 1st of each month from October; the first is part paid.
  const plan = {
    customerName: 'ئارام', customerPhone: '0750 123 4567', voidedAt: null,
    schedule: [inst(1, local(2026, 8, 1), 100_000, 40_000), inst(2, local(2026, 9, 1), 100_000), inst(3, local(2026, 10, 1), 100_000)],
  };

  it('reads remaining, paid, next, late days and state', () => {
    expect([planRemaining(plan), planPaid(plan), planNext(plan)?.n]).toEqual([260_000, 40_000, 1]);
    expect(planLateDays(plan, local(2026, 8, 1, 9))).toBe(0);
    expect(planLateDays(plan, local(2026, 8, 3, 11))).toBe(2);
    expect(planState(plan, local(2026, 7, 20))).toBe('live');
    expect(planState(plan, NOW)).toBe('late');
    expect(planState({ schedule: [inst(1, 0, 100, 60, 40)] }, NOW)).toBe('done');
    // An older form marks a whole waived instalment with true.
    const old = { schedule: [{ ...inst(1, 0, 100, 30), waived: true as unknown as number }, inst(2, 1, 100)] };
    expect([planRemaining(old), applyPayment(old, 100, NOW).schedule[0]!.waived]).toEqual([100, 70]);
  });

  it('asks now for every overdue amount, else the next instalment', () => {
    expect(amountDueNow(plan, NOW)).toEqual({ amount: 160_000, dueAt: local(2026, 8, 1), late: 47 });
    expect(amountDueNow(plan, local(2026, 7, 25))).toEqual({ amount: 60_000, dueAt: local(2026, 8, 1), late: 0 });
    expect(amountDueNow({ schedule: [inst(1, 0, 100, 100)] }, NOW)).toBeNull();
    expect(reminderDue(plan, local(2026, 7, 25), 7)).toBe(true);
    expect(reminderDue(plan, local(2026, 7, 20), 7)).toBe(false);
  });

  it('lists plans to chase most late first, then earliest due, leaving out voided and finished ones', () => {
    const mk = (id: string, due: number, extra: object = {}) => ({ id, voidedAt: null, schedule: [inst(1, due, 1000)], ...extra });
    const plans = [
      mk('soon-later', NOW + 5 * DAY), mk('late-1', NOW - 1 * DAY), mk('far', NOW + 8 * DAY),
      mk('late-9', NOW - 9 * DAY), mk('soon', NOW + 2 * DAY), mk('void', NOW - 20 * DAY, { voidedAt: 1 }),
      { id: 'done', voidedAt: null, schedule: [inst(1, NOW - 30 * DAY, 1000, 1000)] },
    ];
    expect(dueSoon(plans, 7, NOW).map((p) => p.id)).toEqual(['late-9', 'late-1', 'soon', 'soon-later']);
    expect(lateTotal(plans, NOW)).toBe(2000);
  });
});

describe('collecting and waiving', () => {
  const plan = { schedule: [inst(1, 1, 183_250, 83_250), inst(2, 2, 183_250), inst(3, 3, 183_250), inst(4, 4, 183_750)] };

  it('pays oldest first, each instalment taking what it still asks', () => {
    const r = applyPayment(plan, 300_000, NOW);
    expect(r.schedule.map((s) => s.paid)).toEqual([183_250, 183_250, 16_750, 0]);
    expect(r.schedule.map((s) => s.paidAt)).toEqual([NOW, NOW, NOW, null]);
    expect([r.amount, r.remaining, r.cleared]).toEqual([300_000, 350_250, false]);
    const all = applyPayment(plan, 650_250.4, NOW);
    expect([all.amount, all.remaining, all.cleared]).toEqual([650_250, 0, true]);
  });

  it.each([
    [650_251, 'OVER_REMAINING'], [0, 'BAD_AMOUNT'], [0.4, 'BAD_AMOUNT'], [-5_000, 'BAD_AMOUNT'], ['abc', 'BAD_AMOUNT'],
  ])('refuses %s', (amount, code) => {
    expect(() => applyPayment(plan, amount, NOW)).toThrow(code);
  });

  it('tells how much remains when a payment is too large', () => {
    try {
      applyPayment(plan, 700_000, NOW);
      expect.unreachable();
    } catch (e: any) {
      expect(e.remaining).toBe(650_250);
    }
  });

  it('waives what remains and nothing already paid', () => {
    const r = applyWaiver(applyPayment(plan, 300_000, NOW), NOW + 1);
    expect(r.waived).toBe(350_250);
    expect(r.schedule.map((s) => s.waived)).toEqual([0, 0, 166_500, 183_750]);
    expect(r.schedule.map((s) => s.waivedAt)).toEqual([null, null, NOW + 1, NOW + 1]);
    expect(planRemaining(r)).toBe(0);
  });
});

describe('phone numbers', () => {
  it.each([
    ['07501234567', '07501234567'],
    ['0750 123 4567', '07501234567'],
    ['0750-123-4567', '07501234567'],
    ['+964 750 123 4567', '07501234567'],
    ['+964 (0)750 123 4567', '07501234567'],
    ['00964 750 123 4567', '07501234567'],
    ['9647501234567', '07501234567'],
    ['750 123 4567', '07501234567'],
    ['٠٧٥٠ ١٢٣ ٤٥٦٧', '07501234567'],
    ['۰۷۷۰۱۲۳۴۵۶۷', '07701234567'],
    ['+٩٦٤ ٧٨٠ ١٢٣ ٤٥٦٧', '07801234567'],
    ['053 123 4567', '0531234567'],
    ['+44 20 7946 0958', '+442079460958'],
    ['+7501234567', '+7501234567'],
    ['', ''],
  ])('%s is kept as %s', (typed, stored) => {
    expect(normalisePhone(typed)).toBe(stored);
  });

  it('gives one key to every form of one mobile, and finds it from any typed part', () => {
    const forms = ['07501234567', '+964 750 123 4567', '00964-750-123-4567', '٠٧٥٠١٢٣٤٥٦٧', '7501234567'];
    expect(new Set(forms.map(phoneKey))).toEqual(new Set(['9647501234567']));
    expect(iraqiMobile('0750123456')).toBeNull();
    for (const q of ['0750 123', '+964750123', '964 750', '٠٧٥٠١٢', '4567', '00964 7501234567']) {
      expect(phoneMatches('07501234567', q), q).toBe(true);
    }
    expect(phoneMatches('07501234567', '0751')).toBe(false);
    expect(phoneMatches('07501234567', '--')).toBe(false);
  });

  it.each([
    // typed, reminder link number, debt sheet number
    ['0750 123 4567', '9647501234567', '9647501234567'],
    ['+964 0750 123 4567', '9647501234567', '9647501234567'],
    ['7501234567', '9647501234567', '9647501234567'],
    ['+44 20 7946 0958', '442079460958', '442079460958'],
    ['0044 20 7946 0958', '442079460958', '442079460958'],
    ['053 123 4567', '964531234567', '964531234567'],
    ['12345678901', '12345678901', '12345678901'],
    ['1234567', null, null],
    ['+1234567', null, null],
    ['12345678', null, '96412345678'],
    ['1234567890123456', '1234567890123456', null],
  ])('%s links to %s (reminders) and %s (debt sheet)', (typed, strict, loose) => {
    expect(waNumber(typed)).toBe(strict);
    expect(waNumberLoose(typed)).toBe(loose);
  });
});

describe('reminders', () => {
  const text = (key: string, p: Record<string, unknown> = {}) =>
    key === 'money.unit' ? 'IQD' : `${key}|${p.name}|${p.shop}|${p.amount}|${p.date}|${p.days}`;
  const words = { shop: 'Kestrova', text };
  // Due at local midnight: the UTC date, and the business day, are the day before.
  const midnight = local(2026, 10, 1, 0, 0);
  const plan = { customerName: 'ئارام', customerPhone: '0750 123 4567', schedule: [inst(1, midnight, 1_250_000)] };

  it('prints the local calendar date of the due time', () => {
    expect(new Date(midnight).toISOString().slice(0, 10)).toBe('2026-09-30');
    expect(reminderText(plan, local(2026, 9, 28), words)).toBe('instal.waSoon|ئارام|Kestrova|1,250,000 IQD|2026-10-01|0');
    expect(reminderText(plan, local(2026, 10, 4, 1), words)).toBe('instal.waLate|ئارام|Kestrova|1,250,000 IQD|2026-10-01|3');
  });

  it('links to the customer number with the text, or gives none', () => {
    const link = reminderLink(plan, local(2026, 9, 28), words)!;
    expect(link.startsWith('https://wa.me/9647501234567?text=')).toBe(true);
    expect(decodeURIComponent(link.split('text=')[1]!)).toContain('2026-10-01');
    expect(reminderLink({ ...plan, customerPhone: '123' }, NOW, words)).toBeNull();
    expect(reminderLink({ ...plan, schedule: [inst(1, midnight, 5, 5)] }, NOW, words)).toBeNull();
  });
});

describe('customer lists', () => {
  const list = [
    { id: 'a', name: 'Aram Karim', phone: '07501234567', debt: 50_000, lastAt: 3, voidedAt: null },
    { id: 'b', name: 'Shilan', phone: '07701112222', debt: 0, lastAt: 9, voidedAt: null },
    { id: 'c', name: 'Dilan', phone: '07801112222', debt: 120_000, lastAt: 1, voidedAt: null },
    { id: 'd', name: 'Voided', phone: '07901112222', debt: 999_000, lastAt: 1, voidedAt: 5 },
  ];

  it('lists debtors largest first and searches name or number in any form', () => {
    expect(debtors(list).map((c) => c.id)).toEqual(['c', 'a']);
    const find = (q: string) => list.filter((c) => matchesCustomer(c, q)).map((c) => c.id);
    expect(find('karim')).toEqual(['a']);
    expect(find('+964 770')).toEqual(['b']);
    expect(find('١١١٢٢٢٢')).toEqual(['b', 'c', 'd']);
    expect(find('')).toHaveLength(4);
  });

  // The debt screen's total must agree with the home tile: credit never nets a debt off, it is shown apart.
  it.each([
    ['debts only', [{ debt: 50_000 }, { debt: 120_000 }], 170_000, 0],
    ['a customer in credit', [{ debt: 50_000 }, { debt: -20_000 }], 50_000, 20_000],
    ['voided customers count for neither', [{ debt: 10_000, voidedAt: 1 }, { debt: -5_000, voidedAt: 1 }, { debt: 250 }], 250, 0],
    ['text amounts read as numbers', [{ debt: '1000' }, { debt: '-400' }], 1_000, 400],
  ] as const)('totals %s: owed and held apart', (_name, customers, owed, held) => {
    const list = customers.map((c) => ({ voidedAt: null, ...c })) as never[];
    expect(totalDebt(list)).toBe(owed);
    expect(totalCredit(list)).toBe(held);
    expect(totalDebt(list)).toBe(debtFigure(list).total);
  });
});
