/*
 * Each person's own language on this till. A Kurdish-speaking owner and an
 * Arabic-speaking cashier share one counter: the shop's language stays the
 * default, and whoever has chosen another sees theirs from the moment their
 * face is picked until the next person's is. Kept on the device beside the
 * accounts themselves, never in the shop's records: it is a preference of
 * this till, not a fact of the business.
 */
import { localStore } from '../../data/storage';
import { normaliseLang, shopLanguage, showLanguage, type Lang } from '../../kit/text';

export const USER_LANG_KEY = 'vorn-user-lang';

function readAll(): Record<string, Lang> {
  try {
    const v = JSON.parse(localStore().getItem(USER_LANG_KEY) ?? '{}') as unknown;
    if (!v || typeof v !== 'object' || Array.isArray(v)) return {};
    const out: Record<string, Lang> = {};
    for (const [id, l] of Object.entries(v as Record<string, unknown>)) {
      if (l === 'ku' || l === 'ar') out[id] = l;
    }
    return out;
  } catch {
    return {};
  }
}

/** The language `userId` chose on this till, or null when they never did. */
export function userLanguage(userId: string | null | undefined): Lang | null {
  if (!userId) return null;
  return readAll()[userId] ?? null;
}

/** The language `userId` sees: their own choice, else the shop's. */
export function languageFor(userId: string | null | undefined): Lang {
  return userLanguage(userId) ?? shopLanguage();
}

/** Remembers `userId`'s choice and shows it at once. */
export function chooseLanguage(userId: string | null | undefined, v: unknown): Lang {
  const l = normaliseLang(v);
  if (userId) {
    const all = readAll();
    all[userId] = l;
    try {
      localStore().setItem(USER_LANG_KEY, JSON.stringify(all));
    } catch {
      // storage refused: the choice lasts while they are signed in
    }
  }
  return showLanguage(l);
}

/** Shows the language of `userId` (the shop's for nobody). */
export function showLanguageOf(userId: string | null | undefined): Lang {
  return showLanguage(languageFor(userId));
}
