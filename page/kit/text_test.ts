import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage, setLocalStore } from '../data/storage';
import { amount, dateTimeText, LRI, PDI } from './format';
import { addErrorTexts, addTexts, errorText, lang, t, textsOf, type TextRow } from './text';

beforeEach(() => {
  setLocalStore(memoryStorage());
  lang.value = 'ku';
});
afterEach(() => setLocalStore(null));

describe('module texts under the shared dictionaries', () => {
  it('adds a module\'s rows, keeps the shared text where both write a key, falls back to Kurdish', () => {
    const rows: TextRow[] = [
      ['kitTest.hello', 'سڵاو {name}', 'هلو {name}'],
      ['nav.sale', 'نووسینی مۆدیوڵ', 'نص الوحدة'],
    ];
    expect(t('kitTest.hello', { name: 'ئاراس' })).toBe('kitTest.hello');
    addTexts(rows);
    addTexts(rows);
    expect(t('kitTest.hello', { name: 'ئاراس' })).toBe('سڵاو ئاراس');
    expect(t('kitTest.hello', { name: 'علي' }, 'ar')).toBe('هلو علي');
    expect(t('nav.sale')).toBe('فرۆشتن');
    expect(t('kitTest.hello', { name: 'x' }, 'en')).toBe('سڵاو x');
  });

  it('a module\'s own lookup reads its rows before the registry merges them, and the merged text after', () => {
    const rows: TextRow[] = [['kitTest.own', 'خۆی {n}', 'نفسه {n}'], ['nav.home', 'ناوی خۆی', 'اسمه']];
    const tt = textsOf(rows);
    expect(tt('kitTest.own', { n: 1200 })).toBe(`خۆی ${LRI}1,200${PDI}`);
    lang.value = 'ar';
    expect(tt('kitTest.own', { n: 3 })).toBe(`نفسه ${LRI}3${PDI}`);
    expect(tt('nav.home')).toBe(t('nav.home')); // the shared text wins
    expect(tt('kitTest.nothing')).toBe('kitTest.nothing');
  });
});

describe('errorText', () => {
  it('reads, in order: the message as a key, a module\'s code table, the shared error text, the general failure', () => {
    addTexts([['kitTest.tooLong', 'ناو لە {n} پیت درێژترە', 'الاسم أطول من {n} حرف']]);
    addErrorTexts({
      KIT_PLAIN: 'kitTest.tooLong',
      KIT_PARAMS: (e) => ({ key: 'kitTest.tooLong', params: { n: (e as { max?: number }).max } }),
    });
    const cases: Array<[unknown, string]> = [
      [new Error('kitTest.tooLong'), t('kitTest.tooLong')],
      [new Error('KIT_PLAIN:details'), t('kitTest.tooLong')],
      [Object.assign(new Error('KIT_PARAMS'), { max: 40 }), `ناو لە ${LRI}40${PDI} پیت درێژترە`],
      [new Error('FORBIDDEN:shopModules'), 'مافی ئەم کارەت نییە.'],
      [new Error('UNKNOWN_MODULE:xyz'), t('error.UNKNOWN_MODULE', { detail: 'xyz' })],
      ['DISK_FULL', 'کارەکە سەرکەوتوو نەبوو: DISK_FULL'],
    ];
    for (const [e, want] of cases) expect(errorText(e), String(e)).toBe(want);
  });

  it('refuses one code given two different texts, and takes the same table twice', () => {
    const table = { KIT_ONCE: 'kitTest.tooLong' };
    addErrorTexts(table);
    expect(() => addErrorTexts(table)).not.toThrow();
    expect(() => addErrorTexts({ KIT_ONCE: 'kitTest.other' })).toThrow('ERROR_CODE_TWICE:KIT_ONCE');
  });
});

describe('formats', () => {
  it('writes amounts and times isolated, with a dash for nothing', () => {
    expect(amount(1250000.4)).toBe(`${LRI}1,250,000${PDI}`);
    expect(amount(null)).toBe('—');
    expect(amount(Number.NaN)).toBe('—');
    expect(dateTimeText(null)).toBe('—');
    // Local time: the tests run in Baghdad (UTC+3).
    expect(dateTimeText(Date.UTC(2026, 8, 17, 21, 5))).toBe(`${LRI}2026-09-18 00:05${PDI}`);
  });
});
