import { describe, expect, it } from 'vitest';
import { drawInvoiceA4, invoiceA4Data, purchaseA4Data, transferA4Data } from './a4';
import type { Op, Page } from './layout';
import {
  drawDrawerClose, drawPaymentReceipt, drawReceipt, drawRepairTicket, paymentReceiptData, planSummary, receiptData,
} from './receipt';
import type { SaleInvoiceInput, Tr } from './types';
import { LRI, PDI, RECEIPT_58, RECEIPT_80, money, receiptWidth } from './units';

const tr: Tr = (key, params) => (params ? key + JSON.stringify(params) : key);
const shop = { shopName: 'فرۆشگای ئاسۆ', phone: '0750 123 4567', address: 'هەولێر', taxNo: '' };

function invoice(lines: number, extra: Partial<SaleInvoiceInput> = {}): SaleInvoiceInput {
  return {
    no: 'S0042', day: '2026-12-15', userName: 'دیار', customerId: null, customerName: 'فرۆشتنی ڕاستەوخۆ',
    lines: Array.from({ length: lines }, (_, i) => ({
      name: 'iPhone 14 128GB', qty: 1, price: 1_285_000, total: 1_285_000, imei: '35693803564380' + (i % 10),
      warrantyMonths: 12,
    })),
    subtotal: 1_285_000 * lines, total: 1_285_000 * lines, paid: 1_285_000 * lines,
    tenders: [{ method: 'cash', amount: 1_285_000 * lines }], ...extra,
  };
}

const texts = (p: Page) => p.ops.filter((o): o is Extract<Op, { k: 'text' }> => o.k === 'text');

describe('sale receipt', () => {
  it('is as tall as its lines, in steps of 8 dots, past the old 2,400-dot surface', () => {
    const heights = [1, 5, 60].map((n) => drawReceipt(receiptData(invoice(n), shop), RECEIPT_80, tr).height);
    for (const h of heights) expect(h % 8).toBe(0);
    expect(heights[1]).toBeGreaterThan(heights[0]!);
    // Sixty devices need far more than 2,400 dots; the last line must be on the page.
    const page = drawReceipt(receiptData(invoice(60), shop), RECEIPT_80, tr);
    expect(page.height).toBeGreaterThan(2400);
    const lowest = Math.max(...texts(page).map((t) => t.y + t.size));
    expect(lowest).toBeLessThanOrEqual(page.height);
  });

  it('puts labels at the right edge and amounts left-to-right at the left edge', () => {
    const page = drawReceipt(receiptData(invoice(2), shop), RECEIPT_58, tr);
    const total = texts(page).find((t) => t.text === money(2_570_000) && t.weight === 700)!;
    expect(total).toMatchObject({ x: 16, align: 'left', dir: 'ltr' });
    const label = texts(page).find((t) => t.text.startsWith('print.total'))!;
    expect(label).toMatchObject({ x: RECEIPT_58 - 16, align: 'right', y: total.y });
    // Numbers, codes and dates are isolated so right-to-left text never reorders them.
    const imei = texts(page).find((t) => t.text.startsWith('IMEI'))!;
    expect(imei.text).toBe('IMEI: ' + LRI + '356938035643800' + PDI);
    expect(texts(page).some((t) => t.text === LRI + 'S0042' + PDI)).toBe(true);
    expect(texts(page).some((t) => t.text === LRI + '0750 123 4567' + PDI)).toBe(true);
  });

  it('prints tenders only for mixed or non-cash payments, and change, discount and rounding when not 0', () => {
    const cases: [Partial<SaleInvoiceInput>, string[], string[]][] = [
      [{}, [], ['print.tender.cash', 'print.change', 'print.discount', 'print.rounding']],
      [{ tenders: [{ method: 'card', amount: 1_285_000 }] }, ['print.tender.card'], []],
      [{ tenders: [{ method: 'cash', amount: 285_000 }, { method: 'usdpay', amount: 700, currency: 'USD', rate: 1430 }] },
        ['print.tender.cash', 'usdpay'], []],
      [{ change: 15_000, discount: { applied: 5000 }, rounding: -250 }, ['print.change', 'print.discount', 'print.rounding'], []],
    ];
    for (const [extra, present, absent] of cases) {
      const t = texts(drawReceipt(receiptData(invoice(1, extra), shop), RECEIPT_80, tr)).map((x) => x.text);
      for (const p of present) expect(t, p).toContain(p);
      for (const a of absent) expect(t, a).not.toContain(a);
    }
    const usd = texts(drawReceipt(receiptData(invoice(1, cases[2]![0]), shop), RECEIPT_80, tr));
    expect(usd.map((x) => x.text)).toContain(money(1_001_000));
    const r = texts(drawReceipt(receiptData(invoice(1, cases[3]![0]), shop), RECEIPT_80, tr)).map((x) => x.text);
    expect(r).toContain(money(5000, null, '-'));
    expect(r).toContain(money(250, null, '-'));
  });

  it('summarises an instalment plan and draws the invoice number as a QR code', () => {
    const plan = planSummary({
      no: 'P-7', down: 300_000, total: 1_285_000, markup: 118_200, markupKind: 'pct', markupValue: 12,
      schedule: [{ due: Date.UTC(2027, 0, 15), amount: 184_200 }, { due: Date.UTC(2027, 1, 15), amount: 184_200 }],
    });
    expect(plan).toMatchObject({ financed: 985_000, payable: 1_103_200, months: 2, monthly: 184_200, firstDue: '2027-01-15' });
    const page = drawReceipt(receiptData(invoice(1), shop, { plan: { no: 'P-7', down: 300_000, total: 1_285_000,
      markup: 118_200, markupKind: 'pct', markupValue: 12 } }), RECEIPT_80, tr, { qr: true });
    expect(texts(page).some((t) => t.text === 'print.markup ' + LRI + '12%' + PDI)).toBe(true);
    const qr = page.ops.find((o) => o.k === 'modules')!;
    expect(qr.k === 'modules' && qr.rows.length).toBe(21);
  });

  it('prints a dollar tender as the dinars it was taken for, not amount × rate', () => {
    const inv = invoice(1, { tenders: [
      { method: 'cash', amount: 69, currency: 'USD', rate: 1463.87, value: 101_000 },
      { method: 'card', amount: 1_184_000 },
    ] });
    const shown = texts(drawReceipt(receiptData(inv, shop), RECEIPT_80, tr)).map((x) => x.text);
    expect(shown).toContain(money(101_000));
    expect(shown).not.toContain(money(101_007));
    // A tender stored before it carried its value still prints amount × rate.
    const old = invoice(1, { tenders: [{ method: 'cash', amount: 69, currency: 'USD', rate: 1463.87 }, { method: 'card', amount: 1 }] });
    expect(texts(drawReceipt(receiptData(old, shop), RECEIPT_80, tr)).map((x) => x.text)).toContain(money(101_007));
  });

  it('chooses the roll width from the paper setting', () => {
    expect([58, '58', 80, 0, undefined].map(receiptWidth)).toEqual([RECEIPT_58, RECEIPT_58, RECEIPT_80, RECEIPT_80, RECEIPT_80]);
  });
});

describe('other roll documents', () => {
  it('payment receipt shows the next open instalment or that the plan is cleared', () => {
    const plan = { no: 'P-7', customerName: 'هێمن', deviceName: 'Galaxy A55',
      schedule: [{ due: '2027-01-15', amount: 100_000, paid: 100_000 }, { due: '2027-02-15', amount: 100_000, paid: 40_000, waived: 10_000 }] };
    const r = paymentReceiptData(plan, { amount: 100_000, day: '2026-12-15' }, shop, 'دیار');
    expect(r.payment).toMatchObject({ balance: 50_000, next: { due: '2027-02-15', amount: 50_000 } });
    expect(texts(drawPaymentReceipt(r, RECEIPT_80, tr)).map((t) => t.text)).toContain('print.nextDue');
    const paid = paymentReceiptData({ ...plan, schedule: [{ due: '2027-01-15', amount: 100_000, paid: 100_000 }] },
      { amount: 100_000 }, shop, 'دیار');
    expect(texts(drawPaymentReceipt(paid, RECEIPT_80, tr)).map((t) => t.text)).toContain('print.cleared');
  });

  it('repair ticket carries job number, device, problem, estimate and promised date', () => {
    const page = drawRepairTicket({ no: 'J-104', deviceName: 'iPhone 12', imei: '356938035643809', customerName: 'شیلان',
      customerPhone: '07501234567', fault: 'شاشەکە شکاوە', estimate: 95_000, promisedAt: new Date(2026, 11, 17, 16, 0).getTime(),
      checks: { powers: true, water: false } }, shop, RECEIPT_80, tr);
    const t = texts(page).map((x) => x.text);
    expect(t).toContain(LRI + 'J-104' + PDI);
    expect(t).toContain('print.device: iPhone 12');
    expect(t).toContain('print.problem: شاشەکە شکاوە');
    expect(t).toContain(money(95_000));
    expect(t).toContain(LRI + '2026-12-17 16:00' + PDI);
    expect(t).toContain('☑ print.check.powers   ☐ print.check.water');
  });

  it('drawer close shows the difference with its sign', () => {
    const page = drawDrawerClose({ shiftId: 'sh1', day: '2026-12-15', float: 100_000, expected: 1_450_000,
      counted: 1_449_000, diff: -1000, nonCash: [{ method: 'card', amount: 300_000 }] }, shop, RECEIPT_80, tr);
    const t = texts(page).map((x) => x.text);
    expect(t).toContain(money(1000, null, '-'));
    expect(t).toContain('print.tender.card');
    expect(page.height % 8).toBe(0);
  });

  it('prints what the shift did, what was taken out and the float left for the next shift', () => {
    const summary = { sales: 400_000, salesCount: 1, refunds: 5_250, collections: 50_000, expenses: 20_000, payouts: 0,
      tenders: [{ method: 'cash', amount: 250_000 }, { method: 'card', amount: 150_000 }, { method: 'usd', amount: 100_100, dollars: 70 }] };
    const page = drawDrawerClose({ shiftId: 'sh1', day: '2026-12-15', float: 100_000, expected: 374_750, counted: 374_750, diff: 0,
      nonCash: [{ method: 'card', amount: 150_000 }], summary, floatLeft: 50_000, takenOut: 324_750 }, shop, RECEIPT_80, tr);
    const ops = texts(page);
    const beside = (label: string) => { const l = ops.find((o) => o.text === label)!; return ops.find((o) => o !== l && o.y === l.y)?.text; };
    expect([beside('print.takenOut'), beside('print.floatLeft'), beside('print.refunds'), beside('print.collections'), beside('print.expenses')])
      .toEqual([money(324_750), money(50_000), money(5_250), money(50_000), money(20_000)]);
    expect(beside('print.tender.usd ' + LRI + '$70.00' + PDI)).toBe(money(100_100));
    // Nothing paid out besides: no empty line for it.
    expect(ops.map((o) => o.text)).not.toContain('print.payouts');
  });
});

describe('A4 invoices', () => {
  it('lays five columns from the right and totals at the margins', () => {
    const page = drawInvoiceA4(invoiceA4Data(invoice(2, { customerId: 'c1', customerName: 'ئاراس', total: 2_569_750,
      rounding: -250 }), shop, '123-45'), tr);
    expect([page.width, page.height]).toEqual([1678, 2374]);
    const t = texts(page);
    expect(t.find((x) => x.text === 'print.col.no')).toMatchObject({ x: 1558 - 48, align: 'center' });
    expect(t.find((x) => x.text === 'print.col.item')).toMatchObject({ x: 1558 - 96 - 8, align: 'right' });
    expect(t.find((x) => x.text === 'print.col.total')).toMatchObject({ x: 1558 - 96 - 623 - 160 - 240 - 240 + 8, align: 'left' });
    // The charged total, rounding included.
    expect(t.find((x) => x.text === money(2_569_750, 'print.unit'))).toMatchObject({ x: 120, size: 36 });
    expect(t.map((x) => x.text)).toContain(LRI + '123-45' + PDI);
  });

  it('purchase invoice names the supplier and owes what is unpaid, without a tax row', () => {
    const r = purchaseA4Data({ no: 'B-3', supplierName: null, total: 500_000, paid: 200_000,
      lines: [{ name: 'Cable', qty: 10, cost: 5000 }] }, shop, tr);
    expect(r).toMatchObject({ party: '—', noTax: true, lines: [{ price: 5000, total: 50_000 }] });
    const t = texts(drawInvoiceA4(r, tr)).map((x) => x.text);
    expect(t).toContain(money(300_000));
    expect(t).not.toContain('print.tax');
  });

  it('transfer paper lists each device with its IMEI and carries costs only for who may see them', () => {
    const input = { no: 'TR7', day: '2026-12-15', toName: 'دهۆک', carrier: 'کاروان', value: 300_000, showCost: true, units: [
      { modelName: 'Galaxy A56', storage: '256GB', colour: 'Black', imei: '35 000000 000001 5', cost: 100_000 },
      { modelName: 'iPhone 14', imei: '35 000000 000002 3', cost: 200_000 },
    ] };
    const r = transferA4Data(input, shop, tr);
    expect(r).toMatchObject({ title: 'print.transferPaper', party: 'دهۆک · print.carrier: کاروان', total: 300_000 });
    expect(r.lines.map((l) => [l.name, l.quality, l.qty, l.total])).toEqual([
      ['Galaxy A56 256GB Black', 'IMEI 35 000000 000001 5', 1, 100_000], ['iPhone 14', 'IMEI 35 000000 000002 3', 1, 200_000],
    ]);
    expect(texts(drawInvoiceA4(r, tr)).map((x) => x.text)).toContain(money(300_000));
    const hidden = texts(drawInvoiceA4(transferA4Data({ ...input, showCost: false }, shop, tr), tr)).map((x) => x.text);
    // Neither the costs nor zeros standing in for them.
    expect(hidden.filter((x) => [0, 100_000, 200_000, 300_000].some((n) => x === money(n) || x.startsWith(money(n) + ' ')))).toEqual([]);
    for (const key of ['print.total', 'print.subtotal']) expect(hidden).not.toContain(key);
    expect(hidden.some((x) => x.includes('35 000000 000002 3'))).toBe(true);
  });
});
