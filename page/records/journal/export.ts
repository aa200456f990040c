/*
 * The journal as text for copying out: one line per entry, the fields
 * separated by tabs. A name or type holding a tab or a line break would
 * shift every column after it, so those characters become spaces. A
 * spreadsheet reads a cell that starts with "=", "+", "-" or "@" as a
 * formula, so a name typed that way (or with spaces before it) gets a
 * leading apostrophe and stays text.
 */
import type { JournalEntry } from '../../data/journal';
import { formulaSafe } from '../../kit/csv';

const flat = (v: unknown): string => formulaSafe(String(v ?? '').replace(/[\t\r\n]+/g, ' '));

export function exportLine(e: JournalEntry): string {
  return [e.seq, e.at, flat(e.userName), flat(e.type), flat(e.severity), JSON.stringify(e.payload ?? {})].join('\t');
}

export function exportText(entries: readonly JournalEntry[]): string {
  return entries.map(exportLine).join('\n');
}
