/*
 * A manager approving on the spot at the counter: the staff module's PIN
 * check makes the token, the sale service takes it, and the journal keeps
 * the request in the cashier's name and the decision in the manager's.
 */
import { beforeEach, describe, expect, it } from 'vitest';
import { createApprovals } from '../../data/journal_approvals';
import { can } from '../staff/rights';
import { managerApproves, type ApprovedNow } from '../staff/approve_now';
import { readGuard } from '../staff/signin';
import { getUser, upsertUser } from '../staff/users';
import type { User } from '../staff/types';
import { journalEntries } from '../shifts/testkit';
import { itemLine, saleEnv, unitLine, type SaleEnv } from './testkit';
import type { Cart, Payment } from './types';

const pay = (p: Partial<Payment> = {}): Payment => ({ tenders: [], tradein: null, ...p });

let e: SaleEnv;
let owner: User;
let manager: User;
let cashier: User;

beforeEach(async () => {
  e = await saleEnv();
  owner = e.users.owner!;
  manager = e.users.manager!;
  cashier = e.users.cashier!;
  await e.svc.open({ float: 100_000, note: '' }, e.ctx(owner));
});

async function approval(pin: string, key: string, requester: User = cashier): Promise<ApprovedNow> {
  const r = await managerApproves(pin, { key, requester, now: e.clock.now() });
  if (!r.ok) throw new Error('not approved: ' + r.reason);
  return r.approval;
}

async function commit(u: User, cart: Cart, payment: Payment = pay()) {
  return e.sales.commit(cart, e.sales.priceCart(cart, e.ctx(u), payment.mode), payment, e.ctx(u));
}

async function codeOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
    return 'ok';
  } catch (err) {
    return (err as Error).message;
  }
}

describe('a manager approving below the floor on the spot', () => {
  it('lets the cashier sell, files the request in the cashier\'s name and decides it in the manager\'s', async () => {
    const u = await e.unit(1);
    const token = await approval('357913', 'priceOverride');
    const res = await commit(cashier, e.cart(cashier, [unitLine(u, { price: 400_000 })], { floorOverride: true, approvedNow: [token] }));
    expect(res.invoice).toMatchObject({ flags: ['priceOverride'], approval: 'approved' });
    expect(res.approvals).toMatchObject([{ key: 'priceOverride', state: 'approved', amount: 400_000 }]);
    expect(await e.records.get('units', u.id)).toMatchObject({ status: 'sold' });

    const decided = (await createApprovals({ journal: e.journal, can: (x, k) => can(x as User, k) }).list())[0];
    expect(decided).toMatchObject({
      key: 'priceOverride', state: 'approved', refNo: res.invoice.no,
      userId: cashier.id, userName: cashier.name, decidedBy: manager.id, decidedByName: manager.name,
    });
    const stored = journalEntries(e).filter((x) => String(x.type).startsWith('approval.'));
    expect(stored.map((x) => [x.type, x.userName])).toEqual([['approval.request', cashier.name], ['approval.decide', manager.name]]);
  });

  it.each<[string, (x: SaleEnv) => Promise<unknown[] | undefined>]>([
    ['no token', async () => undefined],
    ['a token for another limit', async () => [await approval('357913', 'creditMax')]],
    ['a token made for another cashier', async (x) => [await approval('357913', 'priceOverride', x.users.cashier2!)]],
    ['a copy of a token', async () => [{ ...(await approval('357913', 'priceOverride')) }]],
    ['a token whose manager was disabled since', async (x) => {
      const t = await approval('357913', 'priceOverride');
      upsertUser({ ...getUser(x.users.manager!.id)!, disabled: true });
      return [t];
    }],
  ])('is refused with %s', async (_l, tokens) => {
    const u = await e.unit(2);
    const approvedNow = await tokens(e);
    const cart = e.cart(cashier, [unitLine(u, { price: 400_000 })], { floorOverride: true, ...(approvedNow ? { approvedNow } : {}) });
    expect(await codeOf(commit(cashier, cart))).toBe('FORBIDDEN:priceOverride');
    expect(await e.list('invoices')).toEqual([]);
  });
});

describe('the PIN typed on the spot', () => {
  it.each<[string, string, (x: SaleEnv) => User]>([
    ['a cashier\'s own PIN', '1357', (x) => x.users.cashier!],
    ['another cashier\'s PIN', '2468', (x) => x.users.cashier!],
    ['a manager asking for themselves', '357913', (x) => x.users.manager!],
    ['no account\'s PIN', '000000', (x) => x.users.cashier!],
  ])('refuses %s and counts it on the device guard', async (_l, pin, who) => {
    const r = await managerApproves(pin, { key: 'priceOverride', requester: who(e), now: e.clock.now() });
    expect(r).toMatchObject({ ok: false, reason: 'wrongPin' });
    expect(readGuard().pinFails).toBe(1);
  });

  it('locks out after five wrong PINs, even for the right one, and a right PIN after the wait clears the count', async () => {
    const t0 = e.clock.now();
    for (let i = 0; i < 4; i++) expect(await managerApproves('000000', { key: 'priceOverride', requester: cashier, now: t0 })).toMatchObject({ reason: 'wrongPin' });
    expect(await managerApproves('000000', { key: 'priceOverride', requester: cashier, now: t0 })).toMatchObject({ reason: 'locked' });
    expect(await managerApproves('357913', { key: 'priceOverride', requester: cashier, now: t0 + 59_000 })).toMatchObject({ ok: false, reason: 'locked' });
    expect(await managerApproves('357913', { key: 'priceOverride', requester: cashier, now: t0 + 60_000 })).toMatchObject({ ok: true });
    expect(readGuard().pinFails).toBe(0);
  });
});

describe('credit and discount approved on the spot', () => {
  it('a sale over the customer\'s ceiling goes on when the approver\'s own ceiling covers it, not otherwise', async () => {
    const c = await e.customer({ debt: 1_400_000 });
    const cartFor = async (token: ApprovedNow) =>
      e.cart(cashier, [itemLine(await e.item({ price: 200_000 }))], { customer: { id: c.id, name: 'c', debt: 0 }, approvedNow: [token] });
    // The manager's own ceiling is 0 (a fresh manager's limits): a token from them does not lift it.
    expect(await codeOf(commit(cashier, await cartFor(await approval('357913', 'customerDebtCeiling')), pay({ mode: 'credit' })))).toBe('CREDIT_CEILING');
    const res = await commit(cashier, await cartFor(await approval('135790', 'customerDebtCeiling')), pay({ mode: 'credit' }));
    expect(res.invoice.approvals).toMatchObject([{ key: 'creditMax', state: 'approved', amount: 1_600_000, ceiling: 250_000 }]);
    expect(await e.records.get('customers', c.id)).toMatchObject({ debt: 1_600_000 });
  });

  it('an over-cap discount is given whole, and its request is approved rather than left pending', async () => {
    const i = await e.item({ price: 400_000 });
    const discount = { pct: 10, amount: 0, approved: true };
    const asked = await commit(cashier, e.cart(cashier, [itemLine(i)], { discount }));
    expect(asked.invoice).toMatchObject({ approval: 'pending', discount: { applied: 40_000 } });
    const token = await approval('357913', 'discountMaxPct');
    const now = await commit(cashier, e.cart(cashier, [itemLine(i)], { discount, approvedNow: [token] }));
    expect(now.invoice).toMatchObject({ approval: 'approved', discount: { applied: 40_000 }, approvals: [{ key: 'discountMaxPct', state: 'approved' }] });
  });
});
