/*
 * User accounts, kept on the till in local storage ("vorn-users"). Accounts
 * are never deleted, only disabled, and at least one enabled owner always
 * remains (every operation that could end that refuses with LAST_OWNER).
 *
 * The one exception is the demo shop's accounts: their PINs are published
 * for trainers, so on a till that became a real shop the real owner may
 * disable, reset and remove them, owners included.
 */
import { emit } from '../../data/bus';
import { now as clockNow } from '../../data/clock';
import { localStore } from '../../data/storage';
import { LIMIT_KEYS, permKey, zeroLimits } from './keys';
import { lockState, setPin } from './pin';
import { presetById, presetRights } from './presets';
import type { AccountType, Role, User } from './types';

export const USERS_KEY = 'vorn-users';
export const CURRENT_USER_KEY = 'vorn-current-user-id';
export const PERMS_VERSION = 1;

const HOUR = 3_600_000;

function readJson(key: string): unknown {
  try {
    const text = localStore().getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

/** Brings an account of an older page up to the current rights shape. */
export function migrateUser(u: User): User {
  if ((Number(u.permsVersion) || 0) >= PERMS_VERSION) return u;
  const limits: Record<string, number> = { ...(u.limits ?? {}) };
  for (const k of LIMIT_KEYS) if (limits[k] === undefined || limits[k] === null) limits[k] = permKey(k)?.default ?? 0;
  return { ...u, limits, permsVersion: PERMS_VERSION };
}

/** Every account, migrated; a migrated list is written back once. */
export function listUsers(): User[] {
  const raw = readJson(USERS_KEY);
  const list = Array.isArray(raw) ? (raw.filter((u) => u && typeof u === 'object' && typeof u.id === 'string') as User[]) : [];
  let changed = false;
  const out = list.map((u) => {
    const m = migrateUser(u);
    if (m !== u) changed = true;
    return m;
  });
  if (changed) writeUsers(out);
  return out;
}

function writeUsers(list: User[]): void {
  localStore().setItem(USERS_KEY, JSON.stringify(list));
}

export function getUser(id: string | null | undefined): User | null {
  if (!id) return null;
  return listUsers().find((u) => u.id === id) ?? null;
}

export function saveUsers(list: User[]): User[] {
  writeUsers(list);
  emit('users', { op: 'update' });
  return list;
}

/** Replaces the account with the same id, or adds it. */
export function upsertUser(user: User): User {
  const list = listUsers();
  const i = list.findIndex((u) => u.id === user.id);
  if (i >= 0) list[i] = user;
  else list.push(user);
  saveUsers(list);
  return user;
}

export function hasAnyUser(): boolean {
  return listUsers().length > 0;
}

export function makeUserId(now: number = clockNow()): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return 'u' + now.toString(36);
}

export function isExpired(u: Partial<User> | null | undefined, now: number): boolean {
  const at = u?.expiresAt;
  return typeof at === 'number' && Number.isFinite(at) && now > at;
}

/** Not disabled and not expired. */
export function isEnabled(u: Partial<User> | null | undefined, now: number): boolean {
  return !!u && !u.disabled && !isExpired(u, now);
}

export function enabledOwners(users: readonly User[], now: number = clockNow()): User[] {
  return users.filter((u) => u.role === 'owner' && isEnabled(u, now));
}

/** True when putting `changed` in place of its old record leaves no enabled owner. */
export function wouldOrphanOwners(users: readonly User[], changed: User, now: number = clockNow()): boolean {
  const next = users.map((u) => (u.id === changed.id ? changed : u));
  return enabledOwners(next, now).length === 0;
}

/**
 * An account of the demo shop. Older tills made them without the mark; their
 * ids were fixed ("demo-…"), and a real account's id never starts so.
 */
export function isDemoAccount(u: Partial<User> | null | undefined): boolean {
  return !!u && (u.demo === true || (typeof u.id === 'string' && u.id.startsWith('demo-')));
}

/**
 * Owners may edit themselves and any account that is not an owner's; a real
 * owner may also edit the demo owners (anyone holding the published PIN
 * could otherwise keep a way into a real shop).
 */
export function mayEditOwner(actor: Partial<User> | null | undefined, target: Partial<User> | null | undefined): boolean {
  if (!actor || !target || actor.role !== 'owner') return false;
  if (target.id === actor.id || target.role !== 'owner') return true;
  return isDemoAccount(target) && !isDemoAccount(actor);
}

/** Takes an account off the list (the demo accounts only: see `isDemoAccount`). */
export function deleteUser(id: string): void {
  saveUsers(listUsers().filter((u) => u.id !== id));
  if (localStore().getItem(CURRENT_USER_KEY) === id) localStore().removeItem(CURRENT_USER_KEY);
}

/** Removes every account and the remembered last user (a new shop's first run). */
export function clearAll(): void {
  localStore().removeItem(USERS_KEY);
  localStore().removeItem(CURRENT_USER_KEY);
  emit('users', { op: 'clear' });
}

/**
 * The account to preselect on the sign-in screen: the last one signed in,
 * when it still exists and could sign in now. It is only preselected: the PIN
 * is always asked.
 */
export function resumeHint(now: number = clockNow()): string | null {
  const id = localStore().getItem(CURRENT_USER_KEY);
  const u = getUser(id);
  if (!u || !isEnabled(u, now) || lockState(u, now).locked) return null;
  return u.id;
}

export function setResumeHint(id: string | null): void {
  if (id) localStore().setItem(CURRENT_USER_KEY, id);
  else localStore().removeItem(CURRENT_USER_KEY);
}

export interface NewUser {
  name: string;
  role: Role;
  preset?: string | null;
  typeId?: string | null;
  pin: string;
}

/** The rights an account starts with for its role, preset or account type. */
export function rightsFor(input: Pick<NewUser, 'role' | 'preset' | 'typeId'>, types: readonly AccountType[] = []): Partial<User> {
  if (input.role === 'owner') {
    return { preset: null, typeId: null, pages: [], perms: {}, limits: zeroLimits(), readOnly: false, adapter: null, expiresHours: null };
  }
  if (input.role === 'manager') {
    return { preset: null, typeId: null, pages: [], perms: { approve: true }, limits: zeroLimits(), readOnly: false, adapter: null, expiresHours: null };
  }
  const type = input.typeId ? types.find((t) => t.id === input.typeId) : undefined;
  if (input.typeId && !type) throw new Error('NOT_FOUND:accountTypes:' + input.typeId);
  if (type) {
    return {
      preset: null, typeId: type.id, pages: [...type.pages], perms: { ...type.perms },
      limits: { ...zeroLimits(), ...type.limits }, readOnly: false, adapter: null, expiresHours: null,
    };
  }
  const p = presetById(input.preset ?? 'cashier');
  if (!p) throw new Error('NOT_FOUND:presets:' + input.preset);
  return {
    preset: p.id, typeId: null, ...presetRights(p), readOnly: p.readOnly, adapter: p.adapter, expiresHours: p.expiresHours,
  };
}

/**
 * Makes the account record, PIN hashed, without saving it. Callers check the
 * PIN's length and uniqueness first (the users screen, the first run).
 */
export async function buildUser(input: NewUser, opts: { now?: number; types?: readonly AccountType[] } = {}): Promise<User> {
  const now = opts.now ?? clockNow();
  const rights = rightsFor(input, opts.types);
  const base: User = {
    id: makeUserId(now),
    name: String(input.name ?? '').trim(),
    role: input.role,
    preset: null,
    typeId: null,
    pages: [],
    perms: {},
    limits: zeroLimits(),
    readOnly: false,
    adapter: null,
    expiresHours: null,
    expiresAt: null,
    disabled: false,
    pinFails: 0,
    pinLastFailAt: 0,
    createdAt: now,
    updatedAt: now,
    permsVersion: PERMS_VERSION,
    ...rights,
  };
  if (base.expiresHours) base.expiresAt = now + base.expiresHours * HOUR;
  return setPin(base, input.pin, now);
}

/** Builds the account and adds it to the list. */
export async function createUser(input: NewUser, opts: { now?: number; types?: readonly AccountType[] } = {}): Promise<User> {
  const u = await buildUser(input, opts);
  upsertUser(u);
  return u;
}
