/*
 * The browser view's local storage, or a stand-in in memory when the page
 * runs where there is none (tests in Node, a locked-down browser). Small
 * device-scoped settings live here, not in the store.
 */

export interface KeyStore {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  clear(): void;
}

/** A Storage-like map in memory. */
export function memoryStorage(): KeyStore {
  const map = new Map<string, string>();
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => (map.has(k) ? map.get(k)! : null),
    setItem: (k, v) => { map.set(String(k), String(v)); },
    removeItem: (k) => { map.delete(k); },
    clear: () => { map.clear(); },
  };
}

let override: KeyStore | null = null;
let fallback: KeyStore | null = null;

function browserStorage(): KeyStore | null {
  try {
    const ls = (globalThis as { localStorage?: KeyStore }).localStorage;
    return ls ?? null;
  } catch {
    // Access itself throws when storage is disabled.
    return null;
  }
}

/** True when the page has a real local storage (or a test installed one). */
export function hasLocalStorage(): boolean {
  return override !== null || browserStorage() !== null;
}

/** The local storage to use: the installed one, the browser's, else memory. */
export function localStore(): KeyStore {
  if (override) return override;
  const ls = browserStorage();
  if (ls) return ls;
  fallback ??= memoryStorage();
  return fallback;
}

/** Installs a storage (tests); null restores the browser's. */
export function setLocalStore(store: KeyStore | null): void {
  override = store;
}

/**
 * Reads a local key's text, or null when it is missing or the storage
 * refuses (a locked-down browser profile throws on access).
 */
export function readLocalText(key: string): string | null {
  try {
    return localStore().getItem(key);
  } catch {
    return null;
  }
}

/**
 * Writes a local key's text; false when the storage refuses, which callers
 * treat as "remembered for this page only" rather than as a failure to show.
 */
export function writeLocalText(key: string, value: string): boolean {
  try {
    localStore().setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Reads a local setting as JSON, the text itself when it is not JSON, or null. */
export function readSetting(key: string): unknown {
  const text = localStore().getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}
