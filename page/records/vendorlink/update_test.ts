import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../../data/storage';
import { checkForUpdate, UPDATE_KEY, type UpdateDeps } from './update';

function deps(over: Partial<UpdateDeps> = {}) {
  const storage = memoryStorage();
  const gets: string[] = [];
  const d: UpdateDeps = {
    feed: 'https://feed.example/till.json', current: '1.0.3', now: () => 1000, storage,
    get: async (url) => { gets.push(url); return { status: 200, text: '{"version":"1.0.10","url":"https://x/k.exe"}' }; },
    ...over,
  };
  return { d, storage, gets };
}

describe('the page\'s own update check', () => {
  it('is off without a feed address and asks nothing', async () => {
    const { d, storage, gets } = deps({ feed: '' });
    expect(await checkForUpdate(d)).toEqual({ state: 'off', current: '1.0.3', at: 1000 });
    expect(gets).toEqual([]);
    expect(JSON.parse(storage.getItem(UPDATE_KEY)!).state).toBe('off');
  });

  it('reads through the shell when it can fetch, else by a plain request', async () => {
    const asked: string[] = [];
    const viaShell = deps({ fetchText: async (u) => { asked.push(u); return { text: '{"version":"1.0.3"}' }; } });
    expect((await checkForUpdate(viaShell.d)).state).toBe('current');
    expect([asked.length, viaShell.gets.length]).toEqual([1, 0]);
    const plain = deps();
    expect(await checkForUpdate(plain.d)).toMatchObject({ state: 'available', latest: '1.0.10' });
    expect(plain.gets).toEqual(['https://feed.example/till.json']);
  });

  it.each<[string, Partial<UpdateDeps>]>([
    ['the shell\'s error answer', { fetchText: async () => ({ error: 'INSECURE_URL' }) }],
    ['a failing request', { get: async () => { throw new Error('net'); } }],
    ['a status outside 2xx', { get: async () => ({ status: 503, text: '' }) }],
  ])('%s is offline, and keeps an earlier offer marked stale', async (_n, over) => {
    const fresh = deps(over);
    expect((await checkForUpdate(fresh.d)).state).toBe('offline');
    const kept = deps(over);
    kept.storage.setItem(UPDATE_KEY, JSON.stringify({ state: 'available', current: '1.0.3', at: 1, latest: '1.1', url: 'https://x' }));
    const r = await checkForUpdate(kept.d);
    expect(r).toMatchObject({ state: 'available', latest: '1.1', stale: true, at: 1000 });
    expect(JSON.parse(kept.storage.getItem(UPDATE_KEY)!).stale).toBe(true);
  });

  it('says "HTTP" and the status for a refused request', async () => {
    const { d } = deps({ get: async () => ({ status: 404, text: 'nope' }) });
    expect((await checkForUpdate(d)).error).toBe('HTTP 404');
  });
});
