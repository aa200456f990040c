/*
 * Buying's parts of the demo shop: the companies the shop buys from, the
 * used phones bought from customers, and the purchases from the companies.
 * They run at different points of the shared sequence (see the frame's
 * demo order), so each is a part of its own.
 */
import type { Rec } from '../../data/adapter';
import { demoId, SCALE, type SeedStep } from '../../data/seed';

const COMPANY_WORDS = ['کۆمپانیای', 'نووسینگەی', 'بازرگانی'];
const COMPANY_NAMES = ['ئاسیا', 'کوردستان', 'هەولێر', 'نەورۆز', 'زاگرۆس', 'دیجلە', 'سلێمانی', 'ئامێدی', 'ڕۆژ'];

/** The companies the shop buys from. */
export const seedCompanies: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.companies; n += 1) {
    const at = past(400);
    set.companies.push({
      id: demoId('companies', n), ...stampOf(staff.owner, at),
      name: `${pick(COMPANY_WORDS)} ${COMPANY_NAMES[(n - 1) % COMPANY_NAMES.length]} ${n}`,
      phone: `0750${String(int(1_000_000, 9_999_999))}`, owing: 0, owed: 0, note: '',
    });
  }
};

/** Trade-ins: the first used units in stock were bought from customers. */
export const seedTradeIns: SeedStep = (ctx) => {
  const { set, pick, round, staff, stampOf } = ctx;
  const usedUnits = set.units.filter((u: Rec) => u.condition !== 'new');
  const tradeCount = Math.min(SCALE.tradeins, usedUnits.length);
  for (let n = 1; n <= tradeCount; n += 1) {
    const unit = usedUnits[n - 1];
    const seller = pick(set.customers);
    const paid = round(Number(unit.cost), 5_000);
    unit.source = 'tradein';
    unit.sourceName = seller.name;
    set.tradeins.push({
      id: demoId('tradeins', n), ...stampOf(staff.cashier, unit.receivedAt), no: `X-${200 + n}`,
      customerId: seller.id, customerName: seller.name, customerPhone: seller.phone,
      unitId: unit.id, imei: unit.imei, deviceName: unit.modelName, batteryHealth: unit.batteryHealth,
      paid, resale: unit.price, method: 'cash', note: '',
    });
  }
};

/** Purchases from the companies, some still partly owed. */
export const seedPurchases: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.purchases; n += 1) {
    const at = past(180);
    const company = pick(set.companies);
    const count = int(1, 12);
    const unitCost = round(int(80_000, 900_000), 1_000);
    const total = unitCost * count;
    const paid = rnd() < 0.7 ? total : round(total * 0.5, 1_000);
    set.purchases.push({
      id: demoId('purchases', n), ...stampOf(staff.stock, at), no: `B${300 + n}`,
      companyId: company.id, companyName: company.name, items: count,
      lines: [{ kind: 'unit', name: pick(set.models).name, qty: count, cost: unitCost, total }],
      total, paid, remaining: total - paid, note: '',
      currency: 'IQD', rate: 1, rateAt: 0,
      tenders: paid > 0 ? [{ method: 'cash', amount: paid, currency: 'IQD', rate: 1, ref: null }] : [],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    });
    company.owing = Number(company.owing) + (total - paid);
  }
};
