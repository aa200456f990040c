/*
 * The shop archive: a password-sealed file of the whole shop, made on the
 * data screen and restored on this till or a fresh one.
 *
 * The file is JSON: a readable header (which shop, when, by whom, how much)
 * and a sealed body (records, key-value data, device settings). Reading a
 * file goes through its checks in a fixed order and answers the first
 * reason it fails with, changing nothing; restoring replaces the shop's data
 * and restarts the page. The body's source and destination are the
 * ArchiveStore (the till's store under the shell, memory otherwise).
 */
import type { Adapter } from '../data/adapter';
import { now as clockNow } from '../data/clock';
import { COLLECTIONS } from '../data/collections';
import { DEVICE_ID_KEY, DEVICE_NAME_KEY, deviceId, SHOP_ID_KEY } from '../data/ids';
import { KV_SCHEMA_VERSION } from '../data/persist';
import { SEAL_MIN_PASSWORD, canSeal, passwordLength, seal, unseal, type Sealed } from '../data/seal';
import type { ActionContext } from '../data/stamp';
import { localStore, type KeyStore } from '../data/storage';
import { SETTINGS_KEY } from '../data/settings';
import { isPlainObject } from '../data/values';
import { safeFileName } from '../kit/file';
import { LAST_BACKUP_KEY, type LastBackup } from './demo_data';
import { ARCHIVE_KEY, memoryArchiveStore, shellArchiveStore, type ArchiveShell, type ArchiveStore, type Outline, type Progress, type Staged } from './archive_store';
import type { Persist } from '../data/persist';

export const ARCHIVE_KIND = 'kestrovadesk-archive';
/** Files of the older kind are read too. */
const KINDS: ReadonlySet<string> = new Set([ARCHIVE_KIND, 'vorn-market-archive']);
export const ARCHIVE_VERSION = 3;
export const APP_NAME = 'kestrova-ui';
export const ARCHIVE_APP_VERSION = '1.0.3';

/**
 * The device settings a file carries, and the only local keys a restore
 * writes: anything else under `device` in a file is ignored, so a file can
 * never switch on a developer setting or plant another key.
 */
export const DEVICE_KEYS = [
  SETTINGS_KEY, 'vorn-users', 'vorn-account-types', 'vorn-current-user-id', 'vorn-theme', 'vorn-lang', 'vorn-device-name',
] as const;

/** The fixed warning written into every file. */
export const ARCHIVE_NOTE =
  'ئەم فایلە هەموو داتاکانی دوکانەکەی تێدایە، لەگەڵ هەژمارەکانی کارمەندان و کۆدە نهێنییە شاردراوەکانیان. وەک کلیلی قاسە بیپارێزە.';

export interface ArchiveHeader {
  kind: string;
  version: number;
  shop: { id: string | null; name: string | null };
  schemaVersion: number;
  note: string;
  savedAt: number;
  savedBy: { userId: string | null; userName: string | null; deviceId: string; deviceName: string };
  app: { name: string; version: string; adapter: string };
  counts: { collections: Record<string, number>; blobs: string[] };
}

export type ReadReason = 'empty' | 'notJson' | 'notArchive' | 'tooNew' | 'otherShop' | 'noCrypto' | 'unsupported' | 'corrupt' | 'password';

/** A failed reading: its reason, and the other shop's name when it is known. */
export interface Refusal { ok: false; reason: ReadReason; shopName?: string | null }

/** A file that passed the header checks. */
export interface CheckedFile {
  ok: true;
  header: Partial<ArchiveHeader> & Record<string, unknown>;
  sealed: boolean;
}

// ---- the file -----------------------------------------------------------------

export interface ExportInput {
  password: string;
  confirm: string;
  ctx: ActionContext;
  store: ArchiveStore;
  shop: { id: string; name: string | null };
  local?: KeyStore;
  now?: () => number;
  progress?: Progress;
  /** Only tests lower it, to keep key derivation quick. */
  iterations?: number;
}

/** The file's parts in order; joined they are the file's text (a download takes them as they are). */
export interface ArchiveFile {
  name: string;
  header: ArchiveHeader;
  parts: string[];
  bytes: number;
}

/** The password checks of the export form, in the order it shows them. */
export function passwordProblem(password: string, confirm: string): 'archive.passwordShort' | 'archive.passwordMismatch' | null {
  if (passwordLength(password) < SEAL_MIN_PASSWORD) return 'archive.passwordShort';
  if (password !== confirm) return 'archive.passwordMismatch';
  return null;
}

/** The device settings present on this till, each as its stored text. */
export function deviceSettings(local: KeyStore = localStore()): Record<string, string> {
  const out: Record<string, string> = {};
  for (const k of DEVICE_KEYS) {
    const v = local.getItem(k);
    if (v !== null) out[k] = v;
  }
  return out;
}

/** The shop-scoped local key of the module switches. */
export function modulesKey(shopId: string): string {
  return 'vorn:' + shopId + ':modules';
}

/**
 * Builds the sealed file of the whole shop. Throws ARCHIVE_PASSWORD_SHORT,
 * ARCHIVE_PASSWORD_MISMATCH, ARCHIVE_NO_CRYPTO, or the store's error.
 */
export async function exportArchive(input: ExportInput): Promise<ArchiveFile> {
  const problem = passwordProblem(input.password, input.confirm);
  if (problem === 'archive.passwordShort') throw new Error('ARCHIVE_PASSWORD_SHORT');
  if (problem === 'archive.passwordMismatch') throw new Error('ARCHIVE_PASSWORD_MISMATCH');
  if (!canSeal()) throw new Error('ARCHIVE_NO_CRYPTO');
  const local = input.local ?? localStore();
  const savedAt = (input.now ?? clockNow)();
  const device = deviceSettings(local);
  const modules = local.getItem(modulesKey(input.shop.id));
  const shopKeys = modules !== null ? { modules } : {};
  const dumped = await input.store.dump(device, shopKeys, input.progress);
  input.progress?.('sealing', 0, 1);
  const enc = await seal(dumped.body, input.password, input.iterations ? { iterations: input.iterations } : {});
  input.progress?.('sealing', 1, 1);
  const header: ArchiveHeader = {
    kind: ARCHIVE_KIND,
    version: ARCHIVE_VERSION,
    shop: { id: input.shop.id, name: input.shop.name },
    schemaVersion: KV_SCHEMA_VERSION,
    note: ARCHIVE_NOTE,
    savedAt,
    savedBy: {
      userId: input.ctx.stamp.userId, userName: input.ctx.stamp.userName,
      deviceId: local.getItem(DEVICE_ID_KEY) ?? deviceId(), deviceName: local.getItem(DEVICE_NAME_KEY) ?? '',
    },
    app: { name: APP_NAME, version: ARCHIVE_APP_VERSION, adapter: input.store.adapter },
    counts: { collections: dumped.collections, blobs: dumped.blobs },
  };
  const parts = fileParts(header, enc);
  return { name: archiveFileName(input.shop.name, savedAt), header, parts, bytes: parts.reduce((s, p) => s + p.length, 0) };
}

/**
 * The file's text in three parts around the sealed data, so the data (tens
 * of megabytes of base64) is never copied into a second, whole-file string.
 * Joined, it is the header and `enc` written with two-space indentation.
 */
export function fileParts(header: ArchiveHeader, enc: Sealed): string[] {
  const mark = '\u0000data\u0000';
  const text = JSON.stringify({ ...header, enc: { ...enc, data: mark } }, null, 2);
  const at = text.indexOf(JSON.stringify(mark));
  return [text.slice(0, at + 1), enc.data, text.slice(at + JSON.stringify(mark).length - 1)];
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

/**
 * Shop name (else "vorn-market"), white space runs as "-", 40 characters, then the local date and time.
 * Characters a file name may not hold become "-" too, so a shop called "A/B" never names a folder.
 */
export function archiveFileName(shopName: string | null | undefined, savedAt: number): string {
  const base = safeFileName([...(shopName ?? '').trim().replace(/\s+/g, '-')].slice(0, 40).join('')) || 'vorn-market';
  const d = new Date(savedAt);
  const day = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  return `${base}-${day}-${pad(d.getHours())}${pad(d.getMinutes())}.vorn.json`;
}

/** Records a successful export as the last backup. */
export function recordExport(at: number, local: KeyStore = localStore()): LastBackup {
  const rec: LastBackup = { at, ok: true, error: null, kind: 'archive' };
  local.setItem(LAST_BACKUP_KEY, JSON.stringify(rec));
  return rec;
}

// ---- reading ------------------------------------------------------------------

/**
 * The shop a file is checked against: this till's shop id, or null when the
 * till holds no business records yet. A freshly set-up till already has a
 * shop id (its first run stores the module switches under it), yet moving a
 * shop onto it is exactly what a restore is for, so such a till adopts the
 * file's shop instead of refusing it as another shop's.
 */
export type TillShop = string | null;

/** This till's shop for the checks: its id once it holds any record (voided ones count), else null. */
export async function tillShopFor(adapter: Adapter, id: string): Promise<TillShop> {
  for (const c of COLLECTIONS) {
    if ((await adapter.list(c, { includeVoided: true, limit: 1 })).length > 0) return id;
  }
  return null;
}

/** The shell's store when the shell offers the archive channels, else the adapter's memory and `persist`. */
export function archiveStoreFor(adapter: Adapter, kv: Persist): ArchiveStore {
  const shell = adapter as Partial<ArchiveShell> & Adapter;
  if (adapter.name === 'bridge' && typeof shell.archiveExport === 'function') return shellArchiveStore(shell as ArchiveShell);
  return memoryArchiveStore(adapter, kv);
}

function otherShop(header: Record<string, unknown>, till: TillShop): Refusal | null {
  const shop = isPlainObject(header.shop) ? header.shop : null;
  const id = shop && typeof shop.id === 'string' && shop.id ? shop.id : null;
  if (till === null || id === null || id === till) return null;
  return { ok: false, reason: 'otherShop', shopName: typeof shop!.name === 'string' && shop!.name ? shop!.name : null };
}

/** The header checks, in order; nothing is opened yet. */
export function checkArchive(text: string, till: TillShop, crypto: () => boolean = canSeal): CheckedFile | Refusal {
  if (!text || !text.trim()) return { ok: false, reason: 'empty' };
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return { ok: false, reason: 'notJson' };
  }
  if (!isPlainObject(file) || typeof file.kind !== 'string' || !KINDS.has(file.kind)) return { ok: false, reason: 'notArchive' };
  if (Number(file.version) > ARCHIVE_VERSION) return { ok: false, reason: 'tooNew' };
  const other = otherShop(file, till);
  if (other) return other;
  const sealed = file.enc !== undefined && file.enc !== null;
  if (sealed && !crypto()) return { ok: false, reason: 'noCrypto' };
  if (!sealed && !isPlainObject(file.collections)) return { ok: false, reason: 'notArchive' };
  return { ok: true, header: file as CheckedFile['header'], sealed };
}

const encoder = new TextEncoder();

/**
 * Opens a checked file with the password (ignored for an unsealed one) and
 * stages its body. The opened body's members count over the header's: a
 * `shop` inside the body is checked again.
 */
export async function openArchive(file: CheckedFile, password: string, till: TillShop, store: ArchiveStore, progress?: Progress): Promise<{ ok: true; header: CheckedFile['header']; staged: Staged } | Refusal> {
  const { enc, ...header } = file.header;
  let body: Uint8Array<ArrayBuffer>;
  if (file.sealed) {
    const opened = await unseal(enc, password);
    if (!opened.ok) return { ok: false, reason: opened.reason };
    body = opened.value;
  } else {
    // The unsealed form keeps the body's members in the open beside the header.
    const { collections, blobs, device, shopKeys } = header as Record<string, unknown>;
    body = encoder.encode(JSON.stringify({ collections, blobs, device, shopKeys }));
  }
  let staged: Staged;
  try {
    staged = await store.stage(body, progress);
  } catch (e) {
    if (e instanceof Error && e.message === 'ARCHIVE_NOT_ARCHIVE') return { ok: false, reason: 'notArchive' };
    throw e;
  }
  const other = otherShop(header, till);
  if (other) {
    await staged.cancel();
    return other;
  }
  return { ok: true, header, staged };
}

// ---- summary and applying -------------------------------------------------------

export interface Summary {
  savedAt: number | null;
  savedBy: string | null;
  deviceName: string | null;
  appVersion: string | null;
  schemaVersion: number | null;
  rows: number;
  collections: Record<string, number>;
  blobs: string[];
  hasUsers: boolean;
  olderSchema: boolean;
  shopName: string | null;
  adoptsShop: boolean;
}

const textOr = (v: unknown): string | null => (typeof v === 'string' && v ? v : null);
const numOr = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function summarise(header: Record<string, unknown>, outline: Outline, till: TillShop): Summary {
  const by = isPlainObject(header.savedBy) ? header.savedBy : {};
  const app = isPlainObject(header.app) ? header.app : {};
  const shop = isPlainObject(header.shop) ? header.shop : {};
  const schemaVersion = numOr(header.schemaVersion);
  return {
    savedAt: numOr(header.savedAt),
    savedBy: textOr(by.userName),
    deviceName: textOr(by.deviceName) ?? textOr(by.deviceId),
    appVersion: textOr(app.version),
    schemaVersion,
    rows: Object.values(outline.collections).reduce((s, n) => s + n, 0),
    collections: outline.collections,
    blobs: outline.blobs,
    hasUsers: typeof outline.device['vorn-users'] === 'string',
    olderSchema: schemaVersion !== null && schemaVersion < 2,
    shopName: textOr(shop.name),
    adoptsShop: till === null && textOr(shop.id) !== null,
  };
}

export interface Applied {
  records: number;
  blobs: number;
  device: string[];
  shopId: string | null;
  backup: { file: string; bytes: number } | null;
}

/**
 * Writes a staged body: the records and key-value data first (the store's
 * part is all or nothing), then, only once that stood, the shop id, the
 * seven device settings and the module switches. The caller reloads.
 */
export async function applyArchive(header: Record<string, unknown>, staged: Staged, local: KeyStore = localStore(), progress?: Progress): Promise<Applied> {
  const by = isPlainObject(header.savedBy) ? header.savedBy : {};
  const written = await staged.apply({ savedAt: numOr(header.savedAt), restoredFrom: textOr(by.deviceId) }, progress);
  const shop = isPlainObject(header.shop) ? textOr(header.shop.id) : null;
  if (shop) local.setItem(SHOP_ID_KEY, shop);
  const device: string[] = [];
  for (const k of DEVICE_KEYS) {
    const v = staged.outline.device[k];
    if (typeof v === 'string') {
      local.setItem(k, v);
      device.push(k);
    }
  }
  const modules = staged.outline.shopKeys.modules;
  const scope = shop ?? local.getItem(SHOP_ID_KEY);
  if (typeof modules === 'string' && scope) local.setItem(modulesKey(scope), modules);
  return { ...written, device, shopId: shop };
}

/** Whether restored records wait under the "archive" key (in-memory adapters). */
export async function hasRestoredData(kv: { keys(): Promise<string[]> }): Promise<boolean> {
  return (await kv.keys()).includes(ARCHIVE_KEY);
}

/** Drops restored records: the next start seeds again. */
export async function dropRestoredData(kv: { del(key: string): Promise<unknown> }): Promise<void> {
  await kv.del(ARCHIVE_KEY);
}
