import { describe, expect, it } from 'vitest';
import { createWedgeBuffer } from './scanner';

function typeAt(buf: ReturnType<typeof createWedgeBuffer>, text: string, start: number, gap: number): number {
  let t = start;
  for (const ch of text) {
    buf.key(ch, t);
    t += gap;
  }
  return t - gap;
}

describe('wedge buffer', () => {
  it.each([
    ['a scanner burst', 5, 8, true],
    ['a person typing', 120, 130, false],
    ['a burst too short to be a code', 5, 8, false, '1234'],
    ['Enter long after the burst', 5, 500, false],
  ])('%s', (_l, gap, enterAfter, scanned, text = '356938035643809') => {
    const buf = createWedgeBuffer();
    const end = typeAt(buf, text, 1000, gap);
    expect(buf.enter(end + enterAfter)).toEqual({ text, scanned });
    expect(buf.pending).toBe('');
  });

  it('starts a fresh burst after a long pause, so stray typing before a scan does not spoil it', () => {
    const buf = createWedgeBuffer();
    typeAt(buf, 'ab', 0, 100);
    const end = typeAt(buf, '356938035643809', 5000, 4);
    expect(buf.enter(end + 4)).toEqual({ text: '356938035643809', scanned: true });
  });

  it('takes Arabic-Indic digits as they come (reading them is the IMEI rule)', () => {
    const buf = createWedgeBuffer();
    const end = typeAt(buf, '٣٥٦٩٣٨٠٣٥٦٤٣٨٠٩', 0, 3);
    expect(buf.enter(end + 3).scanned).toBe(true);
  });
});
