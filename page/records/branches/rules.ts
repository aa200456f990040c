/*
 * Pure rules of branches and transfers: the branch list, days on the road,
 * a unit's snapshot, what a receipt takes, and the transfer file that
 * carries a document to the other branch's till.
 */
import { codeError, DAY, isLive, num } from '../../data/record';
import { HOME_SITE } from '../../data/stamp';
import { readImei } from '../catalogue';
import type { Branch, Site, Transfer, UnitSnapshot } from './types';

/** Days on the road from which the open list shows a transfer in the warning colour. */
export const LATE_DAYS = 3;

/** Whole days since `sentAt`; 0 when it is unknown (or in the future, after a clock was set back). */
export function daysOnRoad(sentAt: unknown, now: number): number {
  const at = num(sentAt, 0);
  if (at <= 0 || now <= at) return 0;
  return Math.floor((now - at) / DAY);
}

/**
 * The home site first (named after the shop, or its id when the shop has no
 * name), then the other sites not voided, by name as the shop reads them.
 */
export function branchList(sites: readonly Site[], shopName: string | null | undefined): Branch[] {
  const home: Branch = { id: HOME_SITE, name: String(shopName ?? '').trim() || HOME_SITE, phone: '', home: true };
  const others = sites
    .filter((s) => isLive(s) && s.id !== HOME_SITE)
    .map((s) => ({ id: s.id, name: String(s.name ?? '').trim(), phone: String(s.phone ?? ''), home: false }))
    .sort((a, b) => a.name.localeCompare(b.name, 'ckb') || a.id.localeCompare(b.id));
  return [home, ...others];
}

/** A device's IMEI as the transfer keeps it: ASCII digits only, whatever keyboard typed it. */
export function imeiKey(v: unknown): string {
  return readImei(v).digits;
}

/** What the document keeps of a unit. */
export function snapshotOf(u: Record<string, unknown>): UnitSnapshot {
  const battery = u.batteryHealth === null || u.batteryHealth === undefined || u.batteryHealth === '' ? null : num(u.batteryHealth, 0);
  return {
    id: String(u.id ?? ''),
    imei: String(u.imei ?? ''),
    modelId: String(u.modelId ?? ''),
    modelName: String(u.modelName ?? ''),
    storage: String(u.storage ?? ''),
    colour: String(u.colour ?? ''),
    condition: String(u.condition || 'new'),
    grade: u.grade === undefined || u.grade === null || u.grade === '' ? null : String(u.grade),
    price: Math.round(num(u.price)),
    cost: Math.round(num(u.cost)),
    batteryHealth: battery,
    receivedAt: num(u.receivedAt),
  };
}

export interface ReceivePlan {
  /** IMEIs taken in now, in the order given. */
  took: string[];
  /** IMEIs on the document still not received after this. */
  missing: string[];
  complete: boolean;
}

/**
 * What a receipt of `given` takes off `doc`. Duplicates are ignored; an IMEI
 * not on the document fails the whole receipt (TRANSFER_NOT_ON_DOCUMENT with
 * the IMEI); nothing left to take fails with TRANSFER_NOTHING_TO_RECEIVE.
 */
export function planReceive(doc: Pick<Transfer, 'imeis' | 'receivedImeis'>, given: readonly unknown[]): ReceivePlan {
  const onDoc = new Set((doc.imeis ?? []).map(String));
  const before = new Set((doc.receivedImeis ?? []).map(String));
  const seen = new Set<string>();
  const took: string[] = [];
  for (const raw of given) {
    const imei = imeiKey(raw);
    if (seen.has(imei)) continue;
    seen.add(imei);
    if (!onDoc.has(imei)) throw codeError('TRANSFER_NOT_ON_DOCUMENT:' + (imei || String(raw ?? '')), { imei });
    if (!before.has(imei)) took.push(imei);
  }
  if (took.length === 0) throw codeError('TRANSFER_NOTHING_TO_RECEIVE');
  const now = new Set([...before, ...took]);
  const missing = [...onDoc].filter((i) => !now.has(i));
  return { took, missing, complete: missing.length === 0 };
}

/** Counts shown on a document: checked in so far, and declared. */
export function progress(doc: Pick<Transfer, 'imeis' | 'receivedImeis'>): { received: number; declared: number } {
  return { received: (doc.receivedImeis ?? []).length, declared: (doc.imeis ?? []).length };
}

// ------------------------------------------------------------------ the file

export const FILE_KIND = 'kestrova.transfer';
export const FILE_VERSION = 1;

/** What the sending till puts in a transfer file before it is sealed. */
export interface TransferFileBody {
  kind: typeof FILE_KIND;
  version: typeof FILE_VERSION;
  /** The sending shop. */
  shopId: string;
  shopName: string;
  /** Made in a practice shop: a real till refuses it. */
  practice: boolean;
  savedAt: number;
  transfer: Transfer;
}

/** A sealed file: the body and the sending shop's signature (null while files are plain). */
export interface TransferFile extends TransferFileBody {
  signature: string | null;
}

/** What the receiving till can say of a file's seal. */
export type SealCheck = 'plain' | 'good' | 'bad';

/**
 * The one seam where the sending shop's signature goes: `seal` makes the
 * file from its body, `check` says whether a file's signature holds. Plain
 * for now; the supplier network's identity replaces it through `useSeal`.
 */
export interface TransferSeal {
  seal(body: TransferFileBody): Promise<TransferFile>;
  check(file: TransferFile): Promise<SealCheck>;
}

export const PLAIN_SEAL: TransferSeal = {
  seal: async (body) => ({ ...body, signature: null }),
  check: async (file) => (file.signature === null || file.signature === undefined ? 'plain' : 'bad'),
};

let seal: TransferSeal = PLAIN_SEAL;

/** Installs the seal files are made and checked with; returns the previous one. */
export function useSeal(next: TransferSeal | null): TransferSeal {
  const prev = seal;
  seal = next ?? PLAIN_SEAL;
  return prev;
}

export function currentSeal(): TransferSeal {
  return seal;
}

/** The fields of a document that travel in the file: its own, never this till's stamp or versions. */
const CARRIED = [
  'id', 'no', 'day', 'state', 'fromSiteId', 'toSiteId', 'fromName', 'toName', 'sentAt', 'carrier', 'note', 'count',
  'value', 'imeis', 'units',
] as const;

export function fileBody(doc: Transfer, from: { shopId: string; shopName: string }, practice: boolean, savedAt: number): TransferFileBody {
  const transfer: Record<string, unknown> = {};
  for (const k of CARRIED) if (doc[k] !== undefined) transfer[k] = doc[k];
  return {
    kind: FILE_KIND, version: FILE_VERSION, shopId: from.shopId, shopName: from.shopName, practice, savedAt,
    transfer: transfer as Transfer,
  };
}

/** The file's name on disk. */
export function fileName(doc: Pick<Transfer, 'no'>): string {
  return `transfer-${String(doc.no ?? '').replace(/[^A-Za-z0-9-]/g, '') || 'doc'}.json`;
}

const isText = (v: unknown): v is string => typeof v === 'string';
const DIGITS = /^[0-9]{15}$/;

/**
 * Reads a transfer file; anything that is not one, or whose document does
 * not hold together (an IMEI twice, a snapshot for an IMEI not listed),
 * fails with TRANSFER_FILE_BAD before anything is written.
 */
export function readFile(text: string): TransferFile {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    throw codeError('TRANSFER_FILE_BAD:json');
  }
  const f = v as Partial<TransferFile> | null;
  if (!f || typeof f !== 'object' || f.kind !== FILE_KIND) throw codeError('TRANSFER_FILE_BAD:kind');
  if (f.version !== FILE_VERSION) throw codeError('TRANSFER_FILE_BAD:version');
  if (!isText(f.shopId) || !f.shopId || !isText(f.shopName)) throw codeError('TRANSFER_FILE_BAD:shop');
  const d = f.transfer as Partial<Transfer> | undefined;
  if (!d || typeof d !== 'object' || !isText(d.id) || !d.id || !isText(d.no)) throw codeError('TRANSFER_FILE_BAD:document');
  if (!Array.isArray(d.imeis) || d.imeis.length === 0 || !d.imeis.every((i) => isText(i) && DIGITS.test(i))) {
    throw codeError('TRANSFER_FILE_BAD:imeis');
  }
  if (new Set(d.imeis).size !== d.imeis.length) throw codeError('TRANSFER_FILE_BAD:imeis');
  if (!Array.isArray(d.units)) throw codeError('TRANSFER_FILE_BAD:units');
  const listed = new Set(d.imeis);
  for (const u of d.units) {
    if (!u || typeof u !== 'object' || !listed.has(String((u as UnitSnapshot).imei))) throw codeError('TRANSFER_FILE_BAD:units');
  }
  if (f.signature !== null && f.signature !== undefined && !isText(f.signature)) throw codeError('TRANSFER_FILE_BAD:signature');
  return { ...(f as TransferFile), practice: f.practice === true, signature: f.signature ?? null };
}

/** The key a document opened from a file is found by again. */
export function sourceKeyOf(file: Pick<TransferFile, 'shopId' | 'transfer'>): string {
  return file.shopId + ':' + file.transfer.id;
}
