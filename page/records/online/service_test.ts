import { describe, expect, it } from 'vitest';
import { createMarketApi, type MarketChannel } from './market';
import { defaultListing, type Listing } from './rules';
import { availability, createOnlineService, POLL_EVERY_MS, POLL_FIRST_MS, PUSH_FIRST_MS, SELLING_RETRY_MS, stockView } from './service';

describe('availability', () => {
  it.each<[string, Parameters<typeof availability>[0], string]>([
    ['training comes first', { training: true, inTill: false, linkOn: true }, 'training'],
    ['a plain browser', { training: false, inTill: false, linkOn: true }, 'browser'],
    ['status not read yet', { training: false, inTill: true, linkOn: undefined }, 'unknown'],
    ['link off or without identity', { training: false, inTill: true, linkOn: false }, 'off'],
    ['usable', { training: false, inTill: true, linkOn: true }, 'ok'],
  ])('%s', (_, input, want) => expect(availability(input)).toBe(want));
});

describe('stockView', () => {
  it('counts live units in stock per model and reads items', () => {
    const v = stockView(
      [{ id: 'm1' }, { id: 'm2', voidedAt: 5 }],
      [
        { id: 'u1', modelId: 'm1', status: 'stock' }, { id: 'u2', modelId: 'm1', status: 'stock' },
        { id: 'u3', modelId: 'm1', status: 'sold' }, { id: 'u4', modelId: 'm1', status: 'stock', voidedAt: 9 },
      ],
      [{ id: 'i1', qty: 4 }, { id: 'i2', qty: 2, voidedAt: 1 }],
    );
    expect([...v.liveModels]).toEqual(['m1']);
    expect(v.unitsByModel.get('m1')).toBe(2);
    expect(v.items.get('i2')).toEqual({ voided: true, qty: 2 });
  });
});

/** A fake clock whose timers run when time is moved on. */
function fakeTimers() {
  let at = 0;
  let seq = 0;
  const due = new Map<number, { at: number; fn: () => void }>();
  return {
    setTimer: (fn: () => void, ms: number) => {
      due.set(++seq, { at: at + ms, fn });
      return seq;
    },
    clearTimer: (h: unknown) => void due.delete(h as number),
    async advance(ms: number) {
      const end = at + ms;
      for (;;) {
        const next = [...due.entries()].filter(([, d]) => d.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!next) break;
        due.delete(next[0]);
        at = next[1].at;
        next[1].fn();
        for (let i = 0; i < 10; i++) await Promise.resolve();
      }
      at = end;
    },
    pending: () => due.size,
  };
}

function harness(over: { selling?: () => boolean; usable?: () => boolean; listings?: Listing[]; failPush?: boolean } = {}) {
  const calls: string[] = [];
  const pushed: unknown[] = [];
  let open = 0;
  let maxOpen = 0;
  const channel: MarketChannel = async (method, path, body) => {
    calls.push(method + ' ' + path);
    open++;
    maxOpen = Math.max(maxOpen, open);
    await Promise.resolve();
    open--;
    if (path.endsWith('/listings')) return { status: 200, data: { items: over.listings ?? [] } };
    if (path.endsWith('/listings/stock')) {
      pushed.push(body);
      return over.failPush ? { status: 503, data: null } : { status: 200, data: {} };
    }
    if (path.includes('/orders')) return { status: 200, data: { items: [], more: false, counts: { pending: 3 } } };
    return { status: 404, data: null };
  };
  const timers = fakeTimers();
  const svc = createOnlineService({
    api: createMarketApi(channel),
    readStock: async () => stockView([{ id: 'm1' }], [{ id: 'u1', modelId: 'm1', status: 'stock' }, { id: 'u2', modelId: 'm1', status: 'stock' }], []),
    usable: over.usable ?? (() => true),
    selling: over.selling ?? (() => false),
    setTimer: timers.setTimer,
    clearTimer: timers.clearTimer,
  });
  return { svc, calls, pushed, timers, maxOpen: () => maxOpen };
}

const linked = (id: string, qty: number | null): Listing => ({ ...defaultListing(), id, title: id, price: 1, qty, source: { coll: 'models', id: 'm1' } });

describe('the stock push', () => {
  it('sends the till quantity of what differs, one push at a time', async () => {
    const h = harness({ listings: [linked('a', 0), linked('b', 2)] });
    const [x, y] = await Promise.all([h.svc.pushStock(), h.svc.pushStock()]);
    expect([x, y]).toEqual([1, 1]);
    expect(h.pushed).toEqual([{ items: [{ id: 'a', qty: 2 }] }]);
  });
  it('a failed chunk is an error and the next run tries again', async () => {
    const h = harness({ listings: [linked('a', 0)], failPush: true });
    await expect(h.svc.pushStock()).rejects.toThrow('http_503');
    await expect(h.svc.pushStock()).rejects.toThrow('http_503');
    expect(h.pushed.length).toBe(2);
  });
});

describe('the background jobs', () => {
  it('poll 4 s after sign-in, then every 30 s, and push after 25 s', async () => {
    const h = harness({ listings: [linked('a', 0)] });
    const stop = h.svc.startJobs();
    await h.timers.advance(POLL_FIRST_MS - 1);
    expect(h.calls).toEqual([]);
    await h.timers.advance(1);
    expect(h.calls).toEqual(['GET /api/market/store/orders?status=open&page=1']);
    expect(h.svc.pending.value).toBe(3);
    await h.timers.advance(PUSH_FIRST_MS - POLL_FIRST_MS);
    expect(h.calls.filter((c) => c.startsWith('POST'))).toEqual(['POST /api/market/store/listings/stock']);
    await h.timers.advance(POLL_EVERY_MS);
    expect(h.calls.filter((c) => c.includes('/orders')).length).toBe(2);
    stop();
    expect(h.svc.pending.value).toBe(0);
    expect(h.timers.pending()).toBe(0);
  });
  it('wait while the counter sells, and do nothing while unusable', async () => {
    let selling = true;
    let usable = true;
    const h = harness({ selling: () => selling, usable: () => usable });
    h.svc.startJobs();
    await h.timers.advance(POLL_FIRST_MS + SELLING_RETRY_MS * 2);
    expect(h.calls).toEqual([]);
    selling = false;
    await h.timers.advance(SELLING_RETRY_MS);
    expect(h.calls.length).toBe(1);
    usable = false;
    await h.timers.advance(POLL_EVERY_MS * 3);
    expect(h.calls.length).toBe(1);
  });
});
