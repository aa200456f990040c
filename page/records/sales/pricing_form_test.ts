import { describe, expect, it } from 'vitest';
import { priceCart } from './rules';
import { readPricingForm, type PricingForm } from './pricing_form';

const form = (over: Partial<PricingForm> = {}): PricingForm => ({ pct: '12', applyTo: 'credit', roundTo: 250, showOnInvoice: false, ...over });

describe('reading the pricing form', () => {
  it.each<[string, Partial<PricingForm>, ReturnType<typeof readPricingForm>]>([
    ['a credit surcharge', {}, { ok: true, rule: { pct: 12, applyTo: 'credit', roundTo: 250, showOnInvoice: false } }],
    ['Persian digits and a decimal', { pct: '۲.۵', applyTo: 'all', roundTo: 1000, showOnInvoice: true }, { ok: true, rule: { pct: 2.5, applyTo: 'all', roundTo: 1000, showOnInvoice: true } }],
    ['Arabic-Indic digits with the Arabic decimal mark', { pct: '٧٫٢٥' }, { ok: true, rule: { pct: 7.25, applyTo: 'credit', roundTo: 250, showOnInvoice: false } }],
    ['no surcharge with a blank percent', { pct: '', applyTo: 'none' }, { ok: true, rule: { pct: 0, applyTo: 'none', roundTo: 250, showOnInvoice: false } }],
    ['a percent kept while switched off', { pct: '5', applyTo: 'none', roundTo: 0 }, { ok: true, rule: { pct: 5, applyTo: 'none', roundTo: 0, showOnInvoice: false } }],
    ['text that is not a number', { pct: '12x' }, { ok: false, error: 'pctBad' }],
    ['over 100', { pct: '120' }, { ok: false, error: 'pctRange' }],
    ['below 0', { pct: '-3' }, { ok: false, error: 'pctRange' }],
    ['three decimals', { pct: '1.125' }, { ok: false, error: 'pctRange' }],
    ['applying with no percent', { pct: '0', applyTo: 'all' }, { ok: false, error: 'pctNeeded' }],
    ['a step the sale does not offer', { roundTo: 100 }, { ok: false, error: 'stepBad' }],
  ])('%s', (_l, over, want) => {
    expect(readPricingForm(form(over))).toEqual(want);
  });

  it('a rule it reads prices the cart as the sale does: 12 % on credit, up to 250', () => {
    const r = readPricingForm(form());
    if (!r.ok) throw new Error(r.error);
    const line = { kind: 'item' as const, refId: 'i', name: 'x', price: 100_100, qty: 1, floor: 0, cost: null };
    const price = (mode: string) => priceCart({ lines: [line], rule: r.rule, discount: null, customer: null, mode, limits: {} } as never).total;
    expect([price('cash'), price('credit'), price('instalment')]).toEqual([100_100, 112_250, 112_250]);
  });
});
