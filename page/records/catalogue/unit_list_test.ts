import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { emit } from '../../data/bus';
import { fixture, imei, type Fixture } from './testkit';
import { activeAdapter, setActiveAdapter } from '../../data/io';
import { createMemoryAdapter } from '../../data/memory';
import { createUnitList, unitList, type UnitList } from './unit_list';

let f: Fixture;
let list: UnitList;
const queries: unknown[] = [];

beforeEach(async () => {
  f = fixture();
  await f.adapter.create('models', { brand: 'Samsung', name: 'A56' }, 'm');
  const [m] = await f.adapter.list('models');
  for (let n = 0; n < 7; n += 1) {
    await f.adapter.create('units', { imei: imei(n), modelId: m!.id, modelName: 'Samsung A56', status: n < 5 ? 'stock' : 'sold', receivedAt: n }, 'u');
  }
  const raw = f.adapter.list.bind(f.adapter);
  queries.length = 0;
  f.adapter.list = (async (c: never, q: never) => { if (c === 'units') queries.push(q); return raw(c, q); }) as never;
  list = createUnitList(f.adapter, 2);
});
afterEach(() => {
  list.dispose();
  f.done();
});

describe('units list', () => {
  it('reads only the statuses asked for, page by page through the status index', async () => {
    await list.ensure(['stock']);
    expect(list.index.filter({}).length).toBe(5);
    expect(queries).toEqual([0, 2, 4].map((offset) => ({ eq: { status: 'stock' }, limit: 2, offset })));
    expect(list.has(['stock'])).toBe(true);
    expect(list.has(['sold'])).toBe(false);
    await list.ensure(['stock']);
    expect(queries.length).toBe(3);
    await list.ensure([]);
    expect(list.index.filter({}).length).toBe(7);
    expect(list.brands()).toEqual(['Samsung']);
  });

  it('follows single changes, and leaves out units of a status it has not read', async () => {
    await list.ensure(['stock']);
    const [sold] = await f.adapter.list('units', { eq: { status: 'sold' } });
    emit('units', { op: 'update', row: { ...sold, note: 'x' } });
    expect(list.index.get(sold!.id)).toBeNull();
    const [inStock] = await f.adapter.list('units', { eq: { status: 'stock' } });
    emit('units', { op: 'update', row: { ...inStock, status: 'sold' } });
    expect(list.index.filter({ status: 'stock' }).length).toBe(4);
  });

  it('the page\'s list belongs to the shop in use: a trainee\'s practice shop never shows in the real one', async () => {
    const real = activeAdapter();
    const practice = createMemoryAdapter('training');
    await practice.create('units', { imei: imei(90), modelId: 'm', modelName: 'Practice phone', status: 'stock', receivedAt: 1 }, 'u');
    const realList = unitList();
    setActiveAdapter(practice);
    try {
      const practiceList = unitList();
      await practiceList.ensure(['stock']);
      expect(practiceList.index.filter({}).map((u) => u.modelName)).toEqual(['Practice phone']);
    } finally {
      setActiveAdapter(real);
    }
    expect(unitList()).toBe(realList);
    await realList.ensure(['stock']);
    expect(realList.index.filter({}).map((u) => u.modelName)).not.toContain('Practice phone');
  });
});
