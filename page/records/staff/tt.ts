/*
 * Text lookup for the staff, approval and journal screens. `tt` asks the
 * application's `t` first, so the merged (and possibly corrected)
 * dictionaries win; a key they lack is taken from this area's own table.
 */
import { lang, t } from '../../frame/i18n/t';
import { STAFF_TEXTS } from './texts';

function fill(text: string, params?: Record<string, unknown> | null): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const v = params[name];
    if (v === undefined) return whole;
    // Numbers keep their own direction inside right-to-left sentences.
    return typeof v === 'number' ? '\u2066' + String(v) + '\u2069' : String(v);
  });
}

/** The text of `key`: the dictionaries first, then this area's own table. */
export function tt(key: string, params?: Record<string, unknown> | null): string {
  const viaFrame = t(key, params);
  if (viaFrame !== key) return viaFrame;
  const l = lang.value === 'ar' ? 'ar' : 'ku';
  const own = STAFF_TEXTS[l][key] ?? STAFF_TEXTS.ku[key];
  return own === undefined ? key : fill(own, params);
}

/** Whether a text exists for `key` anywhere (hints are shown only when written). */
export function hasTt(key: string): boolean {
  return tt(key) !== key;
}

/** An error's code as the screens show it: its own text where one exists, else overlay.failed. */
export function errorText(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  const code = msg.split(':')[0]!;
  const known: Record<string, string> = {
    PIN_TAKEN: 'users.pinUnique',
    PIN_UNCHANGED: 'users.pinSame',
    NAME_REQUIRED: 'users.nameRequired',
    LAST_OWNER: 'users.lastOwner',
    OWNER_PROTECTED: 'users.ownerProtected',
    OWNER_ALL_PAGES: 'users.ownerAllPages',
    NAME_TAKEN: 'accountTypes.nameTaken',
    NAME_TOO_LONG: 'accountTypes.nameTooLong',
    BAD_LIMIT: 'accountTypes.badLimit',
    SELF_APPROVAL: 'approvals.selfApproval',
    ALREADY_DECIDED: 'approvals.alreadyDecided',
    REVERSE_NEEDS_REASON: 'approvals.reasonRequired',
    CRYPTO_UNAVAILABLE: 'signin.noCrypto',
  };
  if (code === 'PIN_LENGTH') return tt('users.pinLen', { n: Number((e as { need?: number }).need) || 4 });
  if (code === 'PIN_WRONG_OLD') {
    const rem = Number((e as { remainingMs?: number }).remainingMs);
    return rem > 0 ? tt('users.pinLocked', { s: Math.ceil(rem / 1000) }) : tt('users.pinWrongOld');
  }
  if (code === 'PIN_LOCKED') return tt('users.pinLocked', { s: Math.ceil((Number((e as { remainingMs?: number }).remainingMs) || 0) / 1000) });
  if (known[code]) return tt(known[code]!);
  return tt('overlay.failed', { msg });
}
