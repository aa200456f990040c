import { describe, expect, it } from 'vitest';
import { ledgerNote } from './notes';

const tx = (key: string, p?: Record<string, unknown> | null) => (p ? `${key}(${p.no})` : key);
const iso = (s: string) => `<${s}>`;

describe('a drawer movement\'s note in words', () => {
  it.each([
    ['the float a shift opened with', 'float', 'ledger.note.float'],
    ['the count handed over', 'handover', 'ledger.note.handover'],
    ['a close, without the shift\'s id', 'close sh-1734-ab12', 'ledger.note.close'],
    ['a voided sale, by its number', 'void S1466', 'ledger.note.void(<S1466>)'],
    ['a device bought for cash, by its number', 'trade-in X-3', 'ledger.note.tradein(<X-3>)'],
    ['a note a person typed stays as typed', 'مۆلیدە', 'مۆلیدە'],
    ['"float" inside a typed note is the person\'s word', 'float for the weekend', 'float for the weekend'],
    ['nothing', undefined, ''],
  ])('%s', (_l, note, want) => {
    expect(ledgerNote(note, tx, iso)).toBe(want);
  });
});
