/*
 * The shop's side of the supplier network: its identity (made once, kept
 * in this till's key-value data under a device-local key), cards, the
 * relay queue and the exchange with the relay, and the recovery file.
 *
 * Why the identity is device-local: every other key-value write travels
 * to the vendor's cloud copy through the store's outbox. A key under the
 * "device:" prefix is kept out of the outbox and out of the full copy by
 * the store itself, so the private keys leave the till only sealed with a
 * password (the recovery file, the shop archive).
 *
 * Nothing here waits on the relay in the till's way: callers run it in the
 * background, and an unreachable relay leaves the queue as it was.
 */
import { canonicalText } from './canon';
import { isIdentity, makeCard, makeIdentity, openEnvelope, proveAddress, readCard, sealEnvelope, addressOf, type Cryptoish } from './keys';
import type {
  Card, CollectResult, Envelope, Identity, QueueEntry, RecoveryFile, RelayAnswer, RelayStatus, RestoreOutcome, SendResult,
} from './types';

export const IDENTITY_KEY = 'device:identity';
/** Where pages before the device-local key kept it; moved on first read. */
export const LEGACY_IDENTITY_KEY = 'identity';
export const QUEUE_KEY = 'outbox';
export const MAX_QUEUED = 500;

export interface KeyValue {
  get<T = unknown>(key: string): Promise<T | null>;
  set<T>(key: string, value: T): Promise<T>;
  del(key: string): Promise<unknown>;
}

/** Password sealing of a text (the shop archive's sealed body). */
export interface Sealer {
  seal(text: string, password: string): Promise<Record<string, unknown>>;
  /** The plaintext, or the reason it cannot be had: "unsupported", "corrupt", "password". */
  open(sealed: unknown, password: string): Promise<{ ok: true; text: string } | { ok: false; reason: 'unsupported' | 'corrupt' | 'password' }>;
}

export interface NetworkDeps {
  kv: KeyValue;
  crypto: () => Cryptoish | null;
  now: () => number;
  /** The relay's address; "" means the relay is off. */
  relayAddress: () => string;
  /** Posts `body` as JSON to `url`; the relay's answer or the error it became. */
  post: (url: string, body: unknown) => Promise<RelayAnswer>;
  sealer?: Sealer;
}

export type Handle = (doc: unknown, meta: { id: string; at: number }) => Promise<boolean | void> | boolean | void;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function errorOf(a: RelayAnswer): string | null {
  if (!a.ok) return a.error || 'unknown';
  const v = a.value as { error?: unknown } | null;
  return v && typeof v === 'object' && typeof v.error === 'string' && v.error ? v.error : null;
}

export function createNetwork(deps: NetworkDeps) {
  let held: Identity | null = null;
  let making: Promise<Identity | null> | null = null;
  // Queue writes run one after another, so an order queued while a send
  // is under way is never lost to the send's write of what remains.
  let queueLock: Promise<unknown> = Promise.resolve();
  function withQueue<T>(fn: () => Promise<T>): Promise<T> {
    const run = queueLock.then(fn, fn);
    queueLock = run.catch(() => {});
    return run;
  }

  async function readQueue(): Promise<QueueEntry[]> {
    const q = await deps.kv.get<QueueEntry[]>(QUEUE_KEY);
    return Array.isArray(q) ? q : [];
  }

  async function loadIdentity(): Promise<Identity | null> {
    if (held) return held;
    const v = await deps.kv.get(IDENTITY_KEY);
    if (isIdentity(v)) return (held = v);
    const old = await deps.kv.get(LEGACY_IDENTITY_KEY);
    if (isIdentity(old)) {
      // Moved off the uploaded key: the write lands first, so a failure
      // in between leaves the identity in both places, never in neither.
      await deps.kv.set(IDENTITY_KEY, old);
      await deps.kv.del(LEGACY_IDENTITY_KEY);
      return (held = old);
    }
    return null;
  }

  async function ensureIdentity(): Promise<Identity | null> {
    const have = await loadIdentity();
    if (have) return have;
    const c = deps.crypto();
    if (!c) return null;
    making ??= (async () => {
      try {
        const id = await makeIdentity(c, deps.now());
        await deps.kv.set(IDENTITY_KEY, id);
        return (held = id);
      } finally {
        making = null;
      }
    })();
    return making;
  }

  function relayUrl(path: string): string {
    return deps.relayAddress().replace(/\/+$/, '') + path;
  }

  async function proof(id: Identity): Promise<{ publicKey: string; nonce: string; sig: string } | null> {
    const a = await deps.post(relayUrl('/api/nonce'), {});
    if (!a.ok) return null;
    const nonce = (a.value as { nonce?: unknown } | null)?.nonce;
    return proveAddress(deps.crypto(), id, nonce);
  }

  return {
    loadIdentity,
    ensureIdentity,

    /** Drops what is held in memory (a restored archive brings another identity). */
    forget(): void {
      held = null;
    },

    async makeCard(shopName: string) {
      const id = await ensureIdentity();
      return id ? makeCard(id, shopName) : null;
    },

    readCard: (text: string) => readCard(deps.crypto(), text),

    /** The address a company's card key gives (for sealing to it), or null. */
    async addressOfKey(publicKey: unknown): Promise<string | null> {
      const c = deps.crypto();
      if (!c || typeof publicKey !== 'string' || !publicKey) return null;
      try { return await addressOf(c, publicKey); } catch { return null; }
    },

    async queueForRelay(input: { doc: unknown; to: Partial<Card>; kind: 'order'; ref: string }): Promise<{ ok: true; queued: number; dropped: number } | { ok: false; reason: 'noKey' }> {
      if (!input.to?.address || !input.to.boxKey) return { ok: false, reason: 'noKey' };
      const at = deps.now();
      const envelope = await sealEnvelope(deps.crypto(), input.doc, input.to, at);
      return withQueue(async () => {
        const q = await readQueue();
        q.push({ id: `ob-${at}-${q.length}`, at, kind: input.kind, ref: input.ref, envelope, tries: 0, lastError: null });
        const dropped = Math.max(0, q.length - MAX_QUEUED);
        const kept = q.slice(dropped);
        await deps.kv.set(QUEUE_KEY, kept);
        return { ok: true as const, queued: kept.length, dropped };
      });
    },

    async relaySend(opts: { limit?: number } = {}): Promise<SendResult> {
      const limit = opts.limit ?? 50;
      if (!deps.relayAddress()) return { state: 'off', sent: 0, queued: (await readQueue()).length };
      return withQueue(async () => {
        const q = await readQueue();
        if (q.length === 0) return { state: 'sent' as const, sent: 0, queued: 0 };
        const kept: QueueEntry[] = [];
        let sent = 0;
        let tried = 0;
        for (const e of q) {
          if (tried >= limit) { kept.push(e); continue; }
          tried++;
          let answer: RelayAnswer;
          try {
            answer = await deps.post(relayUrl('/api/post'), { envelope: e.envelope });
          } catch (err) {
            answer = { ok: false, error: messageOf(err) };
          }
          const err = errorOf(answer);
          const id = answer.ok ? (answer.value as { id?: unknown } | null)?.id : undefined;
          if (!err && id !== undefined && id !== null && id !== '') { sent++; continue; }
          if (err === 'SHAPE' || err === 'TOO_BIG') continue;
          kept.push({ ...e, tries: (Number(e.tries) || 0) + 1, lastError: err ?? 'unknown' });
        }
        await deps.kv.set(QUEUE_KEY, kept);
        const state = kept.length === 0 ? 'sent' : sent === 0 ? 'unreachable' : 'queued';
        return { state, sent, queued: kept.length };
      });
    },

    async relayCollect(opts: { handle: Handle; since?: number; limit?: number }): Promise<CollectResult> {
      const none = { got: 0, filed: 0, left: 0, dropped: 0 };
      if (!deps.relayAddress()) return { state: 'off', ...none };
      const id = await loadIdentity();
      if (!id) return { state: 'off', reason: 'noIdentity', ...none };
      const first = await proof(id);
      if (!first) return { state: 'unreachable', ...none };
      const a = await deps.post(relayUrl('/api/collect'), { ...first, since: opts.since ?? 0 });
      const messages = a.ok ? (a.value as { messages?: unknown } | null)?.messages : undefined;
      if (!Array.isArray(messages)) return { state: 'unreachable', ...none, lastError: errorOf(a) ?? 'unknown' };
      const acks: unknown[] = [];
      let filed = 0;
      let dropped = 0;
      for (const m of messages.slice(0, opts.limit ?? 50) as Array<{ id?: unknown; env?: unknown; at?: unknown }>) {
        const opened = await openEnvelope(deps.crypto(), m?.env, id.boxPrivate);
        if (!opened.ok) {
          if (opened.reason === 'cannotOpen' || opened.reason === 'notOurs') { acks.push(m?.id); dropped++; }
          continue;
        }
        try {
          const kept = await opts.handle(opened.doc, { id: String(m.id), at: Number(m.at) || deps.now() });
          if (kept !== false) { acks.push(m.id); filed++; }
        } catch {
          // left on the relay: the next collection tries again
        }
      }
      if (acks.length) {
        const again = await proof(id);
        if (again) await deps.post(relayUrl('/api/ack'), { ...again, ids: acks });
      }
      return { state: 'sent', got: messages.length, filed, left: messages.length - acks.length, dropped };
    },

    async relayStatus(): Promise<RelayStatus> {
      const q = await readQueue();
      return {
        configured: deps.relayAddress() !== '',
        queued: q.length,
        oldest: q.length ? Number(q[0]!.at) : null,
        lastError: q.length ? q[q.length - 1]!.lastError ?? null : null,
      };
    },

    queued: readQueue,

    async saveRecovery(password: string): Promise<{ ok: true; file: RecoveryFile } | { ok: false; reason: 'weak' | 'none' | 'unsupported' }> {
      if (typeof password !== 'string' || password.length < 8) return { ok: false, reason: 'weak' };
      const id = await loadIdentity();
      if (!id) return { ok: false, reason: 'none' };
      if (!deps.sealer || !deps.crypto()) return { ok: false, reason: 'unsupported' };
      const sealed = await deps.sealer.seal(JSON.stringify(id), password);
      return { ok: true, file: { kind: 'vorn.identity', version: 1, address: id.address, createdAt: id.createdAt, sealedAt: deps.now(), sealed } };
    },

    async restoreRecovery(file: unknown, password: string, replace = false): Promise<RestoreOutcome> {
      const c = deps.crypto();
      if (!c || !deps.sealer) return { ok: false, reason: 'unsupported' };
      const f = file as Partial<RecoveryFile> | null;
      if (!f || typeof f !== 'object' || f.kind !== 'vorn.identity' || !f.sealed || typeof f.sealed !== 'object') return { ok: false, reason: 'malformed' };
      const have = await loadIdentity();
      if (have && !replace && typeof f.address === 'string' && f.address !== have.address) {
        return { ok: false, reason: 'different', have: have.address, incoming: f.address };
      }
      const opened = await deps.sealer.open(f.sealed, password);
      if (!opened.ok) return { ok: false, reason: opened.reason };
      let rec: unknown;
      try { rec = JSON.parse(opened.text); } catch { return { ok: false, reason: 'corrupt' }; }
      if (!isIdentity(rec) || typeof (rec as Identity).boxKey !== 'string') return { ok: false, reason: 'corrupt' };
      let address: string;
      try { address = await addressOf(c, rec.publicKey); } catch { return { ok: false, reason: 'corrupt' }; }
      if (have && !replace && address !== have.address) return { ok: false, reason: 'different', have: have.address, incoming: address };
      const restored: Identity = { ...rec, version: 1, address, createdAt: Number(rec.createdAt) || deps.now() };
      await deps.kv.set(IDENTITY_KEY, restored);
      held = restored;
      return { ok: true, address, createdAt: restored.createdAt };
    },
  };
}

export type Network = ReturnType<typeof createNetwork>;

/** The text a document file holds: its JSON with two-space indentation. */
export function docFileText(doc: unknown): string {
  return JSON.stringify(doc, null, 2) + '\n';
}

export { canonicalText, type Envelope };
