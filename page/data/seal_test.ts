import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  SEAL_ITERATIONS, SEAL_MIN_ITERATIONS, SEAL_UNSUPPORTED, SEAL_WEAK, base64ToText, canSeal, fromBase64,
  seal, setSealCrypto, textToBase64, toBase64, unseal, unsealText, type Sealed,
} from './seal';

// Key derivation at the full count takes a while under load; tests that only
// need a body use the lowest count the opener accepts.
const FAST = { iterations: SEAL_MIN_ITERATIONS };
const PASSWORD = 'قاسە-کلیل-9';

afterEach(() => setSealCrypto(undefined));

describe('base64', () => {
  it('matches the standard encoding for every padding length and all byte values', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    for (let n = 0; n <= 7; n++) {
      const bytes = all.slice(250 - n, 250);
      const b64 = toBase64(bytes);
      expect(b64).toBe(Buffer.from(bytes).toString('base64'));
      expect(fromBase64(b64)).toEqual(bytes);
    }
    expect(toBase64(all)).toBe(Buffer.from(all).toString('base64'));
    expect(fromBase64(toBase64(all))).toEqual(all);
  });

  it.each([
    ['length not a multiple of four', 'QUJ'],
    ['padding in the middle', 'QQ==QUJD'],
    ['padding before a data character', 'QU=D'],
    ['white space', 'QU JD'],
    ['url-safe alphabet', 'ab-_'],
    ['a non-ASCII character', 'QUJ\u0661'],
    ['not a text', 42],
    ['null', null],
  ])('refuses %s', (_label, text) => {
    expect(fromBase64(text)).toBeNull();
  });

  it('carries UTF-8 text both ways and refuses bytes that are not UTF-8', () => {
    const text = 'سڵاو — مرحبا 💡';
    expect(base64ToText(textToBase64(text))).toBe(text);
    expect(base64ToText(toBase64(Uint8Array.of(0xff, 0xfe)))).toBeNull();
    expect(base64ToText('%%%%')).toBeNull();
  });
});

describe('seal', () => {
  it('seals with the fixed method and opens with the same password', async () => {
    const text = JSON.stringify({ shop: 'دوکانی ئاراس', pins: ['a1'], n: 12 });
    const s = await seal(text, PASSWORD);
    expect(s).toMatchObject({ alg: 'AES-GCM-256', kdf: 'PBKDF2-SHA-256', iterations: SEAL_ITERATIONS });
    expect(fromBase64(s.salt)).toHaveLength(16);
    expect(fromBase64(s.iv)).toHaveLength(12);
    // Ciphertext plus the 16-byte tag: nothing of the plain text shows.
    expect(fromBase64(s.data)).toHaveLength(new TextEncoder().encode(text).length + 16);
    expect(s.data).not.toContain(textToBase64('shop'));
    expect(await unsealText(s, PASSWORD)).toEqual({ ok: true, value: text });
  });

  it('draws a fresh salt and IV each time, so one text never seals alike twice', async () => {
    const a = await seal('same', PASSWORD, FAST);
    const b = await seal('same', PASSWORD, FAST);
    expect(a.salt).not.toBe(b.salt);
    expect(a.iv).not.toBe(b.iv);
    expect(a.data).not.toBe(b.data);
  });

  it.each([
    ['seven ASCII characters', '1234567', SEAL_WEAK],
    ['empty', '', SEAL_WEAK],
    // Seven Kurdish letters are more than eight UTF-16 units but still seven characters.
    ['seven characters outside the BMP', '💡💡💡💡💡💡💡', SEAL_WEAK],
    ['eight characters', '12345678', null],
    ['eight Kurdish letters', 'ئاراسکەر', null],
  ])('password %s', async (_label, password, error) => {
    const run = seal('x', password, FAST);
    if (error) await expect(run).rejects.toThrow(error);
    else await expect(run).resolves.toMatchObject({ alg: 'AES-GCM-256' });
  });

  it('refuses to seal or open without Web Crypto', async () => {
    const s = await seal('x', PASSWORD, FAST);
    setSealCrypto(null);
    expect(canSeal()).toBe(false);
    await expect(seal('x', PASSWORD)).rejects.toThrow(SEAL_UNSUPPORTED);
    expect(await unseal(s, PASSWORD)).toEqual({ ok: false, reason: 'noCrypto' });
  });

  it('never lowers the count below what the opener accepts', async () => {
    expect((await seal('x', PASSWORD, { iterations: 1000 })).iterations).toBe(SEAL_MIN_ITERATIONS);
  });
});

describe('unseal reasons', () => {
  let good: Sealed;
  const flip = (b64: string): string => {
    const bytes = fromBase64(b64)!;
    bytes[bytes.length - 1] ^= 1;
    return toBase64(bytes);
  };

  beforeAll(async () => {
    good = await seal('{"ok":1}', PASSWORD, FAST);
  });

  it('opens the good body the table alters', async () => {
    expect(await unsealText(good, PASSWORD)).toEqual({ ok: true, value: '{"ok":1}' });
  });

  it.each<[string, (s: Sealed) => unknown, string, string]>([
    ['wrong password', (s) => s, 'another-password', 'password'],
    ['a password differing by one letter', (s) => s, PASSWORD.slice(0, -1) + '8', 'password'],
    ['altered ciphertext', (s) => ({ ...s, data: flip(s.data) }), PASSWORD, 'password'],
    ['altered salt', (s) => ({ ...s, salt: flip(s.salt) }), PASSWORD, 'password'],
    ['50,000 iterations', (s) => ({ ...s, iterations: 50_000 }), PASSWORD, 'unsupported'],
    ['iterations as text', (s) => ({ ...s, iterations: '600000' }), PASSWORD, 'unsupported'],
    ['another cipher', (s) => ({ ...s, alg: 'AES-CBC-256' }), PASSWORD, 'unsupported'],
    ['another key derivation', (s) => ({ ...s, kdf: 'scrypt' }), PASSWORD, 'unsupported'],
    ['salt that does not decode', (s) => ({ ...s, salt: 'not base64!' }), PASSWORD, 'corrupt'],
    ['IV of the wrong length', (s) => ({ ...s, iv: toBase64(new Uint8Array(8)) }), PASSWORD, 'corrupt'],
    ['data missing', (s) => ({ ...s, data: undefined }), PASSWORD, 'corrupt'],
    ['data shorter than a tag', (s) => ({ ...s, data: toBase64(new Uint8Array(4)) }), PASSWORD, 'corrupt'],
    ['not an object', () => 'sealed', PASSWORD, 'corrupt'],
  ])('%s', async (_label, alter, password, reason) => {
    expect(await unseal(alter(good), password)).toEqual({ ok: false, reason });
  });

  it('counts a body whose plain text is not UTF-8 as a wrong password', async () => {
    const s = await seal(Uint8Array.of(0xc3, 0x28), PASSWORD, FAST);
    expect(await unseal(s, PASSWORD)).toEqual({ ok: true, value: Uint8Array.of(0xc3, 0x28) });
    expect(await unsealText(s, PASSWORD)).toEqual({ ok: false, reason: 'password' });
  });
});
