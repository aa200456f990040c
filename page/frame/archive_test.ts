import { afterEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../data/adapter';
import { COLLECTIONS } from '../data/collections';
import { SHOP_ID_KEY } from '../data/ids';
import { createMemoryAdapter } from '../data/memory';
import { createPersist, type Persist } from '../data/persist';
import { SEAL_MIN_ITERATIONS, fromBase64, setSealCrypto, toBase64 } from '../data/seal';
import type { ActionContext } from '../data/stamp';
import { memoryStorage, type KeyStore } from '../data/storage';
import {
  ARCHIVE_NOTE, applyArchive, archiveFileName, checkArchive, dropRestoredData, exportArchive, hasRestoredData,
  modulesKey, openArchive, passwordProblem, recordExport, summarise, tillShopFor, type CheckedFile,
} from './archive';
import { memoryArchiveStore } from './archive_store';
import { LAST_BACKUP_KEY, lastBackup } from './demo_data';

const PASSWORD = 'کلیلی-قاسە-1';
const AT = Date.UTC(2026, 2, 5, 11, 7); // 14:07 in Baghdad
const FAST = SEAL_MIN_ITERATIONS;

afterEach(() => setSealCrypto(undefined));

const ctx = {
  user: null,
  stamp: { userId: 'u-owner', userName: 'ئاراس کەریم', shiftId: null, siteId: 'site-1', shopId: 'shop-a', deviceId: 'dev-1', at: AT },
  readOnly: false,
} as unknown as ActionContext;

interface Till { io: Adapter; kv: Persist; local: KeyStore }

function till(): Till {
  const kv = createPersist({ vorn: () => undefined, indexedDB: () => undefined });
  return { io: createMemoryAdapter('mock', { now: () => AT, kv: kv as never }), kv, local: memoryStorage() };
}

/** A small shop: live and voided records, key-value data, an old restore, and local settings. */
async function shop(): Promise<Till> {
  const t = till();
  await t.io.create('units', { id: 'u-1', imei: '356938035643809', price: 250000 });
  await t.io.create('units', { id: 'u-2', imei: '356938035643817', price: 90000 });
  await t.io.void('units', 'u-2', 'sold twice', { userId: 'u-owner', userName: 'ئاراس' });
  await t.io.create('customers', { id: 'c-1', name: 'دیار حەسەن', debt: 15000 });
  await t.kv.set('journal.anchor', { length: 0, headHash: '0', at: AT });
  await t.kv.set('archive', { collections: { units: [] } });
  for (const [k, v] of Object.entries({
    'vorn-users': '[{"id":"u-owner","pinHash":"ab"}]', 'vorn-lang': 'ar', 'vorn-settings': '{"shopName":"دوکانی ئاراس"}',
    'vorn-device-name': 'Till 1', 'vorn-dev-tools': '1', 'vorn-shop-id': 'shop-a',
  })) t.local.setItem(k, v);
  t.local.setItem(modulesKey('shop-a'), '{"schemaVersion":1,"modules":{"repairs":false}}');
  return t;
}

async function exported(t: Till, password = PASSWORD) {
  return exportArchive({
    password, confirm: password, ctx, store: memoryArchiveStore(t.io, t.kv),
    shop: { id: 'shop-a', name: 'دوکانی ئاراس' }, local: t.local, now: () => AT, iterations: FAST,
  });
}

describe('export form', () => {
  it.each([
    ['1234567', '1234567', 'archive.passwordShort'],
    ['', '', 'archive.passwordShort'],
    ['12345678', '12345679', 'archive.passwordMismatch'],
    ['ئاراسکەر', 'ئاراسکەر', null],
  ])('password %j / %j', (password, confirm, problem) => {
    expect(passwordProblem(password, confirm)).toBe(problem);
  });

  it('refuses a seven-character password and a view without cryptography, recording nothing', async () => {
    const t = await shop();
    const input = { confirm: '', ctx, store: memoryArchiveStore(t.io, t.kv), shop: { id: 'shop-a', name: null }, local: t.local };
    await expect(exportArchive({ ...input, password: '1234567', confirm: '1234567' })).rejects.toThrow('ARCHIVE_PASSWORD_SHORT');
    await expect(exportArchive({ ...input, password: '12345678', confirm: '1234567x' })).rejects.toThrow('ARCHIVE_PASSWORD_MISMATCH');
    setSealCrypto(null);
    await expect(exportArchive({ ...input, password: PASSWORD, confirm: PASSWORD })).rejects.toThrow('ARCHIVE_NO_CRYPTO');
    expect(t.local.getItem(LAST_BACKUP_KEY)).toBeNull();
  });

  it.each([
    ['  دوکانی   ئاراس\t', 'دوکانی-ئاراس-2026-03-05-1407.vorn.json'],
    [null, 'vorn-market-2026-03-05-1407.vorn.json'],
    ['   ', 'vorn-market-2026-03-05-1407.vorn.json'],
    ['A'.repeat(45), 'A'.repeat(40) + '-2026-03-05-1407.vorn.json'],
    ['../Phones: A/B', '-.-Phones--A-B-2026-03-05-1407.vorn.json'],
  ])('file name for %j', (name, file) => {
    expect(archiveFileName(name, AT)).toBe(file);
  });
});

describe('the file', () => {
  it('has a readable header, a sealed body, two-space indentation, and says it holds the PIN codes', async () => {
    const file = await exported(await shop());
    const text = file.parts.join('');
    expect(file.bytes).toBe(text.length);
    const parsed = JSON.parse(text);
    expect(text).toBe(JSON.stringify(parsed, null, 2));
    expect(parsed).toMatchObject({
      kind: 'kestrovadesk-archive', version: 3, shop: { id: 'shop-a', name: 'دوکانی ئاراس' }, schemaVersion: 3,
      note: ARCHIVE_NOTE, savedAt: AT,
      savedBy: { userId: 'u-owner', userName: 'ئاراس کەریم' },
      app: { name: 'kestrova-ui', version: '1.0.3', adapter: 'mock' },
      // Voided records count; the "archive" key is never carried.
      counts: { collections: { units: 2, customers: 1 }, blobs: ['journal.anchor'] },
      enc: { alg: 'AES-GCM-256', kdf: 'PBKDF2-SHA-256', iterations: FAST },
    });
    expect(Object.keys(parsed)).toEqual(['kind', 'version', 'shop', 'schemaVersion', 'note', 'savedAt', 'savedBy', 'app', 'counts', 'enc']);
    // Nothing of the body shows through.
    expect(text).not.toContain('356938035643809');
    expect(text).not.toContain('pinHash');
    expect(file.name).toBe('دوکانی-ئاراس-2026-03-05-1407.vorn.json');
  });
});

describe('reading a file', () => {
  let sealedText = '';
  const header = (over: Record<string, unknown>) => JSON.stringify({ ...JSON.parse(sealedText), ...over });
  const enc = (over: Record<string, unknown>) => header({ enc: { ...JSON.parse(sealedText).enc, ...over } });
  const plain = (over: Record<string, unknown> = {}) => JSON.stringify({
    kind: 'kestrovadesk-archive', version: 3, shop: { id: 'shop-b', name: 'مۆبایلی هێمن' }, collections: { units: [{ id: 'u-9' }] }, ...over,
  });

  it('starts from an exported file', async () => {
    sealedText = (await exported(await shop())).parts.join('');
    expect(checkArchive(sealedText, 'shop-a')).toMatchObject({ ok: true, sealed: true });
  });

  it.each<[string, () => string, string | null, string | null]>([
    ['empty text', () => '', 'empty', null],
    ['only white space', () => ' \n\t', 'empty', null],
    ['text that is not JSON', () => '{"kind":', 'notJson', null],
    ['a JSON array', () => '[]', 'notArchive', null],
    ['a JSON text', () => '"kestrovadesk-archive"', 'notArchive', null],
    ['an unknown kind', () => header({ kind: 'pos-backup' }), 'notArchive', null],
    ['version 4', () => header({ version: 4 }), 'tooNew', null],
    ['another shop, named', () => header({ shop: { id: 'shop-b', name: 'مۆبایلی هێمن' } }), 'otherShop', 'مۆبایلی هێمن'],
    ['another shop, unnamed', () => header({ shop: { id: 'shop-b', name: null } }), 'otherShop', null],
    ['an unsealed file without collections', () => plain({ shop: { id: 'shop-a' }, collections: undefined }), 'notArchive', null],
  ])('%s', (_label, text, reason, shopName) => {
    const r = checkArchive(text(), 'shop-a');
    expect(r).toMatchObject({ ok: false, reason });
    if (reason === 'otherShop') expect(r).toMatchObject({ shopName });
  });

  it('accepts the older kind, a file without a shop, and another shop on a till that holds no records yet', () => {
    expect(checkArchive(plain({ kind: 'vorn-market-archive', shop: { id: 'shop-a' } }), 'shop-a')).toMatchObject({ ok: true, sealed: false });
    expect(checkArchive(plain({ shop: undefined }), 'shop-a')).toMatchObject({ ok: true });
    expect(checkArchive(plain(), null)).toMatchObject({ ok: true });
  });

  it('needs cryptography only for a sealed file', () => {
    expect(checkArchive(sealedText, 'shop-a', () => false)).toEqual({ ok: false, reason: 'noCrypto' });
    expect(checkArchive(plain({ shop: undefined }), 'shop-a', () => false)).toMatchObject({ ok: true });
  });

  const flipped = (b64: string) => {
    const b = fromBase64(b64)!;
    b[3] ^= 1;
    return toBase64(b);
  };

  it.each<[string, () => string, string, string]>([
    ['a wrong password', () => sealedText, 'another-password', 'password'],
    ['50,000 iterations', () => enc({ iterations: 50_000 }), PASSWORD, 'unsupported'],
    ['an unknown cipher', () => enc({ alg: 'AES-CTR' }), PASSWORD, 'unsupported'],
    ['a salt that does not decode', () => enc({ salt: '***' }), PASSWORD, 'corrupt'],
    ['altered data', () => enc({ data: flipped(JSON.parse(sealedText).enc.data) }), PASSWORD, 'password'],
  ])('opening with %s', async (_label, text, password, reason) => {
    const t = till();
    const checked = checkArchive(text(), 'shop-a') as CheckedFile;
    expect(checked.ok).toBe(true);
    expect(await openArchive(checked, password, 'shop-a', memoryArchiveStore(t.io, t.kv))).toEqual({ ok: false, reason });
    expect(await t.kv.keys()).toEqual([]);
  });

  it('refuses a body whose collections are not an object, and checks a shop named inside the body', async () => {
    const t = till();
    const store = memoryArchiveStore(t.io, t.kv);
    const bad = checkArchive(plain({ shop: undefined }), 'shop-a') as CheckedFile;
    bad.header.collections = [] as never;
    expect(await openArchive(bad, '', 'shop-a', store)).toEqual({ ok: false, reason: 'notArchive' });
    const named = checkArchive(plain({ shop: undefined }), 'shop-a') as CheckedFile;
    named.header.shop = { id: 'shop-c', name: 'سێیەم' };
    expect(await openArchive(named, '', 'shop-a', store)).toEqual({ ok: false, reason: 'otherShop', shopName: 'سێیەم' });
  });
});

describe('restoring', () => {
  it('summarises, then carries every record, key and device setting onto a fresh till', async () => {
    const source = await shop();
    const text = (await exported(source)).parts.join('');
    const target = till();
    target.local.setItem('vorn-lang', 'ku');
    target.local.setItem(SHOP_ID_KEY, 'shop-fresh');
    // The fresh till holds no records: it adopts the file's shop.
    const tillShop = await tillShopFor(target.io, 'shop-fresh');
    expect(tillShop).toBeNull();
    const checked = checkArchive(text, tillShop) as CheckedFile;
    const opened = await openArchive(checked, PASSWORD, tillShop, memoryArchiveStore(target.io, target.kv));
    if (!opened.ok) throw new Error(opened.reason);
    expect(summarise(opened.header, opened.staged.outline, tillShop)).toEqual({
      savedAt: AT, savedBy: 'ئاراس کەریم', deviceName: 'Till 1', appVersion: '1.0.3', schemaVersion: 3,
      rows: 3, collections: { units: 2, customers: 1 }, blobs: ['journal.anchor'],
      hasUsers: true, olderSchema: false, shopName: 'دوکانی ئاراس', adoptsShop: true,
    });

    const applied = await applyArchive(opened.header, opened.staged, target.local);
    expect(applied).toMatchObject({ records: 3, blobs: 1, shopId: 'shop-a' });
    // Only the named settings: the file's developer switch stays behind.
    expect(applied.device.sort()).toEqual(['vorn-device-name', 'vorn-lang', 'vorn-settings', 'vorn-users']);
    expect(target.local.getItem('vorn-dev-tools')).toBeNull();
    expect(target.local.getItem('vorn-lang')).toBe('ar');
    expect(target.local.getItem(SHOP_ID_KEY)).toBe('shop-a');
    expect(target.local.getItem(modulesKey('shop-a'))).toBe('{"schemaVersion":1,"modules":{"repairs":false}}');
    expect(await target.kv.get('journal.anchor')).toEqual({ length: 0, headHash: '0', at: AT });

    // The next start loads the restored records instead of seeding.
    const restored = await target.kv.get<{ collections: Record<string, unknown[]>; savedAt: number; restoredFrom: string }>('archive');
    expect(restored).toMatchObject({ savedAt: AT });
    const next = till();
    await next.io.load!(restored!.collections as never);
    for (const c of COLLECTIONS) {
      expect(await next.io.list(c, { includeVoided: true }), c).toEqual(await source.io.list(c, { includeVoided: true }));
    }

    expect(await hasRestoredData(target.kv)).toBe(true);
    await dropRestoredData(target.kv);
    expect(await hasRestoredData(target.kv)).toBe(false);
  });

  it('reads the summary flags from what the file holds', () => {
    const outline = { collections: { units: 4, invoices: 6 }, blobs: ['ledger'], device: {}, shopKeys: {} };
    const s = summarise({ schemaVersion: 1, shop: { id: 'shop-x' }, savedBy: { deviceId: 'dev-9' } }, outline, 'shop-x');
    expect(s).toMatchObject({ rows: 10, hasUsers: false, olderSchema: true, adoptsShop: false, deviceName: 'dev-9', shopName: null });
    expect(summarise({}, outline, null).adoptsShop).toBe(false);
  });

  it('restores an unsealed file without a password', async () => {
    const target = till();
    const text = JSON.stringify({
      kind: 'kestrovadesk-archive', version: 2, shop: null, collections: { items: [{ id: 'i-1', qty: 3 }], nothing: [{ id: 'x' }] },
      blobs: { ledger: [], archive: { collections: {} } }, device: { 'vorn-theme': 'dark', 'vorn-lang': 7 },
    });
    const opened = await openArchive(checkArchive(text, 'shop-a') as CheckedFile, '', 'shop-a', memoryArchiveStore(target.io, target.kv));
    if (!opened.ok) throw new Error(opened.reason);
    expect(opened.staged.outline).toEqual({ collections: { items: 1 }, blobs: ['ledger'], device: { 'vorn-theme': 'dark' }, shopKeys: {} });
    const applied = await applyArchive(opened.header, opened.staged, target.local);
    expect(applied).toMatchObject({ records: 1, blobs: 1, device: ['vorn-theme'], shopId: null });
    expect(await target.kv.get('ledger')).toEqual([]);
    expect((await target.kv.get<{ collections: unknown }>('archive'))!.collections).toEqual({ items: [{ id: 'i-1', qty: 3 }] });
  });

  it('a till that holds any record, even a voided one, keeps its own shop', async () => {
    const t = till();
    await t.io.create('costs', { id: 'e-1', amount: 5 });
    await t.io.void('costs', 'e-1', 'x', null);
    expect(await tillShopFor(t.io, 'shop-own')).toBe('shop-own');
  });
});

describe('last backup', () => {
  it('records an export as a backup of kind archive', () => {
    const local = memoryStorage();
    expect(recordExport(AT, local)).toEqual({ at: AT, ok: true, error: null, kind: 'archive' });
    expect(JSON.parse(local.getItem(LAST_BACKUP_KEY)!)).toEqual({ at: AT, ok: true, error: null, kind: 'archive' });
    expect(typeof lastBackup).toBe('function');
  });
});
