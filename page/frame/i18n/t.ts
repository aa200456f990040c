/*
 * Texts. Every visible word goes through `t`, so a screen switches language
 * by redrawing. Lookup order: the chosen language, then Kurdish (the shop's
 * first language and the complete dictionary), then the key itself, so a
 * missing text shows as its key instead of as nothing.
 *
 * Numbers, money, dates and codes put inside right-to-left sentences are
 * wrapped in direction isolates; without them "1,250,000" or an IMEI next
 * to Kurdish words is reordered by the browser and reads wrong.
 */
import { signal } from '@preact/signals';
import { localStore } from '../../data/storage';
import { STAFF_TEXTS } from '../../records/staff/texts';
import { ar } from './ar';
import { ckb } from './ckb';
import { en } from './en';

export type Lang = 'ku' | 'ar';
export const LANGS: readonly Lang[] = ['ku', 'ar'];
export const LANG_KEY = 'vorn-lang';

/** The language tag written on the document for each language. */
export const LANG_TAG: Readonly<Record<Lang | 'en', string>> = { ku: 'ckb', ar: 'ar', en: 'en' };

type Dict = Readonly<Record<string, string>>;

let merged: Readonly<Record<Lang | 'en', Dict>> | null = null;

/**
 * The dictionaries: the frame's own texts over the staff area's table (the
 * staff screens' keys are written there). Built on first use, because the
 * staff table itself looks texts up through `t`.
 */
export function dictionary(l: Lang | 'en'): Dict {
  merged ??= {
    ku: { ...STAFF_TEXTS.ku, ...ckb },
    ar: { ...STAFF_TEXTS.ar, ...ar },
    en,
  };
  return merged[l];
}

/** Left-to-right isolate … pop directional isolate. */
export const LRI = '\u2066';
export const PDI = '\u2069';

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

/** Wraps a number, amount, date or code so it keeps its own direction in any sentence. */
export function iso(text: string | number): string {
  return LRI + String(text) + PDI;
}

/** Whether `key` has a text of its own in `l` (no fallback). */
export function hasText(key: string, l: Lang | 'en'): boolean {
  return Object.prototype.hasOwnProperty.call(dictionary(l), key);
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
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const v = params[name];
    if (v === undefined) return whole;
    return typeof v === 'number' ? iso(formatNumber(v)) : String(v);
  });
}

/** Whole numbers grouped in thousands, Latin digits (as receipts and IMEIs are written). */
export function formatNumber(n: number): string {
  if (!Number.isFinite(n)) return '0';
  const whole = Math.round(n);
  const sign = whole < 0 ? '-' : '';
  return sign + String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** An amount of dinars: grouped, isolated, followed by the unit word. */
export function money(n: number, l?: Lang): string {
  return iso(formatNumber(n)) + ' ' + t('money.unit', null, l);
}

/** A date (year-month-day) isolated for right-to-left text. */
export function dateText(ms: number): string {
  const d = new Date(ms);
  const p = (x: number) => String(x).padStart(2, '0');
  return iso(`${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`);
}

/**
 * The text for a failure: an error's message is a code, optionally followed
 * by ":" and details; the code's own text when there is one, else the
 * general "failed" text naming the message.
 */
export function errorText(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e);
  if (hasText(msg, 'ku')) return t(msg);
  const code = msg.split(':')[0] ?? msg;
  if (code && hasText('error.' + code, 'ku')) return t('error.' + code, { detail: msg.slice(code.length + 1) });
  return t('overlay.failed', { msg });
}
