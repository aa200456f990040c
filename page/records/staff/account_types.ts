/*
 * Account types: named sets of pages, flags and limits the owner defines for
 * staff ("vorn-account-types"). Saving a type passes its rights on to every
 * staff account of that type; removing it leaves the accounts their rights.
 */
import { emit } from '../../data/bus';
import { now as clockNow } from '../../data/clock';
import { journal } from '../../data/journal';
import { localStore } from '../../data/storage';
import { checkContext } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { isFlagKey, isLimitKey, isOwnerGrantOnly, isOwnerOnly, KNOWN_PAGE_ROUTES, LIMIT_KEYS, permKey } from './keys';
import { listUsers, saveUsers } from './users';
import type { AccountType, User } from './types';

export const ACCOUNT_TYPES_KEY = 'vorn-account-types';
export const TYPE_NAME_MAX = 40;
const MAX_AMOUNT = 2 ** 53 - 1;

export function listAccountTypes(): AccountType[] {
  try {
    const v = JSON.parse(localStore().getItem(ACCOUNT_TYPES_KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((x) => x && typeof x.id === 'string') : [];
  } catch {
    return [];
  }
}

function writeTypes(list: AccountType[]): void {
  localStore().setItem(ACCOUNT_TYPES_KEY, JSON.stringify(list));
  emit('accountTypes', { op: 'update' });
}

function makeTypeId(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return 'type-' + c.randomUUID();
  return 'type-' + Math.random().toString(36).slice(2) + Math.random().toString(36).slice(2);
}

export function normaliseTypeName(name: unknown): string {
  return String(name ?? '').trim().replace(/\s+/g, ' ');
}

export interface TypeInput {
  id?: string | null;
  name: string;
  pages?: string[];
  /** Flag key to true for each granted flag (false entries are ignored). */
  perms?: Record<string, boolean>;
  /** Limit key to a number, or blank for 0. */
  limits?: Record<string, unknown>;
}

/** Whether `actor` may hand out `key`: owner-only and owner-grant-only keys need an owner. */
function mayGrant(actor: Partial<User> | null | undefined, key: string): boolean {
  if (!actor) return false;
  if (isOwnerOnly(key) || isOwnerGrantOnly(key)) return actor.role === 'owner';
  return actor.role === 'owner' || actor.role === 'manager';
}

function cleanLimit(key: string, v: unknown): number {
  if (v === '' || v === null || v === undefined) return 0;
  const n = typeof v === 'number' ? v : Number(String(v).trim());
  const max = permKey(key)?.unit === '%' ? 100 : MAX_AMOUNT;
  if (!Number.isFinite(n) || n < 0 || n > max) throw new Error('BAD_LIMIT:' + key);
  return Math.trunc(n);
}

export interface SaveDeps { now?: () => number }

export function createAccountTypeService(deps: SaveDeps = {}) {
  const now = deps.now ?? clockNow;

  return {
    list: listAccountTypes,
    get: (id: string): AccountType | null => listAccountTypes().find((t) => t.id === id) ?? null,
    usersOf: (id: string): User[] => listUsers().filter((u) => u.role === 'staff' && u.typeId === id),

    async save(input: TypeInput, ctx: ActionContext): Promise<AccountType> {
      checkContext(ctx, 'userManage');

      const name = normaliseTypeName(input?.name);
      if (!name) throw new Error('NAME_REQUIRED');
      if (name.length > TYPE_NAME_MAX) throw new Error('NAME_TOO_LONG');

      const pages = [...new Set((input.pages ?? []).map(String))];
      const unknownPages = pages.filter((p) => !KNOWN_PAGE_ROUTES.has(p));
      if (unknownPages.length) throw new Error('UNKNOWN_PAGE:' + unknownPages.join('|'));

      const granted = Object.keys(input.perms ?? {}).filter((k) => input.perms![k] === true);
      for (const k of granted) {
        if (isOwnerOnly(k)) throw new Error('FORBIDDEN:ownerOnly:' + k);
        if (!isFlagKey(k) || k === 'approve') throw new Error('NOT_ALLOWED:' + k);
      }
      const limits: Record<string, number> = {};
      for (const k of LIMIT_KEYS) limits[k] = 0;
      for (const [k, v] of Object.entries(input.limits ?? {})) {
        if (!isLimitKey(k)) throw new Error('NOT_ALLOWED:' + k);
        limits[k] = cleanLimit(k, v);
      }
      for (const k of [...granted, ...Object.keys(limits).filter((k) => limits[k]! > 0)]) {
        if (!mayGrant(ctx.user as Partial<User>, k)) throw new Error('FORBIDDEN:grant:' + k);
      }

      const types = listAccountTypes();
      const old = input.id ? types.find((t) => t.id === input.id) : undefined;
      if (input.id && !old) throw new Error('NOT_FOUND:accountTypes:' + input.id);
      const lower = name.toLowerCase();
      if (types.some((t) => t.id !== old?.id && normaliseTypeName(t.name).toLowerCase() === lower)) throw new Error('NAME_TAKEN');

      const t = now();
      const perms: Record<string, boolean> = {};
      for (const k of granted) perms[k] = true;
      const type: AccountType = { id: old?.id ?? makeTypeId(), name, pages, perms, limits, createdAt: old?.createdAt ?? t, updatedAt: t };
      writeTypes(old ? types.map((x) => (x.id === old.id ? type : x)) : [...types, type]);

      // Every staff account of the type follows it.
      const users = listUsers();
      let accounts = 0;
      const nextUsers = users.map((u) => {
        if (u.role !== 'staff' || u.typeId !== type.id) return u;
        accounts++;
        // Rights only, as when the type was given: nothing of a trainee's practice shop or a viewer's lock stays.
        return { ...u, preset: null, readOnly: false, adapter: null, pages: [...pages], perms: { ...perms }, limits: { ...limits }, updatedAt: t };
      });
      if (accounts) saveUsers(nextUsers);

      const before = new Set([...(old?.pages ?? []).map((p) => 'page:' + p), ...Object.keys(old?.perms ?? {}).filter((k) => old!.perms[k])]);
      const after = new Set([...pages.map((p) => 'page:' + p), ...granted]);
      const changedLimits: Record<string, { from: number; to: number }> = {};
      for (const k of LIMIT_KEYS) {
        const from = Number(old?.limits?.[k] ?? 0);
        if (from !== limits[k]) changedLimits[k] = { from, to: limits[k]! };
      }
      const payload: Record<string, unknown> = {
        typeId: type.id,
        name,
        created: !old,
        added: [...after].filter((k) => !before.has(k)),
        removed: [...before].filter((k) => !after.has(k)),
        limits: changedLimits,
        accounts,
      };
      if (old && old.name !== name) payload.renamedFrom = old.name;
      await journal.append({ type: 'accountType.save', payload, stamp: ctx.stamp });
      return type;
    },

    async remove(id: string, ctx: ActionContext): Promise<void> {
      checkContext(ctx, 'userManage');
      const types = listAccountTypes();
      const type = types.find((t) => t.id === id);
      if (!type) throw new Error('NOT_FOUND:accountTypes:' + id);
      writeTypes(types.filter((t) => t.id !== id));
      const users = listUsers();
      let accounts = 0;
      const next = users.map((u) => {
        if (u.typeId !== id) return u;
        accounts++;
        return { ...u, typeId: null, updatedAt: now() };
      });
      if (accounts) saveUsers(next);
      await journal.append({ type: 'accountType.remove', payload: { typeId: id, name: type.name, accounts }, stamp: ctx.stamp });
    },
  };
}

export type AccountTypeService = ReturnType<typeof createAccountTypeService>;

export const accountTypes: AccountTypeService = createAccountTypeService();
