import { describe, expect, it } from 'vitest';
import {
  addLine, assertTradein, cashPayable, debtAdded, defaultTenders, EMPTY, MAX_TABS, migrateLegacyTabs, newTab, normaliseTender, paidAmount,
  parkTab, priceCart, quickCash, readTabs, refundOffer, refundSplit, setLineQty, suggestedResale, tenderedAndChange,
  tenderValue, unitLineName, unparkTab, looksLikeImei, setCartDiscount, setLinePrice, tradeinHolder,
} from './rules';
import type { Cart, CartLine, SellerLimits, TradeinForm } from './types';

const OWNER: SellerLimits = { discountMaxPct: null, discountMaxAmount: null, creditMax: null, customerDebtCeiling: null };
const CASHIER: SellerLimits = { discountMaxPct: 3, discountMaxAmount: 15_000, creditMax: 250_000, customerDebtCeiling: 1_500_000 };
const MANAGER: SellerLimits = { discountMaxPct: 0, discountMaxAmount: 0, creditMax: 1_500_000, customerDebtCeiling: 5_000_000 };

const line = (price: number, over: Partial<CartLine> = {}): CartLine => ({
  kind: 'item', refId: 'i-' + price, name: 'line ' + price, price, qty: 1, floor: 0, cost: null, ...over,
});
const unit = (price: number, over: Partial<CartLine> = {}): CartLine => line(price, { kind: 'unit', refId: 'u-' + price, ...over });

describe('pricing a cart', () => {
  const credit12 = { pct: 12, applyTo: 'credit' as const, roundTo: 250, showOnInvoice: false };
  it.each([
    ['12 % on credit, 100,000 -> 112,000 (not 112,250)', [line(100_000)], credit12, 'credit', { subtotal: 100_000, surcharge: 12_000, total: 112_000 }],
    ['the same rule leaves a cash sale alone', [line(100_000)], credit12, 'cash', { subtotal: 100_000, surcharge: 0, total: 100_000 }],
    ['instalments count as credit', [line(100_000)], credit12, 'instalment', { surcharge: 12_000, total: 112_000 }],
    ['rounded up to the step', [line(101_000)], credit12, 'credit', { surcharge: 12_250, total: 113_250 }],
    ['per line, then summed', [line(100_000), line(10_100, { qty: 3 })], { ...credit12, applyTo: 'all' as const }, 'cash', { subtotal: 130_300, surcharge: 12_000 + 3_700, total: 146_000 }],
    ['fractional percent, no step: up to the dinar', [line(999)], { pct: 12.5, applyTo: 'all' as const, roundTo: 0, showOnInvoice: false }, 'cash', { surcharge: 125, total: 1124 }],
    ['pct 0 never surcharges', [line(5_000)], { ...credit12, pct: 0 }, 'credit', { surcharge: 0, total: 5_000 }],
  ])('%s', (_l, lines, rule, mode, want) => {
    expect(priceCart({ lines, rule, mode, limits: OWNER })).toMatchObject(want);
  });

  it.each([
    ['capped by percent: 10 % asked, 3 % allowed', CASHIER, { pct: 10, amount: 0, approved: false }, { discount: 12_000, discountWanted: 40_000, discountCap: 12_000, discountCapBy: 'discountMaxPct', total: 388_000 }, true],
    ['amount cap is the smaller', { ...CASHIER, discountMaxPct: 10 }, { pct: 10, amount: 0, approved: false }, { discount: 15_000, discountCapBy: 'discountMaxAmount' }, true],
    ['exactly the cap is not over it', CASHIER, { pct: 3, amount: 0, approved: false }, { discount: 12_000 }, false],
    ['percent and amount add up', OWNER, { pct: 5, amount: 1_000, approved: false }, { discount: 21_000, discountCap: null, discountCapBy: null, total: 379_000 }, false],
    ['approved: the whole wish', CASHIER, { pct: 10, amount: 0, approved: true }, { discount: 40_000, total: 360_000 }, true],
    ['never below zero', OWNER, { pct: 0, amount: 900_000, approved: false }, { discount: 400_000, total: 0 }, false],
  ])('discount: %s', (_l, limits, discount, want, over) => {
    const p = priceCart({ lines: [line(400_000)], discount, limits });
    expect(p).toMatchObject(want);
    expect(p.flags.overDiscountCeiling).toBe(over);
  });

  it('lists a device sold under its floor with its net price', () => {
    const p = priceCart({ lines: [unit(1_000_000, { floor: 950_000, name: 'A56' }), line(20_000, { floor: 15_000 })], discount: { pct: 10, amount: 0, approved: false }, limits: OWNER });
    expect(p.flags.minPrice).toEqual([{ kind: 'unit', refId: 'u-1000000', name: 'A56', netUnit: 900_000, floor: 950_000 }]);
  });

  it('a floor met exactly is not under it', () => {
    const p = priceCart({ lines: [unit(1_000_000, { floor: 900_000 })], discount: { pct: 10, amount: 0, approved: false }, limits: OWNER });
    expect(p.flags.minPrice).toEqual([]);
  });

  it.each([
    ['cashier: over the customer ceiling blocks', CASHIER, { debt: 1_400_000, total: 200_000, ceiling: 250_000, over: 1_350_000, tier: 'block' }],
    ['manager: over the credit limit only is deferred', MANAGER, { debt: 1_400_000, total: 200_000, ceiling: 1_500_000, over: 100_000, tier: 'deferred' }],
    ['owner: unlimited', OWNER, null],
  ])('credit: %s', (_l, limits, want) => {
    const p = priceCart({ lines: [line(200_000)], mode: 'credit', customer: { debt: 1_400_000 }, limits });
    if (want === null) expect(p.flags.creditEscalation).toBeNull();
    else expect(p.flags.creditEscalation).toMatchObject(want);
  });

  it('a cash sale never escalates credit', () => {
    expect(priceCart({ lines: [line(200_000)], mode: 'cash', customer: { debt: 9_000_000 }, limits: CASHIER }).flags.creditEscalation).toBeNull();
  });

  it('profit counts only costed lines, null when none is', () => {
    expect(priceCart({ lines: [line(100_000, { cost: 70_000, qty: 2 }), line(5_000)], limits: OWNER }).profit).toEqual({ cost: 140_000, margin: 65_000 });
    expect(priceCart({ lines: [line(100_000)], limits: OWNER }).profit).toBeNull();
  });

  it('units and repairs are one piece whatever the line says', () => {
    const p = priceCart({ lines: [unit(100, { qty: 5 }), line(100, { kind: 'repair', qty: 3 }), line(100, { qty: 4 })], limits: OWNER });
    expect(p.lines.map((l) => l.qty)).toEqual([1, 1, 4]);
  });

  // A small deterministic generator: the same carts every run.
  function rng(seed: number) {
    let s = seed >>> 0;
    return () => {
      s = (s + 0x6d2b79f5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  it('random carts: whole dinars everywhere, exact surcharge steps, totals that add up', () => {
    const r = rng(20260917);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(r() * xs.length)]!;
    for (let n = 0; n < 3000; n += 1) {
      const lines = Array.from({ length: 1 + Math.floor(r() * 6) }, (_, i) =>
        line(Math.floor(r() * 3_000_000), { refId: 'x' + i, kind: pick(['unit', 'item', 'service'] as const), qty: 1 + Math.floor(r() * 5), floor: Math.floor(r() * 500_000), cost: r() < 0.5 ? null : Math.floor(r() * 1_000_000) }));
      const rule = { pct: pick([0, 5, 7.5, 12, 12.75, 15, 33.33]), applyTo: pick(['all', 'credit', 'none'] as const), roundTo: pick([0, 250, 500, 1000]), showOnInvoice: false };
      const mode = pick(['cash', 'credit', 'instalment'] as const);
      const discount = { pct: pick([0, 1.5, 3, 10, 33.3]), amount: pick([0, 250, 1_000, 17_777]), approved: r() < 0.2 };
      const limits = pick([OWNER, CASHIER, MANAGER]);
      const p = priceCart({ lines, rule, mode, discount, customer: { debt: Math.floor(r() * 2_000_000) }, limits });
      const nums = [p.subtotal, p.surcharge, p.gross, p.discount, p.discountWanted, p.total, ...p.lines.flatMap((l) => [l.base, l.surcharge, l.lineTotal])];
      for (const v of nums) expect(Number.isInteger(v)).toBe(true);
      expect(p.gross).toBe(p.subtotal + p.surcharge);
      expect(p.total + p.discount).toBe(p.gross);
      expect(p.total).toBeGreaterThanOrEqual(0);
      const pctH = BigInt(Math.round(rule.pct * 100));
      for (const l of p.lines) {
        if (l.surcharge === 0) continue;
        const step = BigInt(rule.roundTo > 0 ? rule.roundTo : 1);
        // The smallest multiple of the step at or above base × (1 + pct/100).
        expect(BigInt(l.lineTotal) % step).toBe(0n);
        expect(BigInt(l.lineTotal) * 10_000n >= BigInt(l.base) * (10_000n + pctH)).toBe(true);
        expect((BigInt(l.lineTotal) - step) * 10_000n < BigInt(l.base) * (10_000n + pctH)).toBe(true);
      }
      for (const m of p.flags.minPrice) expect(Number.isInteger(m.netUnit) && m.netUnit < m.floor).toBe(true);
    }
  });
});

describe('amounts and quantities past what a shop takes', () => {
  const T = 1_000_000_000_000;
  const cart = (lines: CartLine[]): Cart => ({ ...EMPTY, lines });
  it.each([
    // 9,007,199,254,740,993 × 1 is not a float: priced as a plain number it came out a dinar short.
    ['a price past 2^53', () => priceCart({ lines: [line(2 ** 53 + 1)], mode: 'cash', limits: OWNER }), 'AMOUNT_TOO_LARGE'],
    ['a product past the bound', () => priceCart({ lines: [line(2_000_000, { qty: 600_000 })], mode: 'cash', limits: OWNER }), 'AMOUNT_TOO_LARGE'],
    ['lines summing past the bound', () => priceCart({ lines: [line(T), line(1)], mode: 'cash', limits: OWNER }), 'AMOUNT_TOO_LARGE'],
    ['a quantity past a million', () => priceCart({ lines: [line(1, { qty: 1_000_001 })], mode: 'cash', limits: OWNER }), 'QTY_TOO_LARGE'],
    ['typing a huge price', () => setLinePrice(cart([line(5)]), 0, T + 1), 'AMOUNT_TOO_LARGE'],
    ['typing a huge quantity', () => setLineQty(cart([line(5)]), 0, 10 ** 7), 'QTY_TOO_LARGE'],
    ['a huge discount', () => setCartDiscount(cart([line(5)]), 0, 1e15), 'AMOUNT_TOO_LARGE'],
    ['a huge tender', () => normaliseTender({ method: 'cash', amount: 1e13 }), 'AMOUNT_TOO_LARGE'],
    ['a huge dollar tender', () => normaliseTender({ method: 'cash', currency: 'USD', rate: 1500, amount: 1e12 }), 'AMOUNT_TOO_LARGE'],
    ['a huge refund', () => refundSplit({ total: 10, paid: 10, goods: 0, already: 0, amount: 1e16 }), 'AMOUNT_TOO_LARGE'],
  ])('%s is refused', (_l, run, code) => {
    expect(run).toThrow(code);
  });

  it('exactly the bound still prices to the dinar', () => {
    expect(priceCart({ lines: [line(T)], mode: 'cash', limits: OWNER }).total).toBe(T);
    expect(priceCart({ lines: [line(1_000_000, { qty: 1_000_000 })], mode: 'cash', limits: OWNER }).total).toBe(T);
  });
});

describe('cash rounding', () => {
  const cash = (v: number) => ({ method: 'cash', value: v });
  it.each([
    ['cash sale of 101,100 in cash', 101_100, 'cash', [cash(101_100)], 250, { wholeCash: true, payable: 101_000, rounding: -100 }],
    ['no tenders yet counts as cash', 101_100, 'cash', [], 250, { wholeCash: true, payable: 101_000, rounding: -100 }],
    ['a card tender keeps the total', 101_100, 'cash', [cash(1_100), { method: 'card', value: 100_000 }], 250, { wholeCash: false, payable: 101_100, rounding: 0 }],
    ['half a step rounds up', 100_125, 'cash', [], 250, { payable: 100_250, rounding: 125 }],
    ['credit is never rounded', 101_100, 'credit', [], 250, { payable: 101_100, rounding: 0 }],
    ['instalment is never rounded', 101_100, 'instalment', [], 250, { payable: 101_100, rounding: 0 }],
    ['step 0 leaves it', 101_100, 'cash', [], 0, { payable: 101_100, rounding: 0 }],
    ['step 1000', 101_500, 'cash', [], 1000, { payable: 102_000, rounding: 500 }],
  ])('%s', (_l, total, mode, tenders, step, want) => {
    expect(cashPayable(total, mode, tenders, step)).toMatchObject(want);
  });
});

describe('tenders', () => {
  it('a dollar tender keeps the dinars entered and the dollars to the cent', () => {
    // 101,000 at 1,450 is 69.655... dollars; 69.66 × 1,450 would be 101,007.
    const t = normaliseTender({ method: 'cash', currency: 'USD', rate: 1450, dinars: 101_000 })!;
    expect(t).toEqual({ method: 'cash', amount: 69.66, currency: 'USD', rate: 1450, ref: null, value: 101_000 });
    expect(tenderValue(t)).toBe(101_000);
  });

  it.each([
    ['dollars typed as dollars', { currency: 'usd', rate: 1450, amount: 100.5 }, 145_725],
    ['a fractional rate', { currency: 'USD', rate: 1452.5, amount: 20 }, 29_050],
    ['dinars', { amount: 25_000.4 }, 25_000],
    ['an older tender without value', null, 145_725],
  ])('value of %s', (_l, input, want) => {
    const v = input ? tenderValue(normaliseTender(input)!) : tenderValue({ method: 'cash', amount: 100.5, currency: 'USD', rate: 1450 });
    expect(v).toBe(want);
  });

  it('drops worthless tenders, defaults method, trims references', () => {
    expect(normaliseTender({ amount: 0 })).toBeNull();
    expect(normaliseTender({ amount: -5 })).toBeNull();
    expect(normaliseTender({ method: ' card ', amount: 10, ref: '  77 ' })).toMatchObject({ method: 'card', ref: '77' });
    expect(normaliseTender({ amount: 10, ref: '   ' })).toMatchObject({ method: 'cash', ref: null });
    expect(() => normaliseTender({ currency: 'USD', amount: 10 })).toThrow('BAD_RATE');
  });

  it.each([
    ['cash sale without tenders pays the payable', 'cash', [], { }, 90_000],
    ['credit with paid 0 pays nothing', 'credit', [], { paid: 0 }, 0],
    ['credit with paid missing pays nothing', 'credit', [], {}, 0],
    ['credit paid is kept within the payable', 'credit', [], { paid: 120_000 }, 90_000],
    ['instalment takes the down payment', 'instalment', [], { down: 20_000.4 }, 20_000],
    ['tenders win', 'credit', [normaliseTender({ amount: 30_000 })!], { paid: 1 }, 30_000],
  ] as const)('paid: %s', (_l, mode, tenders, payment, want) => {
    expect(paidAmount(mode, [...tenders], 90_000, payment)).toBe(want);
  });

  it('default tender: one cash tender of what was paid, none for nothing paid', () => {
    expect(defaultTenders([], 40_000)).toEqual([{ method: 'cash', amount: 40_000, currency: 'IQD', rate: 1, ref: null, value: 40_000 }]);
    expect(defaultTenders([], 0)).toEqual([]);
  });

  it.each([
    ['cash with change', 'cash', [normaliseTender({ amount: 101_000 })!], 101_000, 120_000, { tendered: 120_000, change: 19_000 }],
    ['cash handed short counts as exact', 'cash', [normaliseTender({ amount: 101_000 })!], 101_000, 0, { tendered: 101_000, change: 0 }],
    ['mixed tenders: change on the dinar cash part', 'cash', [normaliseTender({ amount: 1_000 })!, normaliseTender({ method: 'card', amount: 100_000 })!], 101_000, 50_000, { tendered: 50_000, change: 49_000 }],
    ['mixed tenders handed exact: no change', 'cash', [normaliseTender({ amount: 1_000 })!, normaliseTender({ method: 'card', amount: 100_000 })!], 101_000, 1_000, { tendered: 1_000, change: 0 }],
    ['dollars and a dinar part: change only past the dinars', 'cash', [normaliseTender({ amount: 1_000 })!, normaliseTender({ amount: 70, currency: 'USD', rate: 1_430 })!], 101_100, 5_000, { tendered: 105_100, change: 4_000 }],
    ['card only: nothing handed, no change', 'cash', [normaliseTender({ method: 'card', amount: 101_000 })!], 101_000, 50_000, { tendered: 0, change: 0 }],
    ['credit: cash part only', 'credit', [normaliseTender({ amount: 10_000 })!], 101_000, 50_000, { tendered: 10_000, change: 0 }],
  ] as const)('tendered: %s (payable %d)', (_l, mode, tenders, _payable, handed, want) => {
    expect(tenderedAndChange(mode, [...tenders], handed)).toEqual(want);
  });

  it.each([
    [101_000, [101_000, 105_000, 110_000, 125_000]],
    [100_000, [100_000]],
    [24_750, [24_750, 25_000, 30_000, 50_000]],
    [0, []],
  ])('quick cash for %d', (payable, want) => {
    expect(quickCash(payable)).toEqual(want);
  });
});

describe('what a sale added to the debt', () => {
  it.each([
    ['a cash sale adds nothing', { total: 100_000, paid: 100_000, mode: 'cash' }, null, 0],
    ['credit: the unpaid part', { total: 300_000, paid: 100_000, mode: 'credit' }, null, 200_000],
    ['instalments: the financed part and the markup', { total: 300_000, paid: 30_000, mode: 'instalment' }, { markup: 27_000 }, 297_000],
    ['instalments before the plan is opened: the financed part', { total: 300_000, paid: 30_000, mode: 'instalment' }, null, 270_000],
    ['a markup on a credit sale\'s record is not the debt\'s', { total: 300_000, paid: 30_000, mode: 'credit' }, { markup: 27_000 }, 270_000],
  ] as const)('%s', (_l, inv, plan, want) => {
    expect(debtAdded(inv, plan)).toBe(want);
  });
});

describe('refund settlement', () => {
  it.each([
    ['auto on a part-unpaid invoice takes the debt first', { total: 300_000, paid: 200_000, goods: 0, already: 0, amount: 50_000, settlement: 'auto' }, { cashPart: 0, debtPart: 50_000, settlement: 'debt' }],
    ['past the unpaid part the rest is cash', { total: 300_000, paid: 200_000, goods: 0, already: 0, amount: 150_000, settlement: 'auto' }, { cashPart: 50_000, debtPart: 100_000, settlement: 'split' }],
    ['cash asked: all cash', { total: 300_000, paid: 200_000, goods: 0, already: 0, amount: 50_000, settlement: 'cash' }, { cashPart: 50_000, debtPart: 0, settlement: 'cash' }],
    ['a paid invoice refunds cash', { total: 300_000, paid: 300_000, goods: 0, already: 0, amount: 300_000 }, { cashPart: 300_000, debtPart: 0, remaining: 300_000 }],
    ['earlier returns took the debt already', { total: 300_000, paid: 200_000, goods: 0, already: 100_000, alreadyDebt: 100_000, amount: 100_000 }, { cashPart: 100_000, debtPart: 0 }],
    ['goods paid are not remaining', { total: 500_000, paid: 500_000, goods: 300_000, already: 0, amount: 100_000 }, { remaining: 200_000, cashPart: 100_000 }],
    ['cash is rounded to the step as a sale is: 5,183 up to 5,250', { total: 10_000, paid: 10_000, goods: 0, already: 0, amount: 5_183 }, { cashPart: 5_250, rounding: 67 }],
    ['and 2,814,817 down to 2,814,750', { total: 3_000_000, paid: 3_000_000, goods: 0, already: 0, amount: 2_814_817 }, { cashPart: 2_814_750, rounding: -67 }],
    ['the shop\'s own step: 1,000', { total: 10_000, paid: 10_000, goods: 0, already: 0, amount: 5_183, step: 1_000 }, { cashPart: 5_000, rounding: -183 }],
    ['no step: to the dinar', { total: 10_000, paid: 10_000, goods: 0, already: 0, amount: 5_183, step: 0 }, { cashPart: 5_183, rounding: 0 }],
    ['only the cash part is rounded; the debt part is exact', { total: 300_000, paid: 200_000, goods: 0, already: 0, amount: 105_183 }, { debtPart: 100_000, cashPart: 5_250, rounding: 67, settlement: 'split' }],
  ])('%s', (_l, input, want) => {
    expect(refundSplit(input)).toMatchObject(want);
  });

  it.each([
    ['over the invoice', { total: 300_000, paid: 300_000, goods: 0, already: 250_000, amount: 60_000 }, 'OVER_INVOICE', { already: 250_000, remaining: 50_000 }],
    ['nothing', { total: 300_000, paid: 300_000, goods: 0, already: 0, amount: 0 }, 'BAD_AMOUNT', {}],
  ])('refuses %s', (_l, input, code, details) => {
    try {
      refundSplit(input);
      expect.unreachable();
    } catch (e) {
      expect((e as Error).message).toBe(code);
      expect(e).toMatchObject(details);
    }
  });

  it('offers the picked lines spread over discount and rounding, capped at what remains', () => {
    const inv = { total: 90_000, lines: [{ qty: 1, total: 60_000 }, { qty: 4, total: 40_000 }] };
    expect(refundOffer(inv, [{ index: 1, qty: 2 }], 90_000)).toMatchObject({ picked: 20_000, offered: 18_000, proRata: true, capped: false });
    expect(refundOffer(inv, [{ index: 0, qty: 1 }, { index: 1, qty: 4 }], 50_000)).toMatchObject({ offered: 50_000, capped: true });
    // A surcharged credit line comes back at what it was sold for, not more.
    expect(refundOffer({ total: 112_000, lines: [{ qty: 1, total: 112_000 }] }, [{ index: 0, qty: 1 }], 112_000)).toMatchObject({ offered: 112_000, capped: false, proRata: false });
  });
});

describe('trade-in checks', () => {
  const form: TradeinForm = {
    imei: '356938035643809', deviceName: 'A14', sellerName: 'Karwan', sellerPhone: '', sellerId: 'ID-1',
    checks: { icloud: true, imei: true, works: true, id: true }, paid: 200_000, resale: 250_000,
  };
  const rights = (over: Partial<{ can: boolean; limit: number }> = {}) => ({
    can: () => over.can ?? true,
    limit: () => over.limit ?? 300_000,
    needsApproval: (_k: string, a: number) => a > (over.limit ?? 300_000),
    readImei: (t: unknown) => ({ accepted: String(t).length === 15, reason: 'unit.imeiInvalid', digits: String(t) }),
  });
  it.each([
    ['no right', form, { can: false }, 'FORBIDDEN:tradeIn'],
    ['a required check missing', { ...form, checks: { ...form.checks, icloud: false } }, {}, 'TRADEIN_CHECKS'],
    ['a bad IMEI', { ...form, imei: '123' }, {}, 'IMEI_INVALID:unit.imeiInvalid'],
    ['nothing paid', { ...form, paid: 0 }, {}, 'BAD_AMOUNT'],
    ['over the ceiling', { ...form, paid: 300_001 }, {}, 'TRADEIN_CEILING'],
    ['no seller', { ...form, sellerName: ' ' }, {}, 'TRADEIN_NEEDS_SELLER'],
    ['no identity number', { ...form, sellerId: '' }, {}, 'TRADEIN_NEEDS_ID'],
  ])('refuses %s', (_l, f, r, code) => {
    expect(() => assertTradein(f, rights(r))).toThrow(code);
  });

  it('passes a checked device; noBlock is optional; suggests paid + 18 % up to 250', () => {
    expect(() => assertTradein(form, rights())).not.toThrow();
    try {
      assertTradein({ ...form, checks: { icloud: false, imei: true, works: false, id: true } }, rights());
    } catch (e) {
      expect((e as { missing?: string[] }).missing).toEqual(['icloud', 'works']);
    }
    expect(suggestedResale(200_000)).toBe(236_000);
    expect(suggestedResale(100_100)).toBe(118_250);
  });
});

describe('which device a trade-in may buy', () => {
  it.each([
    ['an IMEI the shop never held', [], null],
    ['a device the shop sold', [{ id: 'u1', status: 'sold', voidedAt: null }], 'u1'],
    ['a record voided in error is no holder', [{ id: 'u0', status: 'stock', voidedAt: 5 }], null],
    ['a sold record beside a voided one', [{ id: 'u1', status: 'sold', voidedAt: null }, { id: 'u0', status: 'stock', voidedAt: 5 }], 'u1'],
  ])('%s: bought', (_l, units, want) => {
    expect(tradeinHolder(units)?.id ?? null).toBe(want);
  });

  it.each(['stock', 'returned', 'lost', 'repair', 'transit', 'reserved'])('a device %s in the shop is refused with its state', (state) => {
    let err: unknown = null;
    try {
      tradeinHolder([{ id: 'u1', status: state, voidedAt: null }]);
    } catch (x) {
      err = x;
    }
    expect(err).toMatchObject({ message: 'TRADEIN_HELD:' + state, state });
  });
});

describe('cart lines', () => {
  const cart = (): Cart => ({ ...newTab(1, { userId: 'u', userName: 'U', shiftId: null }, () => 0.5) });
  it('the same accessory twice is one line of 2; the same device twice is refused', () => {
    let c = addLine(cart(), line(5_000)).cart;
    const again = addLine(c, line(5_000));
    expect(again.raised).toBe(true);
    expect(again.cart.lines).toHaveLength(1);
    expect(again.cart.lines[0]!.qty).toBe(2);
    c = addLine(c, unit(900_000, { name: 'A56 256GB' })).cart;
    expect(() => addLine(c, unit(900_000))).toThrow('DUPLICATE_UNIT');
  });

  it('quantity 0 removes an item line and never touches a unit line', () => {
    const c = addLine(addLine(cart(), line(5_000)).cart, unit(1)).cart;
    expect(setLineQty(c, 0, 0).lines).toHaveLength(1);
    expect(setLineQty(c, 1, 5).lines[1]!.qty).toBe(1);
  });

  it('unit names drop a blank or dashed storage', () => {
    expect(unitLineName('Samsung A56', '256GB')).toBe('Samsung A56 256GB');
    expect(unitLineName('Apple Watch', '—')).toBe('Apple Watch');
  });

  it('reads an IMEI split by spaces, slashes or dashes, and in Eastern Arabic digits', () => {
    expect(looksLikeImei('35 693803 564380 9')).toBe(true);
    expect(looksLikeImei('٣٥٦٩٣٨٠٣٥٦٤٣٨٠٩')).toBe(true);
    expect(looksLikeImei('356938-035643/809')).toBe(true);
    expect(looksLikeImei('35693803564380')).toBe(false);
    expect(looksLikeImei('6291041500213')).toBe(false);
  });
});

describe('parked tabs', () => {
  const tab = (id: string, lines = 1, mode: Cart['mode'] = 'cash'): Cart => ({ ...EMPTY, id, mode, lines: Array.from({ length: lines }, (_, i) => line(1000 + i)) });

  it('parks in front up to eight; a ninth is refused; an empty cart parks nothing', () => {
    let s = { tabs: [] as Cart[], activeId: null as string | null };
    for (let i = 0; i < MAX_TABS; i += 1) s = parkTab(s, tab('t' + i), 100 + i, 5_000);
    expect(s.tabs.map((t) => t.id)[0]).toBe('t7');
    expect(s.tabs[0]).toMatchObject({ parkedAt: 107, parkedTotal: 5_000 });
    expect(() => parkTab(s, tab('t8'), 200, 1)).toThrow('PARK_FULL');
    expect(parkTab(s, tab('t9', 0), 200, 1)).toBe(s);
  });

  it('a credit tab whose module went off comes back as cash', () => {
    const s = { tabs: [tab('a', 1, 'instalment'), tab('b', 1, 'credit')], activeId: 'a' };
    const out = unparkTab(s, 'a', (m) => m === 'credit');
    expect(out).toMatchObject({ retired: true, cart: { id: 'a', mode: 'cash' }, tabs: { activeId: 'b' } });
    expect(out.cart).not.toHaveProperty('parkedAt');
    expect(unparkTab(s, 'b', (m) => m === 'credit')).toMatchObject({ retired: false, cart: { mode: 'credit' } });
  });

  it.each([
    ['not an object', 'x', { tabs: [], activeId: null }],
    ['a tab without lines', { tabs: [{ id: 'a' }], activeId: 'a' }, { tabs: [], activeId: null }],
    ['a tab with a numeric id', { tabs: [{ id: 1, lines: [] }] }, { tabs: [], activeId: null }],
    ['an active id naming none', { tabs: [{ id: 'a', lines: [] }], activeId: 'zz' }, { tabs: [{ id: 'a', lines: [] }], activeId: 'a' }],
  ])('reads %s', (_l, stored, want) => {
    expect(readTabs(stored)).toEqual(want);
  });

  it('migrates older parked sales: at most eight, completed, legacy ids for those without', () => {
    const legacy = Array.from({ length: 10 }, (_, i) => (i === 1 ? { id: 'kept', lines: [line(1)], parkedAt: 50 } : { lines: [line(2)], at: 70 + i }));
    const tabs = migrateLegacyTabs(legacy, 999, () => 0);
    expect(tabs).toHaveLength(8);
    expect(tabs[0]).toMatchObject({ id: 't-legacy-0', openedAt: 70, mode: 'cash', discount: { pct: 0, amount: 0, approved: false } });
    expect(tabs[1]).toMatchObject({ id: 'kept', openedAt: 50 });
  });
});
