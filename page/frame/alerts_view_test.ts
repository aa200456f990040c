import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../data/adapter';
import { subscribe } from '../data/bus';
import { setActiveAdapter } from '../data/io';
import { createMemoryAdapter } from '../data/memory';
import { SEED_NOW } from '../data/seed';
import { memoryStorage, setLocalStore } from '../data/storage';
import { dictionary } from '../kit/text';
import { countReference, countUnread, markShown, screenAlerts, screenReference } from './alerts_view';
import { installModules } from './registry';

installModules();

let prev: Adapter;
let adapter: Adapter;
beforeEach(async () => {
  setLocalStore(memoryStorage());
  adapter = createMemoryAdapter('mock');
  prev = setActiveAdapter(adapter);
  await adapter.seed('demo');
});
afterEach(() => {
  setActiveAdapter(prev);
  setLocalStore(null);
});

describe('reference times', () => {
  it('go by the shop\'s latest activity, and by now only when there is none', () => {
    const cases: Array<[string, number, number]> = [
      ['no records', screenReference({}, 9_000), 9_000],
      ['latest unit status wins over an older repair', screenReference({ units: [{ id: 'u', statusAt: 700 }], repairs: [{ id: 'r', at: 500 }] }, 9_000), 700],
      ['a later repair wins', screenReference({ units: [{ id: 'u', statusAt: 700 }], repairs: [{ id: 'r', at: 800 }] }, 9_000), 800],
      ['the count: the latest sale', countReference([{ id: 'i', at: 300 }, { id: 'j', at: 400 }], [{ id: 'c', lastAt: 600 }], 9_000), 400],
      ['the count without sales: the latest visit', countReference([], [{ id: 'c', lastAt: 600 }], 9_000), 600],
      ['the count with nothing', countReference([], [], 9_000), 9_000],
    ];
    for (const [name, got, want] of cases) expect(got, name).toBe(want);
  });
});

describe('the demo shop\'s alerts', () => {
  it('are reckoned at the demo\'s own time, each kind named in both languages', async () => {
    const { alerts, at } = await screenAlerts({ now: () => SEED_NOW + 400 * 86_400_000 });
    expect(at).toBeLessThanOrEqual(SEED_NOW);
    expect(at).toBeGreaterThan(SEED_NOW - 86_400_000 * 2);
    expect(alerts.length).toBeGreaterThan(0);
    for (const lang of ['ku', 'ar'] as const) {
      const d = dictionary(lang);
      const unnamed = [...new Set(alerts.map((a) => a.kind))].filter((k) => !d['notif.kind.' + k]);
      expect(unnamed, lang).toEqual([]);
    }
  });

  it('count as unread until the screen marks them read, then only later ones count', async () => {
    const told: unknown[] = [];
    const stop = subscribe('notifications', (p) => told.push(p));
    const total = await countUnread('u-1');
    expect(total).toBeGreaterThan(0);
    expect(await countUnread(null)).toBe(0);
    const { alerts, at } = await screenAlerts();
    markShown('u-1', alerts, at);
    expect(told).toHaveLength(1);
    expect(await countUnread('u-1')).toBe(0);
    expect(await countUnread('u-2')).toBe(total); // read marks are each user's own
    stop();
  });
});

describe('a shop with nothing', () => {
  it('raises only the drawer reminder, which the count sees until it is read', async () => {
    await adapter.seed('empty');
    const { alerts, at } = await screenAlerts();
    expect(alerts.map((a) => a.kind)).toEqual(['shift']);
    expect(await countUnread('u-1')).toBe(1);
    markShown('u-1', alerts, at);
    expect(await countUnread('u-1')).toBe(0);
  });
});
