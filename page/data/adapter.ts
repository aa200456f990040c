/*
 * The data adapter: one fixed set of asynchronous operations over the named
 * collections. Three adapters implement it (bridge, mock, training); the page
 * reaches the active one through `io` (io.ts).
 */
import type { CollectionName } from './collections';

export type Rec = Record<string, any>;

export type SortSpec = string | [string, ('asc' | 'desc')?];

export interface Query {
  /** Field name (may address nested members, a.b or items[0].id) to the allowed values. */
  in?: Record<string, unknown[]>;
  /** Field name to the one required value. Values compare as text, as the store does. */
  eq?: Record<string, unknown>;
  sort?: SortSpec;
  limit?: number;
  offset?: number;
  includeVoided?: boolean;
  /** Works only in memory; the bridge adapter drops it with a warning. */
  where?: (record: Rec) => boolean;
}

export interface Delta { id: string; field: string; by: number }
export interface IncrementResult { id?: string; field?: string; from: number | null; to: number | null }

/**
 * One operation of a batch; the batch is one transaction. An update with
 * `expect` is conditional: each member named must still hold the value given
 * (a unit's status as it was read), or the whole batch fails with
 * "CHANGED:" + collection + ":" + id + ":" + member and writes nothing.
 * `dataWrite` and `dataDel` change key-value data (as `persist` does) in the
 * same transaction as the records.
 */
export type BatchOp =
  | { op: 'create'; name: CollectionName; dto: Rec; prefix?: string }
  | { op: 'update'; name: CollectionName; id: string; patch: Rec; expect?: Rec }
  | { op: 'increment'; name: CollectionName; deltas: Delta[] }
  | { op: 'dataWrite'; key: string; value: unknown }
  | { op: 'dataDel'; key: string };

/** The stamp every write carries (see stamp.ts). */
export interface Stamp {
  userId: string | null;
  userName: string | null;
  shiftId: string | null;
  siteId: string;
  shopId: string;
  deviceId: string;
  at: number;
}

export interface SeedRoot { schemaVersion: number; generatedAt: number }

export interface SeedInfo {
  mode: string;
  at: number;
  root: SeedRoot | null;
  seeded?: number;
  skipped?: string[];
}

export interface SeedUser { id: string; name: string; role?: string; preset?: string }

export interface Adapter {
  readonly name: 'bridge' | 'mock' | 'training';
  readonly training: boolean;
  readonly durable: boolean;

  list<T extends Rec = Rec>(collection: CollectionName, query?: Query): Promise<T[]>;
  get<T extends Rec = Rec>(collection: CollectionName, id: string): Promise<T | null>;
  getMany<T extends Rec = Rec>(collection: CollectionName, ids: string[]): Promise<T[]>;
  create<T extends Rec = Rec>(collection: CollectionName, record: Rec, prefix?: string): Promise<T>;
  update<T extends Rec = Rec>(collection: CollectionName, id: string, patch: Rec): Promise<T>;
  void<T extends Rec = Rec>(collection: CollectionName, id: string, reason: string, stamp: Partial<Stamp> | null): Promise<T>;
  count(collection: CollectionName): Promise<number>;
  increment(collection: CollectionName, deltas: Delta[]): Promise<IncrementResult[]>;
  batch(ops: BatchOp[]): Promise<unknown[]>;
  nextSeq(collection: CollectionName, field?: string, prefix?: string): Promise<string>;
  seed(mode: string, users?: SeedUser[]): Promise<SeedInfo>;
  seedInfo(): SeedInfo | null;

  /** In-memory adapters only. */
  load?(collections: Record<string, Rec[]>): Promise<SeedInfo>;
  _collections?(): string[];
  /** Training adapter only. */
  guard?(key: string): void;
  refuses?(key: string): boolean;
}

/** The shell's non-store channels the bridge adapter forwards unchanged. */
export const PASS_THROUGH = [
  'print', 'printHtml', 'listPrinters', 'printerDevices', 'printerAdd', 'openDrawer', 'appInfo', 'fetchText', 'relayPost',
  'openExternal', 'remoteStatus', 'remoteStart', 'remoteStop', 'remoteRotate', 'remoteForget',
  'remotePublish', 'controlStatus', 'controlCheckNow', 'controlJournal', 'controlAck',
  'controlEdit', 'controlPinSetup', 'controlOn', 'windowMinimise', 'windowToggleMaximise',
  'windowIsMaximised', 'windowClose', 'windowOpaque', 'windowReady', 'dataRead', 'dataWrite',
  'dataKeys', 'dataDel', 'backup', 'archiveExport', 'archiveRead', 'archivePut', 'archiveStage',
  'archiveApply', 'archiveCancel',
] as const;

export type PassThroughName = (typeof PASS_THROUGH)[number];

/** Answer of a pass-through channel whose shell side is missing. */
export interface Unbound { readonly unbound: true }

export type PassThrough = { [K in PassThroughName]: (...args: unknown[]) => any };

/** The bridge adapter: the store operations plus the shell's other channels. */
export type BridgeAdapter = Adapter & PassThrough;
