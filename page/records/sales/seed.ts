/*
 * The sales folder's parts of the demo shop: about half the units sold, one
 * invoice each, with the warranty and instalment plan a sale brings; then
 * returns of some cash sales. A sale's warranty and plan are drawn in the
 * same breath as the sale, so they are made here, as the till makes them.
 */
import type { Rec } from '../../data/adapter';
import { DAY, demoId, SCALE, SEED_NOW, type SeedStep } from '../../data/seed';

const WALK_IN = 'فرۆشتنی ڕاستەوخۆ';
const RETURN_REASONS = ['کاڵای خراپ', 'گۆڕینی بیروڕا', 'ڕەنگی هەڵە', 'کێشەی پاتری'];

/** Sales: one invoice per unit sold, with warranties, plans and their paid instalments. */
export const seedSales: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf } = ctx;
  const customersById = new Map(set.customers.map((c) => [c.id, c]));
  let invoiceNo = 1000;
  for (const unit of set.units) {
    if (rnd() >= 0.5) continue;
    const at = Math.min(SEED_NOW - 60_000, Number(unit.receivedAt) + int(1, 40) * DAY + int(0, 600) * 60_000);
    if (at <= Number(unit.receivedAt)) continue;
    invoiceNo += 1;
    const walkIn = rnd() < 0.35;
    const customer = walkIn ? null : pick(set.customers);
    const mode = walkIn || rnd() < 0.85 ? 'cash' : rnd() < 0.6 ? 'credit' : 'instalment';
    const total = Number(unit.price);
    const paid = mode === 'cash' ? total : round(total * (mode === 'credit' ? 0.5 : 0.3), 250);
    const id = demoId('invoices', set.invoices.length + 1);
    const model = set.models.find((m) => m.id === unit.modelId)!;
    const invoice: Rec = {
      id, ...stampOf(staff.cashier, at), no: `S${invoiceNo}`,
      customerId: customer?.id ?? null, customerName: customer?.name ?? WALK_IN, customerPhone: customer?.phone ?? '',
      items: 1,
      lines: [{
        kind: 'unit', refId: unit.id, name: `${unit.modelName}${unit.storage ? ' ' + unit.storage : ''}`, qty: 1,
        price: total, surcharge: 0, total, cost: unit.cost, imei: unit.imei, quality: null,
        warrantyMonths: unit.condition === 'new' ? model.warrantyMonths : 0,
      }],
      subtotal: total, surcharge: 0, rounding: 0, discount: { pct: 0, amount: 0, applied: 0 },
      total, paid, tendered: mode === 'cash' ? total : paid, change: 0,
      mode, state: mode === 'cash' ? 'paid' : mode, note: '', tabId: null, openedBy: staff.cashier.id, openedShiftId: null,
      approval: null, approvals: [], flags: [],
      currency: 'IQD', rate: 1, rateAt: 0,
      tenders: paid > 0 ? [{ method: 'cash', amount: paid, currency: 'IQD', rate: 1, ref: null }] : [],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    };
    set.invoices.push(invoice);
    Object.assign(unit, {
      status: 'sold', statusAt: at, statusRefId: id, statusRefNo: invoice.no,
      soldInvoiceId: id, soldNo: invoice.no, soldAt: at, soldDay: day(at), customerId: customer?.id ?? null,
    });
    if (customer) {
      const c = customersById.get(customer.id)!;
      c.invoices = Number(c.invoices) + 1;
      c.lastAt = Math.max(Number(c.lastAt), at);
      c.debt = Number(c.debt) + (total - paid);
    }
    if (unit.condition === 'new' && model.warrantyMonths > 0) {
      const endsAt = at + model.warrantyMonths * 30 * DAY;
      set.warranties.push({
        id: demoId('warranties', set.warranties.length + 1), ...stampOf(staff.cashier, at),
        kind: 'sale', invoiceId: id, invoiceNo: invoice.no, unitId: unit.id, imei: unit.imei, deviceName: unit.modelName,
        customerId: invoice.customerId, customerName: invoice.customerName, customerPhone: invoice.customerPhone,
        months: model.warrantyMonths, startAt: at, endsAt, state: 'active', claims: [],
      });
    }
    if (mode === 'instalment' && customer) {
      const months = pick([3, 6, 10, 12]);
      const financed = total - paid;
      const plan = {
        id: demoId('instalments', set.instalments.length + 1), ...stampOf(staff.cashier, at),
        no: `Q-${100 + set.instalments.length + 1}`, invoiceId: id, invoiceNo: invoice.no,
        customerId: customer.id, customerName: customer.name, customerPhone: customer.phone,
        unitId: unit.id, imei: unit.imei, deviceName: unit.modelName,
        total, down: paid, financed, markup: 0, markupKind: '', markupValue: 0, months,
        firstDueAt: at + 30 * DAY,
        schedule: Array.from({ length: months }, (_, i) => ({
          n: i + 1, dueAt: at + (i + 1) * 30 * DAY,
          amount: i < months - 1 ? Math.floor(financed / months) : financed - Math.floor(financed / months) * (months - 1),
          paid: 0, paidAt: null as number | null, waived: 0, waivedAt: null,
        })),
        closedAt: null as number | null,
      };
      set.instalments.push(plan);
      // Most customers pay each instalment within a few days of its date; one plan in six has stopped paying.
      const stops = set.instalments.length % 6 === 0;
      for (const due of plan.schedule) {
        if (due.dueAt > SEED_NOW || (stops && rnd() < 0.5)) break;
        const payAt = due.dueAt + int(0, 5) * DAY;
        if (payAt > SEED_NOW) break;
        set.instalmentPays.push({
          id: demoId('instalmentPays', set.instalmentPays.length + 1), ...stampOf(staff.cashier, payAt),
          planId: plan.id, planNo: plan.no, customerId: customer.id, customerName: customer.name, amount: due.amount, method: 'cash', note: '', waived: false,
        });
        // The plan records what it was paid, and the debt falls by as much: the two always agree.
        due.paid = due.amount;
        due.paidAt = payAt;
        const c = customersById.get(customer.id)!;
        c.debt = Number(c.debt) - due.amount;
      }
      const last = plan.schedule[plan.schedule.length - 1]!;
      if (last.paid >= last.amount) plan.closedAt = last.paidAt;
    }
  }
};

/** Returns of cash sales at least two days old, spread over them, back to stock. */
export const seedReturns: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf } = ctx;
  const invoicesById = new Map(set.invoices.map((i) => [i.id, i]));
  // The units sold, in the order they were sold (the order of the units).
  const sold = set.units.filter((u) => u.soldInvoiceId);
  const returnable = sold.filter(
    (u) => Number(u.soldAt) < SEED_NOW - 2 * DAY && invoicesById.get(u.soldInvoiceId)?.mode === 'cash',
  );
  for (let n = 1; n <= Math.min(SCALE.returns, returnable.length); n += 1) {
    const unit = returnable[Math.floor((n - 1) * (returnable.length / SCALE.returns))];
    const invoice = invoicesById.get(unit.soldInvoiceId)!;
    const at = Math.min(SEED_NOW - 60_000, Number(unit.soldAt) + int(1, 5) * DAY);
    const amount = Number(invoice.total);
    set.returns.push({
      id: demoId('returns', set.returns.length + 1), ...stampOf(staff.cashier, at), no: `R-${100 + set.returns.length + 1}`,
      invoiceId: invoice.id, invoiceNo: invoice.no, customerId: invoice.customerId, customerName: invoice.customerName,
      lines: [{ kind: 'unit', refId: unit.id, name: invoice.lines[0].name, qty: 1, price: amount, total: amount }],
      amount, cashAmount: amount, debtAmount: 0, reason: pick(RETURN_REASONS), restock: true,
      currency: 'IQD', rate: 1, rateAt: 0, tenders: [{ method: 'cash', amount, currency: 'IQD', rate: 1, ref: null }],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    });
    Object.assign(unit, { status: 'stock', statusAt: at, statusRefId: invoice.id, returnedCount: 1 });
  }
};
