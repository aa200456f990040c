/*
 * A number as a person types it on the till: Latin, Arabic-Indic (٠-٩) or
 * Persian (۰-۹) digits, thousands grouped with "," "٬" or spaces, and a
 * decimal point written "." or "٫". A Kurdish or Arabic keyboard gives the
 * second and third digit sets, and `Number("١٠")` is NaN, which a careless
 * `|| 0` turns into a silent zero; this reader is the one way a typed figure
 * becomes a number.
 */

const EASTERN = /[\u0660-\u0669\u06f0-\u06f9]/g;

/** The typed figure; 0 when nothing is typed, NaN when what is typed is not a number. */
export function readTyped(text: unknown): number {
  if (typeof text === 'number') return text;
  const s = String(text ?? '')
    .replace(EASTERN, (c) => String(c.charCodeAt(0) & 0xf))
    .replace(/[\u066b]/g, '.')
    .replace(/[,\u066c\s\u200f\u200e]/g, '')
    .trim();
  if (s === '') return 0;
  return /^\d+(\.\d+)?$/.test(s) || /^\.\d+$/.test(s) ? Number(s) : NaN;
}
