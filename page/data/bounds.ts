/*
 * The largest amount and quantity the shop takes. No phone shop comes near
 * a trillion dinars or a million pieces on one line; a figure past them is
 * a mistyped or doubled number, and past 2^53 a plain number stops being
 * exact (price × quantity would silently price wrongly). Every amount and
 * quantity that enters a record is held under these bounds, so every sum
 * the page makes of them stays exact.
 */

/** 10^12 dinars. */
export const MAX_AMOUNT = 1_000_000_000_000;
/** Pieces on one line or in one stock move. */
export const MAX_QTY = 1_000_000;

/** A failure whose message is `code` and whose `max` says the bound. */
export class BoundError extends Error {
  readonly max: number;
  constructor(code: string, max: number) {
    super(code);
    this.max = max;
  }
}

/** Fails with AMOUNT_TOO_LARGE when |v| passes MAX_AMOUNT (NaN counts as past it). */
export function checkAmount(v: number): number {
  if (!(Math.abs(v) <= MAX_AMOUNT)) throw new BoundError('AMOUNT_TOO_LARGE', MAX_AMOUNT);
  return v;
}

/** Fails with QTY_TOO_LARGE when |v| passes MAX_QTY. */
export function checkQty(v: number): number {
  if (!(Math.abs(v) <= MAX_QTY)) throw new BoundError('QTY_TOO_LARGE', MAX_QTY);
  return v;
}
