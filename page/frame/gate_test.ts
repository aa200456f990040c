import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage, setLocalStore, type KeyStore } from '../data/storage';
import { capAllowed, EMERGENCY_KEY, gateState, isOn, moduleActive, routeHidden, setBuildGate, storedSwitches, storeSwitches, switchesKey } from './gate';
import { SETTINGS_KEY } from '../data/settings';
import { ROUTES } from './routes';

let ls: KeyStore;
beforeEach(() => {
  ls = memoryStorage();
  setLocalStore(ls);
});
afterEach(() => {
  setLocalStore(null);
  setBuildGate(true);
});

describe('module gate', () => {
  it('with nothing stored, every module on by default is active', () => {
    expect(gateState()).toBe('live');
    for (const id of ['bench', 'credit', 'instalments', 'drawer', 'vorn', 'staff']) expect(moduleActive(id)).toBe(true);
    for (const id of ['multisite', 'network', 'phone', 'labels']) expect(moduleActive(id)).toBe(false);
    expect(routeHidden('transfers')).toBe(true);
  });

  it.each([
    ['useDrawer', ['shift', 'bank'], ['repairs', 'instalments']],
    ['useBench', ['repairs', 'repairs/parts'], ['shift', 'bank']],
    ['useInstalments', ['instalments'], ['debt', 'shift']],
  ])('older settings with %s false hide %j (nothing stored)', (key, hidden, shown) => {
    ls.setItem(SETTINGS_KEY, JSON.stringify({ [key]: false }));
    for (const r of hidden) expect(routeHidden(r), r).toBe(true);
    for (const r of shown) expect(routeHidden(r), r).toBe(false);
  });

  it('stored switches win over the older settings', () => {
    ls.setItem(SETTINGS_KEY, JSON.stringify({ useDrawer: false }));
    storeSwitches({ drawer: true });
    expect(routeHidden('shift')).toBe(false);
  });

  it('switching credit off hides instalments but keeps instalment collection allowed', () => {
    storeSwitches({ credit: false });
    expect(isOn('instalments')).toBe(true);
    expect(moduleActive('instalments')).toBe(false);
    expect(routeHidden('debt')).toBe(true);
    expect(routeHidden('instalments')).toBe(true);
    expect(capAllowed('instalmentCollect')).toBe(true); // settling right: open plans can still be collected
    expect(capAllowed('instalmentOpen')).toBe(false);
    expect(capAllowed('credit')).toBe(false);
    expect(capAllowed('creditMax')).toBe(false);
    expect(capAllowed('custDebt')).toBe(true);
  });

  it.each([
    ['page:repairs', { bench: false }, false],
    ['page:sale', { bench: false }, true],
    ['unknownKey', { bench: false }, true],
    ['', {}, true],
    ['listImport', { supply: false }, false], // owned by supply and network; network is off by default
    ['listImport', { supply: false, network: true }, false], // network needs supply
    ['listImport', { supply: true }, true],
    ['stockCount', { stocktake: false }, false],
    ['stockCount', { stocktake: true }, true],
    ['userManage', { staff: false }, false],
  ])('capAllowed(%s) with %j is %s', (key, switches, want) => {
    storeSwitches(switches as Record<string, boolean>);
    expect(capAllowed(key)).toBe(want);
  });

  it('the emergency switch and the build setting open every module', () => {
    storeSwitches({ credit: false, bench: false });
    ls.setItem(EMERGENCY_KEY, '1');
    expect(gateState()).toBe('killed');
    expect(ROUTES.every((r) => !routeHidden(r.id))).toBe(true);
    expect(capAllowed('instalmentOpen')).toBe(true);
    ls.removeItem(EMERGENCY_KEY);
    setBuildGate(false);
    expect(gateState()).toBe('buildOff');
    expect(moduleActive('multisite')).toBe(true);
  });

  it('unreadable stored switches fall back as if nothing were stored', () => {
    for (const bad of ['{not json', '[]', '{"modules": 3}', 'null']) {
      ls.setItem(switchesKey(), bad);
      expect(storedSwitches()).toBeNull();
      expect(moduleActive('bench')).toBe(true);
    }
    ls.setItem(switchesKey(), JSON.stringify({ schemaVersion: 1, modules: { bench: 'no', credit: false } }));
    expect(storedSwitches()).toEqual({ credit: false });
  });

  it('stores only switchable modules, under the shop-scoped key', () => {
    storeSwitches({ core: false, audit: false, bench: false, nonsense: true } as Record<string, boolean>);
    expect(switchesKey()).toMatch(/^vorn:shop-.+:modules$/);
    expect(JSON.parse(ls.getItem(switchesKey())!)).toEqual({ schemaVersion: 1, modules: { bench: false } });
    expect(moduleActive('core')).toBe(true);
    expect(routeHidden('journal')).toBe(false);
  });
});
