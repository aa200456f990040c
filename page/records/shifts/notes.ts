/*
 * A drawer movement's note as a person reads it. The ledger keeps the notes
 * its postings write ("float", "handover", "close <shift>", "void S1466",
 * "trade-in X-3"): they are the movement's record and checks compare them,
 * so they stay as written, and the screen says them in words. A note a
 * person typed (an expense's, a reason) is shown as typed; an internal id is
 * never shown.
 */
export type NoteText = (key: string, params?: Record<string, unknown> | null) => string;

const MARKS: readonly [RegExp, string][] = [
  [/^float$/, 'ledger.note.float'],
  [/^handover$/, 'ledger.note.handover'],
  [/^close( .*)?$/, 'ledger.note.close'],
  [/^void (.+)$/, 'ledger.note.void'],
  [/^trade-in (.+)$/, 'ledger.note.tradein'],
];

/** The words for a movement's note; `iso` wraps the document number so it keeps its own direction. */
export function ledgerNote(note: unknown, tx: NoteText, iso: (s: string) => string): string {
  const n = typeof note === 'string' ? note.trim() : '';
  for (const [re, key] of MARKS) {
    const m = re.exec(n);
    // "close <shift id>": the shift's id means nothing to a person, and the row already says when.
    if (m) return tx(key, key === 'ledger.note.close' ? null : m[1] ? { no: iso(m[1]) } : null);
  }
  return n;
}
