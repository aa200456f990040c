/*
 * Telling a keyboard-wedge scanner from a person typing. A scanner "types"
 * its code in a burst of keystrokes a few milliseconds apart and ends with
 * Enter; people type tens of milliseconds apart. The buffer only collects
 * characters with their times and says, on Enter, whether the burst was a
 * scan. What the text means (an IMEI, a barcode) is decided elsewhere, so a
 * phone camera can hand over the same text later without a keyboard.
 */

export interface WedgeOptions {
  /** Longest gap between two keystrokes of one scan. */
  maxGapMs?: number;
  /** Fewest characters a scan carries. */
  minLength?: number;
}

export interface WedgeResult {
  text: string;
  /** True when the keystrokes came as fast as a scanner sends them. */
  scanned: boolean;
}

export function createWedgeBuffer(opts: WedgeOptions = {}) {
  const maxGap = opts.maxGapMs ?? 40;
  const minLength = opts.minLength ?? 8;
  let chars = '';
  let last = -Infinity;
  let fast = true;

  return {
    /** One printable character typed at time `at` (ms). */
    key(ch: string, at: number): void {
      if (chars !== '' && at - last > maxGap) {
        // A pause: whatever came before was typed by hand, start over.
        if (at - last > maxGap * 10) chars = '';
        else fast = false;
      }
      if (chars === '') fast = true;
      chars += ch;
      last = at;
    },
    /** Enter: the text collected and whether it was a scan; the buffer empties. */
    enter(at: number): WedgeResult {
      const text = chars;
      const scanned = fast && text.length >= minLength && at - last <= maxGap;
      chars = '';
      last = -Infinity;
      fast = true;
      return { text, scanned };
    },
    clear(): void {
      chars = '';
      last = -Infinity;
      fast = true;
    },
    get pending(): string {
      return chars;
    },
  };
}

export type WedgeBuffer = ReturnType<typeof createWedgeBuffer>;
