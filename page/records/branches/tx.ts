/*
 * Text lookup and error texts of the branch screens. A transfer's failure
 * is said by "site.err." + its code, with what came after the colon (an
 * IMEI, a unit) as {detail}.
 */
import { errorText, t, textsOf, type ErrorText } from '../../kit/text';
import { SITE_TEXTS } from './texts';

export const tx = textsOf(SITE_TEXTS);

const CODES = [
  'TRANSFER_NO_DESTINATION', 'TRANSFER_SAME_SITE', 'TRANSFER_EMPTY', 'TRANSFER_UNIT_MISSING', 'TRANSFER_NOT_IN_STOCK',
  'TRANSFER_NOT_FOUND', 'TRANSFER_CLOSED', 'TRANSFER_NOT_ON_DOCUMENT', 'TRANSFER_NOTHING_TO_RECEIVE', 'TRANSFER_NO_SNAPSHOT',
  'TRANSFER_NEEDS_REASON', 'TRANSFER_FILE_BAD', 'TRANSFER_FILE_PRACTICE', 'TRANSFER_FILE_SIGNATURE', 'SITE_NAME', 'SITE_EXISTS',
] as const;

const detailOf = (e: unknown): string => {
  const msg = e instanceof Error ? e.message : String(e ?? '');
  return msg.includes(':') ? msg.slice(msg.indexOf(':') + 1) : '';
};

/** The module's codes with the keys that say them. */
export const SITE_ERRORS: Readonly<Record<string, ErrorText>> = Object.fromEntries(
  CODES.map((code) => [code, (e: unknown) => ({ key: 'site.err.' + code, params: { detail: detailOf(e) } })]),
);

/** What a failure of these screens says; a unit or document changed meanwhile is said in the module's words. */
export function siteError(e: unknown): string {
  const msg = e instanceof Error ? e.message : String(e ?? '');
  const code = msg.split(':')[0] ?? msg;
  if (code === 'CHANGED') return tx('site.err.CHANGED');
  const how = SITE_ERRORS[code];
  if (how && typeof how !== 'string') {
    const { key, params } = how(e);
    const said = t(key, params ?? null);
    return said === key ? tx(key, params ?? null) : said;
  }
  return errorText(e);
}
