import { describe, expect, it } from 'vitest';
import { subscribe } from './bus';
import { fakeKvVorn } from './fake_vorn_test_util';
import { createSettingsMirror, isMirroredKey, mergeKeepingSecrets, stripSecrets } from './mirror';
import { memoryStorage } from './storage';

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('settings mirror', () => {
  it.each([
    ['vorn-settings', true],
    ['vorn-users', true],
    ['vorn:shop-1:modules', false],
    ['vorn-device-id', false],
    ['vorn-last-write-at', false],
    ['vorn-parked-sales', false],
    ['vorn-claim-guard', false],
    ['vorn-units-view', false],
    ['vorn-notif-cursor:u-1', false],
    ['other', false],
  ])('mirrors %s: %s', (key, want) => {
    expect(isMirroredKey(key)).toBe(want);
  });

  it('strips secret fields at every depth, in any letter case', () => {
    const users = [{ id: 'u1', name: 'A', pinHash: 'h', PINSALT: 's', prefs: { apiKey: 'k', Token: 't', keep: 1 }, list: [{ password: 'p', ok: true }] }];
    expect(stripSecrets(users)).toEqual([{ id: 'u1', name: 'A', prefs: { keep: 1 }, list: [{ ok: true }] }]);
    expect(stripSecrets('text')).toBe('text');
  });

  it('copies mirrored writes and removals to the shell without secrets', async () => {
    const storage = memoryStorage();
    const f = fakeKvVorn();
    const mirror = createSettingsMirror({ storage: () => storage, vorn: () => f.vorn as never, now: () => 7 });
    const uninstall = mirror.install();
    storage.setItem('vorn-users', JSON.stringify([{ id: 'u1', name: 'A', pinHash: 'h' }]));
    storage.setItem('vorn-device-name', 'till 1');
    storage.setItem('vorn-login-look', 'plain text');
    await flush();
    expect(f.calls).toEqual([
      ['dataWrite', ['ls:vorn-users', [{ id: 'u1', name: 'A' }], 7]],
      ['dataWrite', ['ls:vorn-login-look', 'plain text', 7]],
    ]);
    storage.removeItem('vorn-users');
    await flush();
    expect(f.calls.at(-1)).toEqual(['dataDel', ['ls:vorn-users']]);
    expect(storage.getItem('vorn-users')).toBeNull();
    uninstall();
    storage.setItem('vorn-settings', '{}');
    await flush();
    expect(f.calls).toHaveLength(3);
  });

  it('keeps the setting when the shell fails or is absent', async () => {
    const storage = memoryStorage();
    const broken = { dataWrite: () => { throw new Error('down'); }, dataDel: async () => ({ error: 'x' }) };
    createSettingsMirror({ storage: () => storage, vorn: () => broken as never }).install();
    storage.setItem('vorn-settings', '{"a":1}');
    storage.removeItem('vorn-settings');
    const none = memoryStorage();
    createSettingsMirror({ storage: () => none, vorn: () => undefined }).install();
    none.setItem('vorn-settings', '{"a":1}');
    expect(none.getItem('vorn-settings')).toBe('{"a":1}');
  });

  it('copies once every mirrored key whose stored copy differs', async () => {
    const storage = memoryStorage();
    storage.setItem('vorn-settings', '{"a":1}');
    storage.setItem('vorn-users', '[{"id":"u1","pin":"1234"}]');
    storage.setItem('vorn-device-id', 'd');
    const f = fakeKvVorn({ 'ls:vorn-settings': { a: 1 } });
    const mirror = createSettingsMirror({ storage: () => storage, vorn: () => f.vorn as never, now: () => 1 });
    expect(await mirror.syncAll()).toEqual(['vorn-users']);
    expect(JSON.parse(f.kv.get('ls:vorn-users')!)).toEqual([{ id: 'u1' }]);
    expect(await mirror.syncAll()).toEqual([]);
  });

  it('applies a copy from the vendor service keeping local secrets, without mirroring it back', async () => {
    const storage = memoryStorage();
    storage.setItem('vorn-users', JSON.stringify([{ id: 'u1', name: 'Old', pinHash: 'h1', pinSalt: 's1' }, { id: 'u2', name: 'B', pinHash: 'h2' }]));
    const f = fakeKvVorn();
    const mirror = createSettingsMirror({ storage: () => storage, vorn: () => f.vorn as never });
    mirror.install();
    const seen: Array<[string, unknown]> = [];
    const stop = subscribe(['users', 'ls:vorn-extra'], (p, t) => seen.push([t, p]));
    mirror.applyIncoming('vorn-users', [{ id: 'u1', name: 'New' }, { id: 'u3', name: 'C' }]);
    mirror.applyIncoming('vorn-extra', null);
    await flush();
    stop();
    expect(JSON.parse(storage.getItem('vorn-users')!)).toEqual([{ id: 'u1', name: 'New', pinHash: 'h1', pinSalt: 's1' }, { id: 'u3', name: 'C' }]);
    expect(f.calls).toEqual([]);
    expect(seen).toEqual([
      ['users', { op: 'update', source: 'pelvar', key: 'vorn-users' }],
      ['ls:vorn-extra', { op: 'update', source: 'pelvar', key: 'vorn-extra' }],
    ]);
  });

  it.each([
    ['vorn-settings', 'settings'],
    ['vorn-users', 'users'],
    ['vorn-modules-off', 'modules'],
    ['vorn-login-look', 'loginLook'],
    ['vorn-account-types', 'accountTypes'],
    ['vorn-receipt', 'ls:vorn-receipt'],
  ])('announces a returned copy of %s on "%s" as the vendor\'s update', (key, topic) => {
    const storage = memoryStorage();
    const mirror = createSettingsMirror({ storage: () => storage, vorn: () => undefined });
    const seen: unknown[] = [];
    const stop = subscribe(topic, (p) => seen.push(p));
    expect(mirror.applyIncoming(key, { a: 1 })).toBe(true);
    stop();
    expect(seen).toEqual([{ op: 'update', source: 'pelvar', key }]);
    expect(JSON.parse(storage.getItem(key)!)).toEqual({ a: 1 });
  });

  it.each(['vorn-device-id', 'vorn-claim-guard', 'vorn-current-user-id', 'vorn-units-view', 'other', ''])(
    'refuses a returned copy of the till\'s own key %j and tells nobody',
    (key) => {
      const storage = memoryStorage();
      storage.setItem('vorn-device-id', 'dev-1');
      const mirror = createSettingsMirror({ storage: () => storage, vorn: () => undefined });
      const seen: unknown[] = [];
      const stop = subscribe('*', (p) => seen.push(p));
      expect(mirror.applyIncoming(key, 'x')).toBe(false);
      stop();
      expect(seen).toEqual([]);
      expect(storage.getItem('vorn-device-id')).toBe('dev-1');
      expect(storage.length).toBe(1);
    },
  );

  it('drops secrets a returned copy carries, parsed or as JSON text, and keeps the local ones', () => {
    const storage = memoryStorage();
    const local = [{ id: 'u1', name: 'A', pinHash: 'mine', pinSalt: 's' }];
    const mirror = createSettingsMirror({ storage: () => storage, vorn: () => undefined });
    for (const copy of [
      [{ id: 'u1', name: 'B', pinHash: 'theirs', pinSalt: 't' }, { id: 'u9', name: 'C', pinHash: 'planted', prefs: { token: 'x' } }],
      JSON.stringify([{ id: 'u1', name: 'B', pinHash: 'theirs', pinSalt: 't' }, { id: 'u9', name: 'C', pinHash: 'planted', prefs: { token: 'x' } }]),
    ]) {
      storage.setItem('vorn-users', JSON.stringify(local));
      mirror.applyIncoming('vorn-users', copy);
      expect(JSON.parse(storage.getItem('vorn-users')!)).toEqual([
        { id: 'u1', name: 'B', pinHash: 'mine', pinSalt: 's' },
        { id: 'u9', name: 'C', prefs: {} },
      ]);
    }
    // Plain text stays text.
    mirror.applyIncoming('vorn-login-look', 'plain');
    expect(storage.getItem('vorn-login-look')).toBe('plain');
  });

  it('merges objects keeping only secrets the copy lacks', () => {
    expect(mergeKeepingSecrets({ token: 'L', a: 1, nested: { secret: 'S', b: 1 } }, { a: 2, nested: { b: 2 } })).toEqual({ a: 2, nested: { b: 2, secret: 'S' }, token: 'L' });
    expect(mergeKeepingSecrets({ token: 'L' }, { token: 'R' })).toEqual({ token: 'R' });
    expect(mergeKeepingSecrets([{ id: 1, pin: 'x' }], 'text')).toBe('text');
  });
});
