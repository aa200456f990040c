/*
 * SHA-256 for the journal chain and PIN hashes, through Web Crypto.
 *
 * Without Web Crypto nothing new is hashed: a 32-bit hash would let anyone
 * forge a journal entry or find a PIN in a moment. The till and the browser
 * build always run in a secure context, so a missing digest means a broken
 * setup and is reported as "CRYPTO_UNAVAILABLE". Only verification still
 * recognises the old 32-bit "weak-" values already stored by earlier pages.
 */

export const CRYPTO_UNAVAILABLE = 'CRYPTO_UNAVAILABLE';

type Subtle = Pick<SubtleCrypto, 'digest'>;

let override: Subtle | null | undefined;

function subtle(): Subtle | null {
  if (override !== undefined) return override;
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c?.subtle && typeof c.subtle.digest === 'function' ? c.subtle : null;
}

/** Replaces the digest facility (tests): null simulates a page without Web Crypto, undefined restores it. */
export function setSubtle(s: Subtle | null | undefined): void {
  override = s;
}

export function hasDigest(): boolean {
  return subtle() !== null;
}

/**
 * Fails at start when the page cannot hash safely: PINs could not be checked
 * and the journal could not grow.
 */
export function assertSecureContext(): void {
  const g = globalThis as { isSecureContext?: boolean };
  if (g.isSecureContext === false || !hasDigest()) throw new Error(CRYPTO_UNAVAILABLE);
}

const HEX: string[] = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

const encoder = new TextEncoder();

/** Lowercase hex SHA-256 of the UTF-8 text; fails with CRYPTO_UNAVAILABLE without Web Crypto. */
export async function sha256Hex(text: string): Promise<string> {
  const s = subtle();
  if (!s) throw new Error(CRYPTO_UNAVAILABLE);
  const buf = new Uint8Array(await s.digest('SHA-256', encoder.encode(text)));
  let out = '';
  for (let i = 0; i < buf.length; i++) out += HEX[buf[i]!];
  return out;
}

/** 32-bit FNV-1a over UTF-16 code units. Only for recognising stored legacy values. */
export function fnv1a32(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

/** The legacy journal form: "weak-" + 8 hex digits. */
export function weakJournalHash(text: string): string {
  return 'weak-' + fnv1a32(text).toString(16).padStart(8, '0');
}

/** The legacy PIN form: "weak-" + hex without leading zeros. */
export function weakPinHash(text: string): string {
  return 'weak-' + fnv1a32(text).toString(16);
}

/** Constant-time comparison of two hash texts (same length required to match). */
export function sameHash(a: string, b: string): boolean {
  if (typeof a !== 'string' || typeof b !== 'string' || a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}
