/*
 * Texts. Every visible word goes through `t`, so a screen switches language
 * by redrawing. Lookup order: the chosen language, then Kurdish (the shop's
 * first language and the complete dictionary), then the key itself, so a
 * missing text shows as its key instead of as nothing.
 *
 * The shared dictionaries (kit/i18n) hold the words every screen uses and the
 * names of every route and module. Each business module brings its own rows
 * (`[key, ku, ar]`) and its own table from error codes to text keys; the
 * frame's registry hands them over once at start with `addTexts` and
 * `addErrorTexts`. The shared dictionaries win over a module's rows, so a
 * correction made centrally reaches every screen.
 */
import { signal } from '@preact/signals';
import { localStore } from '../data/storage';
import { formatNumber, iso } from './format';
import { ar } from './i18n/ar';
import { ckb } from './i18n/ckb';
import { en } from './i18n/en';

export { amount, dateText, dateTimeText, formatNumber, iso, LRI, PDI } from './format';

export type Lang = 'ku' | 'ar';
export const LANGS: readonly Lang[] = ['ku', 'ar'];
export const LANG_KEY = 'vorn-lang';

/** The language tag written on the document for each language. */
export const LANG_TAG: Readonly<Record<Lang | 'en', string>> = { ku: 'ckb', ar: 'ar', en: 'en' };

/** One text of a module in both shop languages. Arabic is Iraqi Arabic, as the shop speaks it. */
export type TextRow = readonly [key: string, ku: string, ar: string];

type Dict = Readonly<Record<string, string>>;

/**
 * How an error code becomes a text: a text key, or a function of the error
 * giving the key and its parameters (a lock-out's remaining seconds, a PIN's
 * length).
 */
export type ErrorText = string | ((e: unknown) => { key: string; params?: Record<string, unknown> });

const moduleTables: (readonly TextRow[])[] = [];
const errorTables: Record<string, ErrorText> = {};
const errorSources = new Set<Readonly<Record<string, ErrorText>>>();
let merged: Readonly<Record<Lang | 'en', Dict>> | null = null;

/**
 * Adds a module's rows under the shared dictionaries. The same table twice
 * is taken once, so installing the modules again (tests, a second boot) is
 * harmless.
 */
export function addTexts(rows: readonly TextRow[]): void {
  if (moduleTables.includes(rows)) return;
  moduleTables.push(rows);
  merged = null;
}

/**
 * Adds a module's error codes. A code means one thing across the page, so two
 * modules giving one code different texts is a fault, reported at start.
 */
export function addErrorTexts(table: Readonly<Record<string, ErrorText>>): void {
  if (errorSources.has(table)) return;
  for (const [code, how] of Object.entries(table)) {
    const had = errorTables[code];
    if (had !== undefined && had !== how) throw new Error('ERROR_CODE_TWICE:' + code);
  }
  errorSources.add(table);
  Object.assign(errorTables, table);
}

function build(): Readonly<Record<Lang | 'en', Dict>> {
  const ku: Record<string, string> = {};
  const arOut: Record<string, string> = {};
  for (const rows of moduleTables) {
    for (const [key, k, a] of rows) {
      ku[key] = k;
      arOut[key] = a;
    }
  }
  return { ku: { ...ku, ...ckb }, ar: { ...arOut, ...ar }, en };
}

/** The merged dictionary of a language: the modules' rows under the shared texts. */
export function dictionary(l: Lang | 'en'): Dict {
  merged ??= build();
  return merged[l];
}

export function normaliseLang(v: unknown): Lang {
  return v === 'ar' ? 'ar' : 'ku';
}

function storedLang(): Lang {
  try {
    return normaliseLang(localStore().getItem(LANG_KEY));
  } catch {
    return 'ku';
  }
}

/** The current language; screens that read it redraw when it changes. */
export const lang = signal<Lang>(storedLang());

/** Re-reads the stored language (boot, tests). */
export function applyStoredLang(): Lang {
  lang.value = storedLang();
  applyToDocument(lang.value);
  return lang.value;
}

function applyToDocument(l: Lang): void {
  const doc = (globalThis as { document?: Document }).document;
  if (!doc) return;
  doc.documentElement.lang = LANG_TAG[l];
  doc.documentElement.dir = 'rtl';
}

/** Chooses a language; anything but "ku" or "ar" falls back to Kurdish. */
export function setLanguage(v: unknown): Lang {
  const l = normaliseLang(v);
  try {
    localStore().setItem(LANG_KEY, l);
  } catch {
    // storage refused: the choice lasts for this session
  }
  lang.value = l;
  applyToDocument(l);
  return l;
}

/** The shop's language: the stored choice, shown whenever nobody has chosen one of their own. */
export function shopLanguage(): Lang {
  return storedLang();
}

/**
 * Shows `v` without making it the shop's language: a person's own choice
 * lasts while they are at the till, and the next person gets the shop's.
 */
export function showLanguage(v: unknown): Lang {
  const l = normaliseLang(v);
  if (lang.peek() !== l) lang.value = l;
  applyToDocument(l);
  return l;
}

/** Whether `key` has a text of its own in `l` (no fallback). */
export function hasText(key: string, l: Lang | 'en'): boolean {
  return Object.prototype.hasOwnProperty.call(dictionary(l), key);
}

/** Fills "{name}" placeholders; numbers are grouped and isolated, other values inserted as given. */
export function fill(text: string, params?: Record<string, unknown> | null): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const v = params[name];
    if (v === undefined) return whole;
    return typeof v === 'number' ? iso(formatNumber(v)) : String(v);
  });
}

/**
 * The text of `key` with each "{name}" replaced by its parameter; a
 * placeholder with no parameter stays as written. Number parameters are
 * isolated; text parameters are inserted as given (wrap codes with `iso`).
 */
export function t(key: string, params?: Record<string, unknown> | null, l?: Lang | 'en'): string {
  const want = l ?? lang.value;
  const dict = dictionary(want === 'ar' || want === 'en' ? want : 'ku');
  const ku = dictionary('ku');
  let text = Object.prototype.hasOwnProperty.call(dict, key) ? dict[key]! : undefined;
  if (text === undefined && Object.prototype.hasOwnProperty.call(ku, key)) text = ku[key]!;
  if (text === undefined) text = key;
  return fill(text, params);
}

/** An amount of dinars: grouped, isolated, followed by the unit word of the language. */
export function money(n: number, l?: Lang): string {
  return iso(formatNumber(n)) + ' ' + t('money.unit', null, l);
}

/**
 * A lookup for one module's screens that also works before the registry has
 * merged the module's rows (a module's own tests, a screen rendered alone):
 * the merged dictionaries first, then the module's own rows.
 */
export function textsOf(rows: readonly TextRow[]): (key: string, params?: Record<string, unknown> | null) => string {
  let own: { ku: Map<string, string>; ar: Map<string, string> } | null = null;
  return (key, params) => {
    const merged = t(key, params);
    if (merged !== key) return merged;
    own ??= { ku: new Map(rows.map((r) => [r[0], r[1]])), ar: new Map(rows.map((r) => [r[0], r[2]])) };
    const text = own[lang.value === 'ar' ? 'ar' : 'ku'].get(key) ?? own.ku.get(key);
    return text === undefined ? key : fill(text, params);
  };
}

/**
 * The text for a failure. An error's message is a code, optionally followed
 * by ":" and details. In order: the message is itself a text key; a module's
 * table names the code's text; the shared "error.<code>" text (with the
 * details as {detail}); else the general "failed" text naming the message.
 */
export function errorText(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  if (hasText(msg, 'ku')) return t(msg);
  const code = msg.split(':')[0] ?? msg;
  const how = Object.prototype.hasOwnProperty.call(errorTables, code) ? errorTables[code] : undefined;
  if (typeof how === 'string') return t(how);
  if (how) {
    const { key, params } = how(e);
    return t(key, params ?? null);
  }
  if (code && hasText('error.' + code, 'ku')) return t('error.' + code, { detail: msg.slice(code.length + 1) });
  return t('overlay.failed', { msg });
}
