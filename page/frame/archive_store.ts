/*
 * Where a shop archive's body comes from and goes to.
 *
 * Under the till's shell the body is the store itself: every record of every
 * collection (voided ones too) and every key-value entry, read out by the
 * shell in chunks and written back by it in one transaction after a
 * snapshot backup. A body of tens of megabytes therefore never becomes page
 * objects: it stays bytes, which the page only seals and opens.
 *
 * In a plain browser (and in tests) the records live in an in-memory
 * adapter, so the body is built from the adapter's lists and `persist`, and
 * a restore keeps the collections under the "archive" key for the next
 * start to load.
 */
import type { Adapter, Rec } from '../data/adapter';
import { COLLECTIONS, isCollection } from '../data/collections';
import { isEnvelope, unwrap, type Persist } from '../data/persist';
import { isPlainObject } from '../data/values';

export const ARCHIVE_KEY = 'archive';

/** What a body holds, as counted without keeping it as objects. */
export interface Outline {
  collections: Record<string, number>;
  blobs: string[];
  device: Record<string, string>;
  shopKeys: { modules?: string };
}

export type Step = 'reading' | 'sealing' | 'writing' | 'saving';
export type Progress = (step: Step, done: number, total: number) => void;

/** A body staged for a restore: counted, not yet written. */
export interface Staged {
  outline: Outline;
  /** Writes the body; `origin` is what the memory store keeps beside the collections. */
  apply(origin: { savedAt: number | null; restoredFrom: string | null }, progress?: Progress): Promise<AppliedBody>;
  /** Lets the staged body go (the user stepped back). */
  cancel(): Promise<void>;
}

export interface AppliedBody {
  records: number;
  blobs: number;
  /** The shell's snapshot of the store as it was, when there is a shell. */
  backup: { file: string; bytes: number } | null;
}

export interface ArchiveStore {
  /** The adapter's name, written into the file. */
  readonly adapter: string;
  dump(device: Record<string, string>, shopKeys: { modules?: string }, progress?: Progress): Promise<{ body: Uint8Array<ArrayBuffer>; collections: Record<string, number>; blobs: string[] }>;
  /** Stages a body; throws ARCHIVE_NOT_ARCHIVE when it is not one. */
  stage(body: Uint8Array<ArrayBuffer>, progress?: Progress): Promise<Staged>;
}

const encoder = new TextEncoder();

function textMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isPlainObject(v)) return out;
  for (const [k, x] of Object.entries(v)) if (typeof x === 'string') out[k] = x;
  return out;
}

function shopKeysOf(v: unknown): { modules?: string } {
  return isPlainObject(v) && typeof v.modules === 'string' ? { modules: v.modules } : {};
}

/** Reads a plain body's text into an outline and its parts; ARCHIVE_NOT_ARCHIVE when it is not one. */
export function readBody(body: unknown): { outline: Outline; collections: Record<string, Rec[]>; blobs: Record<string, unknown> } {
  if (!isPlainObject(body) || !isPlainObject(body.collections)) throw new Error('ARCHIVE_NOT_ARCHIVE');
  const collections: Record<string, Rec[]> = {};
  const counts: Record<string, number> = {};
  for (const [name, list] of Object.entries(body.collections)) {
    if (!isCollection(name) || !Array.isArray(list)) continue;
    collections[name] = list as Rec[];
    if (list.length > 0) counts[name] = list.length;
  }
  const blobs: Record<string, unknown> = {};
  if (isPlainObject(body.blobs)) for (const [k, v] of Object.entries(body.blobs)) if (k !== ARCHIVE_KEY) blobs[k] = v;
  return {
    outline: { collections: counts, blobs: Object.keys(blobs), device: textMap(body.device), shopKeys: shopKeysOf(body.shopKeys) },
    collections,
    blobs,
  };
}

/** The in-memory adapters' archive: lists and `persist`, restored under the "archive" key. */
export function memoryArchiveStore(adapter: Adapter, kv: Persist): ArchiveStore {
  return {
    adapter: adapter.name,
    async dump(device, shopKeys, progress) {
      const collections: Record<string, Rec[]> = {};
      const counts: Record<string, number> = {};
      let n = 0;
      for (const c of COLLECTIONS) {
        const rows = await adapter.list(c, { includeVoided: true });
        collections[c] = rows;
        if (rows.length > 0) counts[c] = rows.length;
        progress?.('reading', ++n, COLLECTIONS.length);
      }
      const blobs: Record<string, unknown> = {};
      for (const k of (await kv.keys()).sort()) if (k !== ARCHIVE_KEY) blobs[k] = await kv.getBlob(k);
      const body = encoder.encode(JSON.stringify({ collections, blobs, device, shopKeys }));
      return { body, collections: counts, blobs: Object.keys(blobs) };
    },
    async stage(bytes) {
      let parsed: unknown;
      try {
        parsed = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
      } catch {
        throw new Error('ARCHIVE_NOT_ARCHIVE');
      }
      const { outline, collections, blobs } = readBody(parsed);
      return {
        outline,
        async apply(origin, progress) {
          const keys = Object.keys(blobs);
          let done = 0;
          for (const k of keys) {
            // Kept as the file holds it: an envelope is unwrapped and wrapped again by set.
            const v = blobs[k];
            await kv.set(k, isEnvelope(v) ? unwrap(v) : v);
            progress?.('writing', ++done, keys.length + 1);
          }
          await kv.set(ARCHIVE_KEY, { collections, savedAt: origin.savedAt, restoredFrom: origin.restoredFrom });
          progress?.('writing', keys.length + 1, keys.length + 1);
          const records = Object.values(collections).reduce((s, l) => s + l.length, 0);
          return { records, blobs: keys.length, backup: null };
        },
        async cancel() {},
      };
    },
  };
}

/** How the page reaches the shell's archive channels (the bridge adapter's pass-through). */
export interface ArchiveShell {
  archiveExport(device: unknown, shopKeys: unknown): Promise<unknown>;
  archiveRead(index: number): Promise<unknown>;
  archivePut(index: number, text: string): Promise<unknown>;
  archiveStage(): Promise<unknown>;
  archiveApply(): Promise<unknown>;
  archiveCancel(): Promise<unknown>;
}

/** Bytes of the plain body the page hands the shell in one call. */
export const PUT_CHUNK = 4 << 20;

function answer<T>(v: unknown): T {
  if (isPlainObject(v) && typeof v.error === 'string') throw new Error(v.error);
  if (isPlainObject(v) && v.unbound === true) throw new Error('BRIDGE_UNBOUND');
  return v as T;
}

/** The shell's archive: the store's own records and key-value data. */
export function shellArchiveStore(shell: ArchiveShell): ArchiveStore {
  return {
    adapter: 'bridge',
    async dump(device, shopKeys, progress) {
      const head = answer<{ bytes: number; chunks: number; collections: Record<string, number>; blobs: string[] }>(
        await shell.archiveExport(device, shopKeys));
      const body = new Uint8Array(head.bytes);
      let at = 0;
      try {
        for (let i = 0; i < head.chunks; i++) {
          const text = answer<string>(await shell.archiveRead(i));
          if (typeof text !== 'string') throw new Error('ARCHIVE_CHUNK:' + i);
          const r = encoder.encodeInto(text, body.subarray(at));
          if (r.read !== text.length) throw new Error('ARCHIVE_CHUNK:' + i);
          at += r.written;
          progress?.('reading', i + 1, head.chunks);
        }
      } catch (e) {
        await shell.archiveCancel().catch(() => undefined);
        throw e;
      }
      if (at !== head.bytes) throw new Error('ARCHIVE_CHUNK:size');
      return { body, collections: head.collections ?? {}, blobs: head.blobs ?? [] };
    },
    async stage(bytes, progress) {
      const total = Math.max(1, Math.ceil(bytes.length / PUT_CHUNK));
      // A streaming decoder keeps a character cut by a chunk's end for the next chunk.
      const decoder = new TextDecoder('utf-8', { fatal: true });
      try {
        for (let i = 0; i < total; i++) {
          const end = Math.min(bytes.length, (i + 1) * PUT_CHUNK);
          let text: string;
          try {
            text = decoder.decode(bytes.subarray(i * PUT_CHUNK, end), { stream: end < bytes.length });
          } catch {
            throw new Error('ARCHIVE_NOT_ARCHIVE');
          }
          answer(await shell.archivePut(i, text));
          progress?.('writing', i + 1, total);
        }
        const raw = answer<Record<string, unknown>>(await shell.archiveStage());
        const outline: Outline = {
          collections: (isPlainObject(raw.collections) ? raw.collections : {}) as Record<string, number>,
          blobs: Array.isArray(raw.blobs) ? raw.blobs.map(String) : [],
          device: textMap(raw.device),
          shopKeys: shopKeysOf(raw.shopKeys),
        };
        return {
          outline,
          async apply() {
            const r = answer<{ records: number; blobs: number; backup?: { file?: string; bytes?: number } }>(await shell.archiveApply());
            return {
              records: Number(r.records) || 0,
              blobs: Number(r.blobs) || 0,
              backup: r.backup ? { file: String(r.backup.file ?? ''), bytes: Number(r.backup.bytes) || 0 } : null,
            };
          },
          async cancel() {
            await shell.archiveCancel();
          },
        };
      } catch (e) {
        await shell.archiveCancel().catch(() => undefined);
        throw e;
      }
    },
  };
}
