import { describe, expect, it } from 'vitest';
import { safeFileName } from './file';

describe('file names from free parts', () => {
  it.each([
    ['a company name with a slash', 'PO3-Zana/Trading.json', 'PO3-Zana-Trading.json'],
    ['a climb out of the folder', '..\\..\\etc:passwd*?"<>|.json', '-.-..-etc-passwd------.json'],
    ['a hidden file', '.hidden-card.json', '-hidden-card.json'],
    ['Kurdish letters and spaces', 'دوکانی ئارام-card.json', 'دوکانی ئارام-card.json'],
    ['control characters', 'a\u0000b\nc', 'a-b-c'],
  ])('%s', (_name, name, want) => {
    expect(safeFileName(name)).toBe(want);
  });
});
