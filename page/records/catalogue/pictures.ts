/*
 * Device pictures of the starter library, drawn here as small SVGs rather
 * than shipped as photos: a few hundred bytes each, sharp at any size, and
 * nothing to license. Each key always draws the same picture: the brand
 * gives the frame colour, the key's hash the screen tint and camera layout.
 */
import { LIBRARY } from './library';
import type { ModelKind } from './types';

const BRAND_COLOUR: Readonly<Record<string, string>> = {
  apple: '#3a3a3c', samsung: '#1f3b73', xiaomi: '#e2620c', huawei: '#b3121b', honor: '#2d6cdf', oppo: '#0d7a4f',
  vivo: '#2447a8', realme: '#d9a400', oneplus: '#b8002e', google: '#3b7a57', tecno: '#1c5fa8', infinix: '#1b1b1b',
  itel: '#c2185b', nokia: '#124191', motorola: '#4a4e9a', sony: '#222222', asus: '#5b2c83', nothing: '#606060',
  lenovo: '#d5232f',
};

function hash(s: string): number {
  let h = 2166136261;
  for (let i = 0; i < s.length; i += 1) {
    h ^= s.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

const KIND_OF: ReadonlyMap<string, ModelKind> = new Map(LIBRARY.filter((e) => e.photo).map((e) => [e.photo!, e.kind]));

function colourFor(key: string): string {
  return BRAND_COLOUR[key.split('-')[0]!] ?? '#455a64';
}

function screen(h: number): [string, string] {
  const hue = h % 360;
  return [`hsl(${hue} 70% 55%)`, `hsl(${(hue + 60) % 360} 75% 30%)`];
}

function phone(key: string): string {
  const h = hash(key);
  const [a, b] = screen(h);
  const frame = colourFor(key);
  const cam = h % 3; // 0 punch hole centre, 1 punch hole corner, 2 notch
  const lens = cam === 2
    ? '<rect x="48" y="16" width="24" height="7" rx="3.5" fill="#111"/>'
    : `<circle cx="${cam === 0 ? 60 : 34}" cy="20" r="3.2" fill="#111"/>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 200" width="120" height="200">`
    + `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${a}"/><stop offset="1" stop-color="${b}"/></linearGradient></defs>`
    + `<rect x="18" y="6" width="84" height="188" rx="16" fill="${frame}"/>`
    + `<rect x="23" y="11" width="74" height="178" rx="12" fill="url(#g)"/>`
    + lens
    + `<path d="M23 120 Q60 ${90 + (h % 40)} 97 110 L97 177 Q97 189 85 189 L35 189 Q23 189 23 177 Z" fill="#fff" fill-opacity=".14"/>`
    + `<rect x="102" y="48" width="3" height="22" rx="1.5" fill="${frame}"/><rect x="15" y="56" width="3" height="30" rx="1.5" fill="${frame}"/>`
    + `</svg>`;
}

function tablet(key: string): string {
  const h = hash(key);
  const [a, b] = screen(h);
  const frame = colourFor(key);
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 150" width="200" height="150">`
    + `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${a}"/><stop offset="1" stop-color="${b}"/></linearGradient></defs>`
    + `<rect x="8" y="12" width="184" height="126" rx="12" fill="${frame}"/>`
    + `<rect x="16" y="20" width="168" height="110" rx="6" fill="url(#g)"/>`
    + `<circle cx="100" cy="16" r="2" fill="#111"/>`
    + `<path d="M16 90 Q100 ${50 + (h % 40)} 184 80 L184 124 Q184 130 178 130 L22 130 Q16 130 16 124 Z" fill="#fff" fill-opacity=".14"/>`
    + `</svg>`;
}

function watch(key: string): string {
  const h = hash(key);
  const [a, b] = screen(h);
  const frame = colourFor(key);
  const round = !key.startsWith('apple-');
  const face = round
    ? `<circle cx="60" cy="80" r="40" fill="${frame}"/><circle cx="60" cy="80" r="33" fill="url(#g)"/>`
    : `<rect x="22" y="38" width="76" height="86" rx="20" fill="${frame}"/><rect x="28" y="44" width="64" height="74" rx="15" fill="url(#g)"/>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 160" width="120" height="160">`
    + `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${a}"/><stop offset="1" stop-color="${b}"/></linearGradient></defs>`
    + `<rect x="38" y="0" width="44" height="160" rx="10" fill="#555"/>`
    + face
    + `<line x1="60" y1="80" x2="60" y2="${round ? 56 : 60}" stroke="#fff" stroke-width="3" stroke-linecap="round"/>`
    + `<line x1="60" y1="80" x2="${72 + (h % 6)}" y2="88" stroke="#fff" stroke-width="2.5" stroke-linecap="round"/>`
    + `</svg>`;
}

/** The SVG text of a library picture, or null for a key the library does not ship. */
export function devicePicture(key: string): string | null {
  const kind = KIND_OF.get(key);
  if (!kind) return null;
  return kind === 'tablet' ? tablet(key) : kind === 'watch' ? watch(key) : phone(key);
}

const cache = new Map<string, string>();

/** What an <img> shows for a model's `photo`: a data URL as it is, a library key drawn; else null. */
export function pictureUrl(photo: unknown): string | null {
  if (typeof photo !== 'string' || photo === '') return null;
  if (photo.startsWith('data:image/')) return photo;
  let url = cache.get(photo);
  if (url === undefined) {
    const svg = devicePicture(photo);
    if (!svg) return null;
    url = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
    cache.set(photo, url);
  }
  return url;
}
