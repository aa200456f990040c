/*
 * Text lookup for the staff screens: the merged dictionaries first (so a
 * correction made centrally wins), then this area's own rows, so the
 * screens read right even where the registry has not merged them (a screen
 * rendered alone in a test).
 */
import { textsOf, type ErrorText } from '../../kit/text';
import { STAFF_TEXTS } from './texts';

export const tt = textsOf(STAFF_TEXTS);

/** Whether a text exists for `key` anywhere (hints are shown only when written). */
export function hasTt(key: string): boolean {
  return tt(key) !== key;
}

const seconds = (e: unknown) => Math.ceil((Number((e as { remainingMs?: number }).remainingMs) || 0) / 1000);

/** What the staff services' error codes say; the registry hands this to the kit's `errorText`. */
export const STAFF_ERRORS: Readonly<Record<string, ErrorText>> = {
  PIN_TAKEN: 'users.pinUnique',
  PIN_UNCHANGED: 'users.pinSame',
  NAME_REQUIRED: 'users.nameRequired',
  LAST_OWNER: 'users.lastOwner',
  OWNER_PROTECTED: 'users.ownerProtected',
  NOT_DEMO: 'users.notDemo',
  OWNER_ALL_PAGES: 'users.ownerAllPages',
  NAME_TAKEN: 'accountTypes.nameTaken',
  NAME_TOO_LONG: 'accountTypes.nameTooLong',
  BAD_LIMIT: 'accountTypes.badLimit',
  CRYPTO_UNAVAILABLE: 'signin.noCrypto',
  PIN_LENGTH: (e) => ({ key: 'users.pinLen', params: { n: Number((e as { need?: number }).need) || 4 } }),
  // A wrong old PIN that tripped the lock-out says how long to wait instead.
  PIN_WRONG_OLD: (e) => (seconds(e) > 0 ? { key: 'users.pinLocked', params: { s: seconds(e) } } : { key: 'users.pinWrongOld' }),
  PIN_LOCKED: (e) => ({ key: 'users.pinLocked', params: { s: seconds(e) } }),
};
