import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { COLLECTIONS } from '../../data/collections';
import { memoryStorage, setLocalStore, type KeyStore } from '../../data/storage';
import { MODULES, PROFILES } from '../modules';
import { installModules } from '../registry';
import { ROUTES } from '../routes';
import { PERM_KEYS } from '../../records/staff/keys';
import { PRESETS } from '../../records/staff/presets';
import { ar as arOwn } from '../../kit/i18n/ar';
import { en } from '../../kit/i18n/en';
import { dictionary, errorText, formatNumber, iso, lang, LANG_KEY, LRI, money, PDI, setLanguage, t } from '../../kit/text';

// The dictionaries below are read while the tests are collected, so the modules' rows go in first.
installModules();

let ls: KeyStore;
beforeEach(() => {
  ls = memoryStorage();
  setLocalStore(ls);
  lang.value = 'ku';
});
afterEach(() => setLocalStore(null));

describe('t', () => {
  it('looks a key up in the language, then in Kurdish, then shows the key', () => {
    expect(t('nav.sale')).toBe('فرۆشتن');
    expect(t('nav.sale', null, 'ar')).toBe('البيع');
    expect(t('nav.sale', null, 'en')).toBe('فرۆشتن'); // English holds only the vendor-link texts
    expect(t('control.ok', null, 'en')).toBe('OK');
    expect(t('no.such.key')).toBe('no.such.key');
    setLanguage('ar');
    expect(t('nav.sale')).toBe('البيع');
  });

  it('fills placeholders, leaves unknown ones, isolates numbers', () => {
    expect(t('home.hello', { name: 'ئاراس' })).toBe('بەخێربێیت، ئاراس');
    expect(t('home.hello')).toBe('بەخێربێیت، {name}');
    expect(t('home.hello', { other: 1 })).toBe('بەخێربێیت، {name}');
    expect(t('module.ob.SHIFT_OPEN', { n: 1200 })).toBe(`${LRI}1,200${PDI} شەفت هێشتا کراوەیە`);
    expect(t('alias.moved', { old: '$&', name: '$1' })).toBe('«$&» ئێستا ناوی «$1»ـە.');
  });

  it('formats whole dinars grouped in thousands inside isolates', () => {
    expect(money(1250000)).toBe(`${LRI}1,250,000${PDI} دینار`);
    expect(money(-250, 'ar')).toBe(`${LRI}-250${PDI} ${arOwn['money.unit']}`);
    expect(formatNumber(999.6)).toBe('1,000');
    expect(formatNumber(Number.NaN)).toBe('0');
    expect(iso('353456789012345')).toBe(`${LRI}353456789012345${PDI}`);
  });

  it('stores the language; anything but ku or ar falls back to ku', () => {
    expect(setLanguage('ar')).toBe('ar');
    expect(ls.getItem(LANG_KEY)).toBe('ar');
    expect(setLanguage('en')).toBe('ku');
    expect(setLanguage(undefined)).toBe('ku');
    expect(ls.getItem(LANG_KEY)).toBe('ku');
  });

  it('turns failure codes into texts', () => {
    expect(errorText(new Error('FORBIDDEN:shopModules'))).toBe('مافی ئەم کارەت نییە.');
    expect(errorText(new Error('firstRun.pinMismatch'))).toBe('دوو کۆدەکە وەک یەک نین.');
    expect(errorText(new Error('DISK_FULL'))).toBe('کارەکە سەرکەوتوو نەبوو: DISK_FULL');
  });
});

/* ------------------------------------------------------------------ */
/* Dictionary coverage                                                 */
/* ------------------------------------------------------------------ */

const PAGE = resolve(__dirname, '../..');

function sources(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name === 'tests' || name.startsWith('.')) continue;
    const p = join(dir, name);
    if (statSync(p).isDirectory()) sources(p, out);
    else if (/\.(ts|tsx)$/.test(name) && !/_test\.tsx?$/.test(name) && !/test_?util|testkit/.test(name) && !p.includes('/i18n/')) out.push(p);
  }
  return out;
}

/** Areas of text keys, so a dotted literal like 'firstRun.pinLength' is known to be a key. */
const AREAS = new Set([
  'nav', 'desc', 'act', 'module', 'profile', 'theme', 'display', 'loginLook', 'firstRun', 'shop', 'settings', 'about',
  'crash', 'overlay', 'states', 'deny', 'alias', 'sync', 'control', 'search', 'home', 'frame', 'signin', 'money',
  'role', 'coll', 'error', 'update', 'model', 'users', 'journal', 'approvals', 'limit', 'perm', 'preset',
]);

/** Keys the code names: `t('…')` (or the staff area's `tt('…')`) anywhere in the page, and any dotted key-like literal in the frame. */
function keysInCode(): Map<string, string> {
  const found = new Map<string, string>();
  for (const file of sources(PAGE)) {
    const text = readFileSync(file, 'utf8');
    const where = relative(PAGE, file);
    for (const m of text.matchAll(/\bt{1,2}\(\s*'([^'\n]+)'/g)) if (!/[.:]$/.test(m[1]!)) found.set(m[1]!, where); // a prefix joined with more
    if (!where.startsWith('frame/')) continue;
    for (const m of text.matchAll(/(type:\s*)?'([a-z][A-Za-z]*\.[A-Za-z0-9_./-]*[A-Za-z0-9])'/g)) {
      // Journal entry types ("module.change") are dotted too, but are data, not texts.
      if (!m[1] && AREAS.has(m[2]!.split('.')[0]!)) found.set(m[2]!, where);
    }
  }
  return found;
}

/** Keys the frame builds from its tables. */
function generatedKeys(): string[] {
  const keys: string[] = ['nav.home'];
  for (const r of ROUTES) keys.push(r.labelKey, r.descKey, ...r.actions.map((a) => a.labelKey));
  for (const m of MODULES) keys.push(m.labelKey, m.descKey, m.askKey, ...m.owns.collections.map((c) => 'coll.' + c));
  for (const p of PROFILES) keys.push(p.labelKey, p.labelKey + '.desc');
  for (const code of ['JOBS_OPEN', 'COVER_LIVE', 'DEBT_OPEN', 'PLANS_LIVE', 'SUPPLIER_OWED', 'SHIFT_OPEN']) keys.push('module.ob.' + code);
  for (const v of ['light', 'dark', 'warm', 'system', 'glare']) keys.push('theme.' + v);
  for (const v of ['till', 'office', 'glare']) keys.push('display.' + v, 'display.' + v + '.desc');
  for (const v of ['a', 'b', 'c']) keys.push('loginLook.' + v);
  for (const v of ['owner', 'manager', 'staff', 'system']) keys.push('role.' + v);
  for (const v of ['demo', 'empty']) keys.push('firstRun.data.' + v, 'firstRun.data.' + v + '.hint');
  for (const v of ['killed', 'buildOff']) keys.push('module.gate.' + v);
  // The rights editor names every key of the permission table and shows its hint.
  for (const k of PERM_KEYS) keys.push(k.labelKey, k.hintKey);
  for (const p of PRESETS) keys.push('preset.' + p.id);
  for (const v of ['bench', 'benchLate', 'instalment', 'stale', 'stock', 'warranty', 'shift']) keys.push('notif.kind.' + v);
  for (const v of ['high', 'medium', 'low']) keys.push('notif.severity.' + v);
  for (const v of ['MISSING_STAMP', 'VIEW_AS_READONLY', 'FORBIDDEN', 'UNKNOWN_MODULE', 'NOT_SWITCHABLE', 'UNKNOWN_PROFILE']) keys.push('error.' + v);
  return keys;
}

/**
 * Keys whose Arabic text may fall back to Kurdish. None today: every key
 * has its Arabic text. A key listed here must say why.
 */
export const ARABIC_MAY_FALL_BACK: readonly string[] = [];

const placeholders = (s: string) => [...s.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe('dictionaries', () => {
  // The merged dictionaries: the shared texts and every registered module's rows.
  const ckb = dictionary('ku');
  const ar = dictionary('ar');

  it('has a Kurdish text for every key the code uses', () => {
    const missing = [...keysInCode()].filter(([k]) => !(k in ckb)).map(([k, f]) => `${k} (${f})`);
    expect(missing).toEqual([]);
    expect(generatedKeys().filter((k) => !(k in ckb))).toEqual([]);
  });

  it('has an Arabic text for every Kurdish key, with the same placeholders', () => {
    const missing = Object.keys(ckb).filter((k) => !(k in ar) && !ARABIC_MAY_FALL_BACK.includes(k));
    expect(missing).toEqual([]);
    expect(Object.keys(ar).filter((k) => !(k in ckb))).toEqual([]);
    const mismatched = Object.keys(ar).filter((k) => ckb[k] && placeholders(ar[k]!).join() !== placeholders(ckb[k]!).join());
    expect(mismatched).toEqual([]);
  });

  it('English holds only vendor-link and window texts, each also in Kurdish', () => {
    for (const k of Object.keys(en)) {
      expect(k in ckb, k).toBe(true);
      expect(/^(app\.name|control\.|update\.)/.test(k), k).toBe(true);
      expect(placeholders(en[k]!).join()).toBe(placeholders(ckb[k]!).join());
    }
  });

  it('no text is empty, and the collections a module owns are named', () => {
    expect(Object.entries(ckb).filter(([, v]) => !v.trim()).map(([k]) => k)).toEqual([]);
    expect(Object.entries(ar).filter(([, v]) => !v.trim()).map(([k]) => k)).toEqual([]);
    for (const c of COLLECTIONS) if (MODULES.some((m) => m.owns.collections.includes(c))) expect('coll.' + c in ckb, c).toBe(true);
  });
});
