import { describe, expect, it } from 'vitest';
import { createRouter, hashOf, memoryLocation, parseHash } from './router';

describe('reading the address', () => {
  it.each([
    ['', { id: 'home', alias: null, unknown: null }],
    ['#/', { id: 'home', alias: null, unknown: null }],
    ['#/home', { id: 'home', alias: null, unknown: null }],
    ['#/sale', { id: 'sale', alias: null, unknown: null }],
    ['#/sale/', { id: 'sale', alias: null, unknown: null }],
    ['#/stock/all', { id: 'stock/all', alias: null, unknown: null }],
    ['#/settings%2Fshop', { id: 'settings/shop', alias: null, unknown: null }],
    ['#units', { id: 'units', alias: null, unknown: null }],
    ['#/products', { id: 'stock/all', alias: 'products', unknown: null }],
    ['#/warehouse', { id: 'stock', alias: 'warehouse', unknown: null }],
    ['#/accessories', { id: 'items', alias: 'accessories', unknown: null }],
    ['#/parts', { id: 'repairs/parts', alias: 'parts', unknown: null }],
    ['#/recipes', { id: 'invoices', alias: 'recipes', unknown: null }],
    ['#/repair', { id: 'repairs', alias: 'repair', unknown: null }],
    ['#/dev/kit', { id: 'dev/kit', alias: null, unknown: null }],
    ['#/nowhere', { id: 'home', alias: null, unknown: 'nowhere' }],
    ['#/constructor', { id: 'home', alias: null, unknown: 'constructor' }],
    ['#/%E0%A4%A', { id: 'home', alias: null, unknown: '%E0%A4%A' }],
  ])('%s', (hash, want) => {
    expect(parseHash(hash)).toMatchObject(want);
  });

  it('keeps the query as parameters', () => {
    expect(parseHash('#/units?model=m-0001&q=%D9%A1')).toEqual({
      id: 'units', params: { model: 'm-0001', q: '١' }, alias: null, unknown: null,
    });
  });

  it('writes a hash that reads back to the same route', () => {
    for (const [id, params] of [['home', {}], ['stock/all', {}], ['units', { model: 'm 1', q: 'ئەپڵ' }]] as const) {
      expect(parseHash(hashOf(id, params))).toMatchObject({ id, params });
    }
  });
});

describe('moving between screens', () => {
  function fixture(start = '#/') {
    const loc = memoryLocation(start);
    return { loc, r: createRouter(loc) };
  }

  it('goes back through the screens visited, then to the parent, then home', () => {
    const { loc, r } = fixture('#/');
    r.navigate('customers');
    r.navigate('debt');
    r.navigate('debt'); // same route: not pushed twice
    expect(loc.hash()).toBe('#/debt');
    r.back();
    expect(r.id).toBe('customers');
    r.back();
    expect(r.id).toBe('home');
    expect(r.canGoBack()).toBe(false);
  });

  it('with nothing visited goes to the parent screen, and from there home', () => {
    const { r } = fixture('#/buying/tradein');
    expect(r.canGoBack()).toBe(true);
    r.back();
    expect(r.id).toBe('buying');
    r.back();
    expect(r.id).toBe('home');
  });

  it('does not record the moves made by back', () => {
    const { r } = fixture('#/');
    r.navigate('sale');
    r.navigate('returns');
    r.back();
    r.back();
    expect(r.id).toBe('home');
    r.back();
    expect(r.id).toBe('home');
  });

  it('follows the address when it changes from outside', () => {
    const { loc, r } = fixture('#/');
    const seen: string[] = [];
    r.subscribe((s) => seen.push(s.id + (s.alias ? '<' + s.alias : '')));
    loc.setHash('#/products', false);
    expect(r.current).toMatchObject({ id: 'stock/all', alias: 'products' });
    expect(seen).toEqual(['stock/all<products']);
  });
});
