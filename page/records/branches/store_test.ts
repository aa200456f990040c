/*
 * Two tills, two store files (each the till's bridge script in front of its
 * own kestrova-call): Erbil sends three devices to its Duhok branch and
 * saves the document as a file; Duhok's till opens the file twice, receives
 * two devices it never saw, then the third, and nothing is taken in twice.
 * Everything is read back from each store itself. Skipped when the client
 * is not built.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Adapter, Rec } from '../../data/adapter';
import type { BatchLogs } from '../../data/batch_logs';
import { createBridgeAdapter } from '../../data/bridge';
import { createJournal, type Journal } from '../../data/journal';
import { createLedger } from '../../data/ledger';
import { createPersist } from '../../data/persist';
import { makeService } from '../../data/service';
import type { ActionContext } from '../../data/stamp';
import { memoryStorage, setLocalStore } from '../../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../../tests/harness/store_harness';
import { createCatalogueService } from '../catalogue/service';
import { imei } from '../sales/testkit';
import { can, installRights } from '../staff/rights';
import type { User } from '../staff/types';
import { createBranchesService, type BranchesService } from './service';

const binary = findKestrovaCall();
const T0 = new Date(2026, 8, 17, 10, 0).getTime();
const keeper = {
  id: 'u-keeper', name: 'Hemin', role: 'staff', pages: ['transfers'],
  perms: { transferSend: true, transferReceive: true, unitAdd: true }, limits: {},
} as unknown as User;

interface Till {
  bridge: StoreBridge;
  io: Adapter;
  journal: Journal;
  branches: BranchesService;
}

describe.skipIf(!binary)('a transfer carried between two tills as a file', () => {
  let t = T0;
  const tills: Till[] = [];
  const ctx = (): ActionContext => ({
    user: keeper, readOnly: false,
    stamp: { userId: keeper.id, userName: keeper.name, shiftId: null, siteId: 'site-1', shopId: 'shop-x', deviceId: 'dev-x', at: t },
  });

  function till(shopId: string, shopName: string): Till {
    const bridge = openStoreBridge(binary!);
    const io = createBridgeAdapter({ vorn: () => bridge.vorn, now: () => t });
    const kv = createPersist({ vorn: () => bridge.vorn as never, now: () => t });
    const journal = createJournal({ kv, now: () => t, training: () => false });
    const logs: BatchLogs = { journal, ledger: createLedger({ kv, now: () => t, training: () => false, deviceId: () => 'dev-' + shopId }) };
    const catalogue = createCatalogueService({ io, now: () => t, can: (u, k) => can(u as User, k), append: async () => null });
    const branches = createBranchesService({
      io, now: () => t, training: () => false, emit: () => {}, can: (u, k) => can(u as User, k), logs,
      sites: makeService({ name: 'sites', create: 'siteManage', update: 'siteManage', void: 'siteManage' }),
      units: catalogue.units, shop: () => ({ shopId, shopName }),
    });
    const made = { bridge, io, journal, branches };
    tills.push(made);
    return made;
  }

  beforeAll(() => {
    setLocalStore(memoryStorage());
    installRights();
  });

  afterAll(async () => {
    for (const x of tills) await x.bridge.close();
  });

  it('sends on one, receives on the other from the snapshots, and never takes a device in twice', async () => {
    const erbil = till('shop-erbil', 'Kestrova Erbil');
    const duhok = till('shop-duhok', 'Kestrova Duhok');
    const site = await erbil.io.create('sites', { name: 'Duhok', phone: '0750' }, 'st');
    const units: Rec[] = [];
    for (const [n, cost] of [[1, 100_000], [2, 200_000], [3, 300_000]] as const) {
      units.push(await erbil.io.create('units', {
        imei: imei(n), imei2: null, modelId: 'm-1', modelName: 'Samsung Galaxy A56', storage: '256GB', colour: 'Black', condition: 'used',
        grade: 'B', batteryHealth: 91, cost, price: 500_000, status: 'stock', statusAt: T0, receivedAt: T0 - 86_400_000,
        soldInvoiceId: null, soldAt: null, customerId: null, returnedCount: 0, imeiCheck: true, ownership: 'own',
      }, 'u'));
    }

    t += 60_000;
    const doc = await erbil.branches.send({ unitIds: units.map((u) => u.id), toSiteId: site.id, carrier: 'Karwan' }, ctx());
    expect(doc).toMatchObject({ no: 'TR1', count: 3, value: 600_000 });
    const file = await erbil.branches.saveFile(doc.id, ctx());

    t += 3_600_000;
    const first = await duhok.branches.openFile(file.text, ctx());
    const second = await duhok.branches.openFile(file.text, ctx());
    expect([first.fresh, second.fresh, second.transfer.id]).toEqual([true, false, first.transfer.id]);
    await duhok.branches.receive({ id: first.transfer.id, imeis: [imei(1), imei(2)] }, ctx());
    t += 60_000;
    const last = await duhok.branches.receive({ id: first.transfer.id, imeis: [imei(3)] }, ctx());
    expect(last.transfer).toMatchObject({ state: 'received', receivedBy: 'Hemin' });
    await expect(duhok.branches.receive({ id: first.transfer.id, imeis: [imei(1)] }, ctx())).rejects.toThrow('TRANSFER_CLOSED');
    expect((await duhok.branches.openFile(file.text, ctx())).transfer.state).toBe('received');

    // Duhok's store: one document and one unit per device, numbers as the store keeps them.
    expect((await duhok.io.list<Rec>('transfers')).map((d) => [d.no, d.state, d.count, d.value, d.sourceKey])).toEqual([
      ['TR1', 'received', 3, 600_000, 'shop-erbil:' + doc.id],
    ]);
    const there = await duhok.io.list<Rec>('units', { sort: 'imei' });
    expect(there.map((u) => [u.imei, u.status, u.cost, u.condition, u.grade, u.batteryHealth, u.siteId, u.fromTransferId])).toEqual(
      [1, 2, 3].map((n) => [imei(n), 'stock', n * 100_000, 'used', 'B', 91, 'site-1', first.transfer.id]),
    );
    expect((await duhok.journal.list()).map((e) => [e.type, e.severity])).toEqual([
      ['transfer.open', 'info'], ['transfer.receive', 'stockOut'], ['transfer.receive', 'info'],
    ]);
    expect((await duhok.journal.verify()).ok).toBe(true);

    // Erbil's store is untouched by what Duhok did: its devices are still on the road.
    expect((await erbil.io.list<Rec>('units')).map((u) => [u.status, u.statusRefNo])).toEqual([['transit', 'TR1'], ['transit', 'TR1'], ['transit', 'TR1']]);
    expect((await erbil.journal.list()).map((e) => e.type)).toEqual(['transfer.send']);
  });

  it('leaves nothing half done in the real store when a unit changed under the send', async () => {
    const erbil = till('shop-erbil', 'Kestrova Erbil');
    const site = await erbil.io.create('sites', { name: 'Duhok', phone: '' }, 'st');
    const a = await erbil.io.create('units', { imei: imei(7), modelName: 'A', cost: 100_000, price: 1, status: 'stock', soldInvoiceId: null }, 'u');
    const b = await erbil.io.create('units', { imei: imei(8), modelName: 'B', cost: 100_000, price: 1, status: 'stock', soldInvoiceId: null }, 'u');
    const catalogue = createCatalogueService({ io: erbil.io, now: () => t, can: (u, k) => can(u as User, k) });
    // The second device is sold on another screen between the read and the batch.
    const racing = createBranchesService({
      io: erbil.io, now: () => t, training: () => false, emit: () => {}, can: (u, k) => can(u as User, k),
      logs: { journal: erbil.journal, ledger: createLedger({ kv: createPersist({ vorn: () => erbil.bridge.vorn as never, now: () => t }), now: () => t, training: () => false, deviceId: () => 'd' }) },
      sites: makeService({ name: 'sites', create: 'siteManage', update: 'siteManage', void: 'siteManage' }),
      shop: () => ({ shopId: 'shop-erbil', shopName: 'Kestrova Erbil' }),
      units: {
        async opsForMove(move, c) {
          const ops = await catalogue.units.opsForMove(move, c);
          if (typeof move.unit !== 'string' && move.unit.id === b.id) await erbil.io.update('units', b.id, { status: 'sold' });
          return ops;
        },
      },
    });
    await expect(racing.send({ unitIds: [a.id, b.id], toSiteId: site.id }, ctx())).rejects.toThrow('CHANGED:units:' + b.id);
    expect(await erbil.io.list('transfers', { includeVoided: true })).toEqual([]);
    expect((await erbil.io.get<Rec>('units', a.id))!.status).toBe('stock');
    expect(await erbil.journal.list()).toEqual([]);
  });
});
