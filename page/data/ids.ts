/*
 * Identifiers made by the page: the device id and the shop id (kept in local
 * storage for the life of the till), drawer-ledger movement ids, and the ids
 * of documents written in one batch with their journal and drawer entries.
 */
import { now } from './clock';
import { hasLocalStorage, localStore } from './storage';

export const DEVICE_ID_KEY = 'vorn-device-id';
export const DEVICE_NAME_KEY = 'vorn-device-name';
export const SHOP_ID_KEY = 'vorn-shop-id';

function randomId(prefix: string): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return prefix + c.randomUUID();
  if (c && typeof c.getRandomValues === 'function') {
    const bytes = c.getRandomValues(new Uint8Array(8));
    return prefix + [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  }
  return prefix + now().toString(36);
}

/**
 * The device id: a random UUID made once and kept. The "dev-" forms are the
 * fall-backs for a view without randomUUID or without random values.
 */
export function deviceId(): string {
  const ls = localStore();
  let id = ls.getItem(DEVICE_ID_KEY);
  if (!id) {
    const c = (globalThis as { crypto?: Crypto }).crypto;
    id = c && typeof c.randomUUID === 'function' ? c.randomUUID() : randomId('dev-');
    ls.setItem(DEVICE_ID_KEY, id);
  }
  return id;
}

export function deviceName(): string {
  return localStore().getItem(DEVICE_NAME_KEY) ?? '';
}

/** The shop id, "shop-" + random; "shop-local" when the page has no local storage. */
export function shopId(): string {
  if (!hasLocalStorage()) return 'shop-local';
  const ls = localStore();
  let id = ls.getItem(SHOP_ID_KEY);
  if (!id) {
    id = randomId('shop-');
    ls.setItem(SHOP_ID_KEY, id);
  }
  return id;
}

/** Adopts another shop id (restoring an export file). */
export function adoptShopId(id: string): void {
  if (id) localStore().setItem(SHOP_ID_KEY, id);
}

/** The device part of ledger movement ids: first 8 characters of the device id without hyphens. */
export function deviceTag(device: string | null | undefined): string {
  const tag = (device ?? '').replace(/-/g, '').slice(0, 8);
  return tag || 'local';
}

/** A drawer-ledger movement id: unique per till, time and position in the ledger. */
export function movementId(device: string | null | undefined, at: number, position: number): string {
  return `m-${deviceTag(device)}-${at}-${position}`;
}

/**
 * The id of a new document, made before its batch so its drawer movements
 * and journal entry can name it: the store's own shape (prefix, time in base
 * 36, then a part that tells apart documents of one millisecond).
 */
export function documentId(prefix: string, at: number): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  const bytes = c && typeof c.getRandomValues === 'function'
    ? c.getRandomValues(new Uint8Array(6))
    : Uint8Array.from({ length: 6 }, () => Math.floor(Math.random() * 256));
  const tail = [...bytes].map((b) => (b % 36).toString(36)).join('');
  return `${prefix}-${Math.max(0, Math.floor(at)).toString(36)}-${tail}`;
}
