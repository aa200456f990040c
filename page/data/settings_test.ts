import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { subscribe } from './bus';
import { memoryStorage, setLocalStore, type KeyStore } from './storage';
import { DEFAULT_SETTINGS, readSettings, SETTINGS_KEY, writeSettings } from './settings';

let ls: KeyStore;
beforeEach(() => {
  ls = memoryStorage();
  setLocalStore(ls);
});
afterEach(() => setLocalStore(null));

describe('shop settings record', () => {
  it.each([
    ['nothing stored', null],
    ['not JSON', '{oops'],
    ['a list', '[1,2]'],
    ['a number', '42'],
  ])('reads the defaults when %s', (_name, stored) => {
    if (stored !== null) ls.setItem(SETTINGS_KEY, stored);
    expect(readSettings()).toEqual(DEFAULT_SETTINGS);
    expect(readSettings().seedMode).toBe('demo');
    expect(readSettings().pricing).toEqual({ pct: 0, applyTo: 'none', roundTo: 250, showOnInvoice: false });
  });

  it('overlays the stored record, and pricing member by member', () => {
    ls.setItem(SETTINGS_KEY, JSON.stringify({ shopName: 'ئاسۆ', cashRounding: 500, pricing: { pct: 5 } }));
    const s = readSettings();
    expect(s).toMatchObject({ shopName: 'ئاسۆ', cashRounding: 500, usdRate: 1450 });
    expect(s.pricing).toEqual({ pct: 5, applyTo: 'none', roundTo: 250, showOnInvoice: false });
  });

  it('merges a change into what is stored and tells the screens', () => {
    const seen: unknown[] = [];
    const stop = subscribe('settings', (p) => seen.push(p));
    writeSettings({ shopName: 'ئاسۆ', pricing: { pct: 3 } as never });
    writeSettings({ phone: '0750', pricing: { applyTo: 'credit' } as never });
    stop();
    const stored = JSON.parse(ls.getItem(SETTINGS_KEY)!);
    expect(stored).toMatchObject({ shopName: 'ئاسۆ', phone: '0750', pricing: { pct: 3, applyTo: 'credit', roundTo: 250 } });
    expect(seen).toHaveLength(2);
  });

  it('ignores a storage that refuses the write', () => {
    setLocalStore({ ...memoryStorage(), setItem: () => { throw new Error('QuotaExceededError'); } });
    expect(writeSettings({ shopName: 'x' }).shopName).toBe('x');
    expect(readSettings().shopName).toBe('Kestrova');
  });
});
