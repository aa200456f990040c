/*
 * The shop's keys and what is done with them: the identity (an ECDSA P-256
 * signing pair and an ECDH P-256 sealing pair), the address, cards, signing
 * and checking documents, sealed envelopes and the relay's proof of address.
 *
 * Everything takes the view's cryptography as an argument (null where the
 * view has none), so tests run the same code over Node's Web Crypto and the
 * outcomes without cryptography are plain to test.
 */
import { fromBase64, toBase64 } from '../../data/seal';
import { canonicalText } from './canon';
import type { CardFile, Envelope, Identity, OpenOutcome, ReadCardOutcome, VerifyOutcome } from './types';

export interface Signed { from?: string; box?: string; sig?: string }

export type Cryptoish = Pick<Crypto, 'subtle' | 'getRandomValues'>;

/** The view's cryptography, or null (an insecure page, a very old engine). */
export function viewCrypto(): Cryptoish | null {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c?.subtle && typeof c.getRandomValues === 'function' ? c : null;
}

const ECDSA = { name: 'ECDSA', namedCurve: 'P-256' } as const;
const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;
const SIGN_HASH = { name: 'ECDSA', hash: 'SHA-256' } as const;
const RELAY_INFO = 'kestrovadesk/relay/v1';
/**
 * The proof of address signs this prefix and the nonce, never the bare
 * nonce: a relay that chose its "nonce" to be an order's canonical text
 * would otherwise obtain the shop's signature on that order. A document's
 * canonical text always starts with "{", so the two can never meet.
 */
export const PROOF_PREFIX = 'kestrova/relay-proof/v1\n';
/** The one shape of nonce the proof signs. */
export const NONCE_SHAPE = /^[0-9a-f]{32,64}$/;

const enc = new TextEncoder();
const dec = new TextDecoder();

export const toB64 = (bytes: ArrayBuffer | Uint8Array): string => toBase64(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));

/** Decodes standard base64; throws on anything else (the callers turn it into their outcome). */
export function fromB64(text: unknown): Uint8Array<ArrayBuffer> {
  const b = fromBase64(text);
  if (!b) throw new Error('BAD_BASE64');
  return b;
}

function randomBytes(c: Cryptoish, n: number): Uint8Array<ArrayBuffer> {
  return c.getRandomValues(new Uint8Array(n));
}

/** The network address of a signing public key (base64 SubjectPublicKeyInfo). */
export async function addressOf(c: Cryptoish, publicKey: string): Promise<string> {
  const digest = await c.subtle.digest('SHA-256', fromB64(publicKey));
  return toB64(digest).replace(/[+/=]/g, '').slice(0, 24);
}

/** A stored value counts as an identity only with both private keys and the public one. */
export function isIdentity(v: unknown): v is Identity {
  if (!v || typeof v !== 'object') return false;
  const o = v as Record<string, unknown>;
  return typeof o.publicKey === 'string' && typeof o.signPrivate === 'string' && typeof o.boxPrivate === 'string'
    && o.publicKey !== '' && o.signPrivate !== '' && o.boxPrivate !== '';
}

/** A new identity: both pairs made here, keys exported, the address computed. */
export async function makeIdentity(c: Cryptoish, at: number): Promise<Identity> {
  const sign = await c.subtle.generateKey(ECDSA, true, ['sign', 'verify']);
  const box = await c.subtle.generateKey(ECDH, true, ['deriveBits']);
  const publicKey = toB64(await c.subtle.exportKey('spki', sign.publicKey));
  return {
    version: 1,
    address: await addressOf(c, publicKey),
    publicKey,
    boxKey: toB64(await c.subtle.exportKey('spki', box.publicKey)),
    signPrivate: toB64(await c.subtle.exportKey('pkcs8', sign.privateKey)),
    boxPrivate: toB64(await c.subtle.exportKey('pkcs8', box.privateKey)),
    createdAt: at,
  };
}

/** The card this shop gives its suppliers. */
export function makeCard(id: Identity, shopName: string): CardFile {
  return { kind: 'vorn.card', v: 1, name: String(shopName ?? '').slice(0, 60), address: id.address, publicKey: id.publicKey, boxKey: id.boxKey };
}

/** Reads a card file: it must parse, be a card with both keys, and its address must be its key's. */
export async function readCard(c: Cryptoish | null, text: string): Promise<ReadCardOutcome> {
  if (!c) return { ok: false, reason: 'unsupported' };
  let v: unknown;
  try { v = JSON.parse(text); } catch { return { ok: false, reason: 'malformed' }; }
  if (!v || typeof v !== 'object' || Array.isArray(v)) return { ok: false, reason: 'malformed' };
  const o = v as Record<string, unknown>;
  if (o.kind !== 'vorn.card' || typeof o.publicKey !== 'string' || !o.publicKey || typeof o.boxKey !== 'string' || !o.boxKey) {
    return { ok: false, reason: 'malformed' };
  }
  let address: string;
  try {
    fromB64(o.boxKey);
    address = await addressOf(c, o.publicKey);
  } catch {
    return { ok: false, reason: 'malformed' };
  }
  if (o.address !== address) return { ok: false, reason: 'addressMismatch' };
  return { ok: true, card: { address, publicKey: o.publicKey, boxKey: o.boxKey, name: typeof o.name === 'string' ? o.name.slice(0, 60) : '' } };
}

async function signBytes(c: Cryptoish, signPrivate: string, bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const key = await c.subtle.importKey('pkcs8', fromB64(signPrivate), ECDSA, false, ['sign']);
  return toB64(await c.subtle.sign(SIGN_HASH, key, bytes));
}

/** The document with `from`, `box` and `sig` (the signature of its canonical text). */
export async function signDoc<T extends Record<string, unknown>>(c: Cryptoish | null, id: Identity | null, doc: T): Promise<T & Signed> {
  if (!c || !id) return doc as T & Signed;
  const body: Record<string, unknown> = { ...doc, from: id.publicKey, box: id.boxKey };
  delete body.sig;
  body.sig = await signBytes(c, id.signPrivate, enc.encode(canonicalText(body)));
  return body as T & Signed;
}

/** Checks `doc` against the key the shop holds for its sender (never against its own `from`). */
export async function verifyDoc(c: Cryptoish | null, doc: unknown, publicKey: unknown): Promise<VerifyOutcome> {
  if (!c) return 'unsupported';
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return 'malformed';
  const sig = (doc as Record<string, unknown>).sig;
  if (sig === undefined || sig === null || sig === '') return 'unsigned';
  if (typeof publicKey !== 'string' || !publicKey) return 'noKey';
  try {
    const key = await c.subtle.importKey('spki', fromB64(publicKey), ECDSA, false, ['verify']);
    const raw = fromB64(sig);
    if (raw.length !== 64) return 'badSignature';
    return (await c.subtle.verify(SIGN_HASH, key, raw, enc.encode(canonicalText(doc)))) ? 'ok' : 'badSignature';
  } catch {
    return 'badSignature';
  }
}

async function boxKeyFrom(c: Cryptoish, privateKey: CryptoKey, peer: Uint8Array<ArrayBuffer>, salt: Uint8Array<ArrayBuffer>, usage: KeyUsage): Promise<CryptoKey> {
  const peerKey = await c.subtle.importKey('spki', peer, ECDH, false, []);
  const shared = await c.subtle.deriveBits({ name: 'ECDH', public: peerKey }, privateKey, 256);
  const hkdf = await c.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  return c.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt, info: enc.encode(RELAY_INFO) }, hkdf,
    { name: 'AES-GCM', length: 256 }, false, [usage]);
}

/** `doc` sealed to one recipient. */
export async function sealEnvelope(c: Cryptoish | null, doc: unknown, to: { address?: unknown; boxKey?: unknown }, at: number): Promise<Envelope> {
  if (!c) throw new Error('BOX_UNSUPPORTED');
  if (typeof to?.boxKey !== 'string' || !to.boxKey) throw new Error('BOX_NO_KEY');
  if (typeof to.address !== 'string' || !to.address) throw new Error('BOX_NO_ADDRESS');
  const eph = await c.subtle.generateKey(ECDH, true, ['deriveBits']);
  const salt = randomBytes(c, 16);
  const iv = randomBytes(c, 12);
  const key = await boxKeyFrom(c, eph.privateKey, fromB64(to.boxKey), salt, 'encrypt');
  const data = await c.subtle.encrypt({ name: 'AES-GCM', iv }, key, enc.encode(JSON.stringify(doc)));
  return {
    kind: 'vorn.envelope', v: 1, to: to.address,
    epk: toB64(await c.subtle.exportKey('spki', eph.publicKey)),
    salt: toB64(salt), iv: toB64(iv), data: toB64(data), at,
  };
}

/** Opens an envelope sealed to `boxPrivate`; any failure of the opening itself is "cannotOpen". */
export async function openEnvelope(c: Cryptoish | null, env: unknown, boxPrivate: unknown): Promise<OpenOutcome> {
  if (!c) return { ok: false, reason: 'unsupported' };
  if (!env || typeof env !== 'object' || (env as Envelope).kind !== 'vorn.envelope') return { ok: false, reason: 'notOurs' };
  if (typeof boxPrivate !== 'string' || !boxPrivate) return { ok: false, reason: 'noKey' };
  const e = env as Envelope;
  try {
    const priv = await c.subtle.importKey('pkcs8', fromB64(boxPrivate), ECDH, false, ['deriveBits']);
    const key = await boxKeyFrom(c, priv, fromB64(e.epk), fromB64(e.salt), 'decrypt');
    const plain = await c.subtle.decrypt({ name: 'AES-GCM', iv: fromB64(e.iv) }, key, fromB64(e.data));
    return { ok: true, doc: JSON.parse(dec.decode(plain)) };
  } catch {
    return { ok: false, reason: 'cannotOpen' };
  }
}

/**
 * The relay's proof of address over `nonce`: null for a nonce of any other
 * shape than the one this shop signs, so no text a relay makes up is ever
 * signed with the key that signs orders.
 */
export async function proveAddress(c: Cryptoish | null, id: Identity | null, nonce: unknown): Promise<{ publicKey: string; nonce: string; sig: string } | null> {
  if (!c || !id || typeof nonce !== 'string' || !NONCE_SHAPE.test(nonce)) return null;
  return { publicKey: id.publicKey, nonce, sig: await signBytes(c, id.signPrivate, enc.encode(PROOF_PREFIX + nonce)) };
}
