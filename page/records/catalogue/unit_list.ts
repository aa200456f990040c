/*
 * The units list as the screen holds it, kept between visits. Reading all
 * 50,000 units across the bridge takes seconds and holds up every other
 * store call (they go one at a time), so units are read by status through
 * the status index, in pages, and only the statuses the user asks for:
 * "in stock" first, sold units only when someone filters for them. Each
 * page shows as it arrives; the bus keeps the rows current afterwards.
 */
import { signal, type Signal } from '@preact/signals';
import type { Adapter } from '../../data/adapter';
import { subscribe } from '../../data/bus';
import { activeAdapter } from '../../data/io';
import { UNIT_STATUSES } from './rules';
import type { Model, Unit, UnitStatus } from './types';
import { createUnitIndex, type UnitIndex } from './unit_index';

export const PAGE = 2500;

export interface UnitList {
  index: UnitIndex;
  /** Bumped whenever rows change; screens read it to redraw. */
  version: Signal<number>;
  /** Statuses still being read. */
  loading: Signal<number>;
  /** Reads the units of these statuses (all when empty) unless already read. */
  ensure(statuses: readonly UnitStatus[]): Promise<void>;
  /** Whether every unit of these statuses is in. */
  has(statuses: readonly UnitStatus[]): boolean;
  brands(): string[];
  dispose(): void;
}

/**
 * A list over one shop's records (`io`, a concrete adapter, not the page's
 * forwarding one): changes announced while another shop is active (a
 * trainee's practice shop) are not its own and leave it as it is.
 */
export function createUnitList(io: Adapter = activeAdapter(), pageSize = PAGE, current: () => Adapter = activeAdapter): UnitList {
  const index = createUnitIndex();
  const version = signal(0);
  const loading = signal(0);
  const done = new Set<UnitStatus>();
  const pending = new Map<UnitStatus, Promise<void>>();
  let brandNames: string[] = [];
  let modelsRead: Promise<void> | null = null;
  const bump = () => { version.value += 1; };

  async function readModels(): Promise<void> {
    const models = await io.list<Model>('models');
    index.setBrands(new Map(models.map((m) => [m.id, m.brand])));
    brandNames = [...new Set(models.filter((m) => !m.voidedAt).map((m) => m.brand).filter(Boolean))].sort();
  }

  async function readStatus(s: UnitStatus): Promise<void> {
    loading.value += 1;
    try {
      for (let offset = 0; ; offset += pageSize) {
        const page = await io.list<Unit>('units', { eq: { status: s }, limit: pageSize, offset });
        index.addMany(page);
        bump();
        if (page.length < pageSize) break;
      }
      done.add(s);
    } finally {
      loading.value -= 1;
    }
  }

  const mine = () => current() === io;
  const offUnits = subscribe('units', (p) => {
    if (!mine()) return;
    const row = p?.row as Unit | undefined;
    if (row && typeof row === 'object' && row.id) {
      // A unit of a status not read yet would show alone; it comes with its status.
      if (done.has(row.status) || pending.has(row.status) || index.get(row.id)) index.put(row);
      bump();
    } else {
      // A change of many units at once (a brand rename): read again what was read.
      const again = [...done];
      done.clear();
      void list.ensure(again);
    }
  });
  const offModels = subscribe(['models', 'brands'], () => {
    if (!mine()) return;
    modelsRead = readModels().then(bump);
  });

  const list: UnitList = {
    index, version, loading,
    async ensure(statuses) {
      modelsRead ??= readModels();
      await modelsRead;
      const want = statuses.length ? statuses : UNIT_STATUSES;
      const runs: Promise<void>[] = [];
      // One status after another: each read is a store call the others wait behind.
      let chain = Promise.resolve();
      for (const s of want) {
        if (done.has(s)) continue;
        let p = pending.get(s);
        if (!p) {
          p = chain.then(() => readStatus(s)).finally(() => pending.delete(s));
          pending.set(s, p);
        }
        chain = p.catch(() => {});
        runs.push(p);
      }
      await Promise.all(runs);
    },
    has(statuses) {
      return (statuses.length ? statuses : UNIT_STATUSES).every((s) => done.has(s));
    },
    brands: () => brandNames,
    dispose() {
      offUnits();
      offModels();
    },
  };
  return list;
}

const shared = new WeakMap<Adapter, UnitList>();

/**
 * The active shop's units list, made on first use and kept for the next
 * visit: a trainee's practice shop has its own, and the real shop's list
 * neither shows practice units nor misses the real changes it was told of.
 */
export function unitList(): UnitList {
  const io = activeAdapter();
  let list = shared.get(io);
  if (!list) shared.set(io, (list = createUnitList(io)));
  return list;
}
