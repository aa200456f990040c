import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../data/adapter';
import { subscribe } from '../data/bus';
import { resetHooks, setHooks, type JournalEntryInput } from '../data/hooks';
import { setActiveAdapter } from '../data/io';
import { createMemoryAdapter } from '../data/memory';
import { makeStamp, type ActionContext, type UserRef } from '../data/stamp';
import { memoryStorage, setLocalStore } from '../data/storage';
import { installRights } from '../records/staff/rights';
import { currentSwitches, moduleActive, storedSwitches } from './gate';
import { preview, read, set, setProfile } from './module_service';
import { dependantsOf, PROFILES, profileMap, profileOf, SWITCHABLE, toggleInMap } from './modules';

const owner: UserRef = { id: 'u-owner', name: 'ئاراس', role: 'owner' };
const cashier: UserRef = { id: 'u-cash', name: 'دیار', role: 'staff', pages: ['sale', 'repairs'], perms: { repairOpen: true } };
const ctxOf = (user: UserRef, readOnly = false): ActionContext => ({ user, stamp: makeStamp(user), readOnly });
const deps = { users: () => [owner, cashier, { id: 'u-old', name: 'کۆن', role: 'staff', pages: ['repairs'], disabled: true }] };

let journal: JournalEntryInput[];
let events: unknown[];
let stop: () => void;
let prevAdapter: Adapter;
let adapter: Adapter;

beforeEach(async () => {
  setLocalStore(memoryStorage());
  journal = [];
  events = [];
  setHooks({ append: async (e) => { journal.push(e); return e; } });
  installRights(); // the real check, as boot installs it
  stop = subscribe('modules', (p) => events.push(p));
  adapter = createMemoryAdapter('mock');
  prevAdapter = setActiveAdapter(adapter);
  const far = Date.now() + 86_400_000;
  await adapter.load!({
    repairs: [
      { id: 'j-1', state: 'working' }, { id: 'j-2', state: 'ready' }, { id: 'j-3', state: 'collected' },
      { id: 'j-4', state: 'working', voidedAt: 5 },
    ],
    // A warranty's end is its start plus its length; one still running and one long over.
    warranties: [{ id: 'w-1', startAt: far - 86_400_000 * 30, months: 1 }, { id: 'w-2', startAt: 1000, months: 12 }],
    customers: [{ id: 'c-1', debt: 250000 }, { id: 'c-2', debt: 0 }, { id: 'c-3', debt: 1000000 }],
    instalments: [
      { id: 'q-1', closedAt: null, schedule: [{ amount: 100000, paid: 100000 }, { amount: 100000, paid: 40000 }, { amount: 100000, waived: true }] },
      { id: 'q-2', closedAt: 123, schedule: [{ amount: 100000, paid: 0 }] },
    ],
    shifts: [{ id: 's-1', state: 'open', closedAt: null }],
  });
});
afterEach(() => {
  stop();
  resetHooks();
  setActiveAdapter(prevAdapter);
  setLocalStore(null);
});

describe('profiles and linked switches', () => {
  it('each profile turns on exactly its modules among the switchable ones', () => {
    const want: Record<string, string[]> = {
      kiosk: ['returns', 'cashbook'],
      repair: ['returns', 'cashbook', 'bench', 'warranty', 'supply'],
      phoneShop: ['returns', 'cashbook', 'bench', 'warranty', 'supply', 'credit', 'tradein', 'drawer', 'staff', 'expenses'],
      everything: ['returns', 'cashbook', 'bench', 'warranty', 'supply', 'credit', 'tradein', 'drawer', 'staff', 'expenses', 'instalments', 'vorn', 'labels', 'stocktake'],
    };
    for (const p of PROFILES) {
      const map = profileMap(p.id)!;
      expect(Object.keys(map).sort()).toEqual(SWITCHABLE.map((m) => m.id).sort());
      expect(Object.keys(map).filter((k) => map[k]).sort(), p.id).toEqual(want[p.id]!.sort());
      expect(profileOf(map)).toBe(p.id);
    }
  });

  it('off takes dependants along, on brings requirements in', () => {
    const everything = profileMap('everything')!;
    const noDrawer = toggleInMap(everything, 'drawer', false);
    expect(noDrawer).toMatchObject({ drawer: false, vorn: false, credit: true });
    const noSupply = toggleInMap({ ...everything, network: true }, 'supply', false);
    expect(noSupply).toMatchObject({ supply: false, network: false });
    const kiosk = profileMap('kiosk')!;
    expect(toggleInMap(kiosk, 'instalments', true)).toMatchObject({ instalments: true, credit: true });
    expect(toggleInMap(kiosk, 'vorn', true)).toMatchObject({ vorn: true, drawer: true });
    expect(toggleInMap(kiosk, 'core', false)).toEqual(kiosk);
    expect(dependantsOf('credit')).toEqual(['instalments']);
  });
});

describe('module service', () => {
  it('previews what switching bench off touches', async () => {
    const p = await preview('bench', deps);
    expect(p.routes).toEqual(['repairs', 'repairs/parts']);
    expect(p.tiles).toBe(1);
    expect(p.counts).toEqual({ repairs: 3 });
    expect(p.obligations).toEqual([
      { code: 'JOBS_OPEN', count: 2, labelKey: 'module.ob.JOBS_OPEN' },
      { code: 'COVER_LIVE', count: 1, labelKey: 'module.ob.COVER_LIVE' },
    ]);
    expect(p.windingDown).toBe(true);
    expect(p.rights).toContain('page:repairs');
    expect(p.rights).not.toContain('repairClose'); // settling
    expect(p.holders).toEqual([{ id: 'u-cash', name: 'دیار', rights: ['repairOpen', 'page:repairs'] }]);
  });

  it('totals money obligations in whole dinars and names active dependants', async () => {
    const credit = await preview('credit', deps);
    expect(credit.obligations).toEqual([{ code: 'DEBT_OPEN', count: 2, amount: 1250000, labelKey: 'module.ob.DEBT_OPEN' }]);
    expect(credit.requiredBy).toEqual(['instalments']);
    const plans = await preview('instalments', deps);
    expect(plans.obligations[0]).toMatchObject({ code: 'PLANS_LIVE', count: 1, amount: 60000 });
    const drawer = await preview('drawer', deps);
    expect(drawer.obligations[0]).toMatchObject({ code: 'SHIFT_OPEN', count: 1 });
    expect((await preview('returns', deps)).windingDown).toBe(false);
  });

  it.each([
    ['no stamp', { user: owner, stamp: { ...makeStamp(null) }, readOnly: false }, { id: 'bench', on: false }, 'MISSING_STAMP'],
    ['viewing as another user', ctxOf(owner, true), { id: 'bench', on: false }, 'VIEW_AS_READONLY'],
    ['a cashier', ctxOf(cashier), { id: 'bench', on: false }, 'FORBIDDEN:shopModules'],
    ['an unknown module', ctxOf(owner), { id: 'teleport', on: false }, 'UNKNOWN_MODULE:teleport'],
    ['the core', ctxOf(owner), { id: 'core', on: false }, 'NOT_SWITCHABLE:core'],
    ['the journal', ctxOf(owner), { id: 'audit', on: false }, 'NOT_SWITCHABLE:audit'],
  ])('refuses a switch by %s', async (_name, ctx, input, code) => {
    await expect(set(input, ctx as ActionContext, deps)).rejects.toThrow(code);
    expect(storedSwitches()).toBeNull();
    expect(journal).toEqual([]);
    expect(events).toEqual([]);
  });

  it('stores the switch, journals it with what was kept, and tells the screens', async () => {
    await set({ id: 'credit', on: false }, ctxOf(owner), deps);
    expect(storedSwitches()).toMatchObject({ credit: false, instalments: true });
    expect(moduleActive('instalments')).toBe(false);
    expect(journal).toHaveLength(1);
    expect(journal[0]).toMatchObject({
      type: 'module.change',
      severity: 'info',
      payload: { module: 'credit', on: false, kept: {}, obligations: [{ code: 'DEBT_OPEN', count: 2, amount: 1250000 }] },
      stamp: { userId: 'u-owner' },
    });
    expect(typeof (journal[0]!.payload as { at: unknown }).at).toBe('number');
    expect(events).toHaveLength(1);
    expect(await adapter.count('customers')).toBe(3); // records are never deleted by switching
  });

  it('sets a whole profile, or a given map, and journals what is off', async () => {
    await setProfile({ profileId: 'kiosk' }, ctxOf(owner));
    expect(read()).toMatchObject({ profile: 'kiosk', stored: true });
    expect(journal[0]).toMatchObject({ type: 'module.profile', payload: { profile: 'kiosk' } });
    const off = (journal[0]!.payload as { off: string[] }).off;
    expect(off).toContain('bench');
    expect(off).not.toContain('returns');
    await setProfile({ map: { ...profileMap('kiosk')!, bench: true } }, ctxOf(owner));
    expect(currentSwitches().bench).toBe(true);
    expect(journal[1]).toMatchObject({ payload: { profile: null } });
    await expect(setProfile({ profileId: 'circus' }, ctxOf(owner))).rejects.toThrow('UNKNOWN_PROFILE:circus');
    await expect(setProfile({ profileId: 'kiosk' }, ctxOf(cashier))).rejects.toThrow('FORBIDDEN:shopModules');
  });

  it('makes no journal entries in a training session', async () => {
    setActiveAdapter(createMemoryAdapter('training'));
    await set({ id: 'bench', on: false }, ctxOf(owner), deps);
    expect(storedSwitches()).toMatchObject({ bench: false });
    expect(journal).toEqual([]);
  });
});
