/*
 * Text lookup and error texts of the shift, expense and cash-box screens.
 * The merged dictionaries win; a key they lack comes from this module's own
 * rows, so a screen rendered alone (a test) still reads its words.
 */
import { errorText, t, textsOf, type ErrorText } from '../../kit/text';
import { SHIFT_TEXT_ROWS } from './texts';

export const tx = textsOf(SHIFT_TEXT_ROWS);

/** Codes only this module throws, with the keys that say them. */
const OWN_CODES = [
  'BAD_FLOAT', 'SHIFT_ALREADY_OPEN', 'NO_OPEN_SHIFT', 'PARKED_TABS', 'TABS_UNDECIDED', 'HANDOVER_NEEDS_USER',
  'HANDOVER_TO_SELF', 'BAD_CATEGORY', 'FLOAT_OVER_COUNT', 'RECONCILE_ON_SAMPLE_DATA', 'RECONCILE_IN_TRAINING',
] as const;

/** The receiver's PIN at a handover fails as the sign-in screen would say it. */
function handoverPin(e: unknown): { key: string; params?: Record<string, unknown> } {
  const reason = String((e as { reason?: string }).reason ?? '');
  if (reason === 'locked') return { key: 'signin.lockedFor', params: { s: Math.ceil((Number((e as { remainingMs?: number }).remainingMs) || 0) / 1000) } };
  if (reason === 'disabled' || reason === 'expired' || reason === 'noPin') return { key: 'signin.' + reason };
  return { key: 'signin.wrongPin' };
}

export const SHIFT_ERRORS: Readonly<Record<string, ErrorText>> = {
  ...Object.fromEntries(OWN_CODES.map((c) => [c, 'shift.err.' + c])),
  HANDOVER_PIN: handoverPin,
};

/** Codes other modules throw too, said here in this module's words. */
const LOCAL: Readonly<Record<string, string>> = {
  BAD_COUNT: 'shift.err.BAD_COUNT',
  BAD_AMOUNT: 'shift.err.BAD_AMOUNT',
  REASON_REQUIRED: 'shift.err.REASON_REQUIRED',
};

/** What a failure of these screens says to the user. */
export function shiftError(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  const code = msg.split(':')[0] ?? msg;
  const how = SHIFT_ERRORS[code];
  if (typeof how === 'string') return tx(how);
  if (how) {
    const { key, params } = how(e);
    return t(key, params ?? null);
  }
  if (LOCAL[code]) return tx(LOCAL[code]!);
  if (code === 'FORBIDDEN' || code === 'VIEW_AS_READONLY') return tx('shift.err.' + code);
  return errorText(e);
}
