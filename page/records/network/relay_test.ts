import { describe, expect, it } from 'vitest';
import { fromB64, makeIdentity, PROOF_PREFIX, sealEnvelope } from './keys';
import { createNetwork, IDENTITY_KEY, LEGACY_IDENTITY_KEY, MAX_QUEUED, QUEUE_KEY, type NetworkDeps, type Sealer } from './relay';
import type { Envelope, RelayAnswer } from './types';

const c = globalThis.crypto;

function memoryKv() {
  const map = new Map<string, string>();
  return {
    map,
    get: async <T,>(k: string) => (map.has(k) ? (JSON.parse(map.get(k)!) as T) : null),
    set: async <T,>(k: string, v: T) => { map.set(k, JSON.stringify(v)); return v; },
    del: async (k: string) => map.delete(k),
  };
}

/** A relay in memory keeping the real one's contract: proofs checked, messages per address. */
function fakeRelay() {
  const boxes = new Map<string, Array<{ id: string; env: Envelope; at: number }>>();
  const nonces = new Set<string>();
  let n = 0;
  const log: string[] = [];
  let down = false;
  let postAnswer: ((env: Envelope) => RelayAnswer) | null = null;
  async function proofOk(b: { publicKey: string; nonce: string; sig: string }): Promise<string | null> {
    if (!nonces.delete(b.nonce)) return null;
    const key = await c.subtle.importKey('spki', fromB64(b.publicKey), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
    const ok = await c.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, fromB64(b.sig), new TextEncoder().encode(PROOF_PREFIX + b.nonce));
    if (!ok) return null;
    const d = await c.subtle.digest('SHA-256', fromB64(b.publicKey));
    return btoa(String.fromCharCode(...new Uint8Array(d))).replace(/[+/=]/g, '').slice(0, 24);
  }
  const post = async (url: string, body: any): Promise<RelayAnswer> => {
    const path = url.replace('https://relay.test', '');
    log.push(path);
    if (down) return { ok: false, error: 'HTTP 503' };
    if (path === '/api/post') {
      if (postAnswer) return postAnswer(body.envelope);
      const list = boxes.get(body.envelope.to) ?? [];
      const id = 'm' + ++n;
      list.push({ id, env: body.envelope, at: 100 + n });
      boxes.set(body.envelope.to, list);
      return { ok: true, value: { id } };
    }
    if (path === '/api/nonce') {
      const nonce = (++n).toString(16).padStart(32, '0');
      nonces.add(nonce);
      return { ok: true, value: { nonce } };
    }
    const who = await proofOk(body);
    if (!who) return { ok: true, value: { error: 'PROOF' } };
    if (path === '/api/collect') return { ok: true, value: { messages: boxes.get(who) ?? [] } };
    if (path === '/api/ack') {
      boxes.set(who, (boxes.get(who) ?? []).filter((m) => !body.ids.includes(m.id)));
      return { ok: true, value: {} };
    }
    return { ok: false, error: 'HTTP 404' };
  };
  return {
    post, boxes, log,
    setDown: (v: boolean) => { down = v; },
    answerPosts: (f: typeof postAnswer) => { postAnswer = f; },
  };
}

function setup(over: Partial<NetworkDeps> = {}) {
  const kv = memoryKv();
  const relay = fakeRelay();
  let at = 1_000;
  let address = 'https://relay.test/';
  const net = createNetwork({ kv, crypto: () => c, now: () => ++at, relayAddress: () => address, post: relay.post, ...over });
  return { kv, relay, net, setAddress: (a: string) => { address = a; } };
}

describe('the identity', () => {
  it('is made once, kept under the device-local key and held in memory', async () => {
    const { kv, net } = setup();
    expect(await net.loadIdentity()).toBeNull();
    const [a, b] = await Promise.all([net.ensureIdentity(), net.ensureIdentity()]);
    expect(a).toBe(b);
    expect(JSON.parse(kv.map.get(IDENTITY_KEY)!)).toEqual(a);
    expect(kv.map.has(LEGACY_IDENTITY_KEY)).toBe(false);
    kv.map.clear();
    expect(await net.loadIdentity()).toBe(a);
  });

  it('moves an identity an older page kept under the uploaded key', async () => {
    const { kv, net } = setup();
    const old = await makeIdentity(c, 5);
    await kv.set(LEGACY_IDENTITY_KEY, old);
    expect(await net.ensureIdentity()).toEqual(old);
    expect(kv.map.has(LEGACY_IDENTITY_KEY)).toBe(false);
    expect(JSON.parse(kv.map.get(IDENTITY_KEY)!)).toEqual(old);
  });

  it('counts a stored value only with both private keys', async () => {
    const { kv, net } = setup({ crypto: () => null });
    await kv.set(IDENTITY_KEY, { publicKey: 'x', signPrivate: 'y' });
    expect(await net.ensureIdentity()).toBeNull(); // no cryptography: none made either
    expect(await net.makeCard('Shop')).toBeNull();
  });
});

describe('the relay queue and sending', () => {
  it('queues without a relay address and pushes the oldest out past the limit', async () => {
    const { kv, net, setAddress, relay } = setup();
    setAddress('');
    const them = await makeIdentity(c, 1);
    kv.map.set(QUEUE_KEY, JSON.stringify(Array.from({ length: MAX_QUEUED }, (_, i) => ({ id: 'old' + i, at: i, kind: 'order', ref: 'PO' + i, envelope: {}, tries: 0, lastError: null }))));
    const r = await net.queueForRelay({ doc: { no: 'PO501' }, to: them, kind: 'order', ref: 'PO501' });
    expect(r).toEqual({ ok: true, queued: 500, dropped: 1 });
    const q = await net.queued();
    expect(q[0]!.id).toBe('old1');
    expect(q[499]).toMatchObject({ id: expect.stringMatching(/^ob-\d+-500$/), ref: 'PO501', tries: 0, kind: 'order' });
    expect(await net.relaySend()).toEqual({ state: 'off', sent: 0, queued: 500 });
    expect(await net.relayCollect({ handle: () => true })).toMatchObject({ state: 'off' });
    expect(await net.relayStatus()).toMatchObject({ configured: false, queued: 500, oldest: 1 });
    expect(relay.log).toEqual([]);
    expect(await net.queueForRelay({ doc: {}, to: { address: them.address }, kind: 'order', ref: 'x' })).toEqual({ ok: false, reason: 'noKey' });
  });

  it('sends in order up to the limit, drops final refusals and counts tries', async () => {
    const { net, relay } = setup();
    const them = await makeIdentity(c, 1);
    for (const ref of ['PO1', 'PO2', 'PO3', 'PO4']) await net.queueForRelay({ doc: { no: ref }, to: them, kind: 'order', ref });
    expect(await net.relaySend({ limit: 1 })).toEqual({ state: 'queued', sent: 1, queued: 3 });
    const answers: RelayAnswer[] = [{ ok: true, value: { error: 'TOO_BIG' } }, { ok: true, value: { error: 'BUSY' } }, { ok: true, value: {} }];
    relay.answerPosts(() => answers.shift()!);
    expect(await net.relaySend()).toEqual({ state: 'unreachable', sent: 0, queued: 2 });
    expect((await net.queued()).map((e) => [e.ref, e.tries, e.lastError])).toEqual([['PO3', 1, 'BUSY'], ['PO4', 1, 'unknown']]);
    expect(await net.relayStatus()).toMatchObject({ configured: true, queued: 2, lastError: 'unknown' });
    relay.answerPosts(null);
    relay.setDown(true);
    expect(await net.relaySend()).toEqual({ state: 'unreachable', sent: 0, queued: 2 });
    expect((await net.queued())[0]).toMatchObject({ tries: 2, lastError: 'HTTP 503' });
    relay.setDown(false);
    expect(await net.relaySend()).toEqual({ state: 'sent', sent: 2, queued: 0 });
    expect(await net.relaySend()).toEqual({ state: 'sent', sent: 0, queued: 0 });
  });
});

describe('collecting', () => {
  it('files what opens, drops and acknowledges what is not ours, and leaves what the handler refuses', async () => {
    const shop = setup();
    const me = (await shop.net.ensureIdentity())!;
    const other = await makeIdentity(c, 9);
    const post = (env: Envelope) => shop.relay.post('https://relay.test/api/post', { envelope: env });
    await post(await sealEnvelope(c, { kind: 'vorn.delivery', no: 'D1' }, me, 1));
    await post(await sealEnvelope(c, { kind: 'vorn.delivery', no: 'D2' }, me, 2));
    // Addressed to this shop but sealed to another shop's key: never opens.
    await post(await sealEnvelope(c, { kind: 'x' }, { address: me.address, boxKey: other.boxKey }, 3));
    const seen: string[] = [];
    const r = await shop.net.relayCollect({ handle: (doc: any, meta) => { seen.push(doc.no + '@' + meta.at); return doc.no !== 'D2'; } });
    expect(r).toEqual({ state: 'sent', got: 3, filed: 1, left: 1, dropped: 1 });
    expect(seen).toEqual(['D1@101', 'D2@102']);
    expect(shop.relay.boxes.get(me.address)!.map((m) => m.id)).toEqual(['m2']);
    expect(shop.relay.log.filter((p) => p === '/api/ack')).toHaveLength(1);
  });

  it('says why it could not collect', async () => {
    const shop = setup();
    expect(await shop.net.relayCollect({ handle: () => true })).toMatchObject({ state: 'off', reason: 'noIdentity' });
    expect(await shop.net.loadIdentity()).toBeNull(); // collecting never makes one
    await shop.net.ensureIdentity();
    shop.relay.setDown(true);
    expect(await shop.net.relayCollect({ handle: () => true })).toMatchObject({ state: 'unreachable', got: 0 });
    shop.relay.setDown(false);
    // A relay whose nonce is not of the one accepted shape gets no proof.
    const odd = setup({ post: async (url) => (url.endsWith('/api/nonce') ? { ok: true, value: { nonce: '{"kind":"vorn.order"}' } } : { ok: false, error: 'x' }) });
    await odd.net.ensureIdentity();
    expect(await odd.net.relayCollect({ handle: () => true })).toMatchObject({ state: 'unreachable' });
  });
});

/** A sealer for these tests: the real one is the shop archive's. */
const plainSealer: Sealer = {
  seal: async (text, password) => ({ alg: 'test', password, data: text }),
  open: async (sealed: any, password) => (sealed.password !== password ? { ok: false, reason: 'password' } : { ok: true, text: sealed.data }),
};

describe('the recovery file', () => {
  it('moves the identity to another till, asking before it replaces a different one', async () => {
    const a = setup({ sealer: plainSealer });
    const id = (await a.net.ensureIdentity())!;
    expect(await a.net.saveRecovery('short')).toEqual({ ok: false, reason: 'weak' });
    const saved = await a.net.saveRecovery('long enough');
    if (!saved.ok) throw new Error('not saved');
    expect(saved.file).toMatchObject({ kind: 'vorn.identity', version: 1, address: id.address, createdAt: id.createdAt });
    const b = setup({ sealer: plainSealer });
    expect(await b.net.saveRecovery('long enough')).toEqual({ ok: false, reason: 'none' });
    const mine = (await b.net.ensureIdentity())!;
    const cases: Array<[unknown, string, boolean, unknown]> = [
      [{ kind: 'vorn.card' }, 'long enough', false, { ok: false, reason: 'malformed' }],
      [{ ...saved.file, sealed: undefined }, 'long enough', false, { ok: false, reason: 'malformed' }],
      [saved.file, 'long enough', false, { ok: false, reason: 'different', have: mine.address, incoming: id.address }],
      [saved.file, 'wrong one!', true, { ok: false, reason: 'password' }],
      [{ ...saved.file, sealed: { password: 'long enough', data: '{' } }, 'long enough', true, { ok: false, reason: 'corrupt' }],
      [{ ...saved.file, sealed: { password: 'long enough', data: '{"publicKey":"x"}' } }, 'long enough', true, { ok: false, reason: 'corrupt' }],
    ];
    for (const [file, pw, replace, want] of cases) expect(await b.net.restoreRecovery(file, pw, replace)).toEqual(want);
    expect(await b.net.loadIdentity()).toBe(mine);
    expect(await b.net.restoreRecovery(saved.file, 'long enough', true)).toEqual({ ok: true, address: id.address, createdAt: id.createdAt });
    expect(await b.net.loadIdentity()).toEqual(id);
    expect(JSON.parse(b.kv.map.get(IDENTITY_KEY)!)).toEqual(id);
    expect(await setup().net.restoreRecovery(saved.file, 'long enough')).toEqual({ ok: false, reason: 'unsupported' });
  });
});

describe('the recovery file, sealed as a shop archive is', () => {
  it('holds no key in the clear and opens only with its password', async () => {
    const { archiveSealer } = await import('./index');
    const a = setup({ sealer: archiveSealer });
    const id = (await a.net.ensureIdentity())!;
    const saved = await a.net.saveRecovery('کلیلی دوکان 2026');
    if (!saved.ok) throw new Error('not saved');
    const text = JSON.stringify(saved.file);
    expect(saved.file.sealed).toMatchObject({ alg: 'AES-GCM-256', kdf: 'PBKDF2-SHA-256', iterations: 600_000 });
    for (const secret of [id.signPrivate, id.boxPrivate]) expect(text).not.toContain(secret);
    const b = setup({ sealer: archiveSealer });
    expect(await b.net.restoreRecovery(saved.file, 'wrong password')).toEqual({ ok: false, reason: 'password' });
    expect(await b.net.restoreRecovery({ ...saved.file, sealed: { ...saved.file.sealed, iterations: 50_000 } }, 'x')).toEqual({ ok: false, reason: 'unsupported' });
    expect(await b.net.restoreRecovery(saved.file, 'کلیلی دوکان 2026')).toEqual({ ok: true, address: id.address, createdAt: id.createdAt });
  }, 30_000);
});
