/*
 * Fixtures for the staff and journal tests: a fresh local storage, a journal
 * over a key-value map that stores JSON text (as the shell's store does), a
 * stepping clock, and accounts with known PINs.
 */
import type { Stamp } from '../../data/adapter';
import { createJournal, installJournal, useJournal, type Journal, type KeyValue } from '../../data/journal';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { installRights } from './rights';
import { buildUser, saveUsers, type NewUser } from './users';
import type { User } from './types';

/** A key-value store that keeps JSON text, so values read back exactly as a real store gives them. */
export class JsonKv implements KeyValue {
  readonly map = new Map<string, string>();
  writes = 0;
  failNext = false;
  /** Fails every write and removal after this many more succeed (an interrupted run). */
  failAfter: number | null = null;
  async get(key: string): Promise<unknown> {
    const t = this.map.get(key);
    return t === undefined ? null : JSON.parse(t);
  }
  async set(key: string, value: unknown): Promise<unknown> {
    if (this.failNext) {
      this.failNext = false;
      throw new Error('STORE_DOWN');
    }
    this.spend();
    this.writes++;
    this.map.set(key, JSON.stringify(value));
    return value;
  }
  async del(key: string): Promise<true> {
    this.spend();
    this.map.delete(key);
    return true;
  }
  private spend(): void {
    if (this.failAfter === null) return;
    if (this.failAfter <= 0) throw new Error('STORE_DOWN');
    this.failAfter -= 1;
  }
  /** Reads, changes and writes back a stored value (tampering from outside). */
  edit(key: string, fn: (v: any) => any): void {
    this.map.set(key, JSON.stringify(fn(JSON.parse(this.map.get(key) ?? 'null'))));
  }
}

export class TestClock {
  constructor(public t: number) {}
  now = (): number => this.t;
  advance(ms: number): number {
    this.t += ms;
    return this.t;
  }
}

export interface Env {
  kv: JsonKv;
  clock: TestClock;
  journal: Journal;
  events: Array<[string, unknown]>;
}

/**
 * Fresh storage and a page journal over a fresh key-value map, installed as
 * the frame's boot installs them: services append to this journal and check
 * rights with the real `can`.
 */
export function freshEnv(start = Date.UTC(2026, 8, 17, 7, 0)): Env {
  setLocalStore(memoryStorage());
  const kv = new JsonKv();
  const clock = new TestClock(start);
  const events: Array<[string, unknown]> = [];
  const journal = createJournal({ kv, now: clock.now, emit: (t, p) => events.push([t, p]), training: () => false });
  useJournal(journal);
  installJournal();
  installRights();
  return { kv, clock, journal, events };
}

export function stampOf(u: Pick<User, 'id' | 'name'> | null, at = 0): Stamp {
  return { userId: u?.id ?? null, userName: u?.name ?? null, shiftId: null, siteId: 'site-1', shopId: 'shop-t', deviceId: 'dev-t', at };
}

export function ctxOf(u: User | null, at = 0, viewAs: User | null = null): ActionContext {
  return { user: viewAs ?? u, stamp: stampOf(u, at), readOnly: !!viewAs };
}

/** Builds and saves accounts; returns them by the names given. */
export async function seedUsers(list: Array<NewUser & { key: string; expiresAt?: number | null; disabled?: boolean; noPin?: boolean }>, now: number): Promise<Record<string, User>> {
  const out: Record<string, User> = {};
  for (const spec of list) {
    let u = await buildUser(spec, { now });
    if (spec.expiresAt !== undefined) u = { ...u, expiresAt: spec.expiresAt };
    if (spec.disabled) u = { ...u, disabled: true };
    if (spec.noPin) u = { ...u, pinHash: null, pinSalt: null, pinSetAt: null };
    out[spec.key] = u;
  }
  saveUsers(Object.values(out));
  return out;
}
