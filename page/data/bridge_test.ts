import { describe, expect, it } from 'vitest';
import { PASS_THROUGH } from './adapter';
import { createBridgeAdapter, isErrorEnvelope, shellChannel, UNBOUND } from './bridge';

const NOW = 1_790_000_000_000;

function recordingVorn(answer: (channel: string, args: unknown[]) => unknown = () => true) {
  const calls: Array<[string, unknown[]]> = [];
  const vorn = new Proxy({}, {
    get: (_t, channel: string) => async (...args: unknown[]) => {
      calls.push([channel, args]);
      return answer(channel, args);
    },
  });
  return { vorn, calls };
}

describe('bridge adapter without the shell', () => {
  const io = createBridgeAdapter({ vorn: () => undefined, now: () => NOW });

  it('fails store calls and seeding with BRIDGE_UNBOUND', async () => {
    await expect(io.list('units')).rejects.toThrow('BRIDGE_UNBOUND');
    await expect(io.create('units', {})).rejects.toThrow('BRIDGE_UNBOUND');
    await expect(io.seed('demo')).rejects.toThrow('BRIDGE_UNBOUND');
  });

  it('answers the other channels with the frozen unbound marker', async () => {
    for (const channel of PASS_THROUGH.filter((c) => c !== 'controlOn')) {
      expect(await io[channel]()).toBe(UNBOUND);
    }
    expect(Object.isFrozen(UNBOUND)).toBe(true);
    const off = io.controlOn(() => {});
    expect(typeof off).toBe('function');
    expect(off.unbound).toBe(true);
    expect(() => off()).not.toThrow();
  });
});

describe('bridge adapter with the shell', () => {
  it('adds the page time last on timed channels and passes the others unchanged', async () => {
    const { vorn, calls } = recordingVorn((c) => (c === 'create' || c === 'update' || c === 'void' ? { id: 'x' } : c === 'batch' || c === 'increment' ? [] : true));
    const io = createBridgeAdapter({ vorn: () => vorn as never, now: () => NOW });
    await io.create('units', { price: 5 }, 'u');
    await io.update('units', 'u-1', { price: 6 });
    await io.void('units', 'u-1', 'r', { userId: 'a' });
    await io.increment('items', [{ id: 'i', field: 'qty', by: 1 }]);
    await io.batch([{ op: 'update', name: 'items', id: 'i', patch: { qty: 3 } }]);
    await io.dataWrite('k', 1);
    await io.backup('manual');
    await io.dataRead('k');
    await io.printHtml('<p>', { silent: true });
    expect(calls).toEqual([
      ['create', ['units', { price: '5' }, 'u', NOW]],
      ['update', ['units', 'u-1', { price: '6' }, NOW]],
      ['void', ['units', 'u-1', 'r', { userId: 'a' }, NOW]],
      ['increment', ['items', [{ id: 'i', field: 'qty', by: 1 }], NOW]],
      ['batch', [[{ op: 'update', name: 'items', id: 'i', patch: { qty: '3' } }], NOW]],
      ['dataWrite', ['k', 1, NOW]],
      ['backup', ['manual', NOW]],
      ['dataRead', ['k']],
      ['printHtml', ['<p>', { silent: true }]],
    ]);
  });

  it('throws the shell\'s error envelope and reads nothing as null', async () => {
    const { vorn } = recordingVorn((c) => (c === 'get' ? undefined : c === 'list' ? { error: 'STORE_CLOSED' } : true));
    const io = createBridgeAdapter({ vorn: () => vorn as never, now: () => NOW });
    await expect(io.list('units')).rejects.toThrow('STORE_CLOSED');
    expect(await io.get('units', 'u-1')).toBeNull();
  });

  it('tells an error envelope from a record that has an error member', () => {
    expect(isErrorEnvelope({ error: 'X' })).toBe(true);
    expect(isErrorEnvelope({ id: 'j-1', error: 'screen flicker' })).toBe(false);
    expect(isErrorEnvelope({ error: 5 })).toBe(false);
    expect(isErrorEnvelope(null)).toBe(false);
  });

  it('fails a seed whose emptiness check fails instead of calling the shop existing', async () => {
    const { vorn, calls } = recordingVorn((c) => (c === 'isEmpty' ? { error: 'STORE_CLOSED' } : true));
    const io = createBridgeAdapter({ vorn: () => vorn as never, now: () => NOW });
    await expect(io.seed('demo')).rejects.toThrow('STORE_CLOSED');
    expect(calls.map((c) => c[0])).toEqual(['isEmpty']);
  });
});

describe('the one way to the shell\'s other channels', () => {
  it('answers {ok, value} or {ok: false, error} and never throws', async () => {
    const g = globalThis as { vorn?: unknown };
    const before = g.vorn;
    try {
      delete g.vorn;
      expect(await shellChannel('appInfo')).toEqual({ ok: false, error: 'BRIDGE_UNBOUND' });
      g.vorn = {
        appInfo: async (x: unknown) => ({ version: '1', x }),
        windowIsMaximised: async () => false,
        backup: async () => ({ error: 'disk full' }),
        controlJournal: async () => { throw new Error('gone'); },
        controlOn: () => ({ unbound: true }),
      };
      const cases: Array<[string, unknown[], unknown]> = [
        ['appInfo', [7], { ok: true, value: { version: '1', x: 7 } }],
        ['windowIsMaximised', [], { ok: true, value: false }],
        ['backup', [], { ok: false, error: 'disk full' }],
        ['controlJournal', [{}], { ok: false, error: 'gone' }],
        ['controlOn', [], { ok: false, error: 'BRIDGE_UNBOUND' }],
        ['noSuchChannel', [], { ok: false, error: 'BRIDGE_UNBOUND' }],
      ];
      for (const [channel, args, want] of cases) expect(await shellChannel(channel, ...args), channel).toEqual(want);
    } finally {
      g.vorn = before;
      if (before === undefined) delete g.vorn;
    }
  });
});
