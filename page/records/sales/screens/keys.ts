/*
 * The sale screen's keyboard, as pure decisions so they can be tested as
 * tables: which key does what, and whether an Enter ends a scanner's burst.
 *
 * A keyboard-wedge scanner types into whatever has the focus. On the sale
 * screen a scan must add its line even when the cashier left the focus in
 * the quantity or discount field, and it must not leave its digits there:
 * the router remembers what the field held when the burst began, and on the
 * scan's Enter tells the screen to put that back and take the code instead.
 */

/** What a key press on the sale screen asks for. */
export type SaleAction =
  | 'search' | 'park' | 'qty' | 'discount' | 'returns' | 'customer' | 'print' | 'pay'
  | 'up' | 'down' | 'remove' | 'plus' | 'minus' | 'newTab';

export interface KeyInput {
  key: string;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  meta?: boolean;
  /** The focus is in a text field (the search field, a quantity). */
  typing?: boolean;
  /** A dialog is open over the screen: it owns the keyboard. */
  dialog?: boolean;
}

/** The function keys, in the order the key strip shows them. */
export const FUNCTION_KEYS: readonly (readonly [key: string, action: SaleAction])[] = [
  ['F1', 'search'],
  ['F2', 'park'],
  ['F3', 'qty'],
  ['F4', 'discount'],
  ['F6', 'returns'],
  ['F7', 'customer'],
  ['F8', 'print'],
  ['F9', 'pay'],
];

const BY_KEY = new Map(FUNCTION_KEYS.map(([k, a]) => [k, a]));

/**
 * The action of a key press, or null when the key is left to the field or
 * the browser. Function keys work from anywhere on the screen; the line keys
 * (arrows, Delete, + and −) only while the focus is not in a text field, so
 * typing a name or a price never moves the selection.
 */
export function saleKey(e: KeyInput): SaleAction | null {
  if (e.dialog) return null;
  if (e.alt || e.meta) return null;
  if (e.ctrl) return !e.shift && (e.key === 't' || e.key === 'T') ? 'newTab' : null;
  const f = BY_KEY.get(e.key);
  if (f) return f;
  if (e.typing) return null;
  switch (e.key) {
    case 'ArrowUp': return 'up';
    case 'ArrowDown': return 'down';
    case 'Delete': return 'remove';
    case '+': return 'plus';
    case '-': return 'minus';
    case '/': return 'search';
    default: return null;
  }
}

export interface ScanRouterOptions {
  /** Longest gap between two keystrokes of one scan. */
  maxGapMs?: number;
  /** Fewest characters a scan carries (a short barcode has 6 digits). */
  minLength?: number;
  /**
   * Longest stall inside one scan: a busy till may hold the scanner's keys
   * back for a moment in the middle of a burst. Fast keys before and after
   * such a pause are one scan; a single key before it was typed by hand.
   */
  maxStallMs?: number;
}

/** What the screen does with an Enter. */
export type EnterVerdict =
  | { scan: false }
  /** A scan: put `restore` back in the field it came into (when one is named) and take `code`. */
  | { scan: true; code: string; field: unknown; restore: string | null };

/**
 * Collects printable keystrokes with their times and the field they landed
 * in. `field` is any handle for the focused text field (null for none) and
 * `value` what it held just before the key.
 */
export function createScanRouter(opts: ScanRouterOptions = {}) {
  const maxGap = opts.maxGapMs ?? 40;
  const minLength = opts.minLength ?? 6;
  const maxStall = opts.maxStallMs ?? 1000;
  let chars = '';
  let last = -Infinity;
  let field: unknown = null;
  let before: string | null = null;
  // Fast keys that came before a stall, kept until the burst's Enter shows whether they were its start.
  let held = '';
  let heldBefore: string | null = null;

  function reset(): void {
    chars = '';
    last = -Infinity;
    field = null;
    before = null;
    held = '';
    heldBefore = null;
  }

  return {
    key(ch: string, at: number, focused: unknown, value: string | null): void {
      if (chars !== '' && (at - last > maxGap || focused !== field)) {
        const stall = focused === field && at - last <= maxStall && chars.length >= 2;
        if (stall) {
          // A burst stalled: what came so far may be its first part.
          if (held === '') heldBefore = before;
          held += chars;
          chars = '';
        } else {
          // A pause or a new field: what came before was typed by hand.
          reset();
        }
      }
      if (chars === '' && held === '') {
        field = focused;
        before = value;
      }
      chars += ch;
      last = at;
    },
    enter(at: number): EnterVerdict {
      const code = held + chars;
      const scanned = code.length >= minLength && chars !== '' && at - last <= maxGap;
      const restore = held !== '' ? heldBefore : before;
      const verdict: EnterVerdict = scanned ? { scan: true, code, field, restore: field ? restore : null } : { scan: false };
      reset();
      return verdict;
    },
    /** A key that is not part of a scan (a Backspace, an arrow): the burst is over. */
    other(): void {
      reset();
    },
    get pending(): string {
      return held + chars;
    },
  };
}

export type ScanRouter = ReturnType<typeof createScanRouter>;

/**
 * Whether text in the search field looks like a code to scan rather than a
 * name to search: six or more digits (with spaces, "/" or "-" between
 * them) never filter the shelves.
 */
export function looksLikeCode(text: string): boolean {
  const s = text.trim();
  return /^[\d\s/-]+$/.test(s) && s.replace(/\D/g, '').length >= 6;
}
