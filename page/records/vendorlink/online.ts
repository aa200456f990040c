/*
 * What the rest of the page takes from the link being on: an owner without
 * a PIN claims one with the vendor's one-time code (the staff module asks
 * through here), and the shop's settings are copied to the shell once, so
 * the vendor's copy starts complete rather than only with what changes later.
 */
import { effect } from '@preact/signals';
import { settingsMirror } from '../../data/mirror';
import { setOwnerCodeChannel, setVendorOnline } from '../staff';
import type { Stop } from './types';

export interface OnlineParts {
  syncAll?: () => Promise<unknown>;
  setOnline?: (fn: () => boolean) => void;
  setCodeChannel?: (fn: (code: string) => Promise<unknown>) => void;
}

/**
 * `controlOn` must read the held status through a signal, so the first copy
 * follows the status as it arrives; it is made once in the page's life,
 * however often the link goes off and on again.
 */
export function startOnline(controlOn: () => boolean, pinSetup: (code: string) => Promise<unknown>, parts: OnlineParts = {}): Stop {
  const syncAll = parts.syncAll ?? (() => settingsMirror.syncAll());
  const setOnline = parts.setOnline ?? setVendorOnline;
  const setCodeChannel = parts.setCodeChannel ?? setOwnerCodeChannel;
  setOnline(controlOn);
  setCodeChannel(pinSetup);
  let copied = false;
  const dispose = effect(() => {
    // Checked first: once copied the effect reads no signal and is never run again.
    if (copied || !controlOn()) return;
    copied = true;
    // Outside the effect, so the mirror's own reads subscribe to nothing.
    void Promise.resolve()
      .then(syncAll)
      .catch(() => {});
  });
  return () => {
    dispose();
    setOnline(() => false);
  };
}
