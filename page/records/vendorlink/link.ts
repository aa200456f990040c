/*
 * The page's one vendor-link context: the held status and what the screens
 * do with it. Signals, so the top bar, the banners and the message dialog
 * redraw on their own when the shell reports.
 *
 * Without the link (no shell, or a shell without "controlStatus") the status
 * is null and every action answers a fixed value without calling anything.
 */
import { computed, signal } from '@preact/signals';
import { lastBoot } from '../../data/boot';
import { shellCall, shellHas, shellListen } from '../../data/bridge';
import { now } from '../../data/clock';
import { isTraining } from '../../data/io';
import { localStore, readLocalText, writeLocalText } from '../../data/storage';
import { isLinkOn, offerFor, pickMessage, readStatus, wipeToHandle } from './rules';
import { keepStatus } from './status';
import type { ControlStatus, HeldStatus, LinkDeps, Stop } from './types';

export const OFFERED_KEY = 'vorn-update-offered';
export const WIPED_KEY = 'vorn-wiped-handled';

/** The held status: undefined until the first read answers, null without the link. */
export const linkStatus = signal<HeldStatus>(undefined);
/** The first read has answered (with or without a status). */
export const linkSettled = signal(false);
/** A check asked for on the screen is running. */
const manualCheck = signal(false);
/** Message ids closed in this page; forgotten on reload on purpose. */
const closedMessages = signal<ReadonlySet<string>>(new Set());
const dismissedVersion = signal<string | null>(readLocalText(OFFERED_KEY));

/** The bridge object is bound and has the link's status channel. */
export function linkAvailable(): boolean {
  return shellHas('controlStatus');
}

/** One shell call: the answer, or a rejection for a missing channel, a throw or the shell's error. */
const callLink = (channel: string, ...args: unknown[]): Promise<unknown> => shellCall(channel, ...args);

/** The deps the link's background jobs run on in the page (tests pass their own). */
export function linkDeps(): LinkDeps {
  return {
    call: callLink,
    status: () => linkStatus.peek(),
    booted: () => lastBoot() !== null,
    training: isTraining,
    now,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

/** Link on: a status that is enrolled and not off. */
export function controlOn(): boolean {
  return isLinkOn(linkStatus.value);
}

export const linkChecking = computed(() => manualCheck.value || linkStatus.value?.checking === true);
export const linkMessage = computed(() => pickMessage(linkStatus.value, closedMessages.value));
export const linkOffer = computed(() => offerFor(linkStatus.value ?? null, dismissedVersion.value));

/** Takes a status the shell answered, if it is one. */
export function takeStatus(answer: unknown): ControlStatus | null {
  const s = readStatus(answer);
  if (s) linkStatus.value = s;
  return s;
}

/** Runs a check-in now and takes its status; false when it could not run. */
export async function checkNow(): Promise<boolean> {
  if (!linkAvailable() || manualCheck.peek()) return false;
  manualCheck.value = true;
  try {
    return takeStatus(await callLink('controlCheckNow')) !== null;
  } catch {
    return false;
  } finally {
    manualCheck.value = false;
  }
}

/** Closes a message in this page and tells the shell it was seen. */
export async function closeMessage(id: string): Promise<void> {
  const next = new Set(closedMessages.peek());
  next.add(id);
  closedMessages.value = next;
  if (!linkAvailable()) return;
  try {
    await callLink('controlAck', id, true, '');
  } catch {
    // The shell keeps the command; after a reload the message shows again.
  }
}

export function dismissUpdate(version: string): void {
  // Storage that cannot be written is ignored; the offer simply comes back next page.
  writeLocalText(OFFERED_KEY, version);
  dismissedVersion.value = version;
}

/** Opens an address in the system browser; false when the shell could not. */
export async function openLink(url: string): Promise<boolean> {
  if (!url || !linkAvailable()) return false;
  try {
    await callLink('openExternal', url);
    return true;
  } catch {
    return false;
  }
}

/** The owner-code request; without the link it answers that the link is off. */
export async function pinSetup(code: string): Promise<unknown> {
  if (!linkAvailable()) return { ok: true, off: true };
  try {
    return await callLink('controlPinSetup', code);
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

export interface WipeDeps {
  storage: () => { clear(): void; setItem(k: string, v: string): void; getItem(k: string): string | null };
  session?: () => { clear(): void } | undefined;
  dropDatabases?: () => Promise<void>;
  reload: () => void;
}

/**
 * Acts on a remote wipe once: clears the page's own storage (local, session
 * and its IndexedDB, which a plain-browser page would otherwise adopt back
 * into the store after the reload), notes the wipe as handled and reloads.
 * Answers whether it acted.
 */
export async function handleWipe(s: HeldStatus, deps: WipeDeps): Promise<boolean> {
  const store = deps.storage();
  const at = wipeToHandle(s ?? null, store.getItem(WIPED_KEY));
  if (at === null) return false;
  store.clear();
  try {
    deps.session?.()?.clear();
  } catch {
    // Session storage may be refused; local storage is what matters.
  }
  // Noted before the slow part, so a second status during it does not start another wipe.
  store.setItem(WIPED_KEY, at);
  try {
    await deps.dropDatabases?.();
  } catch {
    // Best effort: the store's own copy was wiped by the shell.
  }
  deps.reload();
  return true;
}

async function dropPageDatabases(): Promise<void> {
  const idb = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  if (!idb || typeof idb.databases !== 'function') return;
  const list = await idb.databases();
  await Promise.all(list.map((d) => new Promise<void>((done) => {
    if (!d.name) return done();
    const req = idb.deleteDatabase(d.name);
    req.onsuccess = req.onerror = req.onblocked = () => done();
  })));
}

const pageWipe: WipeDeps = {
  storage: () => localStore(),
  session: () => (globalThis as { sessionStorage?: Storage }).sessionStorage,
  dropDatabases: () => Promise.race([dropPageDatabases(), new Promise<void>((r) => setTimeout(r, 2000))]),
  reload: () => location.reload(),
};

let running: Stop | null = null;

/**
 * Starts the link in the page: the status job, and the wipe check on every
 * status. Without the link the status is simply null. Called once by the
 * module's install.
 */
export function startLink(): Stop {
  if (running) return running;
  if (!linkAvailable()) {
    linkStatus.value = null;
    linkSettled.value = true;
    running = () => {};
    return running;
  }
  const deps = linkDeps();
  let wiping = false;
  const stopStatus = keepStatus({
    call: deps.call,
    setTimer: deps.setTimer,
    clearTimer: deps.clearTimer,
    listen: (fn) => shellListen('controlOn', fn),
    hold: (s) => {
      linkStatus.value = s;
      if (!wiping && wipeToHandle(s, readLocalText(WIPED_KEY)) !== null) {
        wiping = true;
        void handleWipe(s, pageWipe);
      }
    },
    settled: () => { linkSettled.value = true; },
  });
  running = () => {
    stopStatus();
    running = null;
  };
  return running;
}
