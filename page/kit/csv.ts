/*
 * Text that leaves the till for a spreadsheet. Two dangers: a value that
 * holds the separator or a line break shifts every column after it, and a
 * value that starts with "=", "+", "-" or "@" (spaces first or not) is run
 * as a formula when the file is opened, so a customer named "=HYPERLINK(..)"
 * could make the accountant's sheet fetch or compute something. Such a text
 * gets a leading apostrophe and stays text. Numbers are written as numbers:
 * a refund of -50000 is a negative amount, not a formula.
 */

/** A text that a spreadsheet shows as it is, never runs. */
export function formulaSafe(text: string): string {
  return /^\s*[=+\-@]/.test(text) ? "'" + text : text;
}

export type CsvValue = string | number | null | undefined;

/**
 * One cell: a missing value is empty, a number its plain digits, a text
 * guarded against formulas and wrapped in double quotes (inner ones doubled)
 * when it holds a double quote, a comma, a CR or a LF.
 */
export function csvCell(v: CsvValue): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'number') return Number.isFinite(v) ? String(v) : '';
  const text = formulaSafe(v);
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

/**
 * A whole file: the byte order mark (so a spreadsheet reads Kurdish and
 * Arabic as UTF-8), then every line ended by CR LF, the last one too.
 */
export function csvText(lines: readonly (readonly CsvValue[])[]): string {
  return '\uFEFF' + lines.map((cells) => cells.map(csvCell).join(',') + '\r\n').join('');
}
