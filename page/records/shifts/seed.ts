/*
 * The drawer folder's parts of the demo shop: the expenses, the cash-box
 * transfers, and sixty closed shifts each with its drawer close.
 */
import { DAY, demoId, SCALE, SEED_NOW, type SeedStep } from '../../data/seed';

/** Expense categories of the demo: the category key and the name written on the record. */
const COST_CATEGORIES: ReadonlyArray<readonly [string, string]> = [
  ['rent', 'کرێ'], ['power', 'کارەبا'], ['other', 'ئینتەرنێت'], ['salary', 'مووچە'], ['other', 'پاککردنەوە'],
  ['transport', 'گواستنەوە'], ['tools', 'چاک‌کردنەوەی دوکان'],
];

const categoryOf = ([category, categoryName]: readonly [string, string]) => ({ category, categoryName });

/** Expenses, paid from the drawer. */
export const seedCosts: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.costs; n += 1) {
    const at = past(180);
    set.costs.push({
      id: demoId('costs', n), ...stampOf(staff.owner, at), ...categoryOf(pick(COST_CATEGORIES)),
      amount: round(int(5_000, 400_000), 1_000), note: '', fromDrawer: true, currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
};

/** Transfers into and out of the cash box. */
export const seedBank: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf, past } = ctx;
  for (let n = 1; n <= 40; n += 1) {
    const at = past(180);
    set.bank.push({
      id: demoId('bank', n), ...stampOf(staff.owner, at), dir: pick(['in', 'out']),
      amount: round(int(100_000, 3_000_000), 50_000), note: '', currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
};

/** Closed shifts for the last 60 business days, each with its drawer close. */
export const seedShifts: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf } = ctx;
  for (let n = 1; n <= 60; n += 1) {
    const openedAt = SEED_NOW - (61 - n) * DAY - 2 * 3_600_000;
    const closedAt = openedAt + 11 * 3_600_000;
    const float = 250_000;
    const expected = float + round(int(200_000, 4_000_000), 250);
    const variance = pick([0, 0, 0, 0, -250, 250, -1_000]);
    const shiftId = demoId('shifts', n);
    set.shifts.push({
      id: shiftId, ...stampOf(staff.cashier, openedAt), shiftId, state: 'closed', openedAt, closedAt,
      openedBy: staff.cashier.id, openedByName: staff.cashier.name, float, expected, counted: expected + variance, variance,
    });
    set.drawerCloses.push({
      id: demoId('drawerCloses', n), ...stampOf(staff.cashier, closedAt), shiftId, openedAt, closedAt, float,
      expected, counted: expected + variance, diff: variance, variance, opens: int(0, 3), movements: int(10, 80),
      unreconciled: 0, note: '',
    });
  }
};
