/*
 * Key-value migrations, run at boot. Each step takes a value from one schema
 * version to the next; values are written back in the current envelope.
 *
 * The journal and the drawer ledger are not written back under their old
 * keys: once their values are brought up to date they are moved into
 * segments (seglog.ts), in an order that is safe to interrupt and repeat.
 */
import { convertJournal, type JournalEntry } from './journal';
import { convertLedger, migrateLedgerIds, type Movement } from './ledger';
import { KV_SCHEMA_VERSION, versionOf, unwrap } from './persist';

export { migrateLedgerIds };

export const MIGRATED_KEYS = ['journal', 'ledger', 'parkedTabs', 'buyingDraft'] as const;

type Step = (key: string, value: unknown, deviceId: string) => unknown;

const STEPS: Record<number, Step> = {
  0: (_key, value) => value,
  1: (key, value, deviceId) => (key === 'ledger' ? migrateLedgerIds(value, deviceId) : value),
  // The journal and the ledger change form rather than value (see runMigrations).
  2: (_key, value) => value,
};

export interface MigrationStore {
  get(key: string): Promise<unknown>;
  getBlob(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  del(key: string): Promise<unknown>;
}

/** Takes `value` from schema `from` to the current one; a missing step fails. */
export function migrateValue(key: string, value: unknown, from: number, deviceId: string): unknown {
  let v = value;
  for (let version = from; version < KV_SCHEMA_VERSION; version += 1) {
    const step = Object.prototype.hasOwnProperty.call(STEPS, version) ? STEPS[version] : undefined;
    if (!step) throw new Error('no migration from schema ' + version);
    v = step(key, v, deviceId);
  }
  return v;
}

/**
 * Migrates every known key below the current version, and moves a journal
 * or ledger still held as one value into segments (whatever its version:
 * the old key is only ever present in the old form). Returns the keys
 * migrated.
 */
export async function runMigrations(p: MigrationStore, deviceId: string): Promise<string[]> {
  const migrated: string[] = [];
  for (const key of MIGRATED_KEYS) {
    const blob = await p.getBlob(key);
    if (blob === null || blob === undefined) continue;
    const from = versionOf(blob);
    if (key === 'journal' || key === 'ledger') {
      const value = migrateValue(key, unwrap(blob), Math.min(from, KV_SCHEMA_VERSION), deviceId);
      const items = Array.isArray(value) ? value : [];
      const outcome = key === 'journal'
        ? await convertJournal(p, undefined, items as JournalEntry[])
        : await convertLedger(p, deviceId, undefined, items as Movement[]);
      if (outcome === 'converted' || outcome === 'retired') migrated.push(key);
      continue;
    }
    if (from >= KV_SCHEMA_VERSION) continue;
    await p.set(key, migrateValue(key, unwrap(blob), from, deviceId));
    migrated.push(key);
  }
  return migrated;
}
