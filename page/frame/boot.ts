/*
 * The frame's boot: from a blank page to first run, sign-in or the working
 * screens. The shop's records are seeded only once the shop exists: a till
 * with no accounts seeds nothing, so the first-run form's choice of demo or
 * empty data is what the store actually gets.
 */
import { computed, signal } from '@preact/signals';
import type { SeedUser } from '../data/adapter';
import { bootAdapter } from '../data/boot';
import { setBusinessDayStart } from '../data/clock';
import { assertSecureContext } from '../data/journal_digest';
import { moduleActive, capAllowed } from './gate';
import { applyStoredLang } from '../kit/text';
import { installModules } from './registry';
import { routeById } from './routes';
import { readSettings } from '../data/settings';
import { listUsers, locked, setRightsGate, signedInId, startSession, type User } from '../records/staff';
import { applyLook } from './theme';

export type BootState = 'hydrating' | 'firstRun' | 'signIn' | 'ready' | 'locked';

/** Where boot got to; the session decides between sign-in, ready and locked after it. */
export const phase = signal<'hydrating' | 'firstRun' | 'app' | 'failed'>('hydrating');
export const bootFailure = signal<string | null>(null);

export const bootState = computed<BootState>(() => {
  const p = phase.value;
  if (p === 'hydrating' || p === 'failed') return 'hydrating';
  if (p === 'firstRun') return 'firstRun';
  if (!signedInId.value) return 'signIn';
  return locked.value ? 'locked' : 'ready';
});

/** Lets the staff module's rights check see which modules this shop has on. */
export function installGate(): void {
  setRightsGate({ capAllowed: (k) => capAllowed(k), moduleActive: (m) => moduleActive(m), route: (id) => routeById(id) });
}

function seedUsers(users: readonly User[]): SeedUser[] {
  return users.map((u) => ({ id: u.id, name: u.name, role: u.role, ...(u.preset ? { preset: u.preset } : {}) }));
}

/** Runs the boot steps; resolves to the phase it reached. */
export async function bootFrame(): Promise<'firstRun' | 'app' | 'failed'> {
  installModules();
  applyStoredLang();
  applyLook();
  installGate();
  const settings = readSettings();
  setBusinessDayStart(settings.businessDayStartHour);
  const users = listUsers();
  try {
    // PINs and the journal need Web Crypto; refuse to run rather than fall back to a weak hash.
    assertSecureContext();
    await bootAdapter(users.length > 0 ? settings.seedMode : 'empty', seedUsers(users));
  } catch (e) {
    bootFailure.value = e instanceof Error ? e.message : String(e);
    phase.value = 'failed';
    return 'failed';
  }
  phase.value = users.length === 0 ? 'firstRun' : 'app';
  return phase.value;
}

/**
 * After the first-run form: seed what it chose and open the shop with the
 * new owner signed in (the owner has just set the PIN, as a claim does).
 */
export async function enterShop(owner: User, users: readonly User[], mode: string): Promise<void> {
  // A no-op after boot; without it a shop entered before boot would find no demo shop to seed.
  installModules();
  await bootAdapter(mode, seedUsers(users));
  startSession(owner);
  phase.value = 'app';
}
