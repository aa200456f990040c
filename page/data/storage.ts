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
let practice: KeyStore | null = null;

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

/**
 * The local storage to use: a trainee's practice keys while a practice shop
 * is active, else the installed one, the browser's, else memory.
 */
export function localStore(): KeyStore {
  return practice ?? realLocalStore();
}

/** The till's own local storage, whatever shop is active. */
export function realLocalStore(): KeyStore {
  if (override) return override;
  const ls = browserStorage();
  if (ls) return ls;
  fallback ??= memoryStorage();
  return fallback;
}

/**
 * Local keys for a practice shop: reads fall through to the till's keys (the
 * accounts, the language, the shop's settings) until the trainee writes or
 * removes a key; from then on that key is the practice shop's alone, in page
 * memory. Nothing written here reaches the till's storage.
 */
export function overlayStorage(base: () => KeyStore): KeyStore {
  const own = new Map<string, string | null>();
  const keys = (): string[] => {
    const out = new Set<string>();
    const b = base();
    for (let i = 0; i < b.length; i++) {
      const k = b.key(i);
      if (k !== null && !own.has(k)) out.add(k);
    }
    for (const [k, v] of own) if (v !== null) out.add(k);
    return [...out];
  };
  return {
    get length() { return keys().length; },
    key: (i) => keys()[i] ?? null,
    getItem: (k) => (own.has(k) ? own.get(k)! : base().getItem(k)),
    setItem: (k, v) => { own.set(String(k), String(v)); },
    removeItem: (k) => { own.set(String(k), null); },
    clear: () => { for (const k of keys()) own.set(k, null); },
  };
}

/** Makes `store` the local storage of the active practice shop; null gives the till's back. */
export function setPracticeStore(store: KeyStore | null): void {
  practice = store;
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
