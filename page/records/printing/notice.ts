/*
 * What the user is told after a print. The sale's own automatic receipt
 * speaks only when it failed (the sale itself went through, and says so);
 * every other print also says when it was sent or could not be sent here.
 */
import type { PrintState } from '../../print';

export type NoticeTone = 'danger' | 'warning' | 'muted';

export interface PrintNotice {
  key: string;
  params?: Record<string, unknown>;
  tone: NoticeTone;
  /** The failure code, for the error tables. */
  error?: string;
}

export function printNotice(out: PrintState, afterSale = false): PrintNotice | null {
  if (afterSale) return out.state === 'failed' ? { key: 'print.failed', tone: 'danger', error: out.error } : null;
  switch (out.state) {
    case 'failed': return { key: 'print.failedWhy', tone: 'danger', error: out.error ?? 'PRINT_FAILED' };
    case 'unbound': return { key: 'shop.printerUnbound', tone: 'warning' };
    case 'printed': return { key: 'print.spooled', tone: 'muted' };
    default: return null;
  }
}
