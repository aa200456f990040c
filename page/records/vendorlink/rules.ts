/*
 * The vendor link's pure rules: what counts as a status, which message is
 * shown, whether an update is offered, when a remote wipe is acted on, what
 * the top bar's indicator says, and the page's own update-feed reading.
 * No clock, storage or shell here; callers pass what they read.
 */
import type { ControlStatus, UiCommand } from './types';

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/**
 * The shell's failure answer: a text `error` on something that is neither a
 * status nor a wrapper around one. Such an answer carries no status.
 */
export function isFailureAnswer(v: unknown): boolean {
  return isObject(v) && typeof v.error === 'string' && !('status' in v) && !('bridge' in v);
}

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function commandsOf(v: unknown): UiCommand[] {
  if (!Array.isArray(v)) return [];
  return v.filter((c): c is UiCommand => isObject(c) && typeof c.id === 'string' && c.id !== '' && typeof c.kind === 'string');
}

/**
 * A shell answer read as a status, or null when it is none (a failure
 * answer, a non-object, a marker from a page without the shell). Every
 * member is read defensively so an older shell that leaves one out still
 * gives a usable record.
 */
export function readStatus(v: unknown): ControlStatus | null {
  if (!isObject(v) || isFailureAnswer(v) || v.unbound === true) return null;
  if (v.bridge !== true) return null;
  const sync = isObject(v.sync) ? v.sync : {};
  const store = isObject(v.store) ? { id: text(v.store.id), name: text(v.store.name) } : null;
  const notice = isObject(v.notice) ? { kind: text(v.notice.kind), text: text(v.notice.text) } : null;
  const u = isObject(v.update) ? v.update : null;
  const c = isObject(v.contact) ? v.contact : null;
  return {
    bridge: true,
    off: v.off === true,
    enrolled: v.enrolled === true,
    configError: text(v.configError),
    server: text(v.server),
    appVersion: text(v.appVersion),
    deviceName: text(v.deviceName),
    store,
    title: text(v.title),
    message: text(v.message),
    notice,
    update: u ? {
      latest: text(u.latest), minimum: text(u.minimum), url: text(u.url), notes: text(u.notes),
      available: u.available === true, required: u.required === true,
    } : null,
    contact: c ? { phone: text(c.phone), whatsapp: text(c.whatsapp), text: text(c.text) } : null,
    serverTime: num(v.serverTime),
    checking: v.checking === true,
    commands: commandsOf(v.commands),
    wipedAt: num(v.wipedAt),
    sync: {
      pending: Math.max(0, Math.trunc(num(sync.pending))),
      offline: sync.offline === true,
      stopped: sync.stopped === true,
      lastPushAt: num(sync.lastPushAt),
      dropped: Math.max(0, Math.trunc(num(sync.dropped))),
    },
  };
}

/** Link on: a status that is enrolled and not switched off. */
export function isLinkOn(s: ControlStatus | null | undefined): boolean {
  return !!s && s.enrolled && !s.off;
}

/**
 * Compares dot-separated versions part by part as whole numbers; a missing
 * or non-numeric part counts as 0, so "1.2" equals "1.2.0" and "1.0.10"
 * is above "1.0.3". Answers -1, 0 or 1.
 */
export function compareVersions(a: string, b: string): number {
  const pa = String(a ?? '').trim().split('.');
  const pb = String(b ?? '').trim().split('.');
  const n = Math.max(pa.length, pb.length);
  for (let i = 0; i < n; i++) {
    const x = part(pa[i]);
    const y = part(pb[i]);
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

function part(p: string | undefined): number {
  const s = (p ?? '').trim();
  return /^\d+$/.test(s) ? Number(s) : 0;
}

/** The first waiting message not closed in this page, or null. */
export function pickMessage(s: ControlStatus | null | undefined, closed: ReadonlySet<string>): UiCommand | null {
  if (!s) return null;
  return s.commands.find((c) => c.kind === 'message' && !closed.has(c.id)) ?? null;
}

export interface Offer {
  latest: string;
  url: string;
  notes: string;
}

/**
 * The update the vendor offers, or null: present, available, not required
 * (a required one is the shell's to enforce), newer than what was last
 * dismissed and newer than this till.
 */
export function offerFor(s: ControlStatus | null | undefined, dismissed: string | null): Offer | null {
  const u = s?.update;
  if (!s || !u || !u.available || u.required || !u.latest.trim()) return null;
  if (compareVersions(dismissed ?? '', u.latest) >= 0) return null;
  if (compareVersions(s.appVersion, u.latest) >= 0) return null;
  return { latest: u.latest, url: u.url, notes: u.notes };
}

/** The wipe to act on now (its `wipedAt` as text), or null when there is none or it was handled. */
export function wipeToHandle(s: ControlStatus | null | undefined, handled: string | null): string | null {
  if (!s || !s.wipedAt) return null;
  const at = String(s.wipedAt);
  return at === (handled ?? '') ? null : at;
}

/** The notice banner's label kind: "warning" as given, anything else as "info". */
export function noticeKind(kind: string): 'info' | 'warning' {
  return kind === 'warning' ? 'warning' : 'info';
}

/** The notice to show, or null when there is none or it has no text. */
export function noticeFor(s: ControlStatus | null | undefined): { kind: 'info' | 'warning'; text: string } | null {
  const n = s?.notice;
  if (!n || !n.text.trim()) return null;
  return { kind: noticeKind(n.kind), text: n.text };
}

export type IndicatorState =
  | 'unbound' // no shell, or a shell without the link
  | 'local' // link off or not enrolled: saved on this computer only
  | 'checking' // a check-in or the first read is running
  | 'stopped' // the service refused this till
  | 'offline' // the last upload failed on the network
  | 'sending' // ops waiting to go up
  | 'synced'; // all sent

export interface Indicator {
  state: IndicatorState;
  /** Ops waiting, where the state speaks of them. */
  pending: number;
}

/**
 * What the top bar says about the link. `held` is the held status (undefined
 * while the first read is pending), `checking` a manual check in flight.
 * A refused till outranks everything: nothing goes up until the vendor acts.
 * `settled` says the first read has answered, whatever it said.
 */
export function indicatorFor(held: ControlStatus | null | undefined, checking: boolean, settled = false): Indicator {
  if (held === null) return { state: 'unbound', pending: 0 };
  // A first read that answered nothing usable: the records are still kept here.
  if (held === undefined) return { state: settled ? 'local' : 'checking', pending: 0 };
  const pending = held.sync.pending;
  if (!isLinkOn(held)) return { state: 'local', pending: 0 };
  if (held.sync.stopped) return { state: 'stopped', pending };
  if (checking || held.checking) return { state: 'checking', pending };
  if (held.sync.offline) return { state: 'offline', pending };
  if (pending > 0) return { state: 'sending', pending };
  return { state: 'synced', pending: 0 };
}

/* ---- The page's own update check ---- */

export type UpdateState = 'off' | 'offline' | 'bad' | 'available' | 'current';

export interface UpdateResult {
  state: UpdateState;
  current: string;
  at: number;
  latest?: string;
  notes?: string;
  url?: string;
  critical?: boolean;
  stale?: boolean;
  error?: string;
}

const VERSION_HEAD = /^\d+(\.\d+)*/;

/** Reads the feed's text into a result (without `at`'s storage concerns). */
export function readFeed(body: string, current: string, at: number): UpdateResult {
  let doc: unknown;
  try {
    doc = JSON.parse(body);
  } catch {
    return { state: 'bad', current, at };
  }
  const version = isObject(doc) && typeof doc.version === 'string' ? doc.version.trim() : '';
  if (!VERSION_HEAD.test(version)) return { state: 'bad', current, at };
  const d = doc as Record<string, unknown>;
  const available = compareVersions(current, version) < 0;
  return {
    state: available ? 'available' : 'current',
    current,
    at,
    latest: version,
    notes: text(d.notes).slice(0, 400),
    url: text(d.url),
    critical: available && d.critical === true,
  };
}

/** A failed fetch: "offline", unless an earlier "available" is kept, marked stale. */
export function failedFeed(previous: UpdateResult | null, current: string, at: number, error: string): UpdateResult {
  if (previous && previous.state === 'available') return { ...previous, stale: true, current, at };
  return { state: 'offline', current, at, error };
}

/** A stored result read back, or null when it is unreadable. */
export function readStoredUpdate(raw: string | null): UpdateResult | null {
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as unknown;
    if (!isObject(v) || typeof v.state !== 'string') return null;
    return v as unknown as UpdateResult;
  } catch {
    return null;
  }
}

/**
 * Addresses the page hands to the system browser: https only. The offer's
 * and the feed's addresses come from outside the till, and a "javascript:"
 * or "file:" address must never be opened from them.
 */
export function isOpenableLink(url: string): boolean {
  return /^https:\/\/[^\s]+$/i.test(String(url ?? '').trim());
}
