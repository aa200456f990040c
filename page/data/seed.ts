/*
 * The seed set. "demo" builds a believable phone shop from a fixed
 * pseudo-random sequence around a fixed "now", so every demo shop is the
 * same shop (the business days follow the till's local time zone). Any
 * other mode gives empty collections.
 *
 * Each module builds its own records (its seed.ts, hung on its entry); this
 * file only runs them: one shared sequence, the staff, the stamps and the
 * ids. The frame hands the parts over in the order they run, because the
 * data layer may not reach up into the modules.
 *
 * Demo ids are fixed-width (prefix, hyphen, zero-padded counter) and demo
 * document numbers start low, so numbers handed out later by nextSeq simply
 * continue after them.
 */
import type { Rec, SeedUser } from './adapter';
import { createClock } from './clock';
import { ID_PREFIX, type CollectionName } from './collections';
import { memoryStorage } from './storage';

export const SEED_COLLECTIONS = [
  'models', 'units', 'items', 'services', 'customers', 'companies', 'invoices', 'returns',
  'purchases', 'tradeins', 'repairs', 'warranties', 'instalments', 'instalmentPays', 'costs',
  'money', 'bank', 'drawerCloses', 'shifts', 'stockMoves',
] as const;

export type SeedCollection = (typeof SEED_COLLECTIONS)[number];
export type SeedSet = { schemaVersion: 1; mode: string; generatedAt: number } & Record<SeedCollection, Rec[]>;

/**
 * What one module's part of the demo shop works with: the set being filled
 * (earlier parts' records included: a sale reads the units), the one
 * pseudo-random sequence every part shares (in order), and the helpers every
 * part uses for dates, stamps and amounts.
 */
export interface SeedContext {
  set: SeedSet;
  /** The shared sequence: a step that draws more or fewer numbers changes every later step's records. */
  rnd: () => number;
  int: (lo: number, hi: number) => number;
  pick: <T>(list: readonly T[]) => T;
  /** Rounds an amount to a step of whole dinars (250 unless given). */
  round: (v: number, step?: number) => number;
  /** The business day of a time, in the till's zone. */
  day: (t: number) => string;
  staff: Record<'owner' | 'cashier' | 'technician' | 'stock', { id: string; name: string }>;
  stampOf: (who: { id: string; name: string }, at: number) => Rec;
  /** A time up to `maxDays` before the seed's "now", to the minute. */
  past: (maxDays: number) => number;
}

/** One module's part of the demo shop. */
export type SeedStep = (ctx: SeedContext) => void;

/** 17 September 2026, 10:00 UTC. */
export const SEED_NOW = Date.UTC(2026, 8, 17, 10, 0, 0);
export const SEED_NUMBER = 20260917;

/** How many of each the demo shop holds, side by side so its size reads in one place. */
export const SCALE = {
  models: 140, units: 900, items: 380, customers: 450, companies: 18, repairs: 260,
  purchases: 90, costs: 220, returns: 45, money: 160, tradeins: 70, services: 6,
} as const;

/** Mulberry32: a small, fast 32-bit generator; the same seed gives the same sequence. */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const DAY = 86_400_000;

const WIDTH5 = new Set<CollectionName>(['units', 'invoices', 'repairs', 'warranties']);
const WIDTH3 = new Set<CollectionName>(['companies', 'services']);

export function demoId(collection: CollectionName, n: number): string {
  const width = WIDTH5.has(collection) ? 5 : WIDTH3.has(collection) ? 3 : 4;
  return `${ID_PREFIX[collection]}-${String(n).padStart(width, '0')}`;
}

const DEMO_STAFF: Record<'owner' | 'cashier' | 'technician' | 'stock', { id: string; name: string }> = {
  owner: { id: 'user-owner', name: 'خاوەنی دوکان' },
  cashier: { id: 'user-cashier', name: 'کاشێر' },
  technician: { id: 'user-tech', name: 'تەکنیکار' },
  stock: { id: 'user-stock', name: 'کۆگادار' },
};

/** Picks the demo user for a role from the users given, else the built-in one. */
function staffFor(users: SeedUser[] | undefined) {
  const find = (...keys: string[]) => users?.find((u) => keys.includes(u.preset ?? '') || keys.includes(u.role ?? ''));
  const pick = (role: keyof typeof DEMO_STAFF, ...keys: string[]) => {
    const u = find(...keys) ?? (role === 'owner' ? undefined : find('owner'));
    return u ? { id: u.id, name: u.name } : DEMO_STAFF[role];
  };
  return {
    owner: pick('owner', 'owner'),
    cashier: pick('cashier', 'cashier', 'manager'),
    technician: pick('technician', 'technician'),
    stock: pick('stock', 'stock', 'stockClerk'),
  };
}

/** A demo IMEI: the 14 digits given and their check digit. */
export function demoImei(body14: string): string {
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    let d = body14.charCodeAt(i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return body14 + String((10 - (sum % 10)) % 10);
}

function emptySet(mode: string): SeedSet {
  const set = { schemaVersion: 1, mode, generatedAt: SEED_NOW } as SeedSet;
  for (const c of SEED_COLLECTIONS) set[c] = [];
  return set;
}

/** The modules' parts of the demo shop, in the order they run; null until the frame hands them over. */
let demoSteps: readonly SeedStep[] | null = null;

/** The frame hands over the modules' parts of the demo shop at start (null takes them back, for tests). */
export function useDemoSteps(steps: readonly SeedStep[] | null): void {
  demoSteps = steps;
}

/**
 * The seed set of `mode`. "demo" runs `steps` (the parts the frame handed
 * over unless given) over one sequence; without any it fails rather than
 * pass an empty shop off as the demo shop.
 */
export function makeSeed(mode: string, users?: SeedUser[], steps: readonly SeedStep[] | null = demoSteps): SeedSet {
  const set = emptySet(mode);
  if (mode !== 'demo') return set;
  if (!steps) throw new Error('DEMO_STEPS_MISSING');

  const rnd = mulberry32(SEED_NUMBER);
  const int = (lo: number, hi: number) => lo + Math.floor(rnd() * (hi - lo + 1));
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(rnd() * list.length)];
  const round = (v: number, step = 250) => Math.round(v / step) * step;
  // The business day in the till's own time zone, with the default start hour.
  const day = createClock({ wall: () => SEED_NOW, storage: memoryStorage }).businessDay;
  const staff = staffFor(users);
  const stampOf = (who: { id: string; name: string }, at: number) => ({
    userId: who.id, userName: who.name, shiftId: null, siteId: 'site-1', at, createdAt: at, day: day(at),
  });
  const past = (maxDays: number) => SEED_NOW - int(0, maxDays * 24 * 60) * 60_000;
  const ctx: SeedContext = { set, rnd, int, pick, round, day, staff, stampOf, past };
  for (const step of steps) step(ctx);
  return set;
}
