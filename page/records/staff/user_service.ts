/*
 * Managing accounts: adding, editing, pages, job, disabling, and PIN change
 * and reset. Every operation takes the action context and checks it first;
 * every change is journalled.
 *
 * Refusing a PIN because someone else holds it tells the person typing that
 * this PIN exists, so each such refusal counts as a wrong PIN under the
 * lock-out of whoever typed it, and a locked-out person cannot try more.
 */
import { now as clockNow } from '../../data/clock';
import { journal } from '../../data/journal';
import { checkContext } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { KNOWN_PAGE_ROUTES } from './keys';
import { countFailure, isPinShape, lockState, pinLength, pinUnique, setPin, clearFailures } from './pin';
import { presetById, presetRights } from './presets';
import { checkSignIn } from './signin';
import { listAccountTypes } from './account_types';
import { buildUser, deleteUser, getUser, isDemoAccount, listUsers, mayEditOwner, rightsFor, upsertUser, wouldOrphanOwners, type NewUser } from './users';
import { codeError, type User } from './types';

const HOUR = 3_600_000;

export interface ServiceDeps { now?: () => number }

/** The common context check of every service (stamp, view-as, the right through the installed `can`). */
function checkManage(ctx: ActionContext | null | undefined): asserts ctx is ActionContext {
  checkContext(ctx, 'userManage');
}

function mustGet(id: string): User {
  const u = getUser(id);
  if (!u) throw new Error('NOT_FOUND:users:' + id);
  return u;
}

/** The signed-in actor's own record (fresh, with its lock-out counters). */
function actorOf(ctx: ActionContext): User {
  const a = getUser(ctx.stamp.userId);
  if (!a) throw new Error('NOT_FOUND:users:' + ctx.stamp.userId);
  return a;
}

function mayEdit(ctx: ActionContext, target: User): void {
  if (!mayEditOwner(ctx.user as Partial<User>, target)) throw new Error('FORBIDDEN:ownerOnly');
}

/**
 * Checks a new PIN typed by `actor`: not locked out, right length, not held
 * by anyone but `ownId`. A PIN held by another counts a failure on `actor`.
 */
async function checkNewPin(actor: User, pin: string, need: number, ownId: string | null, now: number): Promise<void> {
  const lock = lockState(actor, now);
  if (lock.locked) throw codeError('PIN_LOCKED', { remainingMs: lock.remainingMs });
  if (!isPinShape(pin, need)) throw codeError('PIN_LENGTH', { need });
  if (!(await pinUnique(listUsers(), pin, ownId))) {
    upsertUser(countFailure(actor, now));
    throw new Error('PIN_TAKEN');
  }
}

export function createUserService(deps: ServiceDeps = {}) {
  const now = deps.now ?? clockNow;

  return {
    /** The users screen's "new account". */
    async add(input: NewUser, ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const name = String(input?.name ?? '').trim();
      if (!name) throw new Error('NAME_REQUIRED');
      if (!['owner', 'manager', 'staff'].includes(input.role)) throw new Error('BAD_ROLE:' + input.role);
      const t = now();
      const types = listAccountTypes();
      const shape = { role: input.role, ...rightsFor(input, types) } as User;
      const actor = actorOf(ctx);
      await checkNewPin(actor, String(input.pin ?? ''), pinLength(shape), null, t);
      const u = await buildUser({ ...input, name }, { now: t, types });
      upsertUser(u);
      await journal.append({ type: 'user.create', payload: { userId: u.id, name: u.name, role: u.role }, stamp: ctx.stamp });
      return u;
    },

    async changePin(userId: string, oldPin: string, pin: string, ctx: ActionContext): Promise<User> {
      const target = mustGet(userId);
      if (!ctx?.stamp?.userId) throw new Error('MISSING_STAMP');
      if (ctx.stamp.userId !== userId) throw new Error('FORBIDDEN:notYours');
      // While viewing as another user, nothing is written in anyone's name.
      if (ctx.user && ctx.user.id !== ctx.stamp.userId) throw new Error('VIEW_AS_READONLY');
      const t = now();
      const old = await checkSignIn(target, oldPin, t);
      if (!old.ok) throw codeError('PIN_WRONG_OLD:' + old.reason, { reason: old.reason, remainingMs: old.remainingMs });
      if (pin === oldPin) throw new Error('PIN_UNCHANGED');
      const fresh = mustGet(userId);
      await checkNewPin(fresh, pin, pinLength(fresh), userId, t);
      const next = { ...(await setPin(fresh, pin, t)), updatedAt: t };
      upsertUser(next);
      await journal.append({ type: 'user.pinChange', payload: { userId, name: next.name }, stamp: ctx.stamp });
      return next;
    },

    /** An owner sets someone's PIN; the account's wrong-PIN count starts again. */
    async resetPin(userId: string, pin: string, ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const target = mustGet(userId);
      mayEdit(ctx, target);
      const t = now();
      await checkNewPin(actorOf(ctx), pin, pinLength(target), userId, t);
      const next = { ...clearFailures(await setPin(mustGet(userId), pin, t)), updatedAt: t };
      upsertUser(next);
      await journal.append({
        type: 'user.pinReset', severity: 'pinReset',
        payload: { userId, name: next.name, by: ctx.stamp.userName ?? ctx.stamp.userId }, stamp: ctx.stamp,
      });
      return next;
    },

    async edit(userId: string, patch: { name?: string; expiresAt?: number | null }, ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const target = mustGet(userId);
      mayEdit(ctx, target);
      const next: User = { ...target };
      const fields: string[] = [];
      if (patch.name !== undefined) {
        const name = String(patch.name ?? '').trim();
        if (!name) throw new Error('NAME_REQUIRED');
        if (name !== target.name) { next.name = name; fields.push('name'); }
      }
      if (patch.expiresAt !== undefined) {
        const at = patch.expiresAt === null ? null : Number(patch.expiresAt);
        if (at !== null && !Number.isFinite(at)) throw new Error('BAD_EXPIRY');
        if (at !== target.expiresAt) {
          // An owner who will expire counts as gone: some other enabled owner must stay.
          if (target.role === 'owner' && at !== null && wouldOrphanOwners(listUsers(), { ...target, disabled: true }, now())) {
            throw new Error('LAST_OWNER');
          }
          next.expiresAt = at;
          // From now on the expiry is the owner's, not the job's: a change of job keeps it.
          next.expiresHours = null;
          fields.push('expiresAt');
        }
      }
      if (fields.length === 0) return target;
      next.updatedAt = now();
      upsertUser(next);
      await journal.append({ type: 'user.edit', payload: { userId, name: next.name, fields }, stamp: ctx.stamp });
      return next;
    },

    async setPages(userId: string, pages: string[], ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const target = mustGet(userId);
      mayEdit(ctx, target);
      if (target.role === 'owner') throw new Error('OWNER_ALL_PAGES');
      const list = [...new Set((Array.isArray(pages) ? pages : []).map(String))];
      const unknown = list.filter((p) => !KNOWN_PAGE_ROUTES.has(p));
      if (unknown.length) throw new Error('UNKNOWN_PAGE:' + unknown.join('|'));
      const before = new Set(target.pages ?? []);
      const added = list.filter((p) => !before.has(p));
      const removed = [...before].filter((p) => !list.includes(p));
      if (!added.length && !removed.length) return target;
      const next = { ...target, pages: list, updatedAt: now() };
      upsertUser(next);
      await journal.append({ type: 'user.pages', payload: { userId, name: next.name, added, removed }, stamp: ctx.stamp });
      return next;
    },

    /** Gives a staff account a preset job or an account type. */
    async setType(userId: string, to: string, ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const target = mustGet(userId);
      mayEdit(ctx, target);
      if (target.role !== 'staff') throw new Error('NOT_STAFF');
      const t = now();
      const preset = presetById(to);
      const from = target.typeId ?? target.preset ?? null;
      // An expiry the last job brought with it (a relief's 24 hours: it has
      // `expiresHours`) goes with that job, or a relief kept on as a cashier
      // would be shut out the next day; one the owner set by hand stays.
      const kept = target.expiresHours ? { expiresHours: null, expiresAt: null } : {};
      let next: User;
      let typeName: string;
      if (preset) {
        next = {
          ...target, ...kept, role: 'staff', preset: preset.id, typeId: null, ...presetRights(preset),
          readOnly: preset.readOnly, adapter: preset.adapter,
        };
        if (preset.expiresHours && !target.expiresAt) {
          next.expiresHours = preset.expiresHours;
          next.expiresAt = t + preset.expiresHours * HOUR;
        } else if (preset.expiresHours) {
          next.expiresHours = target.expiresHours ?? null;
          next.expiresAt = target.expiresAt;
        }
        typeName = preset.id;
      } else {
        const type = listAccountTypes().find((x) => x.id === to);
        if (!type) throw new Error('NOT_FOUND:accountTypes:' + to);
        // A type holds rights only: a former trainee's sales must reach the
        // real shop, and a former viewer may now write.
        next = {
          ...target, ...kept, preset: null, typeId: type.id, readOnly: false, adapter: null,
          pages: [...type.pages], perms: { ...type.perms }, limits: { ...type.limits },
        };
        typeName = type.name;
      }
      next.updatedAt = t;
      upsertUser(next);
      await journal.append({ type: 'user.type', payload: { userId, name: next.name, from, to, typeName }, stamp: ctx.stamp });
      return next;
    },

    async disable(userId: string, ctx: ActionContext): Promise<User> {
      checkManage(ctx);
      const target = mustGet(userId);
      if (!mayEditOwner(ctx.user as Partial<User>, target)) throw new Error('OWNER_PROTECTED');
      if (target.disabled) return target;
      const t = now();
      const next: User = { ...target, disabled: true, disabledAt: t, disabledBy: ctx.stamp.userId, updatedAt: t };
      if (wouldOrphanOwners(listUsers(), next, t)) throw new Error('LAST_OWNER');
      upsertUser(next);
      await journal.append({ type: 'user.edit', payload: { userId, name: next.name, fields: ['disabled'] }, stamp: ctx.stamp });
      return next;
    },

    /**
     * Removes a demo account for good. Real accounts are only ever disabled
     * (their names stay on the records and the journal); a demo account's
     * PIN is public, so the real shop is better off without it.
     */
    async remove(userId: string, ctx: ActionContext): Promise<void> {
      checkManage(ctx);
      const target = mustGet(userId);
      if (!isDemoAccount(target)) throw new Error('NOT_DEMO');
      if (!mayEditOwner(ctx.user as Partial<User>, target)) throw new Error('OWNER_PROTECTED');
      if (userId === ctx.stamp.userId) throw new Error('FORBIDDEN:self');
      if (wouldOrphanOwners(listUsers(), { ...target, disabled: true }, now())) throw new Error('LAST_OWNER');
      deleteUser(userId);
      await journal.append({ type: 'user.remove', severity: 'warn', payload: { userId, name: target.name, role: target.role, demo: true }, stamp: ctx.stamp });
    },
  };
}

export type UserService = ReturnType<typeof createUserService>;

export const userService: UserService = createUserService();
