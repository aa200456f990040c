/*
 * Voiding a device taken in by mistake: who may, with what, and which
 * devices must be undone through the document they came with instead.
 */
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { fixture, imei, USERS, type Fixture } from './testkit';

let f: Fixture;
beforeEach(() => {
  f = fixture();
});
afterEach(() => f.done());

const intake = async (n: number, over: Rec = {}) => (await f.svc.units.intake({ imei: imei(n), condition: 'new', cost: 400_000, ...over }, f.ctx('clerk'))).unit;

async function codeOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
    return 'ok';
  } catch (e) {
    return (e as Error).message;
  }
}

describe('voiding a mistaken intake', () => {
  it('takes the device out of sale, keeps the reason and journals it; its IMEI can then be taken in again', async () => {
    const u = await intake(1);
    await f.svc.units.voidIntake(u.id, '  IMEI typed wrong  ', f.ctx('clerk'));
    expect(await f.adapter.get('units', u.id)).toMatchObject({ voidReason: 'IMEI typed wrong', voidedBy: 'clerk' });
    expect(f.journal.at(-1)).toMatchObject({ type: 'unit.intakeVoid', severity: 'void', payload: { id: u.id, imei: u.imei, reason: 'IMEI typed wrong' } });
    // A scan at the counter finds it voided, not for sale.
    const found = await f.svc.units.lookupByImei(u.imei);
    expect(() => f.svc.units.assertSellable(found)).toThrow('UNIT_NOT_SELLABLE:void');
    expect((await intake(1)).id).not.toBe(u.id);
  });

  it.each<[string, keyof typeof USERS, string, (u: Rec) => Promise<unknown> | unknown, string]>([
    ['without the right to take stock in', 'cashier', 'wrong', () => null, 'FORBIDDEN:unitAdd'],
    ['without a reason', 'clerk', '   ', () => null, 'VOID_NEEDS_REASON'],
    ['voided already', 'clerk', 'wrong', (u) => f.adapter.void('units', String(u.id), 'first', null), 'UNIT_VOID_BLOCKED:void'],
    ['sold', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { status: 'sold', soldInvoiceId: 's-1' }), 'UNIT_VOID_BLOCKED:notInStock'],
    ['back in stock after a sale', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { returnedCount: 1 }), 'UNIT_VOID_BLOCKED:sold'],
    ['out for repair', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { status: 'repair' }), 'UNIT_VOID_BLOCKED:notInStock'],
    ['from a supplier\'s delivery', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { purchaseId: 'p-1' }), 'UNIT_VOID_BLOCKED:purchase'],
    ['from another branch', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { fromTransferId: 'tr-1' }), 'UNIT_VOID_BLOCKED:transfer'],
    ['bought over the counter', 'clerk', 'wrong', (u) => f.adapter.update('units', String(u.id), { source: 'tradein' }), 'UNIT_VOID_BLOCKED:tradein'],
  ])('is refused %s', async (_l, user, reason, change, code) => {
    const u = await intake(2);
    await change(u);
    const journalled = f.journal.length;
    expect(await codeOf(f.svc.units.voidIntake(u.id, reason, f.ctx(user)))).toBe(code);
    expect(f.journal.length).toBe(journalled);
  });
});
