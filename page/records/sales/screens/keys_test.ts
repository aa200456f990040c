import { describe, expect, it } from 'vitest';
import { createScanRouter, looksLikeCode, saleKey, type KeyInput, type SaleAction } from './keys';

describe('saleKey', () => {
  const cases: [string, KeyInput, SaleAction | null][] = [
    ['F2 parks from a text field', { key: 'F2', typing: true }, 'park'],
    ['F6 opens returns', { key: 'F6' }, 'returns'],
    ['F7 picks the customer while typing', { key: 'F7', typing: true }, 'customer'],
    ['F9 pays', { key: 'F9' }, 'pay'],
    ['F1 goes to the search field', { key: 'F1', typing: true }, 'search'],
    ['a dialog owns the keyboard', { key: 'F9', dialog: true }, null],
    ['Alt+F4 is the window manager’s', { key: 'F4', alt: true }, null],
    ['arrows move the selection outside fields', { key: 'ArrowDown' }, 'down'],
    ['arrows stay with a field', { key: 'ArrowDown', typing: true }, null],
    ['Delete removes the line outside fields', { key: 'Delete' }, 'remove'],
    ['Delete edits text in a field', { key: 'Delete', typing: true }, null],
    ['+ raises the quantity outside fields', { key: '+' }, 'plus'],
    ['- in a price field is typing', { key: '-', typing: true }, null],
    ['Ctrl+T opens a new tab', { key: 't', ctrl: true, typing: true }, 'newTab'],
    ['Ctrl+P is left to the browser', { key: 'p', ctrl: true }, null],
    ['a letter is typing', { key: 'a' }, null],
  ];
  it.each(cases)('%s', (_name, input, want) => {
    expect(saleKey(input)).toBe(want);
  });
});

describe('scan router', () => {
  /** Types `text` starting at `t0`, `gap` ms apart, into `field` holding `value`; returns the Enter's verdict. */
  function type(text: string, opts: { t0?: number; gap: number; field?: unknown; value?: string; enterGap?: number }) {
    const r = createScanRouter();
    let at = opts.t0 ?? 1000;
    let value = opts.value ?? '';
    for (const ch of text) {
      r.key(ch, at, opts.field ?? null, opts.field ? value : null);
      value += ch;
      at += opts.gap;
    }
    return r.enter(at - opts.gap + (opts.enterGap ?? opts.gap));
  }

  it.each([
    ['an IMEI burst is a scan', '356938035643809', 8, true],
    ['a barcode burst of 6 is a scan', '123456', 10, true],
    ['five fast digits are not (a quantity typed quickly)', '12345', 5, false],
    ['people type tens of ms apart', '356938035643809', 120, false],
  ] as const)('%s', (_n, text, gap, scan) => {
    expect(type(text, { gap }).scan).toBe(scan);
  });

  it('a scan into the quantity field gives back what the field held before it', () => {
    const qty = { name: 'qty' };
    const v = type('8806090000001', { gap: 5, field: qty, value: '2' });
    expect(v).toEqual({ scan: true, code: '8806090000001', field: qty, restore: '2' });
  });

  it('a pause drops what was typed by hand before the burst', () => {
    const r = createScanRouter();
    const f = {};
    r.key('7', 0, f, '');
    r.key('8806090000001'[0]!, 500, f, '7');
    for (const [i, ch] of [...'806090000001'].entries()) r.key(ch, 505 + i * 5, f, '78' + '806090000001'.slice(0, i));
    const v = r.enter(505 + 12 * 5);
    expect(v).toMatchObject({ scan: true, code: '8806090000001', restore: '7' });
  });

  it('moving to another field starts over', () => {
    const r = createScanRouter();
    const a = {};
    const b = {};
    for (const [i, ch] of [...'123'].entries()) r.key(ch, i * 5, a, '');
    for (const [i, ch] of [...'456'].entries()) r.key(ch, 15 + i * 5, b, '');
    expect(r.enter(30).scan).toBe(false);
  });

  it('an Enter long after the burst is a person confirming', () => {
    expect(type('356938035643809', { gap: 5, enterGap: 400 }).scan).toBe(false);
  });

  it('another key ends the burst', () => {
    const r = createScanRouter();
    for (const [i, ch] of [...'3569380356'].entries()) r.key(ch, i * 5, null, null);
    r.other();
    expect(r.pending).toBe('');
    expect(r.enter(55).scan).toBe(false);
  });
});

describe('looksLikeCode', () => {
  it.each([
    ['356938035643809', true],
    ['35 693803 564380 9', true],
    ['123456', true],
    ['12345', false],
    ['iphone 15', false],
    ['s-12', false],
    ['', false],
  ])('%s → %s', (text, want) => {
    expect(looksLikeCode(text)).toBe(want);
  });
});

describe('scan router: a burst that stalls', () => {
  /** Runs of keys: each run's keys `gap` ms apart, runs `pause` ms apart; then Enter `gap` ms after the last key. */
  function burst(runs: string[], pause: number, opts: { gap?: number; field?: unknown; value?: string } = {}) {
    const r = createScanRouter();
    const gap = opts.gap ?? 5;
    let at = 1000;
    let value = opts.value ?? '';
    runs.forEach((run, n) => {
      if (n > 0) at += pause - gap;
      for (const ch of run) {
        r.key(ch, at, opts.field ?? null, opts.field ? value : null);
        value += ch;
        at += gap;
      }
    });
    return r.enter(at);
  }

  it.each<[string, string[], number, { scan: boolean; code?: string }]>([
    ['a stall of 150 ms in an IMEI keeps both halves', ['35693803', '5643809'], 150, { scan: true, code: '356938035643809' }],
    ['a stall before the last digit', ['35693803564380', '9'], 300, { scan: true, code: '356938035643809' }],
    ['two stalls', ['35693', '80356', '43809'], 200, { scan: true, code: '356938035643809' }],
    ['a stall longer than a machine holds keys is two things typed', ['35693803', '5643809'], 1500, { scan: true, code: '5643809' }],
    ['one key typed by hand before a burst is left out', ['7', '8806090000001'], 400, { scan: true, code: '8806090000001' }],
  ])('%s', (_n, runs, pause, want) => {
    expect(burst(runs, pause)).toMatchObject(want);
  });

  it('a stalled burst into a field gives back what the field held before its first half', () => {
    const f = { name: 'search' };
    expect(burst(['35693803', '5643809'], 150, { field: f, value: 'ab' })).toEqual({ scan: true, code: '356938035643809', field: f, restore: 'ab' });
  });
});
