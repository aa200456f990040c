/*
 * Handing a text file to the user (a download the till's view saves) and
 * file names made from parts a user or another party chose.
 */

/**
 * A file name from free parts: every character file names forbid (slash,
 * backslash, colon, asterisk, question mark, double quote, less-than,
 * greater-than, vertical bar) and control characters become "-", and a
 * leading dot too, so a name never reaches outside the folder it is saved
 * in or hides itself.
 */
export function safeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  return String(name).replace(/[/\\:*?"<>|\u0000-\u001f]/g, '-').replace(/^\./, '-');
}

/** Offers `text` as a download named `name` (made safe first). */
export function saveTextFile(name: string, text: string, type = 'application/json'): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = safeFileName(name);
  a.rel = 'noopener';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1_000);
}
