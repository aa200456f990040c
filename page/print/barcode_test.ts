import { describe, expect, it } from 'vitest';
import {
  CODE128_PATTERNS, barcodeFit, code128Values, drawBarcode, ean13CheckDigit, encodeBarcode, encodeEan13,
} from './barcode';

describe('EAN-13', () => {
  it('computes check digits of known codes', () => {
    const cases: [string, number][] = [['400638133393', 1], ['590123412345', 7], ['978030640615', 7], ['000000000000', 0]];
    for (const [d, c] of cases) expect(ean13CheckDigit(d), d).toBe(c);
  });

  it('draws 95 modules with guards and the first digit in the left parity', () => {
    const m = encodeEan13('4006381333931');
    expect(m).toHaveLength(95);
    expect(m.slice(0, 3)).toBe('101');
    expect(m.slice(45, 50)).toBe('01010');
    expect(m.slice(92)).toBe('101');
    // First digit 4 = LGLLGG: digit 0 in L, then digit 0 in G.
    expect(m.slice(3, 10)).toBe('0001101');
    expect(m.slice(10, 17)).toBe('0100111');
    // Right half in R: the check digit 1 is 1100110.
    expect(m.slice(85, 92)).toBe('1100110');
    expect(() => encodeEan13('4006381333932')).toThrow('EAN13_CHECK_DIGIT:4006381333932');
    expect(() => encodeEan13('123')).toThrow('EAN13_LENGTH:3');
  });
});

describe('Code 128', () => {
  it('has 107 distinct patterns of 11 modules (the stop 13)', () => {
    expect(CODE128_PATTERNS).toHaveLength(107);
    expect(new Set(CODE128_PATTERNS).size).toBe(107);
    CODE128_PATTERNS.forEach((p, i) => {
      const sum = [...p].reduce((a, b) => a + Number(b), 0);
      expect(sum, String(i)).toBe(i === 106 ? 13 : 11);
    });
  });

  it('chooses code sets and the check symbol', () => {
    const cases: [string, number[]][] = [
      // IMEI: start C, seven pairs, to B, the last digit, check, stop.
      ['356938035643809', [105, 35, 69, 38, 3, 56, 43, 80, 100, 25, 55, 106]],
      ['Wikipedia', [104, 55, 73, 75, 73, 80, 69, 68, 73, 65, 88, 106]],
      // Four digits at the start are worth set C; three are not.
      ['1234', [105, 12, 34, 82, 106]],
      ['123', [104, 17, 18, 19, (104 + 17 + 36 + 57) % 103, 106]],
      // Elsewhere only six or more digits switch; an odd run leaves its last digit in B.
      ['A1234567', [104, 33, 99, 12, 34, 56, 100, 23, (104 + 33 + 99 * 2 + 12 * 3 + 34 * 4 + 56 * 5 + 100 * 6 + 23 * 7) % 103, 106]],
      ['A12345', [104, 33, 17, 18, 19, 20, 21, (104 + 33 + 17 * 2 + 18 * 3 + 19 * 4 + 20 * 5 + 21 * 6) % 103, 106]],
    ];
    for (const [code, want] of cases) expect(code128Values(code), code).toEqual(want);
    expect(() => code128Values('')).toThrow('CODE128_EMPTY');
    expect(() => code128Values('کۆد')).toThrow('CODE128_CHARSET');
  });

  it('picks EAN-13 only for 12 digits or 13 with a right check digit', () => {
    const cases: [string, string, string][] = [
      ['590123412345', 'ean13', '5901234123457'],
      [' 5901234123457 ', 'ean13', '5901234123457'],
      ['5901234123458', 'code128', '5901234123458'],
      ['356938035643809', 'code128', '356938035643809'],
      ['ACC-0042', 'code128', 'ACC-0042'],
    ];
    for (const [code, kind, text] of cases) {
      const e = encodeBarcode(code);
      expect([e.kind, e.text], code).toEqual([kind, text]);
    }
    expect(encodeBarcode('356938035643809').modules).toHaveLength(11 * 11 + 13);
  });
});

describe('fitting and drawing', () => {
  it('refuses modules under 0.25 mm or under a dot', () => {
    const cases: [string, number, boolean, string | undefined, number][] = [
      ['356938035643809', 63.5, true, undefined, 3],
      ['356938035643809', 38, false, 'tooDense', 1],
      ['356938035643809', 20, false, 'tooNarrow', 0],
      ['590123412345', 38, true, undefined, 2],
      ['کۆد', 63.5, false, 'unencodable', 0],
    ];
    for (const [code, w, fit, reason, dots] of cases) {
      const f = barcodeFit(code, w);
      expect([f.fit, f.reason, f.dots], `${code} on ${w} mm`).toEqual([fit, reason, dots]);
    }
  });

  it('draws bars after a quiet zone of ten modules and needs whole dots', () => {
    const ops = drawBarcode('1101', 100, 5, 2, 40);
    expect(ops).toEqual([
      { k: 'rect', x: 120, y: 5, w: 4, h: 40, color: '#000' },
      { k: 'rect', x: 126, y: 5, w: 2, h: 40, color: '#000' },
    ]);
    expect(() => drawBarcode('1', 0, 0, 1.5, 10)).toThrow('BARCODE_MODULE_NOT_WHOLE:1.5');
  });
});
