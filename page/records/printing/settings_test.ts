import { beforeEach, describe, expect, it } from 'vitest';
import { subscribe } from '../../data/bus';
import { readSettings, writeSettings } from '../../data/settings';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { readPrintSettings, writePrintSettings } from './settings';

beforeEach(() => setLocalStore(memoryStorage()));

describe('print settings in the shop settings record', () => {
  it('are read from and written to the one record, which tells the page', () => {
    const seen: unknown[] = [];
    const stop = subscribe('settings', (p) => seen.push(p));
    writeSettings({ shopName: 'مۆبایلی ئاسۆ', phone: '0750 123 4567' });
    writePrintSettings({ printer: 'Receipt80', paperMm: 58, receiptLang: 'ar' });
    stop();
    // One record: the frame's members survive the printing screen's write, and the other way round.
    expect(readSettings()).toMatchObject({ shopName: 'مۆبایلی ئاسۆ', phone: '0750 123 4567', printer: 'Receipt80', paperMm: 58, receiptLang: 'ar' });
    expect(readPrintSettings()).toMatchObject({ shopName: 'مۆبایلی ئاسۆ', phone: '0750 123 4567', printer: 'Receipt80', paperMm: 58, receiptLang: 'ar' });
    expect(seen).toHaveLength(2);
  });

  it('print no contact line a shop never gave, even after another setting was saved', () => {
    writePrintSettings({ printAuto: false });
    expect(readPrintSettings()).toMatchObject({ phone: '', address: '', taxNo: '', shopName: 'Kestrova', printer: 'unbound', paperMm: 80 });
  });
});
