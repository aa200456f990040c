/*
 * Who is at the till: the signed-in user, whether the screen is locked, and
 * whom the owner is viewing the system as.
 *
 * Nothing here survives a reload: after a start the sign-in screen always
 * asks for the PIN (the last user is only preselected), so a screen locked
 * with Ctrl+L stays locked across a reload or restart.
 */
import { signal } from '@preact/signals';
import { now as clockNow } from '../../data/clock';
import type { Adapter } from '../../data/adapter';
import { activeAdapter, setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { actionContext, type ActionContext } from '../../data/stamp';
import { showLanguageOf } from './language';
import { checkSignIn, type SignInResult } from './signin';
import { getUser, setResumeHint } from './users';
import type { User } from './types';

export const signedInId = signal<string | null>(null);
export const locked = signal(false);
export const viewAsId = signal<string | null>(null);

/** Supplies the open shift's id for stamps (the shift module installs it). */
let shiftOf: () => string | null = () => null;
export function setShiftProvider(fn: () => string | null): void {
  shiftOf = fn;
}

/**
 * Whether the vendor link is on and holds its identity (owners then claim
 * with the vendor's one-time code). The vendor-link side installs it.
 */
let onlineOf: () => boolean = () => false;
export function setVendorOnline(fn: () => boolean): void {
  onlineOf = fn;
}
export function vendorOnline(): boolean {
  try {
    return onlineOf() === true;
  } catch {
    return false;
  }
}

export function currentUser(): User | null {
  return getUser(signedInId.value);
}

export function viewedUser(): User | null {
  return viewAsId.value ? getUser(viewAsId.value) : null;
}

/** The user whose rights the screens show: the viewed one, else the signed-in one. */
export function effectiveUser(): User | null {
  return viewedUser() ?? currentUser();
}

export async function signIn(userId: string, pin: string, now: number = clockNow()): Promise<SignInResult> {
  const res = await checkSignIn(getUser(userId), pin, now);
  if (res.ok) startSession(res.user);
  return res;
}

/**
 * A trainee works on a practice shop in page memory (the demo shop), so
 * nothing they do reaches the real records, the journal or the drawer. The
 * real adapter comes back when they sign out.
 */
let realAdapter: Adapter | null = null;

function useAdapterFor(user: User | null): void {
  const wantTraining = user?.adapter === 'training';
  if (wantTraining && !realAdapter) {
    realAdapter = activeAdapter();
    const practice = createMemoryAdapter('training');
    setActiveAdapter(practice);
    void practice.seed('demo').catch(() => {});
  } else if (!wantTraining && realAdapter) {
    setActiveAdapter(realAdapter);
    realAdapter = null;
  }
}

/**
 * A sign-in made inside a screen (the receiver of a shift handover types
 * their PIN there) keeps the person on that screen until it lets them go:
 * the frame, which sends everyone newly signed in to their start screen,
 * asks `keepsScreen` first, and the screen calls `goToStart` when done.
 */
let keepFor: string | null = null;
let toStart: () => void = () => {};

/** Whether `userId`'s sign-in asked to stay on the screen it was made on (asked once, then forgotten). */
export function keepsScreen(userId: string): boolean {
  const keep = keepFor === userId;
  keepFor = null;
  return keep;
}

/** The frame installs how to send the signed-in person to their start screen. */
export function setStartLanding(fn: () => void): void {
  toStart = fn;
}

/** Sends the signed-in person on to their start screen, as a sign-in does. */
export function goToStart(): void {
  toStart();
}

/** Makes `user` the signed-in user (after a sign-in or a claim); `stay` keeps them on this screen. */
export function startSession(user: User, opts: { stay?: boolean } = {}): void {
  keepFor = opts.stay ? user.id : null;
  useAdapterFor(user);
  signedInId.value = user.id;
  viewAsId.value = null;
  locked.value = false;
  setResumeHint(user.id);
  showLanguageOf(user.id);
}

export function signOut(): void {
  useAdapterFor(null);
  signedInId.value = null;
  viewAsId.value = null;
  locked.value = false;
}

export function lock(): void {
  if (signedInId.value) locked.value = true;
}

/** Unlocks with the signed-in user's PIN, under the same counting and lock-out as signing in. */
export async function unlock(pin: string, now: number = clockNow()): Promise<SignInResult> {
  const res = await checkSignIn(currentUser(), pin, now);
  if (res.ok) locked.value = false;
  return res;
}

/** An owner sees the system with another user's rights; every write is refused meanwhile. */
export function startViewAs(userId: string): void {
  const me = currentUser();
  if (!me || me.role !== 'owner') throw new Error('FORBIDDEN:viewAs');
  const other = getUser(userId);
  if (!other) throw new Error('NOT_FOUND:users:' + userId);
  viewAsId.value = other.id === me.id ? null : other.id;
}

export function endViewAs(): void {
  viewAsId.value = null;
}

/** The action context of the moment: rights of the viewed user, stamp of the signed-in one. */
export function currentContext(): ActionContext {
  const me = currentUser();
  return actionContext({
    signedIn: me,
    viewAs: viewedUser(),
    shiftId: shiftOf(),
    readOnlyPreset: !!me?.readOnly,
  });
}
