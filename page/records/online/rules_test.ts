import { describe, expect, it } from 'vitest';
import {
  defaultHours, defaultListing, defaultProfile, handleFrom, type Listing, normaliseProfile, normalisePhone, openNow,
  listingFromStock, orderAge, parseMapLink, rejectReason, type StockSource, type StockView, stockPush, suggestHandle,
  validateListing, validateProfile,
  type WeekHours,
} from './rules';

describe('normalisePhone', () => {
  it.each([
    ['0750 123 4567', '+9647501234567'],
    ['٠٧٥٠١٢٣٤٥٦٧', '+9647501234567'],
    ['۰۷۵۰ ۱۲۳ ۴۵۶۷', '+9647501234567'],
    ['7501234567', '+9647501234567'],
    ['009647501234567', '+9647501234567'],
    ['+44 20 7946 0958', '+442079460958'],
    ['+0750 123 4567', '+07501234567'], // after a "+" the digits are taken as written
    ['12345', null],
    ['', ''],
    ['   ', ''],
  ])('%s', (raw, want) => expect(normalisePhone(raw)).toBe(want));
});

describe('handleFrom', () => {
  it.each([
    ['https://instagram.com/my.shop/?igsh=abc', 'my.shop'],
    ['@my.shop', 'my.shop'],
    ['www.tiktok.com/@my.shop#top', 'my.shop'],
    ['facebook.com/pages/my.shop', 'my.shop'],
    ['  plain  ', 'plain'],
    ['x'.repeat(80), 'x'.repeat(60)],
  ])('%s', (raw, want) => expect(handleFrom(raw)).toBe(want));
});

describe('suggestHandle', () => {
  it.each([
    ['Phone Shop', 'phone.shop'],
    ['مۆبایلی هەولێر', 'shop'],
    ['Market', 'market2'],
    ['Café Öz', 'cafe.oz'],
    ['AB', 'ab.shop'],
    ['Shop ١٢٣', 'shop.123'],
    ['A very long shop name that keeps going on and on', 'a.very.long.shop.name.that.kee'],
  ])('%s', (name, want) => expect(suggestHandle(name)).toBe(want));
});

const good = () => ({ ...defaultProfile(), name: 'Phone Shop', handle: 'phone.shop' });

describe('validateProfile', () => {
  it('a complete page passes', () => expect(validateProfile(good())).toEqual({}));
  it.each<[string, Partial<ReturnType<typeof good>>, Record<string, string>]>([
    ['short name', { name: ' a ' }, { name: 'name' }],
    ['handle shape', { handle: '.bad' }, { handle: 'handle' }],
    ['reserved handle', { handle: 'admin' }, { handle: 'reserved' }],
    ['unknown accent', { accent: 'gold' }, { accent: 'accent' }],
    ['only latitude', { lat: 36.1 }, { lat: 'location' }],
    ['outside Iraq', { lat: 51.5, lng: -0.12 }, { lat: 'iraq' }],
    ['bad phone', { phone: '12' }, { phone: 'phone' }],
    ['about too long (code points)', { about: '😀'.repeat(601) }, { about: 'long' }],
    ['about at the limit', { about: '😀'.repeat(600) }, {}],
    ['seven pinned', { pinned: ['1', '2', '3', '4', '5', '6', '7'] }, { pinned: 'many' }],
    ['bad time', { hours: { ...defaultHours(), sat: { open: '24:00', close: '02:00' } } }, { hours: 'time' }],
  ])('%s', (_, over, want) => expect(validateProfile({ ...good(), ...over })).toEqual(want));
});

describe('normaliseProfile', () => {
  it('fills defaults, drops unknown fields and reads only finite positions', () => {
    const p = normaliseProfile({ name: 'X', logo: '', lat: 'x', lng: 44, secret: 1, hours: { fri: { open: '10:00', close: '12:00' } } });
    expect(p.name).toBe('X');
    expect(p.logo).toBeNull();
    expect(p.lat).toBeNull();
    expect(p.lng).toBe(44);
    expect('secret' in p).toBe(false);
    expect(p.hours.fri).toEqual({ open: '10:00', close: '12:00' });
    expect(p.hours.sat).toEqual({ open: '09:00', close: '22:00' });
  });
});

describe('parseMapLink', () => {
  it.each<[string, unknown]>([
    ['44.01, 36.19', { ok: true, lat: 36.19, lng: 44.01 }],
    ['51.5, -0.12', { ok: false, error: 'outside' }],
    ['', { ok: false, error: 'empty' }],
    ['somewhere nice', { ok: false, error: 'format' }],
    ['https://maps.example/place/x/@36.1912345678,44.0091234,17z', { ok: true, lat: 36.191235, lng: 44.009123 }],
    ['https://maps.example/?q=36.19%2C44.01', { ok: true, lat: 36.19, lng: 44.01 }],
    ['https://maps.example/?daddr=+36.19,+44.01', { ok: true, lat: 36.19, lng: 44.01 }],
    ['https://osm.example/?mlat=36.19&amp;mlon=44.01', { ok: true, lat: 36.19, lng: 44.01 }],
    ['https://osm.example/#map=17/36.19/44.01', { ok: true, lat: 36.19, lng: 44.01 }],
    ['data=!3d36.19!4d44.01', { ok: true, lat: 36.19, lng: 44.01 }],
    ['٣٦٫١٩ ٤٤٫٠١', { ok: false, error: 'format' }],
    ['٣٦.١٩ ٤٤.٠١', { ok: true, lat: 36.19, lng: 44.01 }],
    ['36.19;44.01', { ok: true, lat: 36.19, lng: 44.01 }],
  ])('%s', (raw, want) => expect(parseMapLink(raw)).toEqual(want));
});

// 2026-12-19 is a Saturday; times are Iraq's (UTC+3).
const iraq = (day: number, hh: number, mm = 0) => Date.UTC(2026, 11, day, hh - 3, mm);

describe('openNow', () => {
  const late: WeekHours = { ...defaultHours(), sat: { open: '20:00', close: '02:00' }, sun: null };
  it.each<[string, WeekHours, number, boolean | null]>([
    ['Saturday morning inside the default hours', defaultHours(), iraq(19, 10), true],
    ['closed Friday', defaultHours(), iraq(18, 12), false],
    ['exactly at closing', defaultHours(), iraq(19, 22), false],
    ['past midnight from Saturday into Sunday 01:00', late, iraq(20, 1), true],
    ['Sunday 02:00 is closed again', late, iraq(20, 2), false],
    ['Saturday 21:00 inside the late hours', late, iraq(19, 21), true],
  ])('%s', (_, hours, at, want) => expect(openNow(hours, at)).toBe(want));
  it('is unknown when no day has hours', () => {
    const none = Object.fromEntries(Object.keys(defaultHours()).map((d) => [d, null])) as WeekHours;
    expect(openNow(none, iraq(19, 10))).toBeNull();
  });
});

const listing = (over: Partial<Listing> = {}): Listing => ({ ...defaultListing(), title: 'Phone', price: 100_000, ...over });

describe('validateListing', () => {
  it.each<[string, Partial<Listing>, Record<string, string>]>([
    ['a plain listing', {}, {}],
    ['old price below price', { oldPrice: 100_000, price: 120_000 }, { oldPrice: 'oldPrice' }],
    ['old price above price', { oldPrice: 150_000, price: 120_000 }, {}],
    ['no price', { price: null }, { price: 'price' }],
    ['fractional price', { price: 10.5 }, { price: 'price' }],
    ['phone without condition', { category: 'phone', condition: null }, { condition: 'required' }],
    ['service without condition', { category: 'service', condition: null }, {}],
    ['storage out of range', { storage: 5000 }, { storage: 'range' }],
    ['battery 0', { batteryHealth: 0 }, { batteryHealth: 'range' }],
    ['nine photos', { photos: Array.from({ length: 9 }, (_, i) => String(i)) }, { photos: 'many' }],
    ['one-letter title', { title: ' x ' }, { title: 'title' }],
  ])('%s', (_, over, want) => expect(validateListing(listing(over))).toEqual(want));
});

describe('stockPush', () => {
  const stock: StockView = {
    liveModels: new Set(['m1', 'm2']),
    anyModels: true,
    unitsByModel: new Map([['m1', 3]]),
    items: new Map([['i1', { voided: false, qty: 7.9 }], ['i2', { voided: true, qty: 4 }], ['i3', { voided: false, qty: -2 }]]),
  };
  const l = (id: string, source: Listing['source'], qty: number | null, status: Listing['status'] = 'published') =>
    listing({ id, source, qty, status });
  it('sends only what differs, and skips what the till cannot speak for', () => {
    const chunks = stockPush([
      l('a', { coll: 'models', id: 'm1' }, 2), // 3 in stock: pushed
      l('b', { coll: 'models', id: 'm2' }, 0), // none in stock, already 0: not pushed
      l('c', { coll: 'models', id: 'gone' }, 5), // model unknown to the shop: skipped
      l('d', { coll: 'services', id: 's1' }, null), // a service is never counted
      l('e', { coll: 'items', id: 'i1' }, 1), // 7.9 on hand reads 7
      l('f', { coll: 'items', id: 'i2' }, 4), // voided: 0
      l('g', { coll: 'items', id: 'i3' }, 0), // below 0 reads 0: unchanged
      l('h', { coll: 'items', id: 'nope' }, 1), // unknown item: skipped
      l('i', { coll: 'models', id: 'm1' }, 1, 'removed'), // removed: skipped
      l('j', null, 9), // entered freely: not the till's
    ], stock);
    expect(chunks).toEqual([[{ id: 'a', qty: 3 }, { id: 'e', qty: 7 }, { id: 'f', qty: 0 }]]);
  });
  it('chunks at the given size', () => {
    const many = Array.from({ length: 5 }, (_, i) => l('x' + i, { coll: 'models', id: 'm1' }, 0));
    expect(stockPush(many, stock, 2).map((c) => c.length)).toEqual([2, 2, 1]);
  });
});

describe('orders', () => {
  it.each<[unknown, unknown]>([
    ['', { ok: false, error: 'required' }],
    ['  wrong colour  ', { ok: true, text: 'wrong colour' }],
    ['x'.repeat(301), { ok: false, error: 'long' }],
  ])('reject reason %#', (raw, want) => expect(rejectReason(raw)).toEqual(want));
  it.each<[number, unknown]>([
    [30_000, { unit: 'now', n: 0 }],
    [5 * 60_000, { unit: 'min', n: 5 }],
    [90 * 60_000, { unit: 'hour', n: 2 }],
    [47 * 3_600_000, { unit: 'hour', n: 47 }],
    [60 * 3_600_000, { unit: 'day', n: 3 }],
  ])('age after %i ms', (ms, want) => expect(orderAge(0, ms)).toEqual(want));
});

describe('listingFromStock', () => {
  it('fills a phone from its model, with the units in stock', () => {
    const l = listingFromStock({
      coll: 'models', inStock: 3, photo: 'data:image/svg+xml,x',
      rec: { id: 'm1', kind: 'phone', brand: 'Samsung', name: 'Galaxy A15', storage: '128GB', colour: '—', price: 250_000.4, warrantyMonths: 12 },
    });
    expect(l).toMatchObject({
      category: 'phone', title: 'Samsung Galaxy A15 128GB', brand: 'Samsung', model: 'Galaxy A15', storage: 128, colour: '',
      price: 250_000, warrantyMonths: 12, qty: 3, photos: ['data:image/svg+xml,x'], source: { coll: 'models', id: 'm1' },
    });
  });
  it.each<[string, StockSource, Partial<Listing>]>([
    ['a tablet is "other", a terabyte is 1024', { coll: 'models', rec: { id: 'm', kind: 'tablet', brand: 'B', name: 'T', storage: '1 TB', price: 0 } },
      { category: 'other', title: 'B T 1024GB', storage: 1024, price: null, qty: 0 }],
    ['storage that is not a size stays out of the title', { coll: 'models', rec: { id: 'm', brand: 'B', name: 'N', storage: 'big' } },
      { category: 'phone', title: 'B N', storage: null }],
    ['a part with a fractional, negative quantity', { coll: 'items', rec: { id: 'i', kind: 'part', name: 'Screen', qty: -1.5, price: 9000 } },
      { category: 'part', title: 'Screen', qty: 0, price: 9000 }],
    ['a service has no condition and no count', { coll: 'services', rec: { id: 's', name: 'Unlock', price: 5000 } },
      { category: 'service', condition: null, qty: null, price: 5000 }],
  ])('%s', (_, src, want) => expect(listingFromStock(src)).toMatchObject(want));
});
