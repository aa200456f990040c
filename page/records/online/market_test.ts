import { describe, expect, it } from 'vitest';
import { defaultListing } from './rules';
import { buildQuery, createMarketApi, encodeValue, isSafeId, pictureUrl, readAnswer } from './market';

describe('readAnswer', () => {
  it.each<[string, unknown, unknown]>([
    ['a 200 with data', { status: 200, data: { a: 1 } }, { ok: true, status: 200, data: { a: 1 } }],
    ['a 204 without data', { status: 204, data: null }, { ok: true, status: 204, data: null }],
    ['the service names its error', { status: 409, data: { error: 'handle_taken' } }, { ok: false, status: 409, data: { error: 'handle_taken' }, error: 'handle_taken' }],
    ['an error that is not text', { status: 500, data: { error: 5 } }, { ok: false, status: 500, data: { error: 5 }, error: 'http_500' }],
    ['the shell refused the request', { status: 0, data: null, error: 'bad_request' }, { ok: false, status: 0, data: null, error: 'bad_request' }],
    ['not an object', 'text', { ok: false, status: 0, data: null, error: 'offline' }],
    ['nothing', null, { ok: false, status: 0, data: null, error: 'offline' }],
  ])('%s', (_, raw, want) => expect(readAnswer(raw)).toEqual(want));
});

describe('query building', () => {
  it.each<[string, readonly (readonly [string, unknown])[], string]>([
    ['empty and null values are left out', [['brand', 'Apple'], ['model', ''], ['x', null]], '?brand=Apple'],
    ['no pairs, no question mark', [['a', '']], ''],
    ['brackets and the rest are encoded for the shell', [['model', "Phone (2)!*'~"]], '?model=Phone%20%282%29%21%2A%27%7E'],
    ['Arabic script is encoded by its UTF-8 bytes', [['q', 'ئا']], '?q=%D8%A6%D8%A7'],
    ['numbers are text', [['status', 'open'], ['page', 2]], '?status=open&page=2'],
  ])('%s', (_, pairs, want) => expect(buildQuery(pairs)).toBe(want));
  it('leaves only characters the shell lets through', () => {
    expect(encodeValue('a-b_c.d 1/2?&=')).toMatch(/^[A-Za-z0-9_.%-]+$/);
  });
});

describe('ids and pictures', () => {
  it.each<[unknown, boolean]>([
    ['L-12_a.b', true], ['../x', false], ['a/b', false], ['', false], ['..', false], [12, false], ['a b', false],
  ])('id %j is safe: %s', (id, ok) => expect(isSafeId(id)).toBe(ok));
  it.each<[string, string]>([
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['https://cdn.example/x.jpg', 'https://cdn.example/x.jpg'],
    ['/media/x.jpg', 'http://svc.test/media/x.jpg'],
    ['media/x.jpg', 'http://svc.test/media/x.jpg'],
  ])('picture %s', (path, want) => expect(pictureUrl(path, 'http://svc.test/')).toBe(want));
});

describe('createMarketApi', () => {
  function recorder(answer: unknown = { status: 200, data: {} }) {
    const calls: unknown[][] = [];
    const api = createMarketApi(async (m, p, b) => {
      calls.push([m, p, b]);
      if (answer instanceof Error) throw answer;
      return answer;
    });
    return { api, calls };
  }
  it('builds the paths and bodies of the operations', async () => {
    const { api, calls } = recorder();
    await api.orders();
    await api.setOrderStatus('o1', 'rejected', 'sold out');
    await api.spec('Nothing', 'Phone (2)');
    await api.saveListing('L1', defaultListing());
    await api.stats();
    expect(calls.map((c) => c.slice(0, 2))).toEqual([
      ['GET', '/api/market/store/orders?status=open&page=1'],
      ['POST', '/api/market/store/orders/o1/status'],
      ['GET', '/api/market/store/specs?brand=Nothing&model=Phone%20%282%29'],
      ['PUT', '/api/market/store/listings/L1'],
      ['GET', '/api/market/store/stats?days=7'],
    ]);
    expect(calls[1][2]).toEqual({ status: 'rejected', message: 'sold out' });
  });
  it('never builds a path from an unsafe id', async () => {
    const { api, calls } = recorder();
    expect((await api.setOrderStatus('../profile', 'accepted')).error).toBe('bad_id');
    expect((await api.removeListing('a/b')).error).toBe('bad_id');
    expect(calls).toEqual([]);
  });
  it('answers offline when the channel fails, and unavailable without one', async () => {
    expect((await recorder(new Error('boom')).api.profile()).error).toBe('offline');
    expect((await createMarketApi(null).profile()).error).toBe('unavailable');
  });
});
