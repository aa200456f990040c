import { describe, expect, it } from 'vitest';
import {
  addMonths, CodedError, codeError, errorCode, foldDigits, imeiCheckDigit, isLive, num, readNumber, readWhole, withImeiCheck,
} from './record';

/** Local Baghdad time (UTC+3 all year) as ms. */
const local = (y: number, mo: number, d: number, h = 10, mi = 0) => Date.UTC(y, mo - 1, d, h - 3, mi);

describe('typed numbers from both keyboards', () => {
  // One table for every screen that reads digits: Western, Arabic-Indic
  // (Arabic keyboard) and Extended (Sorani keyboard), separators, decimals.
  it.each<[string, number | null, number | null]>([
    // text                 readWhole   readNumber
    ['', null, null],
    ['   ', null, null],
    ['10', 10, 10],
    ['١٠', 10, 10],
    ['۱۰', 10, 10],
    ['۱٠0', 100, 100],
    ['1,250,000', 1_250_000, 1_250_000],
    ['١٬٢٥٠٬٠٠٠', 1_250_000, 1_250_000],
    ['۱،۲۵۰', 1250, 1250],
    ['1 250', 1250, 1250],
    ['1\u202F250', 1250, 1250],
    [' 75000 ', 75000, 75000],
    ['10.0', 10, 10],
    ['۱۰٫۰', 10, 10],
    ['12.5', NaN, 12.5],
    ['١٢٫٥', NaN, 12.5],
    ['.5', NaN, 0.5],
    ['-3', -3, -3],
    ['\u22123', -3, -3],
    ['-0', 0, -0],
    ['12a', NaN, NaN],
    ['1.2.3', NaN, NaN],
    ['-', NaN, NaN],
    ['+5', NaN, NaN],
    ['1e3', NaN, NaN],
  ])('%j', (text, whole, any) => {
    expect(readWhole(text)).toEqual(whole);
    expect(readNumber(text)).toEqual(any);
  });

  it('takes a number as it is and refuses one that is not finite', () => {
    expect(readWhole(7)).toBe(7);
    expect(readWhole(7.5)).toBeNaN();
    expect(readNumber(Infinity)).toBeNaN();
    expect(readWhole(null)).toBeNull();
  });

  it('folds both eastern digit sets and leaves everything else', () => {
    expect(foldDigits('IMEI ٣٥۹٩ x-0')).toBe('IMEI 3599 x-0');
  });
});

describe('stored values', () => {
  it.each<[unknown, number]>([
    [5, 5], ['5', 5], [' 7 ', 7], ['-2.5', -2.5], [0, 0],
    ['', 0], ['  ', 0], ['abc', 0], [null, 0], [undefined, 0], [NaN, 0], [Infinity, 0],
    [true, 0], [false, 0], [{}, 0], [[3], 0],
  ])('num(%j) is %j', (v, want) => {
    expect(num(v)).toBe(want);
  });

  it('falls back to the default given', () => {
    expect(num(undefined, 250)).toBe(250);
    expect(num('x', -1)).toBe(-1);
    expect(num(0, 250)).toBe(0);
  });

  it.each<[unknown, boolean]>([
    [{}, true], [{ voidedAt: null }, true], [{ voidedAt: undefined }, true],
    [{ voidedAt: 0 }, false], [{ voidedAt: 1_700_000_000_000 }, false], [{ voidedAt: '' }, false],
    [null, false], [undefined, false],
  ])('isLive(%j) is %j', (r, want) => {
    expect(isLive(r as { voidedAt?: unknown } | null)).toBe(want);
  });
});

describe('calendar months', () => {
  it.each<[number, number, number]>([
    [local(2026, 1, 31), 1, local(2026, 2, 28)],
    [local(2028, 1, 31), 1, local(2028, 2, 29)],
    [local(2028, 2, 29), 12, local(2029, 2, 28)],
    [local(2026, 3, 15, 9, 30), 1, local(2026, 4, 15, 9, 30)],
    [local(2026, 12, 31), 2, local(2027, 2, 28)],
    [local(2026, 5, 31), -1, local(2026, 4, 30)],
    [local(2026, 5, 10), 0, local(2026, 5, 10)],
  ])('%s + %s months', (t, k, want) => {
    expect(addMonths(t, k)).toBe(want);
  });
});

describe('coded errors', () => {
  it('carries its code as the message and its details on itself', () => {
    const e = codeError('BAD_AMOUNT', { amount: 5, ceiling: 3 });
    expect(e).toBeInstanceOf(Error);
    expect(e).toBeInstanceOf(CodedError);
    expect(e.message).toBe('BAD_AMOUNT');
    expect(e.code).toBe('BAD_AMOUNT');
    expect(e.ceiling).toBe(3);
    expect(errorCode(e)).toBe('BAD_AMOUNT');
    const found = codeError('NOT_FOUND:items:i-4');
    expect([found.message, found.code, errorCode(found)]).toEqual(['NOT_FOUND:items:i-4', 'NOT_FOUND', 'NOT_FOUND']);
  });

  it('reads the code of a plain error written "CODE: details"', () => {
    expect(errorCode(new Error('UNIT_GONE: 35...'))).toBe('UNIT_GONE');
    expect(errorCode('TIMEOUT')).toBe('TIMEOUT');
  });
});

describe('IMEI check digit', () => {
  it.each([
    ['49015420323751', 8],
    ['35209900176148', 1],
    ['00000000000000', 0],
  ])('%s gives %i', (body, d) => {
    expect(imeiCheckDigit(body)).toBe(d);
    expect(withImeiCheck(body)).toBe(body + String(d));
  });
});
