import { describe, expect, it } from 'vitest';
import { readTyped } from './typed';

describe('a typed number', () => {
  it.each([
    ['10', 10], ['١٠', 10], ['۱۰', 10], ['2.5', 2.5], ['٢٫٥', 2.5], ['۲.۵', 2.5],
    ['1,250,000', 1_250_000], ['١٬٢٥٠٬٠٠٠', 1_250_000], [' 12 ', 12], ['', 0], ['   ', 0], [null, 0], [7, 7],
  ])('%j reads as %d', (typed, want) => {
    expect(readTyped(typed)).toBe(want);
  });

  it.each(['ten', '1.2.3', '-5', '5%', '1e3', '١٠x'])('%j is not a number', (typed) => {
    expect(readTyped(typed)).toBeNaN();
  });
});
