/*
 * The settings mirror: shop-wide settings kept in the browser view's local
 * storage are copied into the store's key-value data under "ls:" + key, so
 * they travel with the shop's records to the vendor's copy. Device-only keys
 * stay local, and secret fields (PIN hashes, passwords, tokens) are removed
 * at every depth so they never leave the till.
 */
import { pageVorn, type Vorn } from './bridge';
import { SETTINGS_KEY } from './settings';
import { emit } from './bus';
import { now as clockNow } from './clock';
import { localStore, type KeyStore } from './storage';
import { isPlainObject } from './values';

const NOT_MIRRORED: ReadonlySet<string> = new Set([
  'vorn-last-write-at', 'vorn-device-id', 'vorn-device-name', 'vorn-current-user-id', 'vorn-theme',
  'vorn-theme-pref', 'vorn-theme-day', 'vorn-dev', 'vorn-update', 'vorn-update-offered',
  'vorn-last-backup', 'vorn-wiped-handled', 'vorn-parked-sales', 'vorn-claim-guard',
  // Customers' unlock codes for devices on the bench: they never leave this till.
  'vorn-bench-codes',
]);

const SECRET_FIELDS: ReadonlySet<string> = new Set(
  ['pinHash', 'pinSalt', 'pin', 'password', 'passwd', 'secret', 'token', 'apiKey'].map((s) => s.toLowerCase()),
);

export const MIRROR_PREFIX = 'ls:';

export function isMirroredKey(key: string): boolean {
  return (
    key.startsWith('vorn-') &&
    !NOT_MIRRORED.has(key) &&
    !key.endsWith('-view') &&
    !key.startsWith('vorn-notif-cursor')
  );
}

export function isSecretField(name: string): boolean {
  return SECRET_FIELDS.has(name.toLowerCase());
}

/** A copy of `value` without secret fields, at every depth. */
export function stripSecrets(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(stripSecrets);
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) if (!isSecretField(k)) out[k] = stripSecrets(v);
    return out;
  }
  return value;
}

/** The mirrored form of a setting's text: its JSON value (else the text), secrets removed. */
export function mirrorValue(text: string): unknown {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    v = text;
  }
  return stripSecrets(v);
}

/**
 * An incoming copy merged over the local setting: local secret fields the
 * incoming copy lacks are kept, in objects and in list records matched by id,
 * so a user list from the vendor copy does not wipe this till's PIN hashes.
 */
export function mergeKeepingSecrets(local: unknown, incoming: unknown): unknown {
  if (Array.isArray(incoming)) {
    const byId = new Map<unknown, unknown>();
    if (Array.isArray(local)) for (const l of local) if (isPlainObject(l) && l.id != null) byId.set(l.id, l);
    return incoming.map((inc) => (isPlainObject(inc) && inc.id != null && byId.has(inc.id) ? mergeKeepingSecrets(byId.get(inc.id), inc) : inc));
  }
  if (isPlainObject(incoming)) {
    const out: Record<string, unknown> = { ...incoming };
    if (isPlainObject(local)) {
      for (const [k, lv] of Object.entries(local)) {
        if (!(k in incoming)) {
          if (isSecretField(k)) out[k] = lv;
        } else if (isPlainObject(incoming[k]) || Array.isArray(incoming[k])) {
          out[k] = mergeKeepingSecrets(lv, incoming[k]);
        }
      }
    }
    return out;
  }
  return incoming;
}

const TOPICS: Readonly<Record<string, string>> = {
  [SETTINGS_KEY]: 'settings',
  'vorn-users': 'users',
  'vorn-modules-off': 'modules',
  'vorn-login-look': 'loginLook',
  'vorn-account-types': 'accountTypes',
};

export function topicOf(key: string): string {
  return TOPICS[key] ?? MIRROR_PREFIX + key;
}

/**
 * A text copy that holds a JSON object or list is taken as that value, so it
 * goes through the same merge (and the same dropping of secrets) as one sent
 * parsed; any other text stays the text it is.
 */
function structuredText(text: string): unknown {
  const t = text.trim();
  if (!t.startsWith('{') && !t.startsWith('[')) return text;
  try {
    const v = JSON.parse(t);
    return isPlainObject(v) || Array.isArray(v) ? v : text;
  } catch {
    return text;
  }
}

export interface MirrorDeps {
  storage?: () => KeyStore;
  vorn?: () => Vorn | undefined;
  now?: () => number;
}

export function createSettingsMirror(deps: MirrorDeps = {}) {
  const storage = deps.storage ?? localStore;
  const vorn = deps.vorn ?? pageVorn;
  const now = deps.now ?? clockNow;
  let quiet = 0;

  function send(channel: 'dataWrite' | 'dataDel', ...args: unknown[]): Promise<unknown> {
    const v = vorn();
    const fn = v?.[channel];
    if (typeof fn !== 'function') return Promise.resolve(null);
    // The mirror is a copy: its failures must never fail the setting itself.
    try {
      return Promise.resolve(fn.apply(v, args)).catch(() => null);
    } catch {
      return Promise.resolve(null);
    }
  }

  function afterSet(key: string, value: string): void {
    if (quiet > 0 || !isMirroredKey(key)) return;
    void send('dataWrite', MIRROR_PREFIX + key, mirrorValue(value), now());
  }

  function afterRemove(key: string): void {
    if (quiet > 0 || !isMirroredKey(key)) return;
    void send('dataDel', MIRROR_PREFIX + key);
  }

  return {
    /**
     * Wraps the storage's write and remove so mirrored keys are copied after
     * each change. Returns the function that undoes the wrapping.
     */
    install(): () => void {
      const target = storage();
      const StorageCtor = (globalThis as { Storage?: typeof Storage }).Storage;
      // A browser Storage turns assigned properties into items, so its
      // methods are wrapped on the prototype, for this one object only.
      const host: any = StorageCtor && target instanceof StorageCtor ? StorageCtor.prototype : target;
      const origSet = host.setItem;
      const origRemove = host.removeItem;
      host.setItem = function (this: KeyStore, key: string, value: string) {
        origSet.call(this, key, value);
        if (this === target) afterSet(String(key), String(value));
      };
      host.removeItem = function (this: KeyStore, key: string) {
        origRemove.call(this, key);
        if (this === target) afterRemove(String(key));
      };
      return () => {
        host.setItem = origSet;
        host.removeItem = origRemove;
      };
    },

    /** Copies every mirrored key whose stored copy differs; returns the keys copied. */
    async syncAll(): Promise<string[]> {
      const v = vorn();
      if (!v || typeof v.dataRead !== 'function') return [];
      const s = storage();
      const copied: string[] = [];
      const keys: string[] = [];
      for (let i = 0; i < s.length; i += 1) {
        const k = s.key(i);
        if (k !== null && isMirroredKey(k)) keys.push(k);
      }
      for (const k of keys) {
        const text = s.getItem(k);
        if (text === null) continue;
        const want = mirrorValue(text);
        let have: unknown;
        try {
          have = await v.dataRead(MIRROR_PREFIX + k);
        } catch {
          continue;
        }
        if (JSON.stringify(have) === JSON.stringify(want)) continue;
        await send('dataWrite', MIRROR_PREFIX + k, want, now());
        copied.push(k);
      }
      return copied;
    },

    /**
     * Applies a copy of a mirrored setting that came back from the vendor
     * service: replaces the local setting (null removes it) without mirroring
     * it again, then tells the setting's listeners. Answers false, changing
     * nothing, for a key that is never mirrored: those are this till's own
     * (its device id, the claim guard), and no copy of them can come back.
     *
     * Secret fields in the copy are dropped before the merge: the mirror never
     * sends them, so a copy carrying a PIN hash did not come from this till,
     * and taking it would let a remote edit choose someone's PIN. Local
     * secrets are kept as the merge keeps them.
     */
    applyIncoming(key: string, value: unknown): boolean {
      if (!isMirroredKey(key)) return false;
      const s = storage();
      quiet += 1;
      try {
        const incoming = typeof value === 'string' ? structuredText(value) : value;
        if (incoming === null || incoming === undefined) s.removeItem(key);
        else if (typeof incoming === 'string') s.setItem(key, incoming);
        else {
          const text = s.getItem(key);
          let local: unknown = null;
          if (text !== null) {
            try {
              local = JSON.parse(text);
            } catch {
              local = null;
            }
          }
          s.setItem(key, JSON.stringify(mergeKeepingSecrets(local, stripSecrets(incoming))));
        }
      } finally {
        quiet -= 1;
      }
      emit(topicOf(key), { op: 'update', source: 'pelvar', key });
      return true;
    },
  };
}

export type SettingsMirror = ReturnType<typeof createSettingsMirror>;

/** The page's mirror over its own local storage and bridge. */
export const settingsMirror: SettingsMirror = createSettingsMirror();

let started = false;

/** Starts mirroring the page's own local storage; later calls do nothing. */
export function startSettingsMirror(): void {
  if (started) return;
  started = true;
  settingsMirror.install();
}
