/*
 * Hooks the data layer calls but does not own: the permission check (staff
 * module), the journal append (journal module) and the boot steps of the
 * shift, parked-tab and journal modules. Each module hands its own over in
 * its entry's `install`, which the frame's boot runs; nothing is installed by
 * importing a file.
 *
 * Until then the permission check refuses everything: a copy of the real
 * check here would drift from it (it once lacked the owner-only keys and the
 * module switches), and a forgotten install must fail closed, not open.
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
  /**
   * Runs `store` with the key-value writes that append `entries` to the
   * journal, so a document writes its entries in its own batch. Without an
   * installed journal (a module's own tests), `store` gets no writes and the
   * entries go to `append` once it succeeded.
   */
  journalWithin<T>(entries: JournalEntryInput[], store: (writes: Array<[string, unknown]>, appended: unknown[]) => Promise<T>): Promise<T>;
  /** Boot: find the open shift. */
  startShifts(): Promise<unknown>;
  /** Boot: adopt older parked sales. */
  startParkedTabs(): Promise<unknown>;
  /** Boot: verify the journal chain. */
  verifyChain(): Promise<ChainState | null>;
}

/** Nobody may do anything until the staff module installs the real check. */
const refuseAll = (): boolean => false;

const DEFAULTS: Hooks = {
  can: refuseAll,
  append: async () => null,
  async journalWithin(entries, store) {
    const out = await store([], []);
    for (const e of entries) await current.append(e);
    return out;
  },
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
