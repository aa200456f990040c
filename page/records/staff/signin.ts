/*
 * Signing in, and the first PIN of an account that has none (the claim).
 *
 * Every wrong PIN counts under a lock-out: the account's own counters for
 * sign-in, unlock and PIN change; the device-wide "vorn-claim-guard" for
 * approver PINs and claims typed while nobody is signed in. A PIN refused
 * because another user holds it counts as a wrong PIN too, or trying PINs
 * at the claim would tell which ones exist.
 */
import { localStore } from '../../data/storage';
import { can } from './rights';
import { clearFailures, countFailure, isPinShape, lockState, pinLength, pinMatches, pinUnique, setPin } from './pin';
import { getUser, isEnabled, isExpired, listUsers, upsertUser } from './users';
import type { User } from './types';

export const CLAIM_GUARD_KEY = 'vorn-claim-guard';

export type SignInReason = 'noUser' | 'disabled' | 'expired' | 'noPin' | 'locked' | 'wrongPin';

export type SignInResult =
  | { ok: true; user: User }
  | { ok: false; reason: SignInReason; remainingMs?: number; user?: User };

export type SaveUser = (u: User) => unknown;

/**
 * Checks a PIN for `user` at `now`. The updated record (counters, last
 * sign-in) is saved in every case where there is a record. A PIN typed while
 * the account is locked is not looked at.
 */
export async function checkSignIn(user: User | null | undefined, pin: string, now: number, save: SaveUser = upsertUser): Promise<SignInResult> {
  if (!user) return { ok: false, reason: 'noUser' };
  // Hashing awaits, so two tries started together would both read the same
  // counters and the second write would undo the first: tries on one account
  // take turns, each on the record as the one before left it.
  const id = user.id;
  const before = turns.get(id) ?? Promise.resolve();
  // A caller with its own `save` keeps the record itself; the till's own list is read afresh.
  const mine = before.then(() => judge(save === upsertUser ? getUser(id) ?? user : user, pin, now, save));
  const tail = mine.then(() => undefined, () => undefined);
  turns.set(id, tail);
  void tail.then(() => {
    if (turns.get(id) === tail) turns.delete(id);
  });
  return mine;
}

/** The last try still running on each account, by id. */
const turns = new Map<string, Promise<void>>();

async function judge(user: User, pin: string, now: number, save: SaveUser): Promise<SignInResult> {
  let reason: SignInReason | null = null;
  let remainingMs: number | undefined;
  let next: User = user;
  if (user.disabled) reason = 'disabled';
  else if (isExpired(user, now)) reason = 'expired';
  else if (!user.pinHash) reason = 'noPin';
  else {
    const lock = lockState(user, now);
    if (lock.locked) {
      reason = 'locked';
      remainingMs = lock.remainingMs;
    } else if (await pinMatches(user, pin)) {
      next = { ...clearFailures(user), lastSignInAt: now };
      // An account still on a legacy hash gets a strong one now that the PIN is known.
      if (String(user.pinHash).startsWith('weak-')) next = await setPin(next, pin, now);
    } else {
      reason = 'wrongPin';
      next = countFailure(user, now);
    }
  }
  save(next);
  if (reason === null) return { ok: true, user: next };
  return remainingMs === undefined ? { ok: false, reason, user: next } : { ok: false, reason, remainingMs, user: next };
}

/* ---------------- the device-wide guard ---------------- */

export interface Guard { pinFails: number; pinLastFailAt: number }

export function readGuard(): Guard {
  try {
    const v = JSON.parse(localStore().getItem(CLAIM_GUARD_KEY) ?? 'null');
    return { pinFails: Number(v?.pinFails) || 0, pinLastFailAt: Number(v?.pinLastFailAt) || 0 };
  } catch {
    return { pinFails: 0, pinLastFailAt: 0 };
  }
}

function writeGuard(g: Guard): void {
  localStore().setItem(CLAIM_GUARD_KEY, JSON.stringify(g));
}

/** A right approver PIN: the device's count of wrong ones starts again. */
export function clearGuard(): void {
  writeGuard({ pinFails: 0, pinLastFailAt: 0 });
}

export function countGuardFailure(now: number): Guard {
  const g = countFailure(readGuard(), now);
  writeGuard(g);
  return g;
}

/* ---------------- claims ---------------- */

export type ClaimKind = 'code' | 'direct' | 'approval';

function hasPin(u: Partial<User>): boolean {
  return typeof u.pinHash === 'string' && u.pinHash !== '';
}

function isApprover(u: User): boolean {
  return u.role === 'owner' || can(u, 'approve');
}

/**
 * How an account without a PIN may get one, or null when it cannot (it has
 * a PIN, is disabled or expired, or nobody could vouch for it yet).
 *
 * An owner claims with the vendor's one-time code while the link is on.
 * Offline, an owner claims directly only when no other enabled owner with a
 * PIN exists; otherwise that owner must approve, so a second owner account
 * without a PIN cannot be taken over at the till.
 */
export function claimKind(user: User | null | undefined, users: readonly User[], online: boolean, now: number = Date.now()): ClaimKind | null {
  if (!user || hasPin(user) || user.disabled || isExpired(user, now)) return null;
  const others = users.filter((u) => u.id !== user.id && isEnabled(u, now) && hasPin(u));
  if (user.role === 'owner') {
    if (online) return 'code';
    return others.some((u) => u.role === 'owner') ? 'approval' : 'direct';
  }
  return others.some(isApprover) ? 'approval' : null;
}

/** Why an account has no claim: "ownerFirst" when it would need an approver and none exists. */
export function claimBlockReason(user: User | null | undefined, users: readonly User[], now: number = Date.now()): 'hasPin' | 'disabled' | 'expired' | 'ownerFirst' | null {
  if (!user) return null;
  if (hasPin(user)) return 'hasPin';
  if (user.disabled) return 'disabled';
  if (isExpired(user, now)) return 'expired';
  return claimKind(user, users, false, now) === null ? 'ownerFirst' : null;
}

/**
 * Proofs that the code or approval step of a claim happened: made only here,
 * used once, bound to the account they were made for.
 */
interface Proof { readonly kind: ClaimKind; readonly forUser: string; readonly by: string | null }
const issued = new WeakSet<Proof>();

function issue(kind: ClaimKind, forUser: string, by: string | null): Proof {
  const p: Proof = Object.freeze({ kind, forUser, by });
  issued.add(p);
  return p;
}

export type ApproverResult =
  | { ok: true; approver: User; proof: Proof }
  | { ok: false; reason: 'locked' | 'wrongPin'; remainingMs?: number };

/**
 * Looks for an enabled owner or approver whose PIN is `pin` (only owners when
 * an owner's account is being claimed), under the device-wide guard.
 */
export async function checkApproverPin(pin: string, forUser: User, now: number, users: readonly User[] = listUsers()): Promise<ApproverResult> {
  const lock = lockState(readGuard(), now);
  if (lock.locked) return { ok: false, reason: 'locked', remainingMs: lock.remainingMs };
  const ownersOnly = forUser.role === 'owner';
  for (const u of users) {
    if (u.id === forUser.id || !isEnabled(u, now) || !hasPin(u)) continue;
    if (ownersOnly ? u.role !== 'owner' : !isApprover(u)) continue;
    if (await pinMatches(u, pin)) {
      clearGuard();
      return { ok: true, approver: u, proof: issue('approval', forUser.id, u.id) };
    }
  }
  countGuardFailure(now);
  return { ok: false, reason: 'wrongPin' };
}

export type OwnerCodeResult =
  | { ok: true; proof: Proof }
  | { ok: false; reason: 'off' | 'network' | 'slow' | 'server' | 'bad'; retryAfterSeconds?: number };

/** "XXXX-XXXX": upper case, at most 9 characters, not counting spaces pasted around it. */
export function normaliseOwnerCode(text: string): string {
  return String(text ?? '').trim().toUpperCase().slice(0, 9);
}

/**
 * Where owner codes go: the vendor link installs its request; until then
 * there is no link to check a code with, which reads as the link being off.
 */
let ownerCodeChannel: (code: string) => Promise<unknown> = async () => ({ ok: true, off: true });
export function setOwnerCodeChannel(fn: (code: string) => Promise<unknown>): void {
  ownerCodeChannel = fn;
}

/**
 * Hands the owner code to the shell. An answer with `off` means the vendor
 * link is not there, so nothing was checked: the claim must take the offline
 * path instead.
 */
export async function verifyOwnerCode(code: string, forUser: User, pinSetup: (code: string) => Promise<any> = (c) => ownerCodeChannel(c)): Promise<OwnerCodeResult> {
  let res: any;
  try {
    res = await pinSetup(normaliseOwnerCode(code));
  } catch {
    return { ok: false, reason: 'network' };
  }
  // No shell, or no link in it: nothing was checked.
  if (!res || res.off || res.error === 'BRIDGE_UNBOUND') return { ok: false, reason: 'off' };
  if (res.ok === true) return { ok: true, proof: issue('code', forUser.id, null) };
  switch (res.error) {
    case 'network': return { ok: false, reason: 'network' };
    case 'slow_down': return { ok: false, reason: 'slow', retryAfterSeconds: Number(res.retryAfterSeconds) > 0 ? Number(res.retryAfterSeconds) : 60 };
    case 'server': return { ok: false, reason: 'server' };
    default: return { ok: false, reason: 'bad' };
  }
}

export interface ClaimInput {
  userId: string;
  kind: ClaimKind;
  pin: string;
  pin2: string;
  /** From verifyOwnerCode ("code") or checkApproverPin ("approval"). */
  proof?: Proof | null;
}

export type ClaimResult =
  | { ok: true; user: User }
  | { ok: false; reason: 'noUser' | 'locked' | 'notClaimable' | 'mismatch' | 'length' | 'taken'; need?: number; remainingMs?: number };

export interface ClaimDeps {
  now: number;
  /** The vendor link is on and holds its identity. */
  online: boolean;
  save?: SaveUser;
}

/** Sets the first PIN of an account and signs it in. */
export async function claimPin(input: ClaimInput, deps: ClaimDeps): Promise<ClaimResult> {
  const { now } = deps;
  const save = deps.save ?? upsertUser;
  const users = listUsers();
  const user = users.find((u) => u.id === input.userId) ?? getUser(input.userId);
  if (!user) return { ok: false, reason: 'noUser' };
  const lock = lockState(readGuard(), now);
  if (lock.locked) return { ok: false, reason: 'locked', remainingMs: lock.remainingMs };
  const kind = claimKind(user, users, deps.online, now);
  if (kind === null || kind !== input.kind) return { ok: false, reason: 'notClaimable' };
  if (kind !== 'direct') {
    const p = input.proof;
    if (!p || !issued.has(p) || p.kind !== kind || p.forUser !== user.id) return { ok: false, reason: 'notClaimable' };
  }
  if (input.pin !== input.pin2) return { ok: false, reason: 'mismatch' };
  const need = pinLength(user);
  if (!isPinShape(input.pin, need)) return { ok: false, reason: 'length', need };
  if (!(await pinUnique(users, input.pin, user.id))) {
    countGuardFailure(now);
    return { ok: false, reason: 'taken' };
  }
  if (input.proof) issued.delete(input.proof);
  const next = { ...clearFailures(await setPin(user, input.pin, now)), lastSignInAt: now, updatedAt: now };
  save(next);
  return { ok: true, user: next };
}
