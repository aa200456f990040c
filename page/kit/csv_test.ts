import { describe, expect, it } from 'vitest';
import { csvCell, csvText, formulaSafe } from './csv';

describe('csv cells', () => {
  it.each([
    ['a plain name stays as it is', 'Karwan Ali', 'Karwan Ali'],
    ['a comma and a double quote: wrapped, the quote doubled', 'Ali, "the big" shop', '"Ali, ""the big"" shop"'],
    ['a line break is wrapped', 'line one\nline two', '"line one\nline two"'],
    ['a CR alone is wrapped', 'a\rb', '"a\rb"'],
    ['a formula gets an apostrophe', '=1+2', "'=1+2"],
    ['so does one behind spaces', '  @SUM(A1)', "'  @SUM(A1)"],
    ['a leading plus or minus in a text', '+964 750', "'+964 750"],
    ['a guarded text that also needs quotes', '-cmd,"x"', '"\'-cmd,""x"""'],
    ['Kurdish text is untouched', 'کڕیار', 'کڕیار'],
  ])('%s', (_what, input, out) => {
    expect(csvCell(input)).toBe(out);
  });

  it.each([
    [-50000, '-50000'],
    [0, '0'],
    [800000, '800000'],
    [Number.NaN, ''],
    [null, ''],
    [undefined, ''],
  ])('the value %s is written %j', (input, out) => {
    expect(csvCell(input)).toBe(out);
  });

  it('guards the same texts the journal export guards', () => {
    expect(['=x', '+x', '-x', '@x', ' =x', 'x=', '1-2'].map(formulaSafe)).toEqual(["'=x", "'+x", "'-x", "'@x", "' =x", 'x=', '1-2']);
  });
});

describe('csv text', () => {
  it('starts with the byte order mark and ends every line, the last too, with CR LF', () => {
    expect(csvText([['a', 1], [], ['b, c', null]])).toBe('\uFEFFa,1\r\n\r\n"b, c",\r\n');
  });
});
