/*
 * The customers folder's parts of the demo shop: the people (early, so
 * sales, repairs and trade-ins can name them), the money received from
 * debtors and given out, and last the customers' running figures. Their
 * debts come from the sales part, which draws them with each sale.
 */
import type { Rec } from '../../data/adapter';
import { demoId, SCALE, type SeedStep } from '../../data/seed';

const FIRST = ['ئارام', 'ئاسۆ', 'بەختیار', 'دلێر', 'هێمن', 'کاروان', 'ڕێبوار', 'سەردار', 'شاخەوان', 'زانا', 'ژیلا', 'ئاوات', 'شیلان', 'نازدار', 'ڤیان', 'هاوژین', 'سۆزان', 'گۆران', 'لاوین', 'بڕیار', 'پەخشان', 'دیلان', 'چنار', 'هەڵمەت'];
const LAST = ['ئەحمەد', 'محەمەد', 'عومەر', 'کەریم', 'حەسەن', 'عەلی', 'ڕەشید', 'قادر', 'جەلال', 'سەعید', 'مەحموود', 'فەرەج'];

/** Customers. */
export const seedPeople: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.customers; n += 1) {
    const at = past(360);
    set.customers.push({
      id: demoId('customers', n), ...stampOf(staff.cashier, at),
      name: `${pick(FIRST)} ${pick(LAST)}`, phone: `07${pick(['50', '51', '70', '71', '72'])}${String(int(1_000_000, 9_999_999))}`,
      debt: 0, invoices: 0, lastAt: at, note: '',
    });
  }
};

/** Money received (most of it from debtors) and given out. */
export const seedMoney: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past } = ctx;
  // What each customer owes outside a plan: only that is paid off here (a plan's debt is paid by its instalments).
  const held = new Map<unknown, number>();
  for (const p of set.instalments) {
    const open = (p.schedule as { amount: number; paid?: number }[]).reduce((s, x) => s + Math.max(0, x.amount - (x.paid ?? 0)), 0);
    held.set(p.customerId, (held.get(p.customerId) ?? 0) + open);
  }
  const free = (c: Rec) => Math.max(0, Math.round(Number(c.debt)) - (held.get(c.id) ?? 0));
  const debtors = set.customers.filter((c) => free(c) > 0);
  for (let n = 1; n <= SCALE.money; n += 1) {
    const at = past(180);
    const fromDebtor = debtors.length > 0 && rnd() < 0.6;
    const picked = fromDebtor ? pick(debtors) : null;
    const drawn = round(int(10_000, 250_000), 1_000);
    // A debtor pays at most what they owe; the money received lowers their debt, as the till's cashbook does.
    const c = picked && free(picked) > 0 ? picked : null;
    const amount = c ? Math.min(drawn, free(c)) : drawn;
    if (c) c.debt = Number(c.debt) - amount;
    set.money.push({
      id: demoId('money', n), ...stampOf(staff.cashier, at), dir: c ? 'in' : pick(['in', 'out']), amount,
      customerId: c?.id ?? null, customerName: c?.name ?? '', note: '', currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
};

/** Customers' running figures are whole dinars, never below zero. */
export const seedFigures: SeedStep = (ctx) => {
  for (const c of ctx.set.customers) c.debt = Math.max(0, Math.round(Number(c.debt)));
};
