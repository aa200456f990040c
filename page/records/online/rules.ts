/*
 * The storefront's pure rules: what the owner types into the store page and
 * the listing editor, read and checked before anything is sent to the market
 * service, and the quantities the till pushes for linked listings. Nothing
 * here touches the shop's records: the market service keeps the storefront.
 *
 * The store's phone rule is not the customers module's: a customer's number
 * is stored the way Iraqi staff read it (07XXXXXXXXX) and compared by key,
 * while the storefront's number is shown to strangers and opened by phone
 * apps, so it is kept in the international form (+964...).
 */
import { foldDigits } from '../../data/record';

/** Handles the market keeps for itself. */
export const RESERVED_HANDLES: readonly string[] = [
  'admin', 'api', 'app', 'help', 'market', 'media', 'pelvar', 'kestrova', 'static', 'support', 'www',
];

export const ACCENTS: Readonly<Record<string, string>> = {
  blue: '#2563EB', green: '#16A34A', teal: '#0D9488', purple: '#7C3AED',
  pink: '#DB2777', orange: '#EA580C', red: '#DC2626', ink: '#1F2937',
};

export const DAYS = ['sat', 'sun', 'mon', 'tue', 'wed', 'thu', 'fri'] as const;
export type DayName = (typeof DAYS)[number];
export interface Hours { open: string; close: string }
export type WeekHours = Record<DayName, Hours | null>;

export interface StoreProfile {
  name: string; handle: string; about: string;
  logo: string | null; cover: string | null; accent: string;
  city: string; address: string; lat: number | null; lng: number | null;
  phone: string; whatsapp: string;
  instagram: string; tiktok: string; facebook: string;
  delivery: string; hours: WeekHours; layout: 'grid' | 'list';
  pinned: string[]; published: boolean;
}

export function defaultHours(): WeekHours {
  const h = {} as WeekHours;
  for (const d of DAYS) h[d] = d === 'fri' ? null : { open: '09:00', close: '22:00' };
  return h;
}

export function defaultProfile(): StoreProfile {
  return {
    name: '', handle: '', about: '', logo: null, cover: null, accent: 'blue',
    city: '', address: '', lat: null, lng: null, phone: '', whatsapp: '',
    instagram: '', tiktok: '', facebook: '', delivery: '', hours: defaultHours(),
    layout: 'grid', pinned: [], published: false,
  };
}

/** Length in code points, as the service counts it (an emoji is one). */
export function cpLength(s: string): number {
  let n = 0;
  for (const _ of s) n++;
  return n;
}

function cpCut(s: string, max: number): string {
  return Array.from(s).slice(0, max).join('');
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const finite = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function readHours(v: unknown): Hours | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  return { open: str(o.open), close: str(o.close) };
}

/** A profile as the service sent it, made whole: defaults in, unknown fields out. */
export function normaliseProfile(raw: unknown): StoreProfile {
  const p = defaultProfile();
  if (!raw || typeof raw !== 'object') return p;
  const o = raw as Record<string, unknown>;
  for (const k of ['name', 'handle', 'about', 'accent', 'city', 'address', 'phone', 'whatsapp',
    'instagram', 'tiktok', 'facebook', 'delivery'] as const) {
    if (typeof o[k] === 'string') (p as unknown as Record<string, unknown>)[k] = o[k];
  }
  p.logo = str(o.logo) || null;
  p.cover = str(o.cover) || null;
  p.lat = finite(o.lat);
  p.lng = finite(o.lng);
  if (o.layout === 'grid' || o.layout === 'list') p.layout = o.layout;
  if (Array.isArray(o.pinned)) p.pinned = o.pinned.filter((x): x is string => typeof x === 'string');
  p.published = o.published === true;
  if (o.hours && typeof o.hours === 'object') {
    const h = o.hours as Record<string, unknown>;
    for (const d of DAYS) if (d in h) p.hours[d] = readHours(h[d]);
  }
  return p;
}

/**
 * A store's number in the international form, or null when it cannot be one.
 * Eastern Arabic digits count; spaces, dashes and brackets do not.
 */
export function normalisePhone(raw: unknown): string | null {
  const text = foldDigits(str(raw)).trim();
  if (!text) return '';
  const plus = text.startsWith('+');
  let d = text.replace(/\D/g, '');
  if (!plus) {
    if (d.startsWith('00')) d = d.slice(2);
    else if (d.startsWith('07') && d.length === 11) d = '964' + d.slice(1);
    else if (d.startsWith('7') && d.length === 10) d = '964' + d;
  }
  return d.length >= 10 && d.length <= 15 ? '+' + d : null;
}

/** The handle a pasted profile link or "@name" stands for. */
export function handleFrom(raw: unknown): string {
  let s = str(raw).trim();
  const cut = s.search(/[?#]/);
  if (cut >= 0) s = s.slice(0, cut);
  s = s.replace(/\/+$/, '');
  if (/^(https?:\/\/|www\.)/i.test(s) || s.includes('/')) s = s.slice(s.lastIndexOf('/') + 1);
  s = s.replace(/^@+/, '');
  return cpCut(s, 60);
}

export const isReserved = (h: string): boolean => RESERVED_HANDLES.includes(h);

/** A handle made from the store's name, never a reserved one. */
export function suggestHandle(name: unknown): string {
  const plain = foldDigits(str(name)).normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
  let h = plain.split(/[^a-z0-9]+/).filter(Boolean).join('.').slice(0, 30).replace(/\.+$/, '');
  if (h.length < 3) h = (h ? h + '.shop' : 'shop').slice(0, 30);
  if (!isReserved(h)) return h;
  const stem = h.slice(0, 27);
  for (let i = 2; i <= 99; i++) if (!isReserved(stem + i)) return stem + i;
  return stem + '99';
}

/** What the handle field lets through as it is typed. */
export function handleInput(raw: unknown): string {
  return str(raw).toLowerCase().replace(/[^a-z0-9._]/g, '').slice(0, 30);
}

const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

export type ProfileErrors = Partial<Record<keyof StoreProfile, string>>;

/** Every field's error code; empty when the page may be saved. */
export function validateProfile(p: StoreProfile): ProfileErrors {
  const e: ProfileErrors = {};
  const len = (s: string) => cpLength(s);
  const name = len(p.name.trim());
  if (name < 2 || name > 80) e.name = 'name';
  const handle = p.handle.trim().toLowerCase();
  if (!/^[a-z0-9][a-z0-9._]{2,29}$/.test(handle)) e.handle = 'handle';
  else if (isReserved(handle)) e.handle = 'reserved';
  if (len(p.about) > 600) e.about = 'long';
  if (!(p.accent in ACCENTS)) e.accent = 'accent';
  for (const k of ['address', 'delivery'] as const) if (len(p[k]) > 200) e[k] = 'long';
  if ((p.lat === null) !== (p.lng === null)) e.lat = 'location';
  else if (p.lat !== null && p.lng !== null && !insideIraq(p.lat, p.lng)) e.lat = 'iraq';
  for (const k of ['phone', 'whatsapp'] as const) if (p[k].trim() && normalisePhone(p[k]) === null) e[k] = 'phone';
  for (const k of ['instagram', 'tiktok', 'facebook'] as const) if (len(p[k]) > 200) e[k] = 'long';
  for (const d of DAYS) {
    const h = p.hours[d];
    if (h && !(TIME.test(h.open) && TIME.test(h.close))) e.hours = 'time';
  }
  if (p.layout !== 'grid' && p.layout !== 'list') e.layout = 'layout';
  if (p.pinned.length > 6) e.pinned = 'many';
  return e;
}

/** The profile as it is sent: trimmed, numbers normalised, social links reduced to handles. */
export function cleanProfile(p: StoreProfile): StoreProfile {
  const phone = (v: string) => normalisePhone(v) ?? v;
  return {
    ...p,
    name: p.name.trim(), about: p.about.trim(), address: p.address.trim(),
    delivery: p.delivery.trim(), city: p.city.trim(),
    handle: p.handle.trim().toLowerCase(),
    phone: phone(p.phone), whatsapp: phone(p.whatsapp),
    instagram: handleFrom(p.instagram), tiktok: handleFrom(p.tiktok), facebook: handleFrom(p.facebook),
    hours: { ...p.hours }, pinned: [...p.pinned],
  };
}

export function insideIraq(lat: number, lng: number): boolean {
  return lat >= 28 && lat <= 38 && lng >= 38 && lng <= 50;
}

export type MapResult = { ok: true; lat: number; lng: number } | { ok: false; error: 'empty' | 'format' | 'outside' };

const N = '([-+]?\\d{1,3}(?:\\.\\d+)?)';
const MAP_PATTERNS: readonly RegExp[] = [
  new RegExp(`!3d${N}!4d${N}`),
  new RegExp(`mlat=${N}(?:&amp;|&)mlon=${N}`),
  new RegExp(`@${N},${N}`),
  new RegExp(`[?&](?:q|ll|query|destination|daddr|center)=\\+?${N}(?:,|%2C)\\+?${N}`, 'i'),
  new RegExp(`#map=\\d+(?:\\.\\d+)?/${N}/${N}`),
  new RegExp(`/place/${N},${N}`),
];

function decoded(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

const round6 = (n: number): number => Math.round(n * 1e6) / 1e6;

/** A map link or a typed pair of coordinates, read as a position in Iraq. */
export function parseMapLink(raw: unknown): MapResult {
  const text = decoded(foldDigits(str(raw)).trim());
  if (!text) return { ok: false, error: 'empty' };
  let pair: [number, number] | null = null;
  for (const re of MAP_PATTERNS) {
    const m = re.exec(text);
    if (m) {
      pair = [Number(m[1]), Number(m[2])];
      break;
    }
  }
  if (!pair && !/[a-df-z]{3}/i.test(text.replace(/e/gi, ''))) {
    const m = /^\s*([-+]?\d+(?:\.\d+)?)\s*[,;\s]\s*([-+]?\d+(?:\.\d+)?)\s*$/.exec(text);
    if (m) pair = [Number(m[1]), Number(m[2])];
  }
  if (!pair || !pair.every(Number.isFinite)) return { ok: false, error: 'format' };
  let [lat, lng] = pair;
  if (!insideIraq(lat, lng) && insideIraq(lng, lat)) [lat, lng] = [lng, lat];
  if (!insideIraq(lat, lng)) return { ok: false, error: 'outside' };
  return { ok: true, lat: round6(lat), lng: round6(lng) };
}

const minutes = (hhmm: string): number => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3, 5));

/**
 * Whether the store is open at `now` (ms) in Iraq's time (UTC+3, no summer
 * time); null when no day has hours. Hours whose close is not after their
 * open run past midnight into the next day.
 */
export function openNow(hours: WeekHours, now: number): boolean | null {
  if (!DAYS.some((d) => hours[d])) return null;
  const local = new Date(now + 3 * 3_600_000);
  const time = local.getUTCHours() * 60 + local.getUTCMinutes();
  // getUTCDay: 0 is Sunday; DAYS starts on Saturday.
  const idx = (local.getUTCDay() + 1) % 7;
  const today = hours[DAYS[idx]];
  if (today) {
    const o = minutes(today.open);
    const c = minutes(today.close);
    if (c > o ? o <= time && time < c : time >= o) return true;
  }
  const y = hours[DAYS[(idx + 6) % 7]];
  if (y) {
    const o = minutes(y.open);
    const c = minutes(y.close);
    if (c <= o && time < c) return true;
  }
  return false;
}

export const CATEGORIES = ['phone', 'accessory', 'part', 'service', 'other'] as const;
export type Category = (typeof CATEGORIES)[number];
export type Condition = 'new' | 'used' | 'refurbished';

export interface ListingSource { coll: 'models' | 'items' | 'services'; id: string }

export interface Listing {
  id?: string;
  category: Category; title: string; brand: string; model: string; colour: string;
  storage: number | null; ram: number | null; condition: Condition | null;
  batteryHealth: number | null; warrantyMonths: number | null;
  price: number | null; oldPrice: number | null; qty: number | null;
  photos: string[]; description: string; status: 'published' | 'hidden' | 'removed';
  source: ListingSource | null;
}

export function defaultListing(): Listing {
  return {
    category: 'other', title: '', brand: '', model: '', colour: '', storage: null, ram: null,
    condition: 'new', batteryHealth: null, warrantyMonths: null, price: null, oldPrice: null,
    qty: null, photos: [], description: '', status: 'published', source: null,
  };
}

export type ListingErrors = Partial<Record<keyof Listing, string>>;

const whole = (n: number | null, lo: number, hi: number): boolean =>
  n === null || (Number.isInteger(n) && n >= lo && n <= hi);

/** Every field's error code; empty when the listing may be sent. */
export function validateListing(l: Listing): ListingErrors {
  const e: ListingErrors = {};
  const title = cpLength(l.title.trim());
  if (title < 2 || title > 120) e.title = 'title';
  if (!whole(l.storage, 0, 4096)) e.storage = 'range';
  if (!whole(l.ram, 0, 64)) e.ram = 'range';
  if (l.category !== 'service' && l.category !== 'other' && !l.condition) e.condition = 'required';
  if (!whole(l.batteryHealth, 1, 100)) e.batteryHealth = 'range';
  if (!whole(l.warrantyMonths, 0, 60)) e.warrantyMonths = 'range';
  if (l.price === null || !whole(l.price, 1, 10_000_000_000)) e.price = 'price';
  if (l.oldPrice !== null && (l.price === null || !(l.oldPrice > l.price))) e.oldPrice = 'oldPrice';
  if (!whole(l.qty, 0, 100_000)) e.qty = 'range';
  if (l.photos.length > 8) e.photos = 'many';
  if (cpLength(l.description) > 2000) e.description = 'long';
  return e;
}

/** The listing as it is sent: trimmed, no condition for a service, battery only when used. */
export function listingPayload(l: Listing): Listing {
  const used = l.condition === 'used' || l.condition === 'refurbished';
  return {
    ...l,
    title: l.title.trim(), brand: l.brand.trim(), model: l.model.trim(), colour: l.colour.trim(),
    description: l.description.trim(),
    condition: l.category === 'service' ? null : l.condition,
    batteryHealth: used ? l.batteryHealth : null,
    status: l.status === 'hidden' ? 'hidden' : 'published',
    photos: [...l.photos],
  };
}

/** What the till knows of its stock, for the push. */
export interface StockView {
  /** Model ids not voided; an empty set when the shop has no models at all. */
  liveModels: ReadonlySet<string>;
  anyModels: boolean;
  /** Units in stock and not voided, by model id. */
  unitsByModel: ReadonlyMap<string, number>;
  /** Items by id: voided, and the quantity on hand. */
  items: ReadonlyMap<string, { voided: boolean; qty: number }>;
}

/** The till's quantity for one listing: null for "not counted", undefined when skipped. */
export function tillQuantity(src: ListingSource, stock: StockView): number | null | undefined {
  if (src.coll === 'services') return null;
  if (src.coll === 'models') {
    if (stock.anyModels && !stock.liveModels.has(src.id)) return undefined;
    return stock.unitsByModel.get(src.id) ?? 0;
  }
  const item = stock.items.get(src.id);
  if (!item) return undefined;
  if (item.voided) return 0;
  const q = Math.trunc(Number.isFinite(item.qty) ? item.qty : 0);
  return Math.min(100_000, Math.max(0, q));
}

/** The quantities that differ from what the market holds, in chunks of `chunk`. */
export function stockPush(listings: readonly Listing[], stock: StockView, chunk = 2000): { id: string; qty: number | null }[][] {
  const out: { id: string; qty: number | null }[] = [];
  for (const l of listings) {
    if (!l.source || !l.id || l.status === 'removed') continue;
    const q = tillQuantity(l.source, stock);
    if (q === undefined) continue;
    if (q !== (l.qty ?? null)) out.push({ id: l.id, qty: q });
  }
  const chunks: { id: string; qty: number | null }[][] = [];
  for (let i = 0; i < out.length; i += chunk) chunks.push(out.slice(i, i + chunk));
  return chunks;
}

/** Order actions a shop may take from each status. */
export const ORDER_ACTIONS: Readonly<Record<string, readonly string[]>> = {
  pending: ['accepted', 'rejected'],
  accepted: ['ready', 'completed', 'rejected'],
  ready: ['completed', 'rejected'],
};

/** A rejection's reason, or the error code of the text. */
export function rejectReason(raw: unknown): { ok: true; text: string } | { ok: false; error: 'required' | 'long' } {
  const text = str(raw).trim();
  if (!text) return { ok: false, error: 'required' };
  if (cpLength(text) > 300) return { ok: false, error: 'long' };
  return { ok: true, text };
}

/** How old an order reads: now, minutes, hours or days. */
export function orderAge(createdAt: number, now: number): { unit: 'now' | 'min' | 'hour' | 'day'; n: number } {
  const min = (now - createdAt) / 60_000;
  if (min < 1) return { unit: 'now', n: 0 };
  if (min < 60) return { unit: 'min', n: Math.floor(min) };
  const h = min / 60;
  if (h < 48) return { unit: 'hour', n: Math.round(h) };
  return { unit: 'day', n: Math.round(h / 24) };
}

/** Gigabytes of a storage text such as "128GB", "128 GB" or "1TB"; null when it is not one. */
export function storageGb(text: unknown): number | null {
  const m = /^\s*(\d+(?:\.\d+)?)\s*(GB|TB)\s*$/i.exec(foldDigits(str(text)));
  if (!m) return null;
  const gb = Math.round(Number(m[1]) * (m[2].toUpperCase() === 'TB' ? 1024 : 1));
  return gb >= 0 && gb <= 4096 ? gb : null;
}

export interface StockSource {
  coll: ListingSource['coll'];
  rec: Record<string, unknown>;
  /** Units of a model in stock; the quantity of an item is read off the record. */
  inStock?: number;
  /** The picture to start with, as a data URL the editor can upload. */
  photo?: string | null;
}

/** A new listing filled in from a shop record. */
export function listingFromStock(s: StockSource): Listing {
  const r = s.rec;
  const l = defaultListing();
  const id = str(r.id);
  const price = Math.round(Number(r.price));
  l.price = Number.isFinite(price) && price > 0 ? price : null;
  l.photos = s.photo ? [s.photo] : [];
  if (s.coll === 'models') {
    const gb = storageGb(r.storage);
    l.category = (str(r.kind) || 'phone') === 'phone' ? 'phone' : 'other';
    l.title = [str(r.brand), str(r.name), gb !== null ? gb + 'GB' : ''].filter(Boolean).join(' ');
    l.brand = str(r.brand);
    l.model = str(r.name);
    l.storage = gb;
    l.colour = str(r.colour) === '—' ? '' : str(r.colour);
    const w = Number(r.warrantyMonths);
    l.warrantyMonths = Number.isInteger(w) && w >= 0 && w <= 60 ? w : null;
    l.qty = s.inStock ?? 0;
  } else if (s.coll === 'items') {
    l.category = r.kind === 'part' ? 'part' : 'accessory';
    l.title = str(r.name);
    l.brand = str(r.brand);
    l.qty = Math.min(100_000, Math.max(0, Math.trunc(Number(r.qty) || 0)));
  } else {
    l.category = 'service';
    l.title = str(r.name);
    l.condition = null;
    l.qty = null;
  }
  l.source = { coll: s.coll, id };
  return l;
}
