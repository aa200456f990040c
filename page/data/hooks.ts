/*
 * Hooks the data layer calls but does not own: the permission check (staff
 * module), the journal append (journal module) and the boot steps of the
 * shift, parked-tab and journal modules. Each module installs its own with
 * `setHooks` when it loads; until then the defaults below keep the layer
 * usable (and testable) on its own.
 */
import type { Stamp } from './adapter';
import type { UserRef } from './stamp';

export interface JournalEntryInput {
  type: string;
  severity?: string;
  payload?: Record<string, unknown>;
  stamp: Stamp;
}

export interface ChainState {
  ok: boolean;
  length: number;
  headHash?: string | null;
  [k: string]: unknown;
}

export interface Hooks {
  /** True when `user` holds permission `key`. */
  can(user: UserRef | null, key: string): boolean;
  /** Appends one journal entry; resolves once it is stored. */
  append(entry: JournalEntryInput): Promise<unknown>;
  /** Boot: find the open shift. */
  startShifts(): Promise<unknown>;
  /** Boot: adopt older parked sales. */
  startParkedTabs(): Promise<unknown>;
  /** Boot: verify the journal chain. */
  verifyChain(): Promise<ChainState | null>;
}

/**
 * Stand-in permission check until the staff module installs the real one:
 * no user or the system user may do nothing, owners everything, others what
 * their `pages` and `perms` grant.
 */
function defaultCan(user: UserRef | null, key: string): boolean {
  if (!user || user.role === 'system') return false;
  if (user.role === 'owner') return true;
  if (key.startsWith('page:')) return Array.isArray(user.pages) && user.pages.includes(key.slice(5));
  return user.perms?.[key] === true;
}

const DEFAULTS: Hooks = {
  can: defaultCan,
  append: async () => null,
  startShifts: async () => null,
  startParkedTabs: async () => null,
  verifyChain: async () => null,
};

let current: Hooks = { ...DEFAULTS };

export function hooks(): Readonly<Hooks> {
  return current;
}

/** Installs some hooks; returns the previous set so tests can restore it. */
export function setHooks(partial: Partial<Hooks>): Hooks {
  const prev = current;
  current = { ...current, ...partial };
  return prev;
}

/** Back to the stand-ins (tests). */
export function resetHooks(): void {
  current = { ...DEFAULTS };
}
