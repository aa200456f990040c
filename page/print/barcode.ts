/*
 * Barcodes for labels, encoded here: EAN-13 for shop SKUs of 12 or 13
 * digits, Code 128 for everything else (a 15-digit IMEI among them). The
 * result is the module string, "1" a bar and "0" a space.
 */
import type { Op } from './layout';
import { DPI } from './units';

const L = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const G = ['0100111', '0110011', '0011011', '0100001', '0011101', '0111001', '0000101', '0010001', '0001001', '0010111'];
const R = L.map((c) => c.replace(/./g, (b) => (b === '1' ? '0' : '1')));
/** The first digit is carried by the mix of L and G codes on the left half. */
const PARITY = ['LLLLLL', 'LLGLGG', 'LLGGLG', 'LLGGGL', 'LGLLGG', 'LGGLLG', 'LGGGLL', 'LGLGLG', 'LGLGGL', 'LGGLGL'];

/** (10 − (d1 + 3·d2 + d3 + 3·d4 …) mod 10) mod 10 over the first 12 digits. */
export function ean13CheckDigit(digits12: string): number {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(digits12[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10;
}

export function encodeEan13(code: string): string {
  if (!/^\d+$/.test(code) || (code.length !== 12 && code.length !== 13)) {
    throw new Error('EAN13_LENGTH:' + code.length);
  }
  const check = ean13CheckDigit(code);
  if (code.length === 13 && Number(code[12]) !== check) throw new Error('EAN13_CHECK_DIGIT:' + code);
  const d = (code.slice(0, 12) + check).split('').map(Number);
  const parity = PARITY[d[0]!]!;
  let out = '101';
  for (let i = 1; i <= 6; i++) out += (parity[i - 1] === 'L' ? L : G)[d[i]!]!;
  out += '01010';
  for (let i = 7; i <= 12; i++) out += R[d[i]!]!;
  return out + '101';
}

/** Bar and space widths of Code 128 symbols 0–106 (106 is the stop, with its final bar). */
const C128 = (
  '212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 122132 ' +
  '122231 113222 123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 321221 312212 ' +
  '322112 322211 212123 212321 232121 111323 131123 131321 112313 132113 132311 211313 231113 231311 ' +
  '112133 112331 132131 113123 113321 133121 313121 211331 231131 213113 213311 213131 311123 311321 ' +
  '331121 312113 312311 332111 314111 221411 431111 111224 111422 121124 121421 141122 141221 112214 ' +
  '112412 122114 122411 142112 142211 241211 221114 413111 241112 134111 111242 121142 121241 114212 ' +
  '124112 124211 411212 421112 421211 212141 214121 412121 111143 111341 131141 114113 114311 411113 ' +
  '411311 113141 114131 311141 411131 211412 211214 211232 2331112'
).split(' ');

export const CODE128_PATTERNS: readonly string[] = C128;

function widthsToModules(w: string): string {
  let out = '';
  for (let i = 0; i < w.length; i++) out += (i % 2 === 0 ? '1' : '0').repeat(Number(w[i]));
  return out;
}

const START_B = 104;
const START_C = 105;
const TO_C = 99;
const TO_B = 100;
const STOP = 106;

/** The symbol values, start and check and stop included. */
export function code128Values(code: string): number[] {
  if (code.length === 0) throw new Error('CODE128_EMPTY');
  for (const ch of code) {
    const c = ch.codePointAt(0)!;
    if (c < 32 || c > 126) throw new Error('CODE128_CHARSET');
  }
  const values: number[] = [];
  let set: 'B' | 'C' | null = null;
  let i = 0;
  while (i < code.length) {
    let n = 0;
    while (i + n < code.length && code[i + n]! >= '0' && code[i + n]! <= '9') n++;
    // Pairs of digits in set C halve the width; short runs are not worth the switch.
    if (n >= (i === 0 ? 4 : 6)) {
      const even = n - (n % 2);
      if (set !== 'C') values.push(set === null ? START_C : TO_C);
      set = 'C';
      for (let k = 0; k < even; k += 2) values.push(Number(code.slice(i + k, i + k + 2)));
      i += even;
      continue;
    }
    if (set !== 'B') values.push(set === null ? START_B : TO_B);
    set = 'B';
    values.push(code.charCodeAt(i) - 32);
    i++;
  }
  let sum = values[0]!;
  for (let k = 1; k < values.length; k++) sum += values[k]! * k;
  values.push(sum % 103, STOP);
  return values;
}

export function encodeCode128(code: string): string {
  return code128Values(code).map((v) => widthsToModules(C128[v]!)).join('');
}

export type BarcodeKind = 'ean13' | 'code128';

/**
 * 13 digits with a right check digit, or 12 digits (the check digit is
 * added), are EAN-13; anything else, a 13-digit code with a wrong check
 * digit included, is Code 128.
 */
export function encodeBarcode(raw: string): { kind: BarcodeKind; text: string; modules: string } {
  const code = raw.trim();
  if (/^\d{12}$/.test(code)) {
    return { kind: 'ean13', text: code + ean13CheckDigit(code), modules: encodeEan13(code) };
  }
  if (/^\d{13}$/.test(code) && Number(code[12]) === ean13CheckDigit(code)) {
    return { kind: 'ean13', text: code, modules: encodeEan13(code) };
  }
  return { kind: 'code128', text: code, modules: encodeCode128(code) };
}

export interface BarcodeFit {
  fit: boolean;
  reason?: 'unencodable' | 'tooNarrow' | 'tooDense';
  /** Dots per module (whole). */
  dots: number;
  modules: number;
}

const DOT_MM = 25.4 / DPI;

/** Whether a code scans on a label `widthMm` wide: modules at least 0.25 mm and a whole dot or more. */
export function barcodeFit(code: string, widthMm: number): BarcodeFit {
  let enc: string;
  try {
    enc = encodeBarcode(code).modules;
  } catch {
    return { fit: false, reason: 'unencodable', dots: 0, modules: 0 };
  }
  const modules = enc.length + 18;
  const u = (widthMm - 6) / modules;
  const m = Math.floor(u / DOT_MM);
  if (m < 1) return { fit: false, reason: 'tooNarrow', dots: m, modules };
  if (u < 0.25) return { fit: false, reason: 'tooDense', dots: m, modules };
  return { fit: true, dots: m, modules };
}

/** The bars as rectangles: `dots` per module, after a quiet zone of 10 modules. */
export function drawBarcode(modules: string, x: number, y: number, dots: number, height: number): Op[] {
  if (!Number.isInteger(dots) || dots < 1) throw new Error('BARCODE_MODULE_NOT_WHOLE:' + dots);
  const ops: Op[] = [];
  let i = 0;
  const start = x + 10 * dots;
  while (i < modules.length) {
    if (modules[i] !== '1') {
      i++;
      continue;
    }
    let j = i;
    while (j < modules.length && modules[j] === '1') j++;
    ops.push({ k: 'rect', x: start + i * dots, y, w: (j - i) * dots, h: height, color: '#000' });
    i = j;
  }
  return ops;
}
