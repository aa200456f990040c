/*
 * A manager approving on the spot: where a limit would stop or defer what a
 * user is doing, a holder of the right types their PIN on the same screen
 * and the work goes on at once, journalled with both names.
 *
 * The PIN is looked at under the device-wide guard that approver PINs typed
 * at a claim already count under, so a counter that lets anybody type PINs
 * at it cannot be used to guess them faster than the sign-in screen allows.
 *
 * What a service gets back is a token it cannot forge: made only here, for
 * one key and one requesting account, and checked again (the approver still
 * enabled and still an approver) when the service uses it.
 */
import { can } from './rights';
import { lockState, pinMatches } from './pin';
import { clearGuard, countGuardFailure, readGuard } from './signin';
import { getUser, isEnabled, listUsers } from './users';
import type { User } from './types';

/** Who approved what on the spot; only `managerApproves` makes one. */
export interface ApprovedNow {
  readonly key: string;
  readonly approverId: string;
  readonly approverName: string;
  readonly forUser: string;
  readonly at: number;
}

const issued = new WeakSet<ApprovedNow>();

export type ApproveNowResult =
  | { ok: true; approval: ApprovedNow; approver: User }
  | { ok: false; reason: 'locked' | 'wrongPin'; remainingMs?: number };

/**
 * Whether `u` may approve for someone else right now: an enabled account
 * with a PIN that is the owner or holds `approve`, the same people who
 * decide requests on the approvals screen. What a limit lets them pass (a
 * customer's debt ceiling) is their own, and the service checks it.
 */
export function mayApproveNow(u: User, now: number): boolean {
  if (!isEnabled(u, now) || typeof u.pinHash !== 'string' || u.pinHash === '') return false;
  return u.role === 'owner' || can(u, 'approve');
}

/**
 * Looks for an account other than `requester` whose PIN is `pin` and who
 * may approve `key`. Every miss counts against the device-wide guard; a
 * hit clears it.
 */
export async function managerApproves(
  pin: string,
  input: { key: string; requester: Pick<User, 'id'>; now: number; users?: readonly User[] },
): Promise<ApproveNowResult> {
  const { key, requester, now } = input;
  const lock = lockState(readGuard(), now);
  if (lock.locked) return { ok: false, reason: 'locked', remainingMs: lock.remainingMs };
  for (const u of input.users ?? listUsers()) {
    if (u.id === requester.id || !mayApproveNow(u, now)) continue;
    if (await pinMatches(u, pin)) {
      clearGuard();
      const approval: ApprovedNow = Object.freeze({ key, approverId: u.id, approverName: u.name, forUser: requester.id, at: now });
      issued.add(approval);
      return { ok: true, approval, approver: u };
    }
  }
  const g = countGuardFailure(now);
  const after = lockState(g, now);
  return after.locked ? { ok: false, reason: 'locked', remainingMs: after.remainingMs } : { ok: false, reason: 'wrongPin' };
}

/**
 * The approver behind `token` when it is a token made here for `key` and
 * `forUser`, and its approver may still approve it; otherwise null.
 */
export function approverOf(token: unknown, key: string, forUser: string, now: number, lookup: (id: string) => User | null | undefined = getUser): User | null {
  if (!token || typeof token !== 'object' || !issued.has(token as ApprovedNow)) return null;
  const a = token as ApprovedNow;
  if (a.key !== key || a.forUser !== forUser) return null;
  const u = lookup(a.approverId);
  return u && mayApproveNow(u, now) ? u : null;
}
