/*
 * Colour themes, display presets, interface scale and login looks.
 *
 * The active theme is kept apart from the user's preference so that glare
 * (high contrast for a sunny shop window) can override any preference and
 * hand back exactly what the user had chosen when it is switched off.
 */
import { signal } from '@preact/signals';
import { emit } from '../data/bus';
import { readLocalText, writeLocalText } from '../data/storage';
import { readSettings, writeSettings } from '../data/settings';

export type ThemeId = 'light' | 'dark' | 'warm' | 'glare';
export type ThemeChoice = 'light' | 'dark' | 'warm' | 'system';
export type DayTheme = 'light' | 'warm';

export const THEME_KEY = 'vorn-theme';
export const THEME_PREF_KEY = 'vorn-theme-pref';
export const THEME_DAY_KEY = 'vorn-theme-day';
export const LOGIN_LOOK_KEY = 'vorn-login-look';

export const THEME_CHOICES: readonly ThemeChoice[] = ['light', 'dark', 'warm', 'system'];

export interface Palette {
  bg: string;
  surface: string;
  surface2: string;
  text: string;
  muted: string;
  primary: string;
  primaryText: string;
  primarySoft: string;
  topbar: string;
  topbarText: string;
  danger: string;
  dangerSoft: string;
  success: string;
  warning: string;
  line: string;
  focus: string;
  shadow: string;
}

export const PALETTES: Readonly<Record<ThemeId, Palette>> = {
  light: {
    bg: '#F4F6FB', surface: '#FFFFFF', surface2: '#EDF0F7', text: '#111827', muted: '#697086',
    primary: '#2F6BFF', primaryText: '#FFFFFF', primarySoft: '#E3ECFF', topbar: '#131722', topbarText: '#F3F4F6',
    danger: '#DC2626', dangerSoft: '#FDECEC', success: '#0E8A5F', warning: '#B45309', line: '#DDE2EC',
    focus: '#2F6BFF', shadow: '0 1px 2px rgba(17,24,39,.06), 0 6px 18px rgba(17,24,39,.06)',
  },
  dark: {
    bg: '#07080C', surface: '#12141B', surface2: '#1A1D27', text: '#ECEEF4', muted: '#9AA1B2',
    primary: '#3D7BFF', primaryText: '#FFFFFF', primarySoft: '#172443', topbar: '#0B0D13', topbarText: '#F3F4F6',
    danger: '#DC2626', dangerSoft: '#3A1515', success: '#34C38F', warning: '#F59E0B', line: '#262A36',
    focus: '#7FA6FF', shadow: '0 1px 2px rgba(0,0,0,.5), 0 8px 24px rgba(0,0,0,.35)',
  },
  warm: {
    bg: '#F4EEE3', surface: '#FFFDF8', surface2: '#EFE6D6', text: '#2A211B', muted: '#6B5C4B',
    primary: '#80622E', primaryText: '#FFFDF8', primarySoft: '#EFE3C9', topbar: '#2A211B', topbarText: '#F6EEE0',
    danger: '#A3261B', dangerSoft: '#F6E1DC', success: '#3F7A3A', warning: '#9A5B0B', line: '#E2D6C2',
    focus: '#80622E', shadow: '0 1px 2px rgba(42,33,27,.08), 0 6px 18px rgba(42,33,27,.08)',
  },
  glare: {
    bg: '#FFFFFF', surface: '#FFFFFF', surface2: '#F0F0F0', text: '#000000', muted: '#33384A',
    primary: '#0B3FCC', primaryText: '#FFFFFF', primarySoft: '#DCE5FF', topbar: '#000000', topbarText: '#FFFFFF',
    danger: '#A11212', dangerSoft: '#FFE0E0', success: '#0A6B2E', warning: '#7A4100', line: '#000000',
    focus: '#000000', shadow: 'none',
  },
};

export type DisplayPreset = 'till' | 'office' | 'glare';
export type Density = 'comfortable' | 'compact';

export const DISPLAY_PRESETS: Readonly<Record<DisplayPreset, { density: Density; scale: number; glare: boolean }>> = {
  till: { density: 'comfortable', scale: 1, glare: false },
  office: { density: 'compact', scale: 1, glare: false },
  glare: { density: 'comfortable', scale: 1.15, glare: true },
};

export const DENSITY: Readonly<Record<Density, { row: number; text: number }>> = {
  comfortable: { row: 44, text: 14 },
  compact: { row: 34, text: 13 },
};

export const SCALE_MIN = 0.7;
export const SCALE_MAX = 1.3;
export const SCALE_STEP = 0.05;

export type LoginLook = 'a' | 'b' | 'c';
export const LOGIN_LOOKS: readonly LoginLook[] = ['a', 'b', 'c'];

/** Whether the operating system asks for dark colours; tests replace it. */
let systemDark: () => boolean = () => {
  try {
    return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
};

export function setSystemDarkProbe(probe: () => boolean): void {
  systemDark = probe;
}

/** The stored active theme: anything unknown reads as "light". */
export function storedTheme(): ThemeChoice | 'glare' {
  const v = readLocalText(THEME_KEY);
  return v === 'dark' || v === 'warm' || v === 'system' || v === 'glare' ? v : 'light';
}

export function themePref(): ThemeChoice {
  const v = readLocalText(THEME_PREF_KEY);
  return v === 'dark' || v === 'warm' || v === 'system' ? v : storedTheme() === 'glare' ? 'light' : (storedTheme() as ThemeChoice);
}

export function dayTheme(): DayTheme {
  return readLocalText(THEME_DAY_KEY) === 'warm' ? 'warm' : 'light';
}

export function glareOn(): boolean {
  return storedTheme() === 'glare';
}

/** The colour set in use now, "system" resolved through the operating system. */
export function activeTheme(): ThemeId {
  const v = storedTheme();
  if (v === 'system') return systemDark() ? 'dark' : 'light';
  return v;
}

/** The active theme for screens to redraw on. */
export const themeSignal = signal<ThemeId>(activeTheme());

function refresh(): ThemeId {
  const t = activeTheme();
  themeSignal.value = t;
  applyLook();
  emit('theme', t);
  return t;
}

export function setChosen(x: ThemeChoice): ThemeId {
  const choice: ThemeChoice = THEME_CHOICES.includes(x) ? x : 'light';
  writeLocalText(THEME_PREF_KEY, choice);
  if (choice === 'light' || choice === 'warm') writeLocalText(THEME_DAY_KEY, choice);
  if (!glareOn()) writeLocalText(THEME_KEY, choice);
  return refresh();
}

export function setGlare(on: boolean): ThemeId {
  writeLocalText(THEME_KEY, on ? 'glare' : themePref());
  return refresh();
}

/** The top bar's button: to dark, or from dark back to the day theme. */
export function toggle(): ThemeId {
  return setChosen(activeTheme() === 'dark' ? dayTheme() : 'dark');
}

export function clampScale(v: unknown): number {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : 1;
  const stepped = Math.round(n / SCALE_STEP) * SCALE_STEP;
  return Math.min(SCALE_MAX, Math.max(SCALE_MIN, Math.round(stepped * 100) / 100));
}

export function displayPreset(): DisplayPreset {
  const d = readSettings().display;
  return d === 'office' || d === 'glare' ? d : 'till';
}

export function currentDensity(): Density {
  const s = readSettings();
  if (s.density === 'compact' || s.density === 'comfortable') return s.density;
  return DISPLAY_PRESETS[displayPreset()].density;
}

/** Applies a display preset: its density and scale, and glare on or off. */
export function setDisplayPreset(p: DisplayPreset): void {
  const preset = DISPLAY_PRESETS[p] ?? DISPLAY_PRESETS.till;
  writeSettings({ display: p, density: preset.density, uiScale: preset.scale, glare: preset.glare });
  setGlare(preset.glare);
}

export function setScale(v: number): number {
  const s = clampScale(v);
  writeSettings({ uiScale: s });
  applyLook();
  return s;
}

export function loginLook(): LoginLook {
  const v = readLocalText(LOGIN_LOOK_KEY);
  return v === 'a' || v === 'c' ? v : 'b';
}

export function setLoginLook(look: LoginLook): LoginLook {
  const l: LoginLook = LOGIN_LOOKS.includes(look) ? look : 'b';
  writeLocalText(LOGIN_LOOK_KEY, l);
  emit('loginLook', l);
  return l;
}

const kebab = (k: string) => k.replace(/[A-Z]|[0-9]+/g, (c) => '-' + c.toLowerCase());

/** The CSS variables of a theme, density and scale. */
export function lookVariables(theme: ThemeId, density: Density, scale: number): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const [k, v] of Object.entries(PALETTES[theme])) vars['--' + kebab(k)] = v;
  vars['--row-h'] = DENSITY[density].row + 'px';
  vars['--table-text'] = DENSITY[density].text + 'px';
  vars['--ui-scale'] = String(scale);
  return vars;
}

/** Writes the active colours, density and scale on the document root. */
export function applyLook(): void {
  const doc = (globalThis as { document?: Document }).document;
  if (!doc) return;
  const root = doc.documentElement;
  const theme = activeTheme();
  const vars = lookVariables(theme, currentDensity(), clampScale(readSettings().uiScale));
  for (const [k, v] of Object.entries(vars)) root.style.setProperty(k, v);
  root.dataset.theme = theme;
  root.dataset.density = currentDensity();
  root.style.colorScheme = theme === 'dark' ? 'dark' : 'light';
}

/** Follows the operating system while the active theme is "system". */
export function watchSystemTheme(): () => void {
  if (typeof matchMedia !== 'function') return () => {};
  const mq = matchMedia('(prefers-color-scheme: dark)');
  const cb = () => {
    if (storedTheme() === 'system') refresh();
  };
  mq.addEventListener?.('change', cb);
  return () => mq.removeEventListener?.('change', cb);
}
