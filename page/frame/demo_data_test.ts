import type { ShellAnswer } from '../data/bridge';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Adapter } from '../data/adapter';
import { COLLECTIONS } from '../data/collections';
import { activeAdapter, setActiveAdapter } from '../data/io';
import { makeSeed, SEED_COLLECTIONS } from '../data/seed';
import { createMemoryAdapter } from '../data/memory';
import { localStore, memoryStorage, setLocalStore } from '../data/storage';
import { signOut, startSession } from '../records/staff';
import { checkSignIn } from '../records/staff/signin';
import { ctxOf, freshEnv, seedUsers, type Env } from '../records/staff/testkit';
import { getUser, listUsers } from '../records/staff/users';
import type { User } from '../records/staff/types';
import { bootFrame, enterShop } from './boot';
import { DEMO_ACCOUNTS } from './demo_accounts';
import { backupNow, clearDemoData, hasDemoData, LAST_BACKUP_KEY, lastBackup } from './demo_data';
import { finishFirstRun, initialForm } from './first_run';
import { demoSteps, installModules } from './registry';
import { readSettings, writeSettings } from '../data/settings';

let env: Env;
let prev: Adapter;
let adapter: Adapter;

beforeEach(() => {
  env = freshEnv();
  adapter = createMemoryAdapter('mock');
  prev = setActiveAdapter(adapter);
  signOut();
});
afterEach(() => {
  setActiveAdapter(prev);
  setLocalStore(null);
});

/** A till set up with the demo shop, its owner signed in. */
async function demoShop(): Promise<User> {
  const done = await finishFirstRun({
    ...initialForm(), shopName: 'مۆبایلی ئاسۆ', phone: '0750', ownerName: 'Real Owner', pin: '482916', pin2: '482916',
    recovery: 'phrase', data: 'demo',
  });
  await enterShop(done.owner, done.users, done.mode);
  return done.owner;
}

async function liveRecords(a: Adapter): Promise<number> {
  let n = 0;
  for (const c of COLLECTIONS) n += await a.count(c);
  return n;
}

describe('clearing the demo data', () => {
  it('leaves the real owner and the settings, takes every record and demo account, and journals it', async () => {
    const owner = await demoShop();
    expect(hasDemoData()).toBe(true);
    const before = await liveRecords(adapter);
    expect(before).toBeGreaterThan(1000);
    writeSettings({ address: 'Erbil' });

    const res = await clearDemoData(ctxOf(owner));
    expect(res).toEqual({ records: before, accounts: DEMO_ACCOUNTS.length });
    expect(await liveRecords(adapter)).toBe(0);
    expect(listUsers().map((u) => u.id)).toEqual([owner.id]);
    expect(readSettings()).toMatchObject({ seedMode: 'empty', shopName: 'مۆبایلی ئاسۆ', address: 'Erbil' });
    expect(hasDemoData()).toBe(false);
    const [e] = await env.journal.list({ type: 'data.demoCleared' });
    expect(e).toMatchObject({ userId: owner.id, severity: 'warn', payload: { records: before, accounts: DEMO_ACCOUNTS.length } });

    // A second clear finds nothing more to take.
    expect(await clearDemoData(ctxOf(owner))).toEqual({ records: 0, accounts: 0 });
  });

  it('after a restart the shop is empty, the real owner signs in and the demo PINs do not', async () => {
    const owner = await demoShop();
    await clearDemoData(ctxOf(owner));
    // A restart: a new page with a new in-memory store, the same local storage.
    adapter = createMemoryAdapter('mock');
    setActiveAdapter(adapter);
    expect(await bootFrame()).toBe('app');
    expect(await liveRecords(adapter)).toBe(0);
    expect((await checkSignIn(getUser(owner.id), '482916', env.clock.t)).ok).toBe(true);
    for (const a of DEMO_ACCOUNTS) {
      const u = listUsers().find((x) => x.id === a.id);
      expect(u, a.id).toBeUndefined();
      expect((await checkSignIn(u, a.pin, env.clock.t)).ok).toBe(false);
    }
  });

  it('is refused to a demo owner, to anyone without the data right, and while viewing as someone', async () => {
    await demoShop();
    const demoOwner = getUser(DEMO_ACCOUNTS[0]!.id)!;
    const manager = getUser('demo-manager-1')!;
    const owner = listUsers().find((u) => !u.demo)!;
    const cases: Array<[string, ReturnType<typeof ctxOf>, string]> = [
      ['a demo owner', ctxOf(demoOwner), 'FORBIDDEN:demoAccount'],
      ['a manager', ctxOf(manager), 'FORBIDDEN:shopData'],
      ['viewing as someone', ctxOf(owner, 0, manager), 'VIEW_AS_READONLY'],
    ];
    const before = await liveRecords(adapter);
    for (const [name, ctx, code] of cases) await expect(clearDemoData(ctx), name).rejects.toThrow(code);
    expect(await liveRecords(adapter)).toBe(before);
    expect(listUsers()).toHaveLength(DEMO_ACCOUNTS.length + 1);
  });
});

describe('backup now', () => {
  it('records the shell\'s answer as the last backup, success or failure; without a shell it records nothing', async () => {
    let answer: ShellAnswer = { ok: true, value: { ok: true, file: '/data/backups/vorn-2026.sqlite', at: 1, bytes: 4096 } };
    const asked: number[] = [];
    const backup = async (at: number) => { asked.push(at); return answer; };
    expect(await backupNow({ now: () => 500, backup })).toEqual({ at: 500, ok: true, kind: 'snapshot', error: null, file: '/data/backups/vorn-2026.sqlite', bytes: 4096 });
    expect(asked).toEqual([500]); // the copy is named by the page's time
    answer = { ok: false, error: 'disk I/O error' };
    expect(await backupNow({ now: () => 600, backup })).toMatchObject({ at: 600, ok: false, error: 'disk I/O error' });
    expect(lastBackup()).toMatchObject({ at: 600, ok: false });

    setLocalStore(memoryStorage());
    answer = { ok: false, error: 'BRIDGE_UNBOUND' };
    await expect(backupNow({ backup })).rejects.toThrow('NO_SHELL');
    await expect(backupNow()).rejects.toThrow('NO_SHELL'); // the tests' page has no shell
    expect(localStore().getItem(LAST_BACKUP_KEY)).toBeNull();
  });
});

describe('the practice shop', () => {
  it('is the demo shop the till seeds, record for record', async () => {
    installModules();
    const { trainee } = await seedUsers([{ key: 'trainee', name: 'Trainee', role: 'staff', preset: 'trainee', pin: '3333' }], env.clock.t);
    startSession(trainee!);
    const practice = activeAdapter();
    expect(practice.training).toBe(true);
    const want = makeSeed('demo', undefined, demoSteps());
    await vi.waitFor(async () => expect(await practice.count('units')).toBe(want.units.length));
    for (const c of SEED_COLLECTIONS) {
      const got = await practice.list(c);
      expect(got.map((r) => r.id), c).toEqual(want[c].map((r) => r.id));
    }
    const inv = want.invoices[want.invoices.length - 1]!;
    expect(await practice.get('invoices', inv.id)).toMatchObject({ no: inv.no, total: inv.total, customerId: inv.customerId });
    signOut();
  });
});
