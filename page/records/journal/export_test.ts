import { describe, expect, it } from 'vitest';
import { exportText } from './export';
import type { JournalEntry } from '../../data/journal';

const e = (seq: number, extra: Partial<JournalEntry> = {}): JournalEntry => ({
  userId: 'u', userName: 'Ali', seq, at: 1000 + seq, type: 'invoices.create', severity: 'info',
  payload: { id: 's-1', amount: 5000 }, prevHash: '0', hash: '1', ...extra,
});

describe('journal export', () => {
  it('writes one tab-separated line per entry, payload as JSON', () => {
    expect(exportText([e(0), e(1, { severity: 'void' })])).toBe(
      '0\t1000\tAli\tinvoices.create\tinfo\t{"id":"s-1","amount":5000}\n1\t1001\tAli\tinvoices.create\tvoid\t{"id":"s-1","amount":5000}',
    );
  });

  it('keeps six columns when a name holds tabs or line breaks', () => {
    const line = exportText([e(0, { userName: 'A\tB\nC', payload: { note: 'x\ty' } })]);
    expect(line.split('\n')).toHaveLength(1);
    expect(line.split('\t')).toHaveLength(6);
    expect(line.split('\t')[5]).toBe('{"note":"x\\ty"}');
  });

  it('keeps names that look like formulas as text when pasted into a spreadsheet', () => {
    const cases: Array<[string, string]> = [
      ['=HYPERLINK("x")', `'=HYPERLINK("x")`],
      ['+964 750', "'+964 750"],
      ['-1+1', "'-1+1"],
      ['@SUM(A1)', "'@SUM(A1)"],
      ['  =1+1', "'  =1+1"],
      ['\t=1', "' =1"], // a tab turned space still hides nothing
      ['ئاراس = owner', 'ئاراس = owner'],
      ['Ali-2', 'Ali-2'],
    ];
    for (const [name, want] of cases) {
      const cols = exportText([e(0, { userName: name, type: name })]).split('\t');
      expect([cols[2], cols[3]], name).toEqual([want, want]);
    }
    // The payload column is JSON and starts with "{", so it is never a formula.
    expect(exportText([e(0, { payload: { note: '=1' } })]).split('\t')[5]).toBe('{"note":"=1"}');
  });
});
