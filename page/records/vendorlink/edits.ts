/*
 * The vendor's remote edits, carried out on the page's side. The shell has
 * the edit waiting; the page asks it to apply the edit to the store, brings
 * its own copy in step (a setting in browser storage, or open screens told to
 * reload), journals it, and acknowledges the outcome so the shell can report
 * it to the vendor.
 *
 * What the service names (a collection, a record id, a key) reaches only two
 * places here: a browser-storage key, and then only one the settings mirror
 * would itself copy out, and the bus topic of a collection this page knows.
 * A key of the till's own (its device id, the claim guard) is refused before
 * the shell is even asked, so neither side changes.
 */
import type { Stamp } from '../../data/adapter';
import { emit as busEmit } from '../../data/bus';
import { isCollection } from '../../data/collections';
import { hooks, type JournalEntryInput } from '../../data/hooks';
import { isMirroredKey, MIRROR_PREFIX, settingsMirror } from '../../data/mirror';
import { isPlainObject } from '../../data/values';
import type { LinkDeps, Stop, UiCommand } from './types';

export const EDIT_WALK_MS = 2000;

/** Acknowledgement text for an edit of a key this till never mirrors. */
export const REFUSED_KEY = 'refused';

const PELVAR_STAMP = {
  userId: 'pelvar', userName: 'PELVAR', siteId: null, shopId: null, deviceId: null,
} as unknown as Stamp;

/** What an edit changes on the page; tests hand in their own. */
export interface EditParts {
  /** Applies a returned copy of a mirrored setting; false when it was refused. */
  applySetting?: (key: string, value: unknown) => boolean;
  emit?: (topic: string, payload: unknown) => void;
  append?: (entry: JournalEntryInput) => Promise<unknown>;
}

function errorOf(answer: unknown): string {
  if (isPlainObject(answer) && typeof answer.error === 'string' && answer.error) return answer.error;
  return 'failed';
}

export function createEditWalk(deps: LinkDeps, parts: EditParts = {}) {
  const applySetting = parts.applySetting ?? ((k: string, v: unknown) => settingsMirror.applyIncoming(k, v));
  const emit = parts.emit ?? busEmit;
  const append = parts.append ?? ((e: JournalEntryInput) => hooks().append(e));
  // Each edit is sent once in this page's life; after a reload the shell
  // answers "unknown" for one whose acknowledgement already arrived.
  const taken = new Set<string>();
  let walking: Promise<void> | null = null;
  let stopped = false;

  async function ack(id: string, ok: boolean, error: string): Promise<void> {
    try {
      await deps.call('controlAck', id, ok, error);
    } catch {
      // The outcome stays waiting in the shell; a reload sends the edit again.
    }
  }

  async function carryOut(c: UiCommand): Promise<void> {
    const coll = typeof c.coll === 'string' ? c.coll : '';
    const recordId = typeof c.recordId === 'string' ? c.recordId : '';
    const setting = coll === 'kv' && recordId.startsWith(MIRROR_PREFIX) ? recordId.slice(MIRROR_PREFIX.length) : null;
    if (setting !== null && !isMirroredKey(setting)) {
      await ack(c.id, false, REFUSED_KEY);
      return;
    }
    let answer: unknown;
    try {
      answer = await deps.call('controlEdit', c.id);
    } catch {
      // Whether the store took it is unknown: acknowledging either way could
      // report a wrong outcome, so the command stays waiting in the shell.
      return;
    }
    const ok = isPlainObject(answer) && answer.ok === true;
    if (ok) {
      try {
        if (setting !== null) applySetting(setting, c.doc === undefined ? null : c.doc);
        else if (coll !== 'kv' && isCollection(coll)) emit(coll, { op: 'update', source: 'pelvar', id: recordId });
      } catch (e) {
        // The store holds the edit; this page's copy catches up when it next reads it.
        console.error('[vendorlink] could not apply edit', c.id, e);
      }
      try {
        await append({ type: 'serverEdit', severity: 'info', payload: { coll, id: recordId, commandId: c.id }, stamp: PELVAR_STAMP });
      } catch {
        // A journal that refuses (sealed, training) must not hold up the acknowledgement.
      }
    }
    await ack(c.id, ok, ok ? '' : errorOf(answer));
  }

  async function walkOnce(): Promise<void> {
    const st = deps.status();
    const commands = st && Array.isArray(st.commands) ? st.commands : [];
    for (const c of commands) {
      if (stopped) return;
      if (!isPlainObject(c) || c.kind !== 'edit' || typeof c.id !== 'string' || !c.id || taken.has(c.id)) continue;
      // Before boot the page's own copies are not ready to take an edit; the next walk tries again.
      if (!deps.booted()) return;
      taken.add(c.id);
      await carryOut(c as unknown as UiCommand);
    }
  }

  return {
    /** One walk over the held status; a walk still running is joined, not doubled. */
    walk(): Promise<void> {
      walking ??= walkOnce().finally(() => { walking = null; });
      return walking;
    },
    stop(): void {
      stopped = true;
    },
  };
}

/** Walks at once and then every 2 s until stopped. */
export function startEditWalk(deps: LinkDeps, parts: EditParts = {}): Stop {
  const w = createEditWalk(deps, parts);
  let handle: unknown = null;
  let stopped = false;
  const tick = (): void => {
    void w.walk().catch(() => {});
    if (!stopped) handle = deps.setTimer(tick, EDIT_WALK_MS);
  };
  tick();
  return () => {
    stopped = true;
    w.stop();
    if (handle !== null) deps.clearTimer(handle);
    handle = null;
  };
}
