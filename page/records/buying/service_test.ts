import { beforeEach, describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { BUY_RIGHTS, buyEnv, imei, staffWith, type BuyEnv } from './testkit';
import type { Purchase } from './types';

let e: BuyEnv;
beforeEach(async () => {
  e = await buyEnv();
});

/** A company and a purchase of `units` × the model at 400,000 and `pieces` × the item at 6,000. */
async function bought(units = 3, pieces = 6) {
  const company = await e.company({ name: 'Asia' });
  const model = await e.model({ brand: 'Samsung', name: 'Galaxy A56', storage: '256GB', colour: 'Black', cost: 390_000, price: 500_000, floor: 0 });
  const item = await e.item({ name: 'Glass A56', qty: 4, cost: 6_000 });
  const p = await e.buying.create({ companyId: company.id, lines: [
    { modelId: model.id, name: 'Samsung Galaxy A56 256GB', qty: units, cost: 400_000 },
    { kind: 'item', itemId: item.id, name: 'Glass A56', qty: pieces, cost: 5_000 },
  ] }, e.ctx(e.clerk));
  return { company, model, item, p };
}

describe('rights', () => {
  const ops: Array<[string, string, (x: Awaited<ReturnType<typeof bought>>, ctx: ReturnType<BuyEnv['ctx']>) => Promise<unknown>]> = [
    ['buyAdd', 'a purchase', (x, ctx) => e.buying.create({ companyId: x.company.id, lines: [{ modelId: x.model.id, name: 'A', qty: 1, cost: 1 }] }, ctx)],
    ['buyEdit', 'a void', (x, ctx) => e.buying.voidPurchase(x.p.id, 'typo', ctx)],
    ['buyReceive', 'a scanned device', (x, ctx) => e.buying.receiveUnit(x.p.id, 0, { imei: imei(1) }, ctx)],
    ['buyReceive', 'a receipt saved', (x, ctx) => e.buying.finishReceipt(x.p.id, [], ctx)],
    ['compAdd', 'a new company', (_x, ctx) => e.buying.addCompany({ name: 'New' }, ctx)],
    ['compEdit', 'a company edit', (x, ctx) => e.buying.editCompany(x.company.id, { phone: '1' }, ctx)],
    ['supplierPay', 'a payment', (x, ctx) => e.buying.pay({ companyId: x.company.id, amount: 1_000, from: 'box' }, ctx)],
  ];
  it.each(ops)('%s is needed for %s', async (right, _what, op) => {
    const x = await bought();
    const without = staffWith('u-no', BUY_RIGHTS.filter((r) => r !== right), { supplierPayMax: 1e9 });
    await expect(op(x, e.ctx(without))).rejects.toThrow('FORBIDDEN:' + right);
  });

  it('a read-only view writes nothing', async () => {
    const x = await bought();
    await expect(e.buying.pay({ companyId: x.company.id, amount: 1_000, from: 'box' }, e.ctx(e.users.owner!, { readOnly: true }))).rejects.toThrow('VIEW_AS_READONLY');
  });
});

describe('entering a purchase', () => {
  it('saves lines with totals, nothing paid or received, and owing the whole total', async () => {
    const { p, company } = await bought(3, 10);
    expect(p).toMatchObject({ companyName: 'Asia', total: 1_250_000, paid: 0, remaining: 1_250_000, received: false, paidFromDrawer: false, items: 13 });
    expect(p.lines.map((l) => l.total)).toEqual([1_200_000, 50_000]);
    expect(await e.buying.owing(company.id)).toBe(1_250_000);
  });

  it('numbers every purchase from the store\'s "B" counter, so saves at the same moment never share a number', async () => {
    const { company, model } = await bought();
    await e.records.create('purchases', { no: 'B390', companyId: company.id, total: 0, paid: 0, lines: [] }, 'b');
    const line = [{ modelId: model.id, name: 'A', qty: 1, cost: 1 }];
    const made = await Promise.all([1, 2, 3].map(() => e.buying.create({ companyId: company.id, lines: line }, e.ctx(e.clerk))));
    expect(made.map((p) => p.no).sort()).toEqual(['B391', 'B392', 'B393']);
  });

  it.each([
    ['no lines', () => [], 'PURCHASE_EMPTY'],
    ['a model that is not in the catalogue', () => [{ modelId: 'm-none', name: 'X', qty: 1, cost: 1 }], 'MODEL_NOT_FOUND'],
    ['an item that is not in the catalogue', () => [{ kind: 'item' as const, itemId: 'i-none', name: 'X', qty: 1, cost: 1 }], 'ITEM_NOT_FOUND'],
  ])('refuses %s', async (_n, lines, code) => {
    const company = await e.company();
    await expect(e.buying.create({ companyId: company.id, lines: lines() }, e.ctx(e.clerk))).rejects.toThrow(code);
  });

  it('voided purchases leave the owing, and one with goods in it cannot be voided', async () => {
    const { p, company } = await bought(1, 1);
    const second = await e.buying.create({ companyId: company.id, lines: [{ modelId: p.lines[0]!.modelId, name: 'A', qty: 1, cost: 100 }] }, e.ctx(e.clerk));
    await e.buying.receiveUnit(p.id, 0, { imei: imei(11) }, e.ctx(e.clerk));
    await expect(e.buying.voidPurchase(p.id, 'typo', e.ctx(e.clerk))).rejects.toThrow('PURCHASE_IN_USE');
    await e.buying.voidPurchase(second.id, 'typo', e.ctx(e.clerk));
    expect(await e.buying.owing(company.id)).toBe(405_000);
  });
});

describe('receiving', () => {
  it('takes scanned devices in at once with the purchase on them; one already in stock is refused and the others stay', async () => {
    const { p, model } = await bought(3);
    const held = await e.unit(99, { modelId: model.id });
    const ctx = e.ctx(e.clerk);
    const load = { condition: 'used', grade: 'B', batteryHealth: 91 };
    await e.buying.receiveUnit(p.id, 0, { imei: imei(1), ...load }, ctx);
    await expect(e.buying.receiveUnit(p.id, 0, { imei: held.imei, ...load }, ctx)).rejects.toThrow('IMEI_TAKEN');
    await e.buying.receiveUnit(p.id, 0, { imei: imei(2), ...load }, ctx);
    const units = (await e.list('units')).filter((u) => u.purchaseId === p.id);
    expect(units).toHaveLength(2);
    expect(units[0]).toMatchObject({
      modelId: model.id, modelName: 'Samsung Galaxy A56', storage: '256GB', colour: 'Black', cost: 400_000, price: 500_000,
      condition: 'used', grade: 'B', batteryHealth: 91, source: 'supplier', sourceName: 'Asia', statusRefNo: p.no, status: 'stock',
    });
    const saved = await e.buying.finishReceipt(p.id, [{ imei: String(held.imei), code: 'IMEI_TAKEN' }], ctx);
    expect(saved).toMatchObject({ received: true, receipt: { ordered: 9, received: 2, complete: false, failed: [{ imei: held.imei, code: 'IMEI_TAKEN' }] } });
    expect(saved.receivedAt).toBeGreaterThan(0);
  });

  it('a screen left without saving loses nothing: what arrived is rebuilt from the store', async () => {
    const { p } = await bought(3);
    await e.buying.receiveUnit(p.id, 0, { imei: imei(5) }, e.ctx(e.clerk));
    await e.buying.receiveItems(p.id, 1, 2, e.ctx(e.clerk));
    const again = await e.buying.receipt(p.id);
    expect(again.purchase.received).toBe(false);
    expect(again.lines.map((l) => [l.received, l.ordered])).toEqual([[1, 3], [2, 6]]);
    expect(again.units.map((u) => u.imei)).toEqual([imei(5)]);
  });

  it('refuses a device past the line\'s quantity, and goods past what is still expected', async () => {
    const { p } = await bought(1, 6);
    await e.buying.receiveUnit(p.id, 0, { imei: imei(7) }, e.ctx(e.clerk));
    await expect(e.buying.receiveUnit(p.id, 0, { imei: imei(8) }, e.ctx(e.clerk))).rejects.toThrow('RECEIVE_LINE_FULL');
    await e.buying.receiveItems(p.id, 1, 5, e.ctx(e.clerk));
    await expect(e.buying.receiveItems(p.id, 1, 2, e.ctx(e.clerk))).rejects.toThrow('RECEIVE_OVER');
  });

  it('counts 6 pieces at 5,000 onto 4 at 6,000: 10 at 5,400, the move naming the purchase and the company', async () => {
    const { p, item } = await bought(1, 6);
    await e.buying.receiveItems(p.id, 1, 6, e.ctx(e.clerk));
    const after = (await e.records.get<Rec>('items', String(item.id)))!;
    expect([after.qty, after.cost]).toEqual([10, 5_400]);
    const moves = (await e.list('stockMoves')).filter((m) => m.itemId === item.id);
    expect(moves).toEqual([expect.objectContaining({ qty: 6, cost: 5_000, reason: 'goodsIn', refId: p.id, refNo: p.no, note: 'Asia' })]);
  });
});

describe('paying suppliers', () => {
  async function openShift() {
    await e.svc.open({ float: 100_000, note: '' }, e.ctx(e.users.owner!));
  }

  it('pays half from the drawer: a payout under the open shift, a money record, the purchase and the journal follow', async () => {
    await openShift();
    const { p, company } = await bought(3, 10);
    const { payment, parts } = await e.buying.pay({ companyId: company.id, amount: 625_000, from: 'drawer', purchaseId: p.id }, e.ctx(e.clerk));
    expect(parts).toEqual([{ id: p.id, no: p.no, amount: 625_000 }]);
    const after = (await e.records.get<Purchase>('purchases', p.id))!;
    expect(after).toMatchObject({ paid: 625_000, remaining: 625_000, payments: [{ id: payment.id, amount: 625_000, from: 'drawer' }] });
    expect(await e.buying.owing(company.id)).toBe(625_000);
    const payout = e.movements().filter((m) => m.kind === 'payout');
    expect(payout).toEqual([expect.objectContaining({ amount: -625_000, refId: payment.id, shiftId: e.svc.currentId() })]);
    expect(payment).toMatchObject({ dir: 'out', amount: 625_000, companyId: company.id, purchaseNos: [p.no] });
    expect(e.journalTypes()).toContain('buy.pay');
    const card = await e.buying.card(company.id);
    expect(card.payments).toEqual([expect.objectContaining({ id: payment.id, amount: 625_000, from: 'drawer', purchases: [p.no] })]);
    expect(card.card.owing).toBe(625_000);
  });

  it('pays from the cash box: the box falls, the drawer does not move', async () => {
    await openShift();
    await e.svc.moveCashBox({ dir: 'in', amount: 300_000, note: '' }, e.ctx(e.users.owner!));
    const { company } = await bought(1, 1);
    const before = e.movements().length;
    await e.buying.pay({ companyId: company.id, amount: 200_000, from: 'box' }, e.ctx(e.clerk));
    expect(e.movements().length).toBe(before);
    expect((await e.svc.cashBox()).balance).toBe(100_000);
    await expect(e.buying.pay({ companyId: company.id, amount: 100_001, from: 'box' }, e.ctx(e.clerk))).rejects.toThrow('CASHBOX_SHORT');
  });

  it.each([
    ['no open shift for the drawer', false, { amount: 1_000, from: 'drawer' }, 'NO_OPEN_SHIFT'],
    ['more than the company owes', true, { amount: 405_001, from: 'drawer' }, 'PAY_OVER_OWING'],
    ['over the payer\'s limit', true, { amount: 2_000_001, from: 'drawer' }, 'OVER_LIMIT'],
    ['nothing', true, { amount: 0, from: 'drawer' }, 'BAD_AMOUNT'],
    ['fils', true, { amount: 10.5, from: 'drawer' }, 'BAD_AMOUNT'],
  ] as const)('refuses %s', async (_n, shift, input, code) => {
    if (shift) await openShift();
    const { company } = await bought(1, 1);
    await expect(e.buying.pay({ companyId: company.id, ...input }, e.ctx(e.clerk))).rejects.toThrow(code);
    expect((await e.list('money')).length).toBe(0);
  });

  it('a trainee\'s payment moves no real cash and writes no journal entry', async () => {
    await openShift();
    const { company } = await bought(1, 1);
    const journalBefore = e.journalTypes().length;
    const ledgerBefore = e.movements().length;
    e.training.on = true;
    await e.buying.pay({ companyId: company.id, amount: 100_000, from: 'drawer' }, e.ctx(e.clerk));
    e.training.on = false;
    expect(e.movements().length).toBe(ledgerBefore);
    expect(e.journalTypes().length).toBe(journalBefore);
  });

  it('a payment whose drawer posting fails leaves nothing behind', async () => {
    await openShift();
    const { p, company } = await bought(1, 1);
    e.failDrawer.next = true;
    await expect(e.buying.pay({ companyId: company.id, amount: 100_000, from: 'drawer' }, e.ctx(e.clerk))).rejects.toThrow('LEDGER_DOWN');
    expect(await e.records.get<Purchase>('purchases', p.id)).toMatchObject({ paid: 0, remaining: 405_000, payments: [] });
    expect((await e.records.list('money')).length).toBe(0);
    expect(await e.buying.owing(company.id)).toBe(405_000);
  });
});

describe('companies', () => {
  it('adds and edits with a name no other company has, and lists by owing', async () => {
    const a = await e.buying.addCompany({ name: '  Asia  Trade ', phone: '0750 111', note: '' }, e.ctx(e.clerk));
    expect(a).toMatchObject({ name: 'Asia  Trade', owing: 0 });
    await expect(e.buying.addCompany({ name: 'asia trade' }, e.ctx(e.clerk))).rejects.toThrow('COMPANY_EXISTS');
    await expect(e.buying.addCompany({ name: ' ' }, e.ctx(e.clerk))).rejects.toThrow('COMPANY_NAME');
    const b = await e.buying.addCompany({ name: 'Zagros' }, e.ctx(e.clerk));
    await e.buying.editCompany(b.id, { phone: '0770' }, e.ctx(e.clerk));
    const m = await e.model();
    await e.buying.create({ companyId: b.id, lines: [{ modelId: m.id, name: 'A', qty: 1, cost: 10 }] }, e.ctx(e.clerk));
    expect((await e.buying.companies()).map((r) => [r.company.name, r.owing])).toEqual([['Zagros', 10], ['Asia  Trade', 0]]);
  });
});
