/*
 * Customers' unlock codes for devices on the bench. A code is needed only
 * while the job is open, and it is the customer's secret: it stays in this
 * till's local storage, under a key the settings mirror never copies, so it
 * is not in the synced documents, the vendor's copy or the store's backups.
 * Every path that ends a job forgets its code, and `keepOnly` drops codes of
 * jobs that ended some other way (another till, a restored copy).
 */
import { localStore, type KeyStore } from '../../data/storage';

export const PASSCODE_KEY = 'vorn-bench-codes';

export interface PasscodeVault {
  get(jobId: string): string;
  has(jobId: string): boolean;
  set(jobId: string, code: string): void;
  forget(jobId: string): void;
  /** Forgets every code whose job is not in `openIds`; returns how many went. */
  keepOnly(openIds: ReadonlySet<string>): number;
}

export function createPasscodeVault(store: () => KeyStore = localStore): PasscodeVault {
  function read(): Record<string, string> {
    try {
      const v = JSON.parse(store().getItem(PASSCODE_KEY) ?? '{}') as unknown;
      return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, string>) : {};
    } catch {
      return {};
    }
  }
  function write(all: Record<string, string>): void {
    if (Object.keys(all).length === 0) store().removeItem(PASSCODE_KEY);
    else store().setItem(PASSCODE_KEY, JSON.stringify(all));
  }
  return {
    get: (id) => read()[id] ?? '',
    has: (id) => typeof read()[id] === 'string' && read()[id] !== '',
    set(id, code) {
      const all = read();
      if (code) all[id] = code;
      else delete all[id];
      write(all);
    },
    forget(id) {
      const all = read();
      if (!(id in all)) return;
      delete all[id];
      write(all);
    },
    keepOnly(openIds) {
      const all = read();
      const gone = Object.keys(all).filter((id) => !openIds.has(id));
      if (gone.length === 0) return 0;
      for (const id of gone) delete all[id];
      write(all);
      return gone.length;
    },
  };
}
