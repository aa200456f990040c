/*
 * Everything the frame takes from the staff module, in one place: accounts,
 * PINs, the session (who is signed in, the lock) and the rights check. The
 * staff screens are picked up when their files exist, so the frame builds and
 * runs before they are written; until then a plain stand-in shows.
 */
import type { ComponentType } from 'preact';

export { allowed, can, canOpenRoute, setRightsGate } from '../records/staff/rights';
export { normaliseDigits, pinUnique } from '../records/staff/pin';
export { buildUser, clearAll, getUser, listUsers, resumeHint, saveUsers, setResumeHint } from '../records/staff/users';
export {
  currentContext, currentUser, effectiveUser, lock, locked, signedInId, signIn, signOut, startSession, unlock,
} from '../records/staff/session';
export type { User } from '../records/staff/types';

type AnyComponent = ComponentType<any>;

/** Screen modules of the staff area, when present (loaded with the page, not on demand). */
const screenModules: Record<string, Record<string, unknown>> = import.meta.glob(
  ['../records/staff/screens/*.tsx', '../records/journal/screens/*.tsx'],
  { eager: true },
);

/** The first exported component named `name` in the staff screens, or undefined. */
export function staffScreen(name: string): AnyComponent | undefined {
  for (const mod of Object.values(screenModules)) {
    const c = mod[name];
    if (typeof c === 'function') return c as AnyComponent;
  }
  return undefined;
}
