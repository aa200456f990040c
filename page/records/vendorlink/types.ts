/*
 * What the till's vendor link tells the page, as the shell's "controlStatus"
 * and "controlCheckNow" answer it and the "control:status" event carries it.
 * The shell owns these records; the page only reads them, so every member is
 * read defensively (an older shell may leave one out).
 */

/** The shop this till belongs to on the vendor service. */
export interface StoreRef {
  id: string;
  name: string;
}

/** The uploader's state: how far the vendor's copy of the shop lags behind. */
export interface SyncStatus {
  /** Ops in the outbox when last counted. */
  pending: number;
  /** The last upload failed on the network or got an unusable answer. */
  offline: boolean;
  /** Uploads are paused after the service refused the till's token. */
  stopped: boolean;
  /** Last acknowledged upload, ms since the epoch; 0 before the first one of this run. */
  lastPushAt: number;
  /** Ops skipped as unsendable during this run. */
  dropped: number;
}

export interface Notice {
  kind: string;
  text: string;
}

export interface UpdateOffer {
  latest: string;
  minimum: string;
  url: string;
  notes: string;
  available: boolean;
  required: boolean;
}

export interface Contact {
  phone: string;
  whatsapp: string;
  text: string;
}

/** A command waiting for the page: a message to show or an edit to carry out. */
export interface UiCommand {
  id: string;
  kind: 'message' | 'edit' | string;
  text?: string;
  coll?: string;
  recordId?: string;
  /** Only for an edit of a "ls:" key-value entry: the setting's new value. */
  doc?: unknown;
}

export interface ControlStatus {
  bridge: true;
  off: boolean;
  enrolled: boolean;
  configError: '' | 'bad_server' | 'bad_key' | string;
  server: string;
  appVersion: string;
  deviceName: string;
  store: StoreRef | null;
  title: string;
  message: string;
  notice: Notice | null;
  update: UpdateOffer | null;
  contact: Contact | null;
  serverTime: number;
  checking: boolean;
  commands: UiCommand[];
  wipedAt: number;
  sync: SyncStatus;
}

/**
 * The held status: `undefined` while the first read is pending, `null`
 * without the link (no shell, or a shell without the vendor link).
 */
export type HeldStatus = ControlStatus | null | undefined;

/**
 * What the link's background jobs (status keeping, the edit walk, the
 * journal summary, the first copy of settings) are given, so tests drive
 * them with a fake shell and a fake clock instead of real time.
 */
export interface LinkDeps {
  /** Calls a shell channel; resolves to its answer or rejects. */
  call: (channel: string, ...args: unknown[]) => Promise<unknown>;
  /** The status as last held. */
  status: () => HeldStatus;
  /** The page's boot has completed (the adapter is ready, the shop is open). */
  booted: () => boolean;
  /** Training mode: the link shows nothing. */
  training: () => boolean;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

/** Every job answers a stop function so the frame (and tests) can end it. */
export type Stop = () => void;
