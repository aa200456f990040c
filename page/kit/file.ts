/*
 * Files the shop carries between tills: saving a text as a download and
 * reading a picked file back as text. The till's view saves downloads into
 * the user's folder; a plain browser asks where.
 */

/**
 * A file name from free parts (a shop name, a supplier's company name):
 * every character file names forbid (slash, backslash, colon, asterisk,
 * question mark, double quote, less-than, greater-than, vertical bar) and
 * control characters become "-", and a leading dot too, so a name never
 * reaches outside the folder it is saved in or hides itself.
 */
export function safeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  return String(name).replace(/[/\\:*?"<>|\u0000-\u001f]/g, '-').replace(/^\./, '-');
}

/**
 * Offers `text` as a file named `name`. A large file may come as its parts in
 * order, which the download joins, so the page never holds them as one string.
 */
export function saveTextFile(name: string, text: string | readonly string[], type = 'application/json'): void {
  const url = URL.createObjectURL(new Blob(typeof text === 'string' ? [text] : [...text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.rel = 'noopener';
  document.body.append(a);
  a.click();
  a.remove();
  // Revoked after the click has been handled, or some engines lose the download.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/** The largest file read as text; a transfer of a thousand devices is far below it. */
export const MAX_TEXT_FILE = 5_000_000;

/** Reads a picked file as text; a file too large to be what the screen asked for fails with FILE_TOO_LARGE. */
export async function readTextFile(file: Blob): Promise<string> {
  if (file.size > MAX_TEXT_FILE) throw new Error('FILE_TOO_LARGE');
  return file.text();
}
