/*
 * The archive across the real seam: the demo shop in the till's own store
 * (kestrova-call over a data folder, the till's bridge script in front),
 * exported, and restored into a second, empty till.
 */
import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createBridgeAdapter } from '../data/bridge';
import { COLLECTIONS } from '../data/collections';
import { createJournal } from '../data/journal';
import { createPersist } from '../data/persist';
import { SEAL_MIN_ITERATIONS } from '../data/seal';
import { useDemoSteps } from '../data/seed';
import type { ActionContext } from '../data/stamp';
import { memoryStorage } from '../data/storage';
import { findKestrovaCall, openStoreBridge, type StoreBridge } from '../tests/harness/store_harness';
import { applyArchive, archiveStoreFor, checkArchive, exportArchive, openArchive, tillShopFor, type CheckedFile } from './archive';
import { shellArchiveStore, type ArchiveShell } from './archive_store';
import { demoSteps } from './registry';

const binary = findKestrovaCall();
const AT = Date.UTC(2026, 2, 5, 11, 7);
const PASSWORD = 'کلیلی-قاسە-1';
const ctx = {
  user: null,
  stamp: { userId: 'u-owner', userName: 'ئاراس کەریم', shiftId: null, siteId: 'site-1', shopId: 'shop-demo', deviceId: 'dev-1', at: AT },
  readOnly: false,
} as unknown as ActionContext;

const adapterOf = (b: StoreBridge) => createBridgeAdapter({ vorn: () => b.vorn as never, now: () => AT });
const persistOf = (b: StoreBridge) => createPersist({ vorn: () => b.vorn as never, indexedDB: () => undefined, now: () => AT });

if (!binary) console.warn('[archive] build/tools/kestrova-call not found: the real-store round trip is skipped');

describe.skipIf(!binary)('archive through the real store', () => {
  it('carries the demo shop to an empty till record for record, key for key, with its journal chain whole', async () => {
    useDemoSteps(demoSteps());
    const src = openStoreBridge(binary!, { outbox: true });
    const dst = openStoreBridge(binary!, { outbox: true });
    try {
      const io = adapterOf(src);
      await io.seed('demo', []);
      const units = await io.list('units');
      await io.void('units', String(units[0]!.id), 'lost', { userId: 'u-owner', userName: 'ئاراس' });
      // A journal over several segments, as a shop's grows.
      let t = AT;
      const journal = createJournal({ kv: persistOf(src), now: () => (t += 1000), emit: () => {}, training: () => false, segmentSize: 5 });
      for (let i = 0; i < 12; i++) await journal.append({ type: 'sale.made', payload: { no: 'S' + (1001 + i) }, stamp: ctx.stamp });
      await src.vorn.dataWrite('archive', { collections: {} }, AT);

      const store = archiveStoreFor(io, persistOf(src));
      expect(store.adapter).toBe('bridge');
      const steps: string[] = [];
      const file = await exportArchive({
        password: PASSWORD, confirm: PASSWORD, ctx, store, shop: { id: 'shop-demo', name: 'دوکانی نموونە' },
        local: memoryStorage(), now: () => AT, iterations: SEAL_MIN_ITERATIONS, progress: (s) => steps.push(s),
      });
      expect(steps).toContain('reading');
      expect(steps).toContain('sealing');

      const target = adapterOf(dst);
      const tillShop = await tillShopFor(target, 'shop-fresh');
      expect(tillShop).toBeNull();
      const checked = checkArchive(file.parts.join(''), tillShop) as CheckedFile;
      expect(checked.ok).toBe(true);
      const opened = await openArchive(checked, PASSWORD, tillShop, archiveStoreFor(target, persistOf(dst)));
      if (!opened.ok) throw new Error(opened.reason);
      // What the shell counted on staging is what the header promised.
      expect(opened.staged.outline.collections).toEqual(file.header.counts.collections);
      expect(opened.staged.outline.blobs).toEqual(file.header.counts.blobs);
      const applied = await applyArchive(opened.header, opened.staged, memoryStorage());
      expect(applied.shopId).toBe('shop-demo');
      expect(applied.backup && existsSync(applied.backup.file)).toBe(true);

      let records = 0;
      for (const c of COLLECTIONS) {
        const want = await src.vorn.list(c, { includeVoided: true });
        expect(await dst.vorn.list(c, { includeVoided: true }), c).toEqual(want);
        records += want.length;
      }
      expect(applied.records).toBe(records);
      const keys = ((await src.vorn.dataKeys()) as string[]).filter((k) => k !== 'archive').sort();
      expect(((await dst.vorn.dataKeys()) as string[]).sort()).toEqual(keys);
      for (const k of keys) expect(await dst.vorn.dataRead(k), k).toEqual(await src.vorn.dataRead(k));

      const chain = await createJournal({ kv: persistOf(dst), emit: () => {}, training: () => false }).verify();
      expect(chain).toMatchObject({ ok: true, length: 12 });
    } finally {
      await src.close();
      await dst.close();
    }
  }, 120_000);

  it('stops a restore before anything is written when the user steps back, and refuses a body that is none', async () => {
    const b = openStoreBridge(binary!);
    try {
      const io = adapterOf(b);
      await io.create('units', { id: 'u-keep', imei: '1' });
      const shell = shellArchiveStore(io as unknown as ArchiveShell);
      const body = new TextEncoder().encode(JSON.stringify({ collections: { units: [{ id: 'u-new' }] }, blobs: {} }));
      const staged = await shell.stage(body);
      expect(staged.outline.collections).toEqual({ units: 1 });
      await staged.cancel();
      // Nothing staged any more: an apply now has nothing to write.
      await expect(staged.apply({ savedAt: null, restoredFrom: null })).rejects.toThrow('ARCHIVE_NOT_ARCHIVE');
      await expect(shell.stage(new TextEncoder().encode('[1,2]'))).rejects.toThrow('ARCHIVE_NOT_ARCHIVE');
      expect((await io.list('units')).map((u) => u.id)).toEqual(['u-keep']);
    } finally {
      await b.close();
    }
  }, 60_000);
});
