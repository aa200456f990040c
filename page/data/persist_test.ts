import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { fakeKvVorn } from './fake_vorn_test_util';
import { createPersist, unwrap, versionOf, wrap } from './persist';

const NOW = 1_790_000_000_000;

type Made = { name: string; make: () => { p: ReturnType<typeof createPersist>; raw: () => Promise<unknown> } };

const backends: Made[] = [
  {
    name: 'sqlite',
    make: () => {
      const f = fakeKvVorn();
      return { p: createPersist({ vorn: () => f.vorn as never, indexedDB: () => new IDBFactory(), now: () => NOW }), raw: async () => f.kv.get('k') };
    },
  },
  {
    name: 'indexeddb',
    make: () => ({ p: createPersist({ vorn: () => undefined, indexedDB: () => new IDBFactory(), now: () => NOW }), raw: async () => null }),
  },
  {
    name: 'memory',
    make: () => ({ p: createPersist({ vorn: () => undefined, indexedDB: () => undefined, now: () => NOW }), raw: async () => null }),
  },
];

describe.each(backends)('persist on $name', ({ name, make }) => {
  it('reports its back end', () => {
    expect(make().p.backend()).toBe(name);
  });

  it('wraps values in an envelope and unwraps them on read', async () => {
    const { p } = make();
    const value = { tabs: [{ id: 't-1', lines: [] }], activeId: 't-1', n: 0, s: 'کوردی' };
    expect(await p.set('parkedTabs', value)).toBe(value);
    expect(await p.get('parkedTabs')).toEqual(value);
    expect(await p.getBlob('parkedTabs')).toEqual({ schemaVersion: 3, data: value, writtenAt: null });
    expect(await p.get('missing')).toBeNull();
    expect(await p.getBlob('missing')).toBeNull();
  });

  it('lists, deletes and clears keys', async () => {
    const { p } = make();
    await p.set('a', 1);
    await p.set('b', [1, 2]);
    await p.set('a', 2);
    expect((await p.keys()).sort()).toEqual(['a', 'b']);
    expect(await p.get('a')).toBe(2);
    expect(await p.del('a')).toBe(true);
    expect(await p.del('never')).toBe(true);
    expect(await p.keys()).toEqual(['b']);
    await p.clear();
    expect(await p.keys()).toEqual([]);
  });
});

describe('envelopes', () => {
  it.each([
    ['an envelope', wrap([1]), [1], 3],
    ['an old envelope', { schemaVersion: 1, data: 'x', writtenAt: null }, 'x', 1],
    ['a bare list', [1, 2], [1, 2], 0],
    ['a bare object that only looks alike', { schemaVersion: '2', data: 1 }, { schemaVersion: '2', data: 1 }, 0],
    ['a bare null', null, null, 0],
  ])('reads %s', (_label, blob, value, version) => {
    expect(unwrap(blob)).toEqual(value);
    expect(versionOf(blob)).toBe(version);
  });
});

describe('persist through the shell', () => {
  it('stamps writes with the page time and turns error answers into failures', async () => {
    const f = fakeKvVorn();
    const p = createPersist({ vorn: () => f.vorn as never, now: () => NOW });
    await p.set('ledger', []);
    expect(f.calls.at(-1)).toEqual(['dataWrite', ['ledger', { schemaVersion: 3, data: [], writtenAt: null }, NOW]]);
    f.vorn.dataRead = async () => ({ error: 'STORE_CLOSED' });
    await expect(p.get('ledger')).rejects.toThrow('STORE_CLOSED');
  });

  it('adopts only the browser-kept keys the shell does not have', async () => {
    const idb = new IDBFactory();
    const browser = createPersist({ vorn: () => undefined, indexedDB: () => idb });
    await browser.set('journal', [{ seq: 0 }]);
    await browser.set('parkedTabs', { tabs: [] });
    const f = fakeKvVorn({ parkedTabs: wrap({ tabs: ['shell'] }) });
    const till = createPersist({ vorn: () => f.vorn as never, indexedDB: () => idb, now: () => NOW });
    expect(await till.adoptLocal()).toEqual(['journal']);
    expect(await till.get('journal')).toEqual([{ seq: 0 }]);
    expect(await till.get('parkedTabs')).toEqual({ tabs: ['shell'] });
    expect(await till.adoptLocal()).toEqual([]);
    expect(await browser.adoptLocal()).toBeNull();
    expect(await createPersist({ vorn: () => f.vorn as never, indexedDB: () => undefined }).adoptLocal()).toBeNull();
  });
});
