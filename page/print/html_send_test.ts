import { describe, expect, it } from 'vitest';
import { dotsToMm, labelsHtml, receiptHtml } from './html';
import { printerName, sendToPrinter, type ShellAnswer } from './send';

describe('print HTML', () => {
  it('states the width the shell reads, in mm, and one picture per copy', () => {
    expect([dotsToMm(576), dotsToMm(384), dotsToMm(1678)]).toEqual(['72.07', '48.05', '209.96']);
    const html = receiptHtml('data:image/png;base64,QUJD', 576, 80, 2);
    // The shell's rules: the first img rule's width in mm, and double-quoted data pictures.
    expect(/img\s*\{[^}]*?width:\s*([\d.]+)mm/.exec(html)?.[1]).toBe('72.07');
    expect(html.match(/<img[^>]+src="data:image\/png;base64,[^"]+"/g)).toHaveLength(2);
    expect(receiptHtml('data:image/png;base64,QUJD', 384, 58, 0).match(/<img/g)).toHaveLength(1);
    expect(/img\s*\{[^}]*?width:\s*([\d.]+)mm/.exec(labelsHtml(['a', 'b']))?.[1]).toBe('210');
    expect(() => labelsHtml([])).toThrow('PRINT_NO_PAGES');
  });
});

describe('sending', () => {
  it('turns the shell answer into the outcome', async () => {
    const cases: [ShellAnswer, string, string | undefined][] = [
      [{ ok: true, value: { ok: true, reason: null } }, 'printed', undefined],
      [{ ok: true, value: { ok: false, reason: 'NO_PRINTER' } }, 'failed', 'NO_PRINTER'],
      [{ ok: false, error: 'boom' }, 'failed', 'boom'],
      [{ ok: false, error: 'BRIDGE_UNBOUND' }, 'unbound', undefined],
    ];
    for (const [answer, state, error] of cases) {
      const seen: unknown[] = [];
      const out = await sendToPrinter('<html>', 'Receipt80', 2, {
        printHtml: async (html, opts) => { seen.push([html, opts]); return answer; },
      });
      expect(out).toEqual(error ? { state, error } : { state });
      expect(seen).toEqual([['<html>', { deviceName: 'Receipt80', copies: 2 }]]);
    }
    const thrown = await sendToPrinter('x', undefined, 1, { printHtml: async () => { throw new Error('BRIDGE_DOWN'); } });
    expect(thrown).toEqual({ state: 'failed', error: 'BRIDGE_DOWN' });
    expect(await sendToPrinter('x', undefined, 1, {})).toEqual({ state: 'unbound' });
    expect(await sendToPrinter('x', undefined, 1, { browserPrint: async () => {} })).toEqual({ state: 'printed' });
  });

  it('names no printer for "unbound" or empty settings', () => {
    expect(['unbound', '', '  ', null, 'Receipt80'].map(printerName)).toEqual([undefined, undefined, undefined, undefined, 'Receipt80']);
  });
});
