/*
 * The customer's paper from a sale the sales service really made: the
 * calendar time of the sale (not the business day), what was handed over
 * and the change for a sale paid partly by card and a trade-in, the device
 * taken in, and on a reprint the instalment plan the customers module opened.
 */
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { businessDay } from '../../data/clock';
import { iso, money, timeText, type Op, type Page } from '../../print';
import { createPrintService, setPrintService } from '../printing';
import { can, signOut, startSession } from '../staff';
import type { User } from '../staff/types';
import { debtAdded } from './rules';
import { printInvoice } from './screens/print';
import { itemLine, saleEnv, tradeinForm, unitLine, type SaleEnv } from './testkit';
import type { Invoice, Payment } from './types';

let e: SaleEnv;
let owner: User;
let pages: Page[];

const texts = (p: Page) => p.ops.filter((o): o is Extract<Op, { k: 'text' }> => o.k === 'text').map((o) => o.text);
/** The value printed beside a label on the same line of the roll. */
function pairOf(p: Page, label: string): string | undefined {
  const ops = p.ops.filter((o): o is Extract<Op, { k: 'text' }> => o.k === 'text');
  const l = ops.find((o) => o.text === label);
  return l ? ops.find((o) => o !== l && o.y === l.y)?.text : undefined;
}

beforeEach(async () => {
  e = await saleEnv();
  owner = e.users.owner!;
  await e.svc.open({ float: 100_000, note: '' }, e.ctx(owner));
  // A reprint needs its right: the owner is signed in at the till.
  startSession(owner);
  pages = [];
  setPrintService(createPrintService({
    settings: () => ({ shopName: 'Asô', phone: '', address: '', taxNo: '', printer: 'Receipt80', a4Printer: 'unbound', paperMm: 80,
      printAuto: true, previewBeforePrint: false, receiptLang: 'ku', logo: null }),
    tr: () => (k) => k,
    render: async (p) => { pages.push(p); return 'data:image/png;base64,QUJD'; },
    send: async () => ({ state: 'printed' }),
    append: async () => undefined,
    training: () => false,
    preview: async () => true,
    fonts: async () => undefined,
    can: (u, k) => can(u as User, k),
    shop: () => e.records,
  }));
});

afterEach(() => {
  setPrintService(null);
  signOut();
});

async function sell(lines: Parameters<SaleEnv['cart']>[1], payment: Payment, over: Parameters<SaleEnv['cart']>[2] = {}): Promise<Invoice> {
  const cart = e.cart(owner, lines, over);
  return (await e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(owner)), payment, e.ctx(owner))).invoice;
}

describe('the sale receipt', () => {
  it('prints the calendar time, the trade-in device, and the cash handed over with its change in a mixed payment', async () => {
    // Half past one at night still belongs to yesterday's business day; the customer's paper says today.
    const night = new Date(2026, 8, 18, 1, 30).getTime();
    e.clock.t = night;
    const u = await e.unit(501, { price: 1_000_000 });
    const inv = await sell([unitLine(u)], {
      tenders: [{ method: 'tradein', amount: 200_000 }, { method: 'card', amount: 300_000, ref: 'R-9' }, { method: 'cash', amount: 500_000 }],
      tradein: tradeinForm(88), tendered: 520_000,
    });
    expect(businessDay(night)).not.toBe(timeText(night).slice(0, 10));
    expect(inv).toMatchObject({ tendered: 520_000, change: 20_000 });

    await printInvoice(inv);
    const page = pages.at(-1)!;
    expect(pairOf(page, 'print.date')).toBe(iso(timeText(night)));
    expect(pairOf(page, 'print.handed')).toBe(money(520_000));
    expect(pairOf(page, 'print.change')).toBe(money(20_000));
    expect(pairOf(page, 'print.tender.tradein')).toBe(money(200_000));
    expect(texts(page)).toEqual(expect.arrayContaining(['print.device: Apple iPhone 12 128GB', 'IMEI: ' + iso(tradeinForm(88).imei)]));
  });

  it('names no hand-over when the cash was exact, carries the plan on a reprint, and says what the debt rose by', async () => {
    const c = await e.customer();
    const i = await e.item({ price: 1_200_000 });
    const cart = e.cart(owner, [itemLine(i)], { customer: { id: String(c.id), name: 'Shvan', debt: 0 } });
    const res = await e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(owner)),
      { tenders: [], tradein: null, mode: 'instalment', down: 200_000, months: 6, markup: { kind: 'percent', value: 10 } }, e.ctx(owner));
    const inv = res.invoice;
    // The done banner names what the customer's debt rose by: the financed part and the plan's markup.
    expect(debtAdded(inv, res.plan as { markup?: number })).toBe(1_100_000);
    expect(await e.records.get('customers', String(c.id))).toMatchObject({ debt: 1_100_000 });
    await printInvoice(inv, { reprint: true });
    const page = pages.at(-1)!;
    expect(texts(page)).toContain('print.reprint');
    expect(texts(page)).not.toContain('print.handed');
    expect(pairOf(page, 'print.planTotal')).toBe(money(1_100_000));
    expect(pairOf(page, 'print.down')).toBe(money(200_000));
  });
});
