/*
 * The pricing rule as its settings screen types it: a surcharge percent, to
 * which sales it applies, the step it rounds up to, and whether the invoice
 * shows it. Read here, checked here, so a rule the sale would misread is
 * never stored.
 */
import { readNumber } from '../../data/record';
import type { PricingRule } from '../../data/settings';

/** The steps a surcharged line may round up to (0: to the dinar). */
export const ROUND_STEPS: readonly number[] = [0, 250, 500, 1000];

export interface PricingForm {
  pct: string;
  applyTo: PricingRule['applyTo'];
  roundTo: number;
  showOnInvoice: boolean;
}

export type PricingRead = { ok: true; rule: PricingRule } | { ok: false; error: 'pctBad' | 'pctRange' | 'pctNeeded' | 'stepBad' };

/**
 * The rule the form describes. The percent is read from any of the shop's
 * keyboards, to two decimals at most, from 0 to 100; a surcharge that
 * applies needs a percent above 0 (otherwise "applies" would silently mean
 * nothing); with none applying, the percent is kept as typed for later.
 */
export function readPricingForm(f: PricingForm): PricingRead {
  const typed = readNumber(f.pct);
  if (typed !== null && Number.isNaN(typed)) return { ok: false, error: 'pctBad' };
  const pct = typed ?? 0;
  if (pct < 0 || pct > 100 || Math.round(pct * 100) !== pct * 100) return { ok: false, error: 'pctRange' };
  if (f.applyTo !== 'none' && !(pct > 0)) return { ok: false, error: 'pctNeeded' };
  if (!ROUND_STEPS.includes(f.roundTo)) return { ok: false, error: 'stepBad' };
  const applyTo = f.applyTo === 'all' || f.applyTo === 'credit' ? f.applyTo : 'none';
  return { ok: true, rule: { pct, applyTo, roundTo: f.roundTo, showOnInvoice: f.showOnInvoice === true } };
}
