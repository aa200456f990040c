/*
 * The storefront wired into the page: the market channel of the shell, the
 * vendor link's status, the shop's stock, and the jobs started and stopped
 * with the signed-in user. Screens and the home tile use only this.
 */
import { effect } from '@preact/signals';
import { shellChannel, shellHas } from '../../data/bridge';
import { io, isTraining } from '../../data/io';
import { controlOn, linkAvailable, linkStatus } from '../vendorlink';
import { canOpenRoute, currentUser, signedInId } from '../staff';
import { createMarketApi, type MarketChannel, pictureUrl } from './market';
import { availability, type Availability, createOnlineService, stockView } from './service';

const channel: MarketChannel = async (method, path, body) => {
  const r = await shellChannel('marketCall', method, path, body ?? null);
  if (r.ok) return r.value;
  if (r.error === 'BRIDGE_UNBOUND') return { status: 0, data: null, error: 'unavailable' };
  throw new Error(r.error);
};

export const market = createMarketApi(channel);

/** What the screen shows: the tabs ("ok") or one of the notices. */
export function storefrontState(): Availability {
  return availability({
    training: isTraining(),
    inTill: linkAvailable() && shellHas('marketCall'),
    linkOn: linkStatus.value === undefined ? undefined : controlOn(),
  });
}

/** The market's address, which picture paths are relative to. */
export function marketPicture(path: unknown): string {
  return pictureUrl(path, linkStatus.value?.server ?? '');
}

function usable(): boolean {
  return storefrontState() === 'ok' && canOpenRoute(currentUser(), 'online');
}

export const online = createOnlineService({
  api: market,
  readStock: async () => {
    const [models, units, items] = await Promise.all([
      io.list('models', { includeVoided: true }),
      io.list('units', { eq: { status: 'stock' } }),
      io.list('items', { includeVoided: true }),
    ]);
    return stockView(models, units, items);
  },
  usable,
  // The counter's screen is open: a cashier may be scanning.
  selling: () => typeof location !== 'undefined' && /^#\/sale(\?|$)/.test(location.hash),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
});

let installed = false;

/** Starts the jobs for each signed-in session and stops them at sign-out. */
export function installOnline(): void {
  if (installed) return;
  installed = true;
  let stop: (() => void) | null = null;
  effect(() => {
    const who = signedInId.value;
    stop?.();
    stop = who ? online.startJobs() : null;
  });
}
