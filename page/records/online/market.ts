/*
 * The storefront's way to the market service: every operation is one call of
 * the shell's market channel, and every answer is read into one shape so the
 * screens never look at a raw channel answer. Ids that go into a path are
 * checked first, and every query value is percent-encoded byte by byte
 * outside [A-Za-z0-9_.-], because the shell refuses any other character in a
 * market path (encodeURIComponent leaves "(", ")", "!", "*", "'" and "~").
 */
import type { Listing, StoreProfile } from './rules';

export interface MarketAnswer<T = any> {
  ok: boolean;
  status: number;
  data: T | null;
  error?: string;
}

/** The raw channel: a method, a path under the market prefix, a body or null. */
export type MarketChannel = (method: string, path: string, body: unknown) => Promise<unknown>;

export const MARKET_PREFIX = '/api/market/store';

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** A channel's answer (or its failure) read into one shape. */
export function readAnswer(raw: unknown): MarketAnswer {
  if (!isObject(raw)) return { ok: false, status: 0, data: null, error: 'offline' };
  const status = typeof raw.status === 'number' ? raw.status : 0;
  const data = (raw.data ?? null) as unknown;
  if (status >= 200 && status <= 299) return { ok: true, status, data };
  if (!status && typeof raw.error === 'string') return { ok: false, status: 0, data, error: raw.error };
  if (!status) return { ok: false, status: 0, data, error: 'offline' };
  const own = isObject(data) && typeof data.error === 'string' ? data.error : null;
  return { ok: false, status, data, error: own ?? 'http_' + status };
}

/** Percent-encoding of every UTF-8 byte outside [A-Za-z0-9_.-]. */
export function encodeValue(v: string): string {
  let out = '';
  for (const b of new TextEncoder().encode(v)) {
    const c = String.fromCharCode(b);
    out += /[A-Za-z0-9_.-]/.test(c) ? c : '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

/** "?k=v&..." of the pairs whose value is neither null nor empty; "" when none. */
export function buildQuery(pairs: readonly (readonly [string, unknown])[]): string {
  const parts = pairs
    .filter(([, v]) => v !== null && v !== undefined && v !== '')
    .map(([k, v]) => k + '=' + encodeValue(String(v)));
  return parts.length ? '?' + parts.join('&') : '';
}

const SAFE_ID = /^[A-Za-z0-9_.-]+$/;

/** True for an id the service may have made; anything else never reaches a path. */
export function isSafeId(id: unknown): id is string {
  return typeof id === 'string' && SAFE_ID.test(id) && id !== '.' && id !== '..';
}

/** A picture's address: as it is when absolute or inline, else under the service's address. */
export function pictureUrl(path: unknown, base: string): string {
  if (typeof path !== 'string' || !path) return '';
  if (/^(data:|blob:|https?:)/i.test(path)) return path;
  const b = base.replace(/\/+$/, '');
  return b + (path.startsWith('/') ? '' : '/') + path;
}

export interface MarketApi {
  profile(): Promise<MarketAnswer>;
  saveProfile(p: StoreProfile): Promise<MarketAnswer>;
  publish(published: boolean): Promise<MarketAnswer>;
  upload(dataUrl: string): Promise<MarketAnswer<{ id: string; url: string }>>;
  listings(): Promise<MarketAnswer<{ items: unknown[] }>>;
  addListing(l: Listing): Promise<MarketAnswer>;
  saveListing(id: string, l: Listing): Promise<MarketAnswer>;
  removeListing(id: string): Promise<MarketAnswer>;
  pushStock(items: readonly { id: string; qty: number | null }[]): Promise<MarketAnswer>;
  spec(brand: string, model: string): Promise<MarketAnswer>;
  saveSpec(spec: Record<string, unknown>): Promise<MarketAnswer>;
  orders(status?: string, page?: number): Promise<MarketAnswer<{ items: unknown[]; more: boolean; counts: { pending: number } }>>;
  setOrderStatus(id: string, status: string, message?: string): Promise<MarketAnswer>;
  stats(days?: number): Promise<MarketAnswer>;
}

const BAD_ID: MarketAnswer = { ok: false, status: 0, data: null, error: 'bad_id' };

/** The market operations over a channel; `channel` null answers "unavailable". */
export function createMarketApi(channel: MarketChannel | null): MarketApi {
  async function call(method: string, path: string, body: unknown = null): Promise<MarketAnswer> {
    if (!channel) return { ok: false, status: 0, data: null, error: 'unavailable' };
    try {
      return readAnswer(await channel(method, MARKET_PREFIX + path, body));
    } catch {
      return { ok: false, status: 0, data: null, error: 'offline' };
    }
  }
  return {
    profile: () => call('GET', '/profile'),
    saveProfile: (p) => call('PUT', '/profile', p),
    publish: (published) => call('POST', '/publish', { published }),
    upload: (data) => call('POST', '/media', { data }),
    listings: () => call('GET', '/listings'),
    addListing: (l) => call('POST', '/listings', l),
    saveListing: (id, l) => (isSafeId(id) ? call('PUT', '/listings/' + encodeValue(id), l) : Promise.resolve(BAD_ID)),
    removeListing: (id) => (isSafeId(id) ? call('DELETE', '/listings/' + encodeValue(id)) : Promise.resolve(BAD_ID)),
    pushStock: (items) => call('POST', '/listings/stock', { items }),
    spec: (brand, model) => call('GET', '/specs' + buildQuery([['brand', brand], ['model', model]])),
    saveSpec: (spec) => call('PUT', '/specs', spec),
    orders: (status = 'open', page = 1) => call('GET', '/orders' + buildQuery([['status', status], ['page', page]])),
    setOrderStatus: (id, status, message = '') =>
      isSafeId(id) ? call('POST', '/orders/' + id + '/status', { status, message }) : Promise.resolve(BAD_ID),
    stats: (days = 7) => call('GET', '/stats' + buildQuery([['days', days]])),
  };
}
