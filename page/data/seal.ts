/*
 * Password sealing with the browser view's Web Crypto: AES-GCM with a
 * 256-bit key derived from the password by PBKDF2-SHA-256, a fresh 16-byte
 * salt and 12-byte IV per sealing. Shop archives and the supplier network's
 * recovery file use it, so both open each other's bodies and refuse the same
 * way.
 *
 * Opening never throws for a bad input: the caller shows a reason, so every
 * failure is one of four words (noCrypto, unsupported, corrupt, password).
 * Sealing throws coded errors, because a failed export is a failure of the
 * action the user pressed.
 */

export const SEAL_ALG = 'AES-GCM-256';
export const SEAL_KDF = 'PBKDF2-SHA-256';
/** Iterations used for every new sealing. */
export const SEAL_ITERATIONS = 600_000;
/** Bodies sealed with fewer iterations are refused: a weak key is not opened as if it were sound. */
export const SEAL_MIN_ITERATIONS = 100_000;
export const SEAL_MIN_PASSWORD = 8;
export const SALT_BYTES = 16;
export const IV_BYTES = 12;

/** No Web Crypto in this view (random bytes, PBKDF2 or AES-GCM missing). */
export const SEAL_UNSUPPORTED = 'SEAL_UNSUPPORTED';
/** Password shorter than SEAL_MIN_PASSWORD characters. */
export const SEAL_WEAK = 'SEAL_WEAK';

/** A sealed body as it is written into a file. */
export interface Sealed {
  alg: string;
  kdf: string;
  iterations: number;
  salt: string;
  iv: string;
  data: string;
}

export type OpenReason = 'noCrypto' | 'unsupported' | 'corrupt' | 'password';
export type Opened<T> = { ok: true; value: T } | { ok: false; reason: OpenReason };

type SealCrypto = Pick<Crypto, 'getRandomValues'> & { subtle: Pick<SubtleCrypto, 'importKey' | 'deriveKey' | 'encrypt' | 'decrypt'> };

let override: SealCrypto | null | undefined;

function crypto(): SealCrypto | null {
  if (override !== undefined) return override;
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (!c || typeof c.getRandomValues !== 'function' || !c.subtle) return null;
  const s = c.subtle;
  if (typeof s.importKey !== 'function' || typeof s.deriveKey !== 'function'
    || typeof s.encrypt !== 'function' || typeof s.decrypt !== 'function') return null;
  return c;
}

/** Replaces the crypto facility (tests): null simulates a view without Web Crypto, undefined restores it. */
export function setSealCrypto(c: SealCrypto | null | undefined): void {
  override = c;
}

export function canSeal(): boolean {
  return crypto() !== null;
}

/** Characters as a person counts them (code points), so a Kurdish password is not measured in UTF-16 units. */
export function passwordLength(password: string): number {
  let n = 0;
  for (const _ of password) n++;
  return n;
}

const encoder = new TextEncoder();

async function deriveKey(c: SealCrypto, password: string, salt: Uint8Array<ArrayBuffer>, iterations: number, use: KeyUsage): Promise<CryptoKey> {
  const base = await c.subtle.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveKey']);
  return c.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    [use],
  );
}

export interface SealOptions {
  /** Only tests lower it (never below SEAL_MIN_ITERATIONS), to keep key derivation quick. */
  iterations?: number;
}

/**
 * Seals bytes or a text (as UTF-8) under the password. Throws SEAL_UNSUPPORTED
 * without Web Crypto and SEAL_WEAK for a password under eight characters.
 */
export async function seal(plain: Uint8Array<ArrayBuffer> | string, password: string, opts: SealOptions = {}): Promise<Sealed> {
  const c = crypto();
  if (!c) throw new Error(SEAL_UNSUPPORTED);
  if (passwordLength(password) < SEAL_MIN_PASSWORD) throw new Error(SEAL_WEAK);
  const iterations = Math.max(SEAL_MIN_ITERATIONS, Math.floor(opts.iterations ?? SEAL_ITERATIONS));
  const salt = c.getRandomValues(new Uint8Array(SALT_BYTES));
  const iv = c.getRandomValues(new Uint8Array(IV_BYTES));
  const key = await deriveKey(c, password, salt, iterations, 'encrypt');
  const bytes = typeof plain === 'string' ? encoder.encode(plain) : plain;
  const data = new Uint8Array(await c.subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes));
  return { alg: SEAL_ALG, kdf: SEAL_KDF, iterations, salt: toBase64(salt), iv: toBase64(iv), data: toBase64(data) };
}

/**
 * Opens a sealed body. The checks run cheapest first, so a file that can never
 * open costs no key derivation: crypto present, known method, decodable parts,
 * and only then the password.
 */
export async function unseal(sealed: unknown, password: string): Promise<Opened<Uint8Array<ArrayBuffer>>> {
  const c = crypto();
  if (!c) return { ok: false, reason: 'noCrypto' };
  if (!sealed || typeof sealed !== 'object') return { ok: false, reason: 'corrupt' };
  const s = sealed as Partial<Record<keyof Sealed, unknown>>;
  const iterations = s.iterations;
  if (s.alg !== SEAL_ALG || s.kdf !== SEAL_KDF || typeof iterations !== 'number'
    || !Number.isSafeInteger(iterations) || iterations < SEAL_MIN_ITERATIONS) {
    return { ok: false, reason: 'unsupported' };
  }
  const salt = fromBase64(s.salt);
  const iv = fromBase64(s.iv);
  const data = fromBase64(s.data);
  // A GCM body is at least its 16-byte tag.
  if (!salt || salt.length === 0 || !iv || iv.length !== IV_BYTES || !data || data.length < 16) {
    return { ok: false, reason: 'corrupt' };
  }
  const key = await deriveKey(c, password, salt, iterations, 'decrypt');
  try {
    return { ok: true, value: new Uint8Array(await c.subtle.decrypt({ name: 'AES-GCM', iv }, key, data)) };
  } catch {
    // GCM cannot tell a wrong password from altered bytes; the password is by far the likelier.
    return { ok: false, reason: 'password' };
  }
}

/** Opens a body sealed from a text; bytes that are not UTF-8 count as a wrong password. */
export async function unsealText(sealed: unknown, password: string): Promise<Opened<string>> {
  const r = await unseal(sealed, password);
  if (!r.ok) return r;
  try {
    return { ok: true, value: new TextDecoder('utf-8', { fatal: true }).decode(r.value) };
  } catch {
    return { ok: false, reason: 'password' };
  }
}

// --- base64 (standard alphabet, padded) ---------------------------------------
// Hand-written rather than btoa/atob: archives run to tens of megabytes, and
// btoa needs the bytes as a one-char-per-byte string first (twice the memory),
// while atob accepts white space and missing padding that a sealed body never has.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENC = new Uint8Array(64);
const DEC = new Int16Array(128).fill(-1);
for (let i = 0; i < 64; i++) {
  ENC[i] = ALPHABET.charCodeAt(i);
  DEC[ALPHABET.charCodeAt(i)] = i;
}
const PAD = 61; // '='
const ascii = new TextDecoder('utf-8');

export function toBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = ENC[v >> 18]!;
    out[o++] = ENC[(v >> 12) & 63]!;
    out[o++] = ENC[(v >> 6) & 63]!;
    out[o++] = ENC[v & 63]!;
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i]! << 16) | (two ? bytes[i + 1]! << 8 : 0);
    out[o++] = ENC[v >> 18]!;
    out[o++] = ENC[(v >> 12) & 63]!;
    out[o++] = two ? ENC[(v >> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return ascii.decode(out);
}

/** Strict standard base64: the exact alphabet, length a multiple of four, padding only at the end; else null. */
export function fromBase64(text: unknown): Uint8Array<ArrayBuffer> | null {
  if (typeof text !== 'string' || text.length % 4 !== 0) return null;
  const len = text.length;
  if (len === 0) return new Uint8Array(0);
  const pad = text.charCodeAt(len - 1) === PAD ? (text.charCodeAt(len - 2) === PAD ? 2 : 1) : 0;
  const out = new Uint8Array((len / 4) * 3 - pad);
  let o = 0;
  for (let i = 0; i < len; i += 4) {
    const last = i + 4 === len;
    const a = sextet(text, i);
    const b = sextet(text, i + 1);
    const c = last && pad === 2 ? 0 : sextet(text, i + 2);
    const d = last && pad >= 1 ? 0 : sextet(text, i + 3);
    if ((a | b | c | d) < 0) return null;
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = v >> 16;
    if (o < out.length) out[o++] = (v >> 8) & 255;
    if (o < out.length) out[o++] = v & 255;
  }
  return out;
}

function sextet(text: string, i: number): number {
  const code = text.charCodeAt(i);
  return code < 128 ? DEC[code]! : -1;
}

/** Base64 of a text's UTF-8 bytes. */
export function textToBase64(text: string): string {
  return toBase64(encoder.encode(text));
}

/** The UTF-8 text behind base64, or null when either layer does not decode. */
export function base64ToText(b64: unknown): string | null {
  const bytes = fromBase64(b64);
  if (!bytes) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}
