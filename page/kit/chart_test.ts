import { describe, expect, it } from 'vitest';
import { columnLayout, type ColumnBar } from './chart';

const bars = (values: number[], line?: number[]): ColumnBar[] =>
  values.map((value, i) => ({ key: String(i), label: '', value, title: '', line: line?.[i] }));

describe('column layout', () => {
  it.each([
    ['rtl', [300, 200, 100, 0]],
    ['ltr', [0, 100, 200, 300]],
  ] as const)('puts the first bar where a %s reader starts', (dir, xs) => {
    expect(columnLayout(bars([1, 2, 3, 4]), 400, 100, dir).x).toEqual(xs);
  });

  it('scales from 0 to the tallest value, and below 0 only for a loss', () => {
    const up = columnLayout(bars([0, 50, 100]), 300, 130, 'ltr');
    expect([up.y(100), up.zero]).toEqual([8, 108]);
    const loss = columnLayout(bars([100, 50], [40, -100]), 300, 130, 'ltr');
    expect([loss.y(100), loss.zero, loss.y(-100)]).toEqual([8, 58, 108]);
  });

  it('draws an empty period without dividing by nothing', () => {
    const L = columnLayout([], 300, 130, 'rtl');
    expect([L.slot, Number.isFinite(L.y(0))]).toEqual([300, true]);
  });
});
