/*
 * Key-value migrations, run at boot. Each step takes a value from one schema
 * version to the next; values are written back in the current envelope.
 */
import { migrateLedgerIds } from './ledger';
import { KV_SCHEMA_VERSION, versionOf, unwrap, type Persist } from './persist';

export { migrateLedgerIds };

export const MIGRATED_KEYS = ['journal', 'ledger', 'parkedTabs', 'buyingDraft'] as const;

type Step = (key: string, value: unknown, deviceId: string) => unknown;

const STEPS: Record<number, Step> = {
  0: (_key, value) => value,
  1: (key, value, deviceId) => (key === 'ledger' ? migrateLedgerIds(value, deviceId) : value),
};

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

/** Migrates every known key below the current version; returns the keys written back. */
export async function runMigrations(p: Persist, deviceId: string): Promise<string[]> {
  const migrated: string[] = [];
  for (const key of MIGRATED_KEYS) {
    const blob = await p.getBlob(key);
    if (blob === null || blob === undefined) continue;
    const from = versionOf(blob);
    if (from >= KV_SCHEMA_VERSION) continue;
    await p.set(key, migrateValue(key, unwrap(blob), from, deviceId));
    migrated.push(key);
  }
  return migrated;
}
