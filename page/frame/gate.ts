/*
 * The module gate: which modules are on, which screens are hidden and which
 * rights a shop's modules allow. Switches are stored per shop; a shop that
 * never stored any gets them from its older settings (useBench, useDrawer,
 * useInstalments). The emergency switch "vorn-modules-off" = "1" and the
 * build setting VITE_MODULE_GATE=off both open every module, so a broken
 * switch map can never lock a shop out of its own screens.
 */
import { shopId } from '../data/ids';
import { localStore } from '../data/storage';
import { MODULES, moduleById, SWITCHABLE } from './modules';
import { routeById } from './routes';
import { readSettings } from '../data/settings';

export const MODULES_KEY = 'modules';
export const EMERGENCY_KEY = 'vorn-modules-off';

export type GateState = 'live' | 'killed' | 'buildOff';

/** What is stored under the shop-scoped "modules" key. */
export interface StoredSwitches {
  schemaVersion: 1;
  modules: Record<string, boolean>;
}

let buildGateOff: boolean = (import.meta.env?.VITE_MODULE_GATE as string | undefined) === 'off';

/** Turns the whole gate off or back on as a build would (tests). */
export function setBuildGate(on: boolean): void {
  buildGateOff = !on;
}

/** The local storage key of the module switches of this shop. */
export function switchesKey(): string {
  return 'vorn:' + shopId() + ':' + MODULES_KEY;
}

export function gateState(): GateState {
  if (buildGateOff) return 'buildOff';
  let killed = false;
  try {
    killed = localStore().getItem(EMERGENCY_KEY) === '1';
  } catch {
    killed = false;
  }
  return killed ? 'killed' : 'live';
}

/** The stored switch map, or null when none is stored or it cannot be read. */
export function storedSwitches(): Record<string, boolean> | null {
  let text: string | null = null;
  try {
    text = localStore().getItem(switchesKey());
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    const v = JSON.parse(text);
    if (!v || typeof v !== 'object' || !v.modules || typeof v.modules !== 'object' || Array.isArray(v.modules)) return null;
    const out: Record<string, boolean> = {};
    for (const [k, on] of Object.entries(v.modules)) if (typeof on === 'boolean') out[k] = on;
    return out;
  } catch {
    return null;
  }
}

/** Stores the switch map (only switchable modules); a storage that refuses is ignored. */
export function storeSwitches(map: Record<string, boolean>): Record<string, boolean> {
  const modules: Record<string, boolean> = {};
  for (const m of SWITCHABLE) if (typeof map[m.id] === 'boolean') modules[m.id] = map[m.id]!;
  const value: StoredSwitches = { schemaVersion: 1, modules };
  try {
    localStore().setItem(switchesKey(), JSON.stringify(value));
  } catch {
    // A full or locked storage must not break the screen that switched.
  }
  return modules;
}

/** The switch of one module as the gate sees it (legacy settings when nothing is stored). */
function switchOf(id: string, stored: Record<string, boolean> | null): boolean {
  const m = moduleById(id);
  if (!m) return true;
  if (stored) {
    if (typeof stored[id] === 'boolean') return stored[id]!;
    return m.defaultOn;
  }
  if (m.legacySetting) {
    const s = readSettings() as unknown as Record<string, unknown>;
    if (s[m.legacySetting] === false) return false;
  }
  return m.defaultOn;
}

/** Whether the module is switched on (its requirements aside). */
export function isOn(id?: string | null): boolean {
  if (!id) return true;
  if (gateState() !== 'live') return true;
  return switchOf(id, storedSwitches());
}

/** Whether the module is on and everything it needs is active too. */
export function moduleActive(id?: string | null): boolean {
  return activeWith(id, storedSwitches(), gateState() !== 'live', new Set());
}

function activeWith(id: string | null | undefined, stored: Record<string, boolean> | null, open: boolean, seen: Set<string>): boolean {
  if (!id) return true;
  const m = moduleById(id);
  if (!m || m.core) return true;
  if (open) return true;
  if (!switchOf(id, stored)) return false;
  if (seen.has(id)) return true; // a cycle in the table must not loop
  seen.add(id);
  return m.requires.every((r) => activeWith(r, stored, open, seen));
}

/** The modules that own a right through their lists; a page key belongs to its route's module. */
export function ownersOf(key: string): { owners: string[]; settling: boolean } {
  const owners: string[] = [];
  let settling = false;
  for (const m of MODULES) {
    const o = m.owns;
    if (o.settles.includes(key)) {
      settling = true;
      owners.push(m.id);
    } else if (o.acts.includes(key) || o.multi.includes(key) || o.limits.includes(key)) {
      owners.push(m.id);
    }
  }
  if (owners.length === 0 && key.startsWith('page:')) {
    const r = routeById(key.slice(5));
    if (r) owners.push(r.module);
  }
  return { owners, settling };
}

/** Whether the shop's modules allow a right (the user's own rights are checked by `can`). */
export function capAllowed(key?: string | null): boolean {
  if (!key) return true;
  if (gateState() !== 'live') return true;
  const { owners, settling } = ownersOf(key);
  if (settling) return true;
  if (owners.length === 0) return true;
  const stored = storedSwitches();
  return owners.some((id) => activeWith(id, stored, false, new Set()));
}

/** A route whose module is not active: no tile, cannot be opened. Unknown routes are not hidden here. */
export function routeHidden(id: string): boolean {
  const r = routeById(id);
  if (!r) return false;
  return !moduleActive(r.module);
}

/** The switch of every switchable module as the gate sees it now. */
export function currentSwitches(): Record<string, boolean> {
  const stored = storedSwitches();
  return Object.fromEntries(SWITCHABLE.map((m) => [m.id, switchOf(m.id, stored)]));
}
