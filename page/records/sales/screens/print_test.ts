import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Adapter } from '../../../data/adapter';
import { createClock, useClock, type Clock } from '../../../data/clock';
import { setHooks, type Hooks } from '../../../data/hooks';
import { setActiveAdapter } from '../../../data/io';
import { createMemoryAdapter } from '../../../data/memory';
import type { ActionContext } from '../../../data/stamp';
import { memoryStorage, setLocalStore } from '../../../data/storage';
import { createCustomersService } from '../../customers';
import { setPrintService, type PrintService } from '../../printing';
import { installRights } from '../../staff';
import type { Invoice } from '../types';
import { printInvoice } from './print';

const T0 = new Date(2026, 11, 15, 11, 0).getTime();
let adapter: Adapter;
let prev: { adapter: Adapter; clock: Clock; hooks: Hooks };
const asked: { plan: unknown; reprint: unknown }[] = [];

const owner = { id: 'u-own', name: 'Aras', role: 'owner' };
const ctx = { user: owner, stamp: { userId: owner.id, userName: owner.name, shiftId: null, siteId: 's', shopId: 'p', deviceId: 'd', at: T0 }, readOnly: false } as unknown as ActionContext;

beforeEach(() => {
  setLocalStore(memoryStorage());
  adapter = createMemoryAdapter('mock', { now: () => T0 });
  const storage = memoryStorage();
  prev = { adapter: setActiveAdapter(adapter), clock: useClock(createClock({ wall: () => T0, storage: () => storage })), hooks: setHooks({ append: async (e) => e }) };
  installRights();
  asked.length = 0;
  setPrintService({
    printSaleReceipt: async (_inv: unknown, o: { plan?: unknown; reprint?: unknown }) => { asked.push({ plan: o.plan, reprint: o.reprint }); return { state: 'printed' }; },
  } as unknown as PrintService);
});

afterEach(() => {
  setPrintService(null);
  setActiveAdapter(prev.adapter);
  useClock(prev.clock);
  setHooks(prev.hooks);
});

describe('a reprint from the invoice', () => {
  it('carries the plan the sale opened, not a voided one, and none for a sale without one', async () => {
    const customers = createCustomersService({ now: () => T0, settings: () => ({ shopName: 'Asô', dueSoonDays: 7, cashRounding: 250 }) });
    const c = await customers.addCustomer({ name: 'ئارام', phone: '0750 123 4567' }, ctx);
    const open = (invoiceId: string) => customers.openPlan({ customerId: c.id, total: 600_000, down: 100_000, months: 5, invoiceId, invoiceNo: 'S1',
      markup: { kind: 'percent', value: 10 } }, ctx);
    const old = await open('s-1');
    await adapter.void('instalments', old.id, 'returned', null);
    const plan = await open('s-1');
    await open('s-2');
    const inv = { id: 's-1', no: 'S1', lines: [], total: 600_000 } as unknown as Invoice;
    await printInvoice(inv, { reprint: true });
    await printInvoice({ ...inv, id: 's-3', no: 'S3' }, { reprint: true });
    expect(asked).toEqual([
      { plan: expect.objectContaining({ id: plan.id, markupKind: 'percent', markupValue: 10 }), reprint: true },
      { plan: null, reprint: true },
    ]);
  });
});
