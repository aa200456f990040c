/*
 * Switching modules on a shop: what a switch would touch (preview), the
 * switch itself and whole trade profiles. Every switch is journalled, and
 * nothing is ever deleted: records of a module that is off stay in the store
 * and come back when it is switched on again.
 */
import type { Rec } from '../data/adapter';
import { emit } from '../data/bus';
import { now } from '../data/clock';
import type { CollectionName } from '../data/collections';
import { hooks } from '../data/hooks';
import { activeAdapter } from '../data/io';
import { checkContext } from '../data/service';
import type { ActionContext, UserRef } from '../data/stamp';
import { currentSwitches, gateState, moduleActive, storedSwitches, storeSwitches, type GateState } from './gate';
import { MODULES, moduleById, profileMap, profileOf, SWITCHABLE, type Obligation } from './modules';
import { obligationRules } from './registry';
import { routeById } from './routes';

export interface Preview {
  module: string;
  routes: string[];
  tiles: number;
  reports: string[];
  alerts: string[];
  /** Records (not voided) in each collection it owns. */
  counts: Record<string, number>;
  /** Rights only this module owns (settling ones aside). */
  rights: string[];
  /** Non-owner accounts holding any of those rights. */
  holders: { id: string; name: string; rights: string[] }[];
  obligations: Obligation[];
  /** Active modules that need this one. */
  requiredBy: string[];
  /** Open work remains: it can be switched off, and its settling rights keep working. */
  windingDown: boolean;
}

function moduleError(code: string, id: string): Error {
  return new Error(code + ':' + id);
}

/** Rights a module owns that no other module owns, settling ones left out. */
export function exclusiveRights(id: string): string[] {
  const m = moduleById(id);
  if (!m) return [];
  const others = MODULES.filter((x) => x.id !== id);
  const ownedElsewhere = (k: string) => others.some((o) => o.owns.acts.includes(k) || o.owns.multi.includes(k) || o.owns.limits.includes(k) || o.owns.settles.includes(k));
  const pageKeys = m.owns.routes.filter((r) => routeById(r)).map((r) => {
    const req = routeById(r)!.requires;
    return typeof req === 'string' ? req : null;
  }).filter((k): k is string => k !== null && k.startsWith('page:'));
  const keys = [...m.owns.acts, ...m.owns.limits, ...pageKeys];
  return [...new Set(keys)].filter((k) => !m.owns.settles.includes(k) && !ownedElsewhere(k));
}

function holds(user: UserRef & { limits?: Record<string, number> }, key: string): boolean {
  if (key.startsWith('page:')) return Array.isArray(user.pages) && user.pages.includes(key.slice(5));
  if (user.perms?.[key] === true) return true;
  const l = user.limits?.[key];
  return typeof l === 'number' && l > 0;
}

export interface PreviewDeps {
  users: () => Promise<UserRef[]> | UserRef[];
}

export async function preview(id: string, deps: PreviewDeps): Promise<Preview> {
  const m = moduleById(id);
  if (!m) throw moduleError('UNKNOWN_MODULE', id);
  const io = activeAdapter();
  const counts: Record<string, number> = {};
  for (const c of m.owns.collections) {
    try {
      counts[c] = await io.count(c);
    } catch {
      counts[c] = 0;
    }
  }
  let obligations: Obligation[] = [];
  const rules = obligationRules(id);
  if (rules.length) {
    const loaded = new Map<CollectionName, Rec[]>();
    for (const c of new Set(rules.flatMap((r) => r.reads))) {
      try {
        loaded.set(c, await io.list(c));
      } catch {
        loaded.set(c, []);
      }
    }
    const at = now();
    obligations = rules.map((r) => r.count((c) => loaded.get(c) ?? [], at)).filter((o) => o.count > 0);
  }
  const rights = exclusiveRights(id);
  const users = await deps.users();
  const holders = users
    .filter((u) => u.role !== 'owner' && !u.disabled)
    .map((u) => ({ id: u.id, name: u.name, rights: rights.filter((k) => holds(u, k)) }))
    .filter((h) => h.rights.length > 0);
  return {
    module: id,
    routes: [...m.owns.routes],
    tiles: m.owns.routes.filter((r) => routeById(r)?.tile).length,
    reports: [...m.owns.reports],
    alerts: [...m.owns.alerts],
    counts,
    rights,
    holders,
    obligations,
    requiredBy: MODULES.filter((x) => x.requires.includes(id) && moduleActive(x.id)).map((x) => x.id),
    windingDown: obligations.length > 0,
  };
}

export interface SetInput {
  id: string;
  on: boolean;
  preview?: Preview | null;
}

export async function set(input: SetInput, ctx: ActionContext, deps: PreviewDeps): Promise<Record<string, boolean>> {
  checkContext(ctx, 'shopModules');
  const m = moduleById(input?.id);
  if (!m) throw moduleError('UNKNOWN_MODULE', String(input?.id));
  if (m.core || !m.switchable) throw moduleError('NOT_SWITCHABLE', m.id);
  const on = input.on === true;
  const pv = input.preview ?? (await preview(m.id, deps));
  const switches = storeSwitches({ ...currentSwitches(), [m.id]: on });
  await journal({
    type: 'module.change',
    payload: { module: m.id, on, kept: pv.counts, obligations: pv.obligations, at: now() },
    stamp: ctx.stamp,
  });
  emit('modules', { op: 'update', module: m.id, on, switches });
  return switches;
}

export interface SetProfileInput {
  profileId?: string | null;
  map?: Record<string, boolean> | null;
}

export async function setProfile(input: SetProfileInput, ctx: ActionContext): Promise<Record<string, boolean>> {
  checkContext(ctx, 'shopModules');
  const given = input?.map && typeof input.map === 'object' ? input.map : null;
  const map = given ?? (input?.profileId ? profileMap(input.profileId) : null);
  if (!map) throw moduleError('UNKNOWN_PROFILE', String(input?.profileId));
  const full = Object.fromEntries(SWITCHABLE.map((m) => [m.id, map[m.id] === true]));
  const switches = storeSwitches(full);
  const profile = input.profileId ?? profileOf(switches);
  await journal({
    type: 'module.profile',
    payload: { profile, off: SWITCHABLE.filter((m) => !switches[m.id]).map((m) => m.id), at: now() },
    stamp: ctx.stamp,
  });
  emit('modules', { op: 'profile', profile, switches });
  return switches;
}

export interface ModulesRead {
  state: GateState;
  switches: Record<string, boolean>;
  stored: boolean;
  profile: string | null;
}

export function read(): ModulesRead {
  const switches = currentSwitches();
  return { state: gateState(), switches, stored: storedSwitches() !== null, profile: profileOf(switches) };
}

/** Journal entries of switches; training sessions make none. */
async function journal(entry: { type: string; payload: Record<string, unknown>; stamp: ActionContext['stamp'] }): Promise<void> {
  if (activeAdapter().training) return;
  await hooks().append({ ...entry, severity: 'info' });
}
