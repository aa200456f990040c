import { beforeEach, describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { journalEntries } from '../shifts/testkit';
import type { User } from '../staff/types';
import { PLAIN_SEAL } from './rules';
import { branchEnv, imei, otherTill, staffWith, type BranchEnv } from './testkit';

const sender = staffWith('u-send', ['transferSend']);
const receiver = staffWith('u-recv', ['transferReceive']);
const both = staffWith('u-both', ['transferSend', 'transferReceive']);

let env: BranchEnv;
let duhok: Rec;
const ctx = (u: User = both, extra = {}) => env.ctx(u, extra);
const entries = () => journalEntries(env).filter((e) => String(e.type).startsWith('transfer.'));
const statusOf = async (n: number) => (await env.unitOf(n)).status;

beforeEach(async () => {
  env = await branchEnv();
  duhok = await env.site('Duhok');
});

/** Three units costing 100,000, 200,000 and 300,000 sent to Duhok. */
async function sendThree() {
  const units = [await env.device(1, 100_000), await env.device(2, 200_000), await env.device(3, 300_000)];
  const doc = await env.branches.send({ unitIds: units.map((u) => u.id), toSiteId: duhok.id, carrier: 'Karwan', note: 'by car' }, ctx());
  return { units, doc };
}

describe('send', () => {
  it('refuses a bad send with its code and writes nothing', async () => {
    const inStock = await env.device(1);
    const sold = await env.device(2, 400_000, { status: 'sold' });
    const voided = await env.device(3);
    await env.records.void('units', voided.id, 'typo', null);
    const gone = await env.site('Zakho');
    await env.records.void('sites', gone.id, 'closed', null);
    const cases: Array<[string, Rec, string]> = [
      ['no destination', { unitIds: [inStock.id], toSiteId: '' }, 'TRANSFER_NO_DESTINATION'],
      ['to its own site', { unitIds: [inStock.id], toSiteId: 'site-1' }, 'TRANSFER_SAME_SITE'],
      ['to a site this till does not know', { unitIds: [inStock.id], toSiteId: 'st-nowhere' }, 'TRANSFER_NO_DESTINATION:st-nowhere'],
      ['to a closed branch', { unitIds: [inStock.id], toSiteId: gone.id }, 'TRANSFER_NO_DESTINATION:' + gone.id],
      ['no units', { unitIds: [], toSiteId: duhok.id }, 'TRANSFER_EMPTY'],
      ['a unit that does not exist', { unitIds: [inStock.id, 'u-ghost'], toSiteId: duhok.id }, 'TRANSFER_UNIT_MISSING:u-ghost'],
      ['a sold unit, named by IMEI', { unitIds: [inStock.id, sold.id], toSiteId: duhok.id }, 'TRANSFER_NOT_IN_STOCK:' + imei(2)],
      ['a voided unit', { unitIds: [voided.id], toSiteId: duhok.id }, 'TRANSFER_NOT_IN_STOCK:' + imei(3)],
    ];
    const batches = env.batches.length;
    for (const [why, input, code] of cases) {
      await expect(env.branches.send(input as never, ctx()), why).rejects.toThrow(code);
    }
    expect(env.batches.length).toBe(batches);
    expect(await env.records.list('transfers')).toEqual([]);
    expect(await statusOf(1)).toBe('stock');
    expect(entries()).toEqual([]);
  });

  it('puts three units on the road as TR1 worth their costs, and the next send is TR2', async () => {
    const { units, doc } = await sendThree();
    expect(doc).toMatchObject({
      no: 'TR1', state: 'open', fromSiteId: 'site-1', toSiteId: duhok.id, toName: 'Duhok', count: 3, value: 600_000,
      carrier: 'Karwan', note: 'by car', imeis: [imei(1), imei(2), imei(3)], receivedImeis: [], userId: both.id,
    });
    expect(doc.units.map((u) => [u.id, u.cost, u.condition])).toEqual(units.map((u) => [u.id, u.cost, 'new']));
    for (const n of [1, 2, 3]) expect(await env.unitOf(n)).toMatchObject({ status: 'transit', statusRefId: doc.id, statusRefNo: 'TR1' });
    expect(entries().map((e) => [e.type, e.severity, e.payload])).toEqual([
      ['transfer.send', 'info', { id: doc.id, no: 'TR1', to: duhok.id, count: 3, value: 600_000 }],
    ]);
    const next = await env.branches.send({ unitIds: [(await env.device(4)).id], toSiteId: duhok.id }, ctx());
    expect(next.no).toBe('TR2');
  });

  it('leaves nothing half done when the store refuses the batch or a unit changes under it', async () => {
    const units = [await env.device(1, 100_000), await env.device(2, 200_000)];
    env.failBatch.next = true;
    await expect(env.branches.send({ unitIds: units.map((u) => u.id), toSiteId: duhok.id }, ctx())).rejects.toThrow('STORE_DOWN');
    // The second unit is sold by another screen after the send read it: the
    // document is the batch's first write, so the batch must undo it too.
    const real = (await import('../catalogue/service')).createCatalogueService({ io: env.records, now: env.clock.now });
    env.remake({
      units: {
        async opsForMove(move, c) {
          const ops = await real.units.opsForMove(move, { ...c, user: { ...c.user, role: 'owner' } as never });
          if (typeof move.unit !== 'string' && move.unit.id === units[1]!.id) await env.records.update('units', units[1]!.id, { status: 'sold' });
          return ops;
        },
      },
    });
    await expect(env.branches.send({ unitIds: units.map((u) => u.id), toSiteId: duhok.id }, ctx())).rejects.toThrow('CHANGED:units:' + units[1]!.id);
    expect(await env.records.list('transfers', { includeVoided: true })).toEqual([]);
    expect(await statusOf(1)).toBe('stock');
    expect(entries()).toEqual([]);
    env.remake();
    await env.records.update('units', units[1]!.id, { status: 'stock' });
    expect((await env.branches.send({ unitIds: units.map((u) => u.id), toSiteId: duhok.id }, ctx())).no).toBe('TR1');
  });
});

describe('receive', () => {
  it('takes [A, A, B] of A, B, C, leaving C missing, then [C] closes the document', async () => {
    const { doc } = await sendThree();
    env.clock.advance(60_000);
    const first = await env.branches.receive({ id: doc.id, imeis: [imei(1), imei(1), imei(2)] }, ctx(receiver));
    expect([first.took, first.missing, first.transfer.state]).toEqual([[imei(1), imei(2)], [imei(3)], 'open']);
    // Received for Duhok on the sending till: the units are Duhok's now, not back home.
    expect(await env.unitOf(1)).toMatchObject({ status: 'stock', siteId: duhok.id, statusRefId: doc.id });
    expect(await statusOf(3)).toBe('transit');
    const last = await env.branches.receive({ id: doc.id, imeis: [imei(3)] }, ctx(receiver));
    expect(last.transfer).toMatchObject({ state: 'received', receivedBy: receiver.name, receivedImeis: [imei(1), imei(2), imei(3)] });
    expect(Number(last.transfer.receivedAt)).toBe(env.clock.now());
    expect(entries().slice(1).map((e) => [e.severity, e.payload])).toEqual([
      ['stockOut', { id: doc.id, no: 'TR1', took: 2, missing: 1, complete: false }],
      ['info', { id: doc.id, no: 'TR1', took: 1, missing: 0, complete: true }],
    ]);
  });

  it('refuses a bad receipt with its code and writes nothing', async () => {
    const { doc } = await sendThree();
    await env.branches.receive({ id: doc.id, imeis: [imei(1)] }, ctx());
    const other = await env.branches.send({ unitIds: [(await env.device(5)).id], toSiteId: duhok.id }, ctx());
    await env.branches.cancel({ id: other.id, reason: 'wrong branch' }, ctx());
    const voided = await env.branches.send({ unitIds: [(await env.device(6)).id], toSiteId: duhok.id }, ctx());
    await env.records.void('transfers', voided.id, 'test', null);
    const cases: Array<[string, Rec, string]> = [
      ['an unknown document', { id: 'tr-none', imeis: [imei(2)] }, 'TRANSFER_NOT_FOUND'],
      ['a voided document', { id: voided.id, imeis: [imei(6)] }, 'TRANSFER_NOT_FOUND'],
      ['a cancelled document', { id: other.id, imeis: [imei(5)] }, 'TRANSFER_CLOSED:cancelled'],
      ['an IMEI not on it, with the rest good', { id: doc.id, imeis: [imei(2), imei(9)] }, 'TRANSFER_NOT_ON_DOCUMENT:' + imei(9)],
      ['only what was received already', { id: doc.id, imeis: [imei(1), imei(1)] }, 'TRANSFER_NOTHING_TO_RECEIVE'],
      ['nothing at all', { id: doc.id, imeis: [] }, 'TRANSFER_NOTHING_TO_RECEIVE'],
    ];
    const batches = env.batches.length;
    for (const [why, input, code] of cases) await expect(env.branches.receive(input as never, ctx()), why).rejects.toThrow(code);
    expect(env.batches.length).toBe(batches);
    expect(await statusOf(2)).toBe('transit');
  });

  it('makes a unit from its snapshot where the till has only a voided record, and fails without a snapshot', async () => {
    const { doc } = await sendThree();
    const old = await env.unitOf(2);
    await env.records.void('units', old.id, 'entered twice', null);
    const out = await env.branches.receive({ id: doc.id, imeis: [imei(2)] }, ctx());
    expect(out.created).toHaveLength(1);
    const made = (await env.records.list<Rec>('units', { eq: { imei: imei(2) } }))[0]!;
    expect(made).toMatchObject({ id: out.created[0], status: 'stock', cost: 200_000, fromTransferId: doc.id, siteId: duhok.id, userId: both.id });
    expect(made.id).not.toBe(old.id);
    // A document whose snapshot of a device is lost cannot make it.
    await env.records.update('transfers', doc.id, { units: doc.units.filter((u) => u.imei !== imei(3)) });
    await env.records.void('units', (await env.unitOf(3)).id, 'gone', null);
    await expect(env.branches.receive({ id: doc.id, imeis: [imei(3)] }, ctx())).rejects.toThrow('TRANSFER_NO_SNAPSHOT:' + imei(3));
  });
});

describe('cancel', () => {
  it('after 2 of 3 arrived returns only the third unit to stock', async () => {
    const { doc } = await sendThree();
    await env.branches.receive({ id: doc.id, imeis: [imei(1), imei(2)] }, ctx());
    const out = await env.branches.cancel({ id: doc.id, reason: 'car broke down' }, ctx());
    expect(out.returned).toEqual([imei(3)]);
    expect(out.transfer).toMatchObject({ state: 'cancelled', cancelReason: 'car broke down' });
    expect(await env.unitOf(3)).toMatchObject({ status: 'stock', statusRefId: doc.id });
    expect((await env.unitOf(3)).siteId).not.toBe(duhok.id);
    expect((await env.unitOf(1)).siteId).toBe(duhok.id);
    expect(entries().at(-1)).toMatchObject({ type: 'transfer.cancel', severity: 'void', payload: { id: doc.id, no: 'TR1', returned: 1, reason: 'car broke down' } });
    await expect(env.branches.cancel({ id: doc.id, reason: 'again' }, ctx())).rejects.toThrow('TRANSFER_CLOSED:cancelled');
    await expect(env.branches.cancel({ id: doc.id, reason: '  ' }, ctx())).rejects.toThrow('TRANSFER_NEEDS_REASON');
  });
});

describe('rights', () => {
  it('checks every right an operation needs before it writes anything', async () => {
    const { doc } = await sendThree();
    const batches = env.batches.length;
    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ['send without transferSend', async () => env.branches.send({ unitIds: [(await env.device(7)).id], toSiteId: duhok.id }, ctx(receiver)), 'FORBIDDEN:transferSend'],
      ['receive without transferReceive', () => env.branches.receive({ id: doc.id, imeis: [imei(1)] }, ctx(sender)), 'FORBIDDEN:transferReceive'],
      // Cancelling brings units back to stock, which is a receipt.
      ['cancel with units still on the road, without transferReceive', () => env.branches.cancel({ id: doc.id, reason: 'x' }, ctx(sender)), 'FORBIDDEN:transferReceive'],
      ['cancel without transferSend', () => env.branches.cancel({ id: doc.id, reason: 'x' }, ctx(receiver)), 'FORBIDDEN:transferSend'],
      ['a read-only view', () => env.branches.receive({ id: doc.id, imeis: [imei(1)] }, ctx(both, { readOnly: true })), 'VIEW_AS_READONLY'],
      ['a manager adding a branch', () => env.branches.sites.save({ name: 'Soran' }, ctx(env.users.manager!)), 'FORBIDDEN:siteManage'],
      ['saving the file without transferSend', () => env.branches.saveFile(doc.id, ctx(receiver)), 'FORBIDDEN:transferSend'],
    ];
    for (const [why, run, code] of cases) await expect(run(), why).rejects.toThrow(code);
    expect(env.batches.length).toBe(batches);
    expect((await env.branches.get(doc.id))!.state).toBe('open');
    for (const n of [1, 2, 3]) expect(await statusOf(n)).toBe('transit');
  });

  it('lets the owner keep the branch list: home first, then live branches by name, names unique', async () => {
    const owner = env.users.owner!;
    const soran = await env.branches.sites.save({ name: 'Soran', phone: '0751' }, ctx(owner));
    await env.branches.sites.save({ name: 'Akre' }, ctx(owner));
    await expect(env.branches.sites.save({ name: ' soran ' }, ctx(owner))).rejects.toThrow('SITE_EXISTS');
    await expect(env.branches.sites.save({ name: ' ' }, ctx(owner))).rejects.toThrow('SITE_NAME');
    await env.branches.sites.void(soran.id, 'closed', ctx(owner));
    expect((await env.branches.branches()).map((b) => b.name)).toEqual(['Kestrova Erbil', 'Akre', 'Duhok']);
  });
});

describe('the transfer file between two tills', () => {
  it('is opened once on the other till, received there from the snapshots, and never taken in twice', async () => {
    const { doc } = await sendThree();
    const file = await env.branches.saveFile(doc.id, ctx());
    expect(file.name).toBe('transfer-TR1.json');
    const duhokTill = otherTill(env);
    const owner = env.users.owner!;
    const dctx = env.ctx(owner);
    const opened = await duhokTill.branches.openFile(file.text, dctx);
    expect(opened).toMatchObject({ fresh: true, seal: 'plain', from: 'Kestrova Erbil' });
    expect(opened.transfer).toMatchObject({ no: 'TR1', state: 'open', count: 3, value: 600_000, receivedImeis: [] });
    const again = await duhokTill.branches.openFile(file.text, dctx);
    expect([again.fresh, again.transfer.id]).toEqual([false, opened.transfer.id]);
    await duhokTill.branches.receive({ id: opened.transfer.id, imeis: [imei(1), imei(2)] }, dctx);
    await duhokTill.branches.receive({ id: opened.transfer.id, imeis: [imei(3)] }, dctx);
    // The same paper opened a third time: the received document, no new units.
    const third = await duhokTill.branches.openFile(file.text, dctx);
    expect(third.transfer.state).toBe('received');
    await expect(duhokTill.branches.receive({ id: third.transfer.id, imeis: [imei(1)] }, dctx)).rejects.toThrow('TRANSFER_CLOSED');
    const units = await duhokTill.io.list<Rec>('units');
    expect(units.map((u) => [u.imei, u.status, u.cost, u.siteId, u.fromTransferId])).toEqual([
      [imei(1), 'stock', 100_000, 'site-1', opened.transfer.id],
      [imei(2), 'stock', 200_000, 'site-1', opened.transfer.id],
      [imei(3), 'stock', 300_000, 'site-1', opened.transfer.id],
    ]);
    // On the sending till the document is untouched until someone there says so.
    expect(await statusOf(1)).toBe('transit');
    // This till's own file is its own document.
    expect((await env.branches.openFile(file.text, ctx())).transfer.id).toBe(doc.id);
  });

  it('refuses a file that is not one, a practice file on a real till, and a signature that does not hold', async () => {
    const { doc } = await sendThree();
    const good = JSON.parse((await env.branches.saveFile(doc.id, ctx())).text);
    env.training.on = true;
    const practice = (await env.branches.saveFile(doc.id, ctx())).text;
    env.training.on = false;
    const owner = env.users.owner!;
    const till = otherTill(env);
    const bad = (f: Rec) => JSON.stringify({ ...good, ...f });
    const cases: Array<[string, string, string]> = [
      ['not JSON', 'TR1 three phones', 'TRANSFER_FILE_BAD:json'],
      ['another kind of file', bad({ kind: 'kestrova.archive' }), 'TRANSFER_FILE_BAD:kind'],
      ['an IMEI twice', bad({ transfer: { ...good.transfer, imeis: [imei(1), imei(1)] } }), 'TRANSFER_FILE_BAD:imeis'],
      ['a snapshot of a device not listed', bad({ transfer: { ...good.transfer, imeis: [imei(1)] } }), 'TRANSFER_FILE_BAD:units'],
      ['a practice shop\'s file', practice, 'TRANSFER_FILE_PRACTICE'],
      ['a signature where files are plain', bad({ signature: 'forged' }), 'TRANSFER_FILE_SIGNATURE'],
    ];
    for (const [why, text, code] of cases) await expect(till.branches.openFile(text, env.ctx(owner)), why).rejects.toThrow(code);
    expect(await till.io.list('transfers')).toEqual([]);
    // The seam: a seal that signs and checks is used on both ends.
    const signing = {
      seal: async (b: never) => ({ ...(await PLAIN_SEAL.seal(b)), signature: 'sig' }),
      check: async (f: { signature: string | null }) => (f.signature === 'sig' ? 'good' as const : 'bad' as const),
    };
    env.remake({ seal: () => signing });
    const signed = (await env.branches.saveFile(doc.id, ctx())).text;
    expect((await otherTill(env, signing).branches.openFile(signed, env.ctx(owner))).seal).toBe('good');
  });
});
