import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../data/adapter';
import { setActiveAdapter } from '../data/io';
import { createMemoryAdapter } from '../data/memory';
import { memoryStorage, setLocalStore, type KeyStore } from '../data/storage';
import { checkSignIn } from '../records/staff/signin';
import { listUsers } from '../records/staff/users';
import { bootFrame, bootState, enterShop, phase } from './boot';
import { DEMO_ACCOUNTS } from './demo_accounts';
import {
  checkForm, finishFirstRun, initialForm, pickProfile, pinInput, toggleModule, type FirstRunForm,
} from './first_run';
import { currentSwitches, moduleActive, routeHidden } from './gate';
import { readSettings, SETTINGS_KEY } from '../data/settings';
import { signOut } from '../records/staff';

let ls: KeyStore;
let prev: Adapter;
let adapter: Adapter;
beforeEach(() => {
  ls = memoryStorage();
  setLocalStore(ls);
  adapter = createMemoryAdapter('mock');
  prev = setActiveAdapter(adapter);
  signOut();
  phase.value = 'hydrating';
});
afterEach(() => {
  setActiveAdapter(prev);
  setLocalStore(null);
});

const filled = (patch: Partial<FirstRunForm> = {}): FirstRunForm => ({
  ...initialForm(),
  shopName: 'مۆبایلی ئاسۆ',
  ownerName: 'ئاراس',
  pin: '482916',
  pin2: '482916',
  recovery: 'phrase',
  data: 'demo',
  ...patch,
});

describe('first-run form checks', () => {
  it.each([
    ['empty shop name', { shopName: '  ' }, 'firstRun.shopNameRequired'],
    ['empty owner name (checked after the shop)', { ownerName: '' }, 'firstRun.ownerName'],
    ['short PIN', { pin: '4829', pin2: '4829' }, 'firstRun.pinLength'],
    ['letters in the PIN', { pin: '48291a', pin2: '48291a' }, 'firstRun.pinLength'],
    ['PINs that differ', { pin2: '482917' }, 'firstRun.pinMismatch'],
    ['no recovery chosen', { recovery: '' as const }, 'firstRun.recoveryDesc'],
    ['no data chosen: nothing is chosen for the owner', { data: null }, 'firstRun.dataChoose'],
    ['the PIN of a demo account with demo data', { pin: DEMO_ACCOUNTS[0]!.pin, pin2: DEMO_ACCOUNTS[0]!.pin }, 'firstRun.pinTaken'],
    ['several problems: the first in reading order wins', { shopName: '', pin: '1' }, 'firstRun.shopNameRequired'],
  ])('%s', (_name, patch, want) => {
    expect(checkForm(filled(patch))).toBe(want);
  });

  it('starts with no data chosen', () => {
    expect(initialForm().data).toBeNull();
    expect(checkForm({ ...filled(), data: initialForm().data })).toBe('firstRun.dataChoose');
  });

  it('accepts a good form, a demo PIN with empty data, and Arabic-Indic or Persian digits', () => {
    expect(checkForm(filled())).toBeNull();
    expect(checkForm(filled({ data: 'empty', pin: DEMO_ACCOUNTS[0]!.pin, pin2: DEMO_ACCOUNTS[0]!.pin }))).toBeNull();
    expect(checkForm(filled({ pin: '٤٨٢٩١٦', pin2: '۴۸۲۹۱۶' }))).toBeNull();
    expect(pinInput('٤٨٢-٩١٦۷۸')).toBe('482916');
  });

  it('a profile sets the switches; a hand switch clears the profile and follows requirements', () => {
    let f = pickProfile(initialForm(), 'kiosk');
    expect(f.profile).toBe('kiosk');
    expect(f.modules.bench).toBe(false);
    f = toggleModule(f, 'instalments', true);
    expect(f.profile).toBeNull();
    expect(f.modules).toMatchObject({ instalments: true, credit: true });
    f = toggleModule(f, 'credit', false);
    expect(f.modules).toMatchObject({ instalments: false, credit: false });
  });
});

describe('finishing the first run', () => {
  it('with empty data: only the owner, settings and switches stored, models screen next', async () => {
    const done = await finishFirstRun(filled({ data: 'empty', phone: ' 0750 ', profile: null, modules: { ...initialForm().modules, bench: false } }));
    expect(done.route).toBe('models');
    const users = listUsers();
    expect(users.map((u) => [u.name, u.role])).toEqual([['ئاراس', 'owner']]);
    expect(JSON.stringify(users)).not.toContain('482916'); // the PIN is kept only as a salted hash
    expect(ls.getItem('vorn-current-user-id')).toBe(done.owner.id);
    expect(readSettings()).toMatchObject({ seedMode: 'empty', useDrawer: true, shopName: 'مۆبایلی ئاسۆ', phone: '0750' });
    expect(moduleActive('bench')).toBe(false);
    expect((await checkSignIn(users[0], '482916', Date.now())).ok).toBe(true);
  });

  it('with demo data: the demo accounts with their PINs, then the owner', async () => {
    const done = await finishFirstRun(filled({ pin: '٤٨٢٩١٦', pin2: '482916' }));
    expect(done.route).toBe('home');
    const users = listUsers();
    expect(users).toHaveLength(DEMO_ACCOUNTS.length + 1);
    expect(users.filter((u) => u.role === 'owner').map((u) => u.name)).toContain('ئاراس');
    const cashier = users.find((u) => u.id === 'demo-cashier-1')!;
    expect(cashier).toMatchObject({ role: 'staff', preset: 'cashier' });
    expect((await checkSignIn(cashier, DEMO_ACCOUNTS.find((a) => a.id === 'demo-cashier-1')!.pin, Date.now())).ok).toBe(true);
    expect(users.find((u) => u.id === 'demo-cashier-old')!.disabled).toBe(true);
    // Every demo account is marked as one; the real owner is not.
    expect(users.filter((u) => u.demo === true).map((u) => u.id).sort()).toEqual(DEMO_ACCOUNTS.map((a) => a.id).sort());
    expect(done.owner.demo).toBeUndefined();
    expect((await checkSignIn(done.owner, '482916', Date.now())).ok).toBe(true);
  });

  it('the demo accounts have unique PINs of their role length', () => {
    const pins = DEMO_ACCOUNTS.map((a) => a.pin);
    expect(new Set(pins).size).toBe(pins.length);
    for (const a of DEMO_ACCOUNTS) expect(a.pin.length, a.id).toBe(a.role === 'staff' ? 4 : 6);
    expect(DEMO_ACCOUNTS).toHaveLength(13);
  });

  it('answering no to the drawer switches the drawer and the cash box off', async () => {
    await finishFirstRun({ ...pickProfile(filled(), 'everything'), drawer: false });
    expect(readSettings().useDrawer).toBe(false);
    expect(currentSwitches()).toMatchObject({ drawer: false, vorn: false, instalments: true });
    expect(routeHidden('shift')).toBe(true);
    expect(routeHidden('bank')).toBe(true);
  });

  it('refuses an unchecked form without writing anything', async () => {
    await expect(finishFirstRun(filled({ pin2: '000000' }))).rejects.toThrow('firstRun.pinMismatch');
    expect(listUsers()).toEqual([]);
    expect(ls.getItem(SETTINGS_KEY)).toBeNull();
  });
});

describe('boot', () => {
  it('a fresh till reaches the first-run form with no accounts and no demo records', async () => {
    expect(readSettings().seedMode).toBe('demo'); // the default that used to seed the demo shop at once
    expect(await bootFrame()).toBe('firstRun');
    expect(bootState.value).toBe('firstRun');
    expect(listUsers()).toEqual([]);
    expect(await adapter.count('models')).toBe(0);
  });

  it('after the first run the shop gets the data it chose and the owner is signed in', async () => {
    await bootFrame();
    const done = await finishFirstRun(filled());
    await enterShop(done.owner, done.users, 'demo');
    expect(bootState.value).toBe('ready');
    expect(await adapter.count('models')).toBeGreaterThan(0);
  });

  it('a till with accounts asks who signs in, even with a remembered user', async () => {
    const done = await finishFirstRun(filled({ data: 'empty' }));
    signOut();
    expect(ls.getItem('vorn-current-user-id')).toBe(done.owner.id);
    expect(await bootFrame()).toBe('app');
    expect(bootState.value).toBe('signIn');
    expect(await adapter.count('models')).toBe(0);
  });
});
