/*
 * PIN rules: length, salted hashing, uniqueness and the lock-out after wrong
 * attempts. PINs are kept only as SHA-256 of "vorn:" + salt + ":" + pin; a
 * PIN never leaves this module in clear.
 *
 * PINs are unique across users because an approver is recognised by the PIN
 * alone (approving a relief's first PIN, deciding at the till).
 */
import { CRYPTO_UNAVAILABLE, hasDigest, sameHash, sha256Hex, weakPinHash } from '../../data/journal_digest';
import { foldDigits } from '../../data/record';
import { can } from './rights';
import type { User } from './types';

export const LOCK_THRESHOLD = 5;
export const LOCK_BASE_MS = 60_000;
export const LOCK_MAX_STEP = 4;

/** The digits of `text` as ASCII, read as every other field reads them (Arabic-Indic and Persian digits count); other characters dropped. */
export function normaliseDigits(text: string): string {
  return foldDigits(String(text ?? '')).replace(/[^0-9]/g, '');
}

/** One typed key as an ASCII digit, or null when it is not a digit in any of the three scripts. */
export function digitOf(key: string): string | null {
  if (typeof key !== 'string' || key.length !== 1) return null;
  const d = normaliseDigits(key);
  return d.length === 1 ? d : null;
}

/** 6 digits for owners and approvers (their PIN vouches for others), 4 for everyone else. */
export function pinLength(user: Pick<User, 'role'> & Partial<User> | null | undefined): number {
  if (!user) return 4;
  return user.role === 'owner' || can(user, 'approve') ? 6 : 4;
}

export function isPinShape(pin: string, length: number): boolean {
  return typeof pin === 'string' && pin.length === length && /^[0-9]+$/.test(pin);
}

/** SHA-256 hex of "vorn:" + salt + ":" + pin. Fails with CRYPTO_UNAVAILABLE rather than weaken the hash. */
export function hashPin(pin: string, salt: string): Promise<string> {
  return sha256Hex('vorn:' + salt + ':' + pin);
}

/**
 * Whether `pin` matches the stored hash. A legacy "weak-" hash is recognised
 * so its owner can still sign in (and get a strong hash); nothing is checked
 * at all without Web Crypto.
 */
export async function pinMatches(user: Partial<User>, pin: string): Promise<boolean> {
  if (!hasDigest()) throw new Error(CRYPTO_UNAVAILABLE);
  const stored = user.pinHash;
  if (typeof stored !== 'string' || !stored) return false;
  const salt = String(user.pinSalt ?? '');
  if (stored.startsWith('weak-')) return sameHash(weakPinHash('vorn:' + salt + ':' + pin), stored);
  return sameHash(await hashPin(pin, salt), stored);
}

function newSalt(now: number): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return 's' + (now % 1e9).toString(36);
}

/**
 * The user with a new PIN: salt kept (or made), hash and time set. A legacy
 * weak hash's salt is replaced too, so nothing of the old form survives.
 */
export async function setPin<T extends Partial<User>>(user: T, pin: string, now: number): Promise<T> {
  const keepSalt = typeof user.pinSalt === 'string' && user.pinSalt && !String(user.pinHash ?? '').startsWith('weak-');
  const pinSalt = keepSalt ? (user.pinSalt as string) : newSalt(now);
  const pinHash = await hashPin(pin, pinSalt);
  return { ...user, pinSalt, pinHash, pinSetAt: now };
}

/** False when another user with a PIN already has this one (each under their own salt). */
export async function pinUnique(users: readonly Partial<User>[], pin: string, ownId: string | null | undefined): Promise<boolean> {
  for (const u of users) {
    if (!u || u.id === ownId || !u.pinHash) continue;
    if (await pinMatches(u, pin)) return false;
  }
  return true;
}

export interface LockState {
  locked: boolean;
  /** Milliseconds still to wait (0 when open). */
  remainingMs: number;
  /** When the wait ends (0 when open). */
  until: number;
}

/** The wait after `fails` wrong PINs in a row: 1, 2, 4, 8, then 16 minutes. */
export function lockWaitMs(fails: number): number {
  if (!(fails >= LOCK_THRESHOLD)) return 0;
  const step = Math.min(Math.floor(fails / LOCK_THRESHOLD) - 1, LOCK_MAX_STEP);
  return LOCK_BASE_MS * 2 ** step;
}

export function lockState(record: { pinFails?: number; pinLastFailAt?: number } | null | undefined, now: number): LockState {
  const fails = Number(record?.pinFails) || 0;
  const wait = lockWaitMs(fails);
  if (wait === 0) return { locked: false, remainingMs: 0, until: 0 };
  const until = (Number(record?.pinLastFailAt) || 0) + wait;
  if (now >= until) return { locked: false, remainingMs: 0, until: 0 };
  return { locked: true, remainingMs: until - now, until };
}

/** The record with one more wrong PIN counted at `now`. */
export function countFailure<T extends { pinFails?: number; pinLastFailAt?: number }>(record: T, now: number): T {
  return { ...record, pinFails: (Number(record.pinFails) || 0) + 1, pinLastFailAt: now };
}

export function clearFailures<T extends { pinFails?: number; pinLastFailAt?: number }>(record: T): T {
  return { ...record, pinFails: 0, pinLastFailAt: 0 };
}
