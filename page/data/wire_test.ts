import { describe, expect, it } from 'vitest';
import { fromWire, readWireNumber, toWire } from './wire';

describe('numbers on the wire', () => {
  it.each([
    ['plain text', '1250000', 1_250_000],
    ['grouped with commas', '1,250,000', 1_250_000],
    ['Arabic-Indic digits', '١٬٢٥٠٬٠٠٠'.replace(/٬/g, ','), 1_250_000],
    ['Extended Arabic-Indic digits with spaces', '۱ ۲۵۰ ۰۰۰', 1_250_000],
    ['a number stays', 42, 42],
    ['negative decimal', '-12.5', -12.5],
    ['empty', '', null],
    ['only spaces', '  ', null],
    ['null', null, null],
    ['not a number', 'abc', null],
    ['infinite', 'Infinity', null],
    ['boolean', true, null],
  ])('reads %s', (_label, raw, want) => {
    expect(readWireNumber(raw)).toBe(want);
  });

  it('writes only listed top-level numbers as text and leaves everything else', () => {
    const rec = { id: 'm-1', price: 1_250_000, floor: null, name: 'x', nested: { price: 5 }, createdAt: 17, tag: 3, gone: undefined };
    const wire = toWire('models', rec);
    expect(wire).toEqual({ id: 'm-1', price: '1250000', floor: null, name: 'x', nested: { price: 5 }, createdAt: '17', tag: 3, gone: undefined });
    expect('gone' in wire).toBe(true);
    expect(rec.price).toBe(1_250_000);
    expect(toWire('sites', rec).price).toBe(1_250_000);
  });

  it('reads back listed fields that are present and adds none', () => {
    const back = fromWire('invoices', { total: '٢,٥٠٠', paid: '', lines: [{ price: '7' }], no: 'S1' });
    expect(back).toEqual({ total: 2500, paid: null, lines: [{ price: '7' }], no: 'S1' });
  });
});
