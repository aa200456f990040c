import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from './adapter';
import { subscribe } from './bus';
import { createClock, useClock, type Clock } from './clock';
import { resetHooks, setHooks, type JournalEntryInput } from './hooks';
import { setActiveAdapter } from './io';
import { createMemoryAdapter } from './memory';
import { installRights } from '../records/staff/rights';
import { makeService } from './service';
import { services } from './services';
import { memoryStorage } from './storage';
import type { ActionContext, UserRef } from './stamp';

const AT = Date.UTC(2026, 8, 17, 7); // 10:00 in Baghdad

const cashier: UserRef = { id: 'u-cash', name: 'Kawa', role: 'staff', perms: { costAdd: true, costEdit: true } };

function ctxFor(user: UserRef | null, over: Partial<ActionContext> = {}): ActionContext {
  return {
    user,
    stamp: { userId: user?.id ?? null, userName: user?.name ?? null, shiftId: 'sh-1', siteId: 'site-1', shopId: 'shop-x', deviceId: 'dev-1', at: AT },
    readOnly: false,
    ...over,
  };
}

let adapter: Adapter;
let prevAdapter: Adapter;
let prevClock: Clock;
let journal: JournalEntryInput[];
let events: Array<[string, any]>;
let unsub: () => void;

beforeEach(() => {
  adapter = createMemoryAdapter('mock');
  prevAdapter = setActiveAdapter(adapter);
  const storage = memoryStorage();
  prevClock = useClock(createClock({ wall: () => AT, storage: () => storage }));
  journal = [];
  setHooks({ append: async (e) => { journal.push(e); return e; } });
  installRights(); // the real check, as boot installs it
  events = [];
  unsub = subscribe('*', (p, topic) => events.push([topic, p]));
});

afterEach(() => {
  setActiveAdapter(prevAdapter);
  useClock(prevClock);
  resetHooks();
  unsub();
});

describe('collection service: context checks', () => {
  it.each([
    ['no stamp user', ctxFor(null), 'MISSING_STAMP'],
    ['viewing as another user', ctxFor(cashier, { readOnly: true }), 'VIEW_AS_READONLY'],
    ['missing every right', ctxFor({ ...cashier, perms: {} }), 'FORBIDDEN:recvCustomerDebt|sendGive'],
    ['the system user', ctxFor({ ...cashier, role: 'system' }), 'FORBIDDEN:recvCustomerDebt|sendGive'],
  ])('refuses a write with %s and writes nothing', async (_label, ctx, code) => {
    await expect(services.money.create({ amount: 1000 }, ctx)).rejects.toThrow(code);
    await expect(services.money.update('n-1', {}, ctx)).rejects.toThrow();
    expect(await adapter.count('money')).toBe(0);
    expect(journal).toEqual([]);
    expect(events).toEqual([]);
  });

  it('accepts any one of the listed rights', async () => {
    const giver = { ...cashier, perms: { sendGive: true } };
    await expect(services.money.create({ amount: 1000 }, ctxFor(giver))).resolves.toMatchObject({ amount: 1000 });
  });
});

describe('collection service: writes', () => {
  it('creates from the stamp with the record\'s own values winning, then journals and emits', async () => {
    const row = await services.costs.create({ amount: 25_000, at: AT - 7 * 3_600_000, siteId: 'site-2' }, ctxFor(cashier));
    expect(row).toMatchObject({
      id: expect.stringMatching(/^e-/), amount: 25_000, userId: 'u-cash', userName: 'Kawa', shiftId: 'sh-1',
      siteId: 'site-2', shopId: 'shop-x', deviceId: 'dev-1', at: AT - 7 * 3_600_000,
      currency: 'IQD', rate: 1, rateAt: 0,
      day: '2026-09-16', // 03:00 local belongs to the day before
    });
    expect(journal).toEqual([{ type: 'costs.create', severity: 'info', payload: { id: row.id, amount: 25_000 }, stamp: ctxFor(cashier).stamp }]);
    expect(events).toEqual([['costs', { op: 'create', row }]]);
  });

  it('updates with who changed it and journals the field names', async () => {
    const row = await services.costs.create({ amount: 1 }, ctxFor(cashier));
    const up = await services.costs.update(row.id, { amount: 2, note: 'fixed' }, ctxFor(cashier));
    expect(up).toMatchObject({ amount: 2, note: 'fixed', updatedBy: 'u-cash', updatedByName: 'Kawa', updatedAt: AT });
    expect(journal[1]).toMatchObject({ type: 'costs.update', payload: { id: row.id, fields: ['amount', 'note'] } });
    expect(events[1]).toEqual(['costs', { op: 'update', row: up }]);
  });

  it('rolls a create back when its after-action fails', async () => {
    const svc = makeService({ name: 'money', create: 'sendGive', update: 'sendGive', void: 'sendGive', afterCreate: () => { throw new Error('LEDGER_DOWN'); } });
    const giver = { ...cashier, perms: { sendGive: true } };
    await expect(svc.create({ amount: 500 }, ctxFor(giver))).rejects.toThrow('LEDGER_DOWN');
    const all = await adapter.list('money', { includeVoided: true });
    expect(all).toHaveLength(1);
    expect(all[0]).toMatchObject({ voidReason: 'ROLLBACK:LEDGER_DOWN', voidedBy: 'u-cash' });
    expect(await adapter.count('money')).toBe(0);
    expect(journal).toEqual([]);
    expect(events).toEqual([]);
  });

  it('needs a reason to void', async () => {
    const row = await services.costs.create({ amount: 1 }, ctxFor(cashier));
    for (const reason of ['', '   ', undefined as unknown as string]) {
      await expect(services.costs.void(row.id, reason, ctxFor(cashier))).rejects.toThrow('VOID_NEEDS_REASON');
    }
    await expect(services.costs.void('e-404', 'x', ctxFor(cashier))).rejects.toThrow('NOT_FOUND:costs:e-404');
  });
});

describe('collection service: void', () => {
  function reversingService() {
    const reversals: Array<[number, number]> = [];
    const svc = makeService({
      name: 'money', create: 'sendGive', update: 'sendGive', void: 'sendGive',
      afterVoid: (voided, old) => { reversals.push([voided.amount, old.voidedAt]); },
    });
    return { svc, reversals, ctx: ctxFor({ ...cashier, perms: { sendGive: true } }) };
  }

  it('runs the after-void action with the voided and the old record, then journals', async () => {
    const { svc, reversals, ctx } = reversingService();
    const row = await svc.create({ amount: 40_000 }, ctx);
    const voided = await svc.void(row.id, 'wrong amount', ctx);
    expect(voided).toMatchObject({ voidedAt: AT, voidReason: 'wrong amount', voidedBy: 'u-cash' });
    expect(reversals).toEqual([[40_000, null]]);
    expect(journal.at(-1)).toMatchObject({ type: 'money.void', severity: 'void', payload: { id: row.id, reason: 'wrong amount', amount: 40_000 } });
    expect(events.at(-1)).toEqual(['money', { op: 'void', row: voided }]);
  });

  it('does nothing when the record is already voided: no second reversal, no journal, no event', async () => {
    const { svc, reversals, ctx } = reversingService();
    const row = await svc.create({ amount: 40_000 }, ctx);
    const first = await svc.void(row.id, 'wrong', ctx);
    const before = { journal: journal.length, events: events.length };
    const second = await svc.void(row.id, 'again', ctx);
    expect(second).toEqual(first);
    expect(reversals).toHaveLength(1);
    expect(journal).toHaveLength(before.journal);
    expect(events).toHaveLength(before.events);
  });

  it('posts one reversal when two voids of one record race', async () => {
    const { svc, reversals, ctx } = reversingService();
    const row = await svc.create({ amount: 40_000 }, ctx);
    const [a, b] = await Promise.all([svc.void(row.id, 'double click', ctx), svc.void(row.id, 'double click', ctx)]);
    expect(a).toEqual(b);
    expect(reversals).toHaveLength(1);
    expect(journal.filter((e) => e.type === 'money.void')).toHaveLength(1);
  });
});

describe('collection service: training', () => {
  it('writes records but no journal entries and no ledger actions', async () => {
    setActiveAdapter(createMemoryAdapter('training'));
    const posted: string[] = [];
    const svc = makeService({
      name: 'money', create: 'sendGive', update: 'sendGive', void: 'sendGive',
      afterCreate: () => { posted.push('create'); }, afterVoid: () => { posted.push('void'); },
    });
    const ctx = ctxFor({ ...cashier, perms: { sendGive: true } });
    const row = await svc.create({ amount: 1000 }, ctx);
    await svc.update(row.id, { note: 'x' }, ctx);
    await svc.void(row.id, 'practice', ctx);
    expect(posted).toEqual([]);
    expect(journal).toEqual([]);
    expect(events.map(([, p]) => p.op)).toEqual(['create', 'update', 'void']);
  });

  it('guards the keys a trainee may not touch', () => {
    const t = createMemoryAdapter('training');
    expect(t.training).toBe(true);
    for (const key of ['ledger', 'journal', 'shift', 'attendance', 'approvals']) {
      expect(t.refuses!(key)).toBe(true);
      expect(() => t.guard!(key)).toThrow('TRAINING_MODE:' + key);
    }
    expect(t.refuses!('units')).toBe(false);
    expect(() => t.guard!('units')).not.toThrow();
    expect(createMemoryAdapter('mock').guard).toBeUndefined();
  });
});
