/*
 * Text lookup and error texts of the shift, expense and cash-box screens.
 * The merged dictionaries win; a key they lack comes from this module's own
 * rows, so a screen rendered alone (a test) still reads its words.
 */
import { textsOf, type ErrorText } from '../../kit/text';
import { SHIFT_TEXT_ROWS } from './texts';

export const tx = textsOf(SHIFT_TEXT_ROWS);

/** Codes only this module throws, with the keys that say them. */
const OWN_CODES = [
  'BAD_FLOAT', 'SHIFT_ALREADY_OPEN', 'NO_OPEN_SHIFT', 'PARKED_TABS', 'TABS_UNDECIDED', 'HANDOVER_NEEDS_USER',
  'HANDOVER_TO_SELF', 'BAD_CATEGORY', 'FLOAT_OVER_COUNT', 'RECONCILE_ON_SAMPLE_DATA', 'RECONCILE_IN_TRAINING', 'BAD_COUNT',
  'REASON_REQUIRED',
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
