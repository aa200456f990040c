/*
 * Boot of the data layer, once per page start: migrate key-value data, load
 * a restored archive or seed, start the modules that keep state across the
 * session, adopt browser-kept data, verify the journal and tell the shell.
 */
import type { SeedInfo, SeedUser } from './adapter';
import { shellChannel } from './bridge';
import { isCollection } from './collections';
import { hooks, type ChainState } from './hooks';
import { deviceId } from './ids';
import { activeAdapter } from './io';
import { runMigrations } from './migrations';
import { startSettingsMirror } from './mirror';
import { KV_SCHEMA_VERSION, persist } from './persist';
import { isPlainObject } from './values';

export interface BootInfo {
  adapter: string;
  mode: string;
  seed: SeedInfo;
  migrated: string[];
  adopted: string[] | null;
  chain: ChainState | null;
  schemaVersion: number;
}

let last: BootInfo | null = null;

/** The collections of a restored archive, or null when it holds none. */
function archivedCollections(value: unknown): Record<string, any[]> | null {
  const source = isPlainObject(value) && isPlainObject(value.collections) ? value.collections : value;
  if (!isPlainObject(source)) return null;
  const names = Object.keys(source).filter((k) => isCollection(k) && Array.isArray(source[k]));
  return names.length > 0 ? (source as Record<string, any[]>) : null;
}

export async function bootAdapter(mode = 'demo', users: SeedUser[] = []): Promise<BootInfo> {
  startSettingsMirror();
  const migrated = await runMigrations(persist, deviceId());
  const adapter = activeAdapter();
  let seed: SeedInfo;
  const archive = adapter.load ? archivedCollections(await persist.get('archive')) : null;
  if (adapter.load && archive) seed = await adapter.load(archive);
  else seed = await adapter.seed(mode, users);
  await hooks().startShifts();
  await hooks().startParkedTabs();
  const adopted = await persist.adoptLocal();
  const chain = await hooks().verifyChain();
  // Without an answer the shell learns the chain state again with the next report.
  await shellChannel('controlJournal', chain);
  last = { adapter: adapter.name, mode, seed, migrated, adopted, chain, schemaVersion: KV_SCHEMA_VERSION };
  return last;
}

/** The boot information of this start, or null before boot. */
export function lastBoot(): BootInfo | null {
  return last;
}
