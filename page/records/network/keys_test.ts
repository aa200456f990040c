import { describe, expect, it } from 'vitest';
import { canonicalText } from './canon';
import { addressOf, fromB64, makeCard, makeIdentity, openEnvelope, proveAddress, readCard, sealEnvelope, signDoc, toB64, verifyDoc, PROOF_PREFIX } from './keys';

const c = globalThis.crypto;

describe('canonical text', () => {
  it.each([
    ['keys in any order', { b: 1, a: [true, null, 'x'] }, { a: [true, null, 'x'], b: 1 }],
    ['sig nested anywhere', { a: { sig: 'x', z: [{ sig: 1, k: 2 }] }, sig: 'top' }, { a: { z: [{ k: 2 }] } }],
    ['undefined members vanish', { a: undefined, b: 'ü' }, { b: 'ü' }],
  ])('%s give one text', (_n, x, y) => {
    expect(canonicalText(x)).toBe(canonicalText(y));
  });

  it('writes no white space, sorts by code unit and keeps array order', () => {
    expect(canonicalText({ Z: 1, a: [3, 1], é: 'q"', b: { y: null, x: false } })).toBe('{"Z":1,"a":[3,1],"b":{"x":false,"y":null},"é":"q\\""}');
    expect(canonicalText(undefined)).toBe('null');
  });
});

describe('identity, cards and signatures', async () => {
  const me = await makeIdentity(c, 1000);
  const them = await makeIdentity(c, 2000);

  it('the address is the first 24 characters of the key digest without + / =', async () => {
    const digest = toB64(await c.subtle.digest('SHA-256', fromB64(me.publicKey)));
    expect(me.address).toBe(digest.replace(/[+/=]/g, '').slice(0, 24));
    expect(me.address).toMatch(/^[A-Za-z0-9]{24}$/);
  });

  it('reads a card back, and refuses a forged or broken one with its reason', async () => {
    const card = makeCard(me, 'x'.repeat(80));
    expect(card.name).toHaveLength(60);
    expect(await readCard(c, JSON.stringify(card))).toEqual({ ok: true, card: { address: me.address, publicKey: me.publicKey, boxKey: me.boxKey, name: card.name } });
    const cases: Array<[string, string]> = [
      [JSON.stringify({ ...card, address: them.address }), 'addressMismatch'],
      [JSON.stringify({ ...card, publicKey: them.publicKey }), 'addressMismatch'],
      ['not json', 'malformed'],
      [JSON.stringify([card]), 'malformed'],
      [JSON.stringify({ ...card, kind: 'vorn.order' }), 'malformed'],
      [JSON.stringify({ ...card, boxKey: undefined }), 'malformed'],
      [JSON.stringify({ ...card, publicKey: '%%%' }), 'malformed'],
    ];
    for (const [text, reason] of cases) expect(await readCard(c, text)).toEqual({ ok: false, reason });
    expect(await readCard(null, JSON.stringify(card))).toEqual({ ok: false, reason: 'unsupported' });
  });

  it('signs with from and box, and checks every outcome against the key the shop holds', async () => {
    const doc = await signDoc(c, me, { kind: 'vorn.order', no: 'PO1', lines: [{ sku: 'A', qty: 2 }] });
    expect(doc.from).toBe(me.publicKey);
    expect(doc.box).toBe(me.boxKey);
    expect(fromB64(doc.sig)).toHaveLength(64);
    const cases: Array<[string, unknown, unknown, string]> = [
      ['good', doc, me.publicKey, 'ok'],
      ['keys reordered', Object.fromEntries(Object.entries(doc).reverse()), me.publicKey, 'ok'],
      ['changed after signing', { ...doc, no: 'PO2' }, me.publicKey, 'badSignature'],
      ['checked against another key, whatever its from says', doc, them.publicKey, 'badSignature'],
      ['signature that does not decode', { ...doc, sig: '!!' }, me.publicKey, 'badSignature'],
      ['key that does not decode', doc, 'AAAA', 'badSignature'],
      ['no sig', { ...doc, sig: undefined }, me.publicKey, 'unsigned'],
      ['no key', doc, undefined, 'noKey'],
      ['not an object', 'text', me.publicKey, 'malformed'],
      ['an array', [doc], me.publicKey, 'malformed'],
    ];
    for (const [name, d, key, want] of cases) expect([name, await verifyDoc(c, d, key)]).toEqual([name, want]);
    expect(await verifyDoc(null, doc, me.publicKey)).toBe('unsupported');
    expect(await signDoc(c, null, { a: 1 })).toEqual({ a: 1 });
  });

  it('seals to one recipient only', async () => {
    const doc = { kind: 'vorn.order', no: 'PO7', note: 'کوردی' };
    const env = await sealEnvelope(c, doc, { address: them.address, boxKey: them.boxKey }, 5);
    expect(env).toMatchObject({ kind: 'vorn.envelope', v: 1, to: them.address, at: 5 });
    expect(fromB64(env.salt)).toHaveLength(16);
    expect(fromB64(env.iv)).toHaveLength(12);
    expect(await openEnvelope(c, env, them.boxPrivate)).toEqual({ ok: true, doc });
    expect(await openEnvelope(c, env, me.boxPrivate)).toEqual({ ok: false, reason: 'cannotOpen' });
    expect(await openEnvelope(c, { ...env, data: env.data.slice(4) }, them.boxPrivate)).toEqual({ ok: false, reason: 'cannotOpen' });
    expect(await openEnvelope(c, { kind: 'other' }, them.boxPrivate)).toEqual({ ok: false, reason: 'notOurs' });
    expect(await openEnvelope(c, env, '')).toEqual({ ok: false, reason: 'noKey' });
    expect(await openEnvelope(null, env, them.boxPrivate)).toEqual({ ok: false, reason: 'unsupported' });
    for (const [to, code] of [[{ address: 'a' }, 'BOX_NO_KEY'], [{ boxKey: them.boxKey }, 'BOX_NO_ADDRESS']] as const) {
      await expect(sealEnvelope(c, doc, to, 1)).rejects.toThrow(code);
    }
    await expect(sealEnvelope(null, doc, them, 1)).rejects.toThrow('BOX_UNSUPPORTED');
  });

  it('proves the address only over a nonce of one shape, and never signs the bare nonce', async () => {
    const nonce = 'ab'.repeat(16);
    const p = await proveAddress(c, me, nonce);
    const key = await c.subtle.importKey('spki', fromB64(me.publicKey), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
    const verify = (text: string) => c.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, fromB64(p!.sig), new TextEncoder().encode(text));
    expect(await verify(PROOF_PREFIX + nonce)).toBe(true);
    expect(await verify(nonce)).toBe(false);
    const order = canonicalText({ kind: 'vorn.order', no: 'PO1' });
    for (const bad of [order, 'ab'.repeat(15), 'AB'.repeat(16), 'ab'.repeat(33), 'g'.repeat(32), 7, null]) {
      expect(await proveAddress(c, me, bad)).toBeNull();
    }
    expect(await addressOf(c, me.publicKey)).toBe(me.address);
  });
});
