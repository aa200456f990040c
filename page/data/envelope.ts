/*
 * The envelope every key-value value is stored in: the key-value schema
 * version beside the data, so a later page can tell old shapes and migrate
 * them. Readers accept bare values too (older pages wrote them so). Kept
 * apart from persist.ts so the bridge adapter, which persist.ts uses, can
 * wrap a batch's key-value writes the same way.
 */
import { isPlainObject } from './values';

/**
 * 3: the journal and the drawer ledger moved from one value each into
 * segments (journal.seg.*, ledger.seg.*) named by their anchors.
 */
export const KV_SCHEMA_VERSION = 3;
export const IDB_NAME = 'vorn';
export const IDB_STORE = 'kv';

export interface Envelope { schemaVersion: number; data: unknown; writtenAt: null }

export function wrap(value: unknown): Envelope {
  return { schemaVersion: KV_SCHEMA_VERSION, data: value, writtenAt: null };
}

export function isEnvelope(blob: unknown): blob is Envelope {
  return isPlainObject(blob) && typeof blob.schemaVersion === 'number' && 'data' in blob;
}

/** The value inside an envelope, or a bare value as it is. */
export function unwrap(blob: unknown): unknown {
  const v = isEnvelope(blob) ? blob.data : blob;
  return v === undefined ? null : v;
}

/** The schema version of a stored value; a bare value counts as 0. */
export function versionOf(blob: unknown): number {
  return isEnvelope(blob) ? blob.schemaVersion : 0;
}
