import { describe, expect, it } from 'vitest';
import type { Unit } from './types';
import { createUnitIndex } from './unit_index';

const u = (id: string, over: Partial<Unit>): Unit => ({
  id, imei: '356938035643809', imei2: null, modelId: 'm-1', modelName: 'Samsung Galaxy A56', storage: '256GB', colour: 'ڕەش',
  status: 'stock', receivedAt: 1, price: 100, siteId: 'site-1', voidedAt: null, ...over,
} as Unit);

function index() {
  const ix = createUnitIndex();
  ix.load([
    u('u1', { receivedAt: 3, price: 300 }),
    u('u2', { imei: '351111111111111', modelId: 'm-2', modelName: 'Apple iPhone 16', colour: 'سپی', receivedAt: 2, price: 900, status: 'sold' }),
    u('u3', { imei: '352222222222222', receivedAt: 1, price: 50, siteId: 'site-2' }),
    u('u4', { imei: '353333333333333', voidedAt: 9 }),
  ], new Map([['m-1', 'Samsung'], ['m-2', 'Apple']]));
  return ix;
}

describe('unit index', () => {
  it.each([
    [{}, ['u1', 'u2', 'u3']],
    [{ q: 'galaxy ڕەش' }, ['u1', 'u3']],
    [{ q: '٣٥١١١' }, ['u2']],
    [{ q: '35 2222' }, ['u3']],
    [{ q: 'iphone', status: 'stock' as const }, []],
    [{ brand: 'apple' }, ['u2']],
    [{ siteId: 'site-2' }, ['u3']],
    [{ sort: 'priceLow' as const }, ['u3', 'u1', 'u2']],
    [{ sort: 'oldest' as const }, ['u3', 'u2', 'u1']],
    [{ sort: 'model' as const }, ['u2', 'u1', 'u3']],
  ])('filters %j', (f, ids) => expect(index().filter(f).map((x) => x.id)).toEqual(ids));

  it('follows changes one unit at a time', () => {
    const ix = index();
    ix.put(u('u5', { imei: '354444444444444', receivedAt: 10 }));
    ix.put(u('u1', { status: 'sold', receivedAt: 3 }));
    ix.put(u('u3', { voidedAt: 5 }));
    expect(ix.filter({ status: 'stock' }).map((x) => x.id)).toEqual(['u5']);
    expect(ix.size).toBe(3);
    expect(ix.get('u1')!.status).toBe('sold');
  });
});
