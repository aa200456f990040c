import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage, setLocalStore, type KeyStore } from '../data/storage';
import {
  activeTheme, clampScale, dayTheme, glareOn, loginLook, lookVariables, setChosen, setDisplayPreset, setGlare, setLoginLook,
  setSystemDarkProbe, THEME_KEY, themePref, toggle, LOGIN_LOOK_KEY,
} from './theme';
import { readSettings } from '../data/settings';

let ls: KeyStore;
let osDark = false;
beforeEach(() => {
  ls = memoryStorage();
  setLocalStore(ls);
  osDark = false;
  setSystemDarkProbe(() => osDark);
});
afterEach(() => setLocalStore(null));

describe('themes', () => {
  it('reads anything unknown as light', () => {
    for (const v of [null, 'purple', '"dark"', '']) {
      if (v === null) ls.removeItem(THEME_KEY);
      else ls.setItem(THEME_KEY, v);
      expect(activeTheme()).toBe('light');
    }
  });

  it('keeps the preference, the day theme and the active one apart', () => {
    setChosen('warm');
    expect([activeTheme(), themePref(), dayTheme()]).toEqual(['warm', 'warm', 'warm']);
    setChosen('dark');
    expect([activeTheme(), themePref(), dayTheme()]).toEqual(['dark', 'dark', 'warm']);
    toggle();
    expect(activeTheme()).toBe('warm'); // back to the day theme, not to light
    toggle();
    expect(activeTheme()).toBe('dark');
  });

  it('system follows the operating system', () => {
    setChosen('system');
    expect(activeTheme()).toBe('light');
    osDark = true;
    expect(activeTheme()).toBe('dark');
    toggle(); // from (system) dark back to the day theme
    expect(activeTheme()).toBe('light');
  });

  it('glare overrides any choice and gives the preference back when turned off', () => {
    setChosen('dark');
    setGlare(true);
    expect(activeTheme()).toBe('glare');
    setChosen('system');
    expect(activeTheme()).toBe('glare');
    expect(glareOn()).toBe(true);
    osDark = true;
    setGlare(false);
    expect(activeTheme()).toBe('dark');
    osDark = false;
    expect(activeTheme()).toBe('light');
  });

  it('display presets set density, scale and glare', () => {
    setDisplayPreset('glare');
    expect(readSettings()).toMatchObject({ display: 'glare', density: 'comfortable', uiScale: 1.15 });
    expect(activeTheme()).toBe('glare');
    setDisplayPreset('office');
    expect(readSettings()).toMatchObject({ display: 'office', density: 'compact', uiScale: 1 });
    expect(activeTheme()).toBe('light');
  });

  it.each([
    [1, 1], [0.5, 0.7], [2, 1.3], [1.07, 1.05], [1.13, 1.15], [Number.NaN, 1], ['big' as unknown as number, 1],
  ])('scale %s is kept as %s', (input, want) => {
    expect(clampScale(input)).toBe(want);
  });

  it('writes the colours, row height and scale as root variables', () => {
    const v = lookVariables('dark', 'compact', 1.1);
    expect(v).toMatchObject({ '--bg': '#07080C', '--surface-2': '#1A1D27', '--primary-soft': '#172443', '--topbar': '#0B0D13', '--primary': '#3D7BFF', '--row-h': '34px', '--table-text': '13px', '--ui-scale': '1.1' });
    expect(lookVariables('glare', 'comfortable', 1)).toMatchObject({ '--text': '#000000', '--row-h': '44px' });
  });

  it('login looks: anything unknown reads as b', () => {
    expect(loginLook()).toBe('b');
    ls.setItem(LOGIN_LOOK_KEY, 'z');
    expect(loginLook()).toBe('b');
    expect(setLoginLook('c')).toBe('c');
    expect(loginLook()).toBe('c');
  });
});
