/*
 * The one place that decides what a user may do. Every screen and service
 * asks `can` (or `limit` / `needsApproval` for amounts); nothing else reads
 * `pages`, `perms` or `limits` to grant a right.
 *
 * Which modules the shop has switched on is the frame's business; it plugs in
 * through `setRightsGate`. Until it does, every module counts as on.
 */
import { setHooks } from '../../data/hooks';
import { isOwnerOnly, isPageKey, permKey, type ApprovalTier } from './keys';

/** What the rights check needs of a user; a full `User` fits. */
export interface RightsUser {
  id?: string;
  role?: string;
  pages?: string[];
  perms?: Record<string, boolean>;
  limits?: Record<string, number>;
  [k: string]: unknown;
}

export type Requires = string | readonly string[] | null | undefined;

export interface RouteLike {
  id: string;
  module?: string | null;
  requires?: Requires;
}

export interface RightsGate {
  /** False when the key belongs only to modules that are switched off. */
  capAllowed(key: string): boolean;
  /** False when the module (or one it needs) is off. */
  moduleActive(id: string | null | undefined): boolean;
  /** The route record for an id, when the frame knows it. */
  route(id: string): RouteLike | undefined;
}

const OPEN_GATE: RightsGate = {
  capAllowed: () => true,
  moduleActive: () => true,
  route: () => undefined,
};

let gate: RightsGate = OPEN_GATE;

/** Installs the frame's module gate; returns the previous one (tests restore it). */
export function setRightsGate(g: Partial<RightsGate> | null): RightsGate {
  const prev = gate;
  gate = g ? { ...OPEN_GATE, ...g } : OPEN_GATE;
  return prev;
}

export function can(user: RightsUser | null | undefined, key: string): boolean {
  if (!user || user.role === 'system') return false;
  if (!gate.capAllowed(key)) return false;
  if (isOwnerOnly(key)) return user.role === 'owner';
  if (user.role === 'owner') return true;
  if (isPageKey(key) || key.startsWith('page:')) {
    return Array.isArray(user.pages) && user.pages.includes(key.slice(5));
  }
  return user.perms?.[key] === true;
}

/** The user's ceiling for a limit key; Infinity for owners, 0 for no user. */
export function limit(user: RightsUser | null | undefined, key: string): number {
  if (!user || user.role === 'system') return 0;
  if (user.role === 'owner') return Infinity;
  const n = user.limits?.[key];
  if (typeof n === 'number' && Number.isFinite(n)) return n;
  return permKey(key)?.default ?? 0;
}

/** True when `amount` is above the user's limit and nobody vouches for them. */
export function needsApproval(user: RightsUser | null | undefined, key: string, amount: number): boolean {
  if (!user || user.role === 'system' || user.role === 'owner') return false;
  if (can(user, 'approve')) return false;
  return Number(amount) > limit(user, key);
}

/** "deferred" limits let the action go on with a request; anything else blocks. */
export function approvalTier(key: string): ApprovalTier {
  return permKey(key)?.tier ?? 'block';
}

/** Whether the shop has the module switched on (with what it needs); services refuse work of a module that is off. */
export function moduleOn(id: string): boolean {
  return gate.moduleActive(id);
}

export function allowed(user: RightsUser | null | undefined, requires: Requires): boolean {
  if (requires === null || requires === undefined) return true;
  if (typeof requires === 'string') return can(user, requires);
  if (requires.length === 0) return true;
  return requires.some((k) => can(user, k));
}

/**
 * A route given as a record is used as it is; an id is looked up through the
 * gate, and an id the frame does not know needs its page key.
 */
export function canOpenRoute(user: RightsUser | null | undefined, route: RouteLike | string): boolean {
  const r: RouteLike = typeof route === 'string' ? gate.route(route) ?? { id: route, requires: 'page:' + route } : route;
  if (!gate.moduleActive(r.module ?? null)) return false;
  return allowed(user, r.requires === undefined ? 'page:' + r.id : r.requires);
}

export interface ColumnLike {
  requires?: string | null;
  /** The column shows a mask instead of the value when the right is missing. */
  masks?: boolean;
}

export function isMasked(user: RightsUser | null | undefined, column: ColumnLike | null | undefined): boolean {
  if (!column?.requires || !column.masks) return false;
  return !can(user, column.requires);
}

/** Hands this check to the data layer, through which every collection service checks rights. */
export function installRights(): void {
  setHooks({ can: (user, key) => can(user as RightsUser | null, key) });
}
