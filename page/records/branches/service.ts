/*
 * Branches and transfers: the shop's other sites, and the documents that
 * move devices between them. Every operation checks the context and every
 * right it will need, then its inputs, then writes the document, the unit
 * moves and its journal entry in one store batch: a failure anywhere leaves
 * the document and its units as they were, never a document whose units
 * moved half way.
 *
 * A branch runs its own till. The sending till saves the document as a
 * file; the receiving till opens it, which records the document there once
 * (found again by the sending shop and its id), and receives against it,
 * making units from the snapshots where it never saw them.
 */
import type { Adapter, BatchOp, Rec } from '../../data/adapter';
import { batchWithLogs, type BatchLogs } from '../../data/batch_logs';
import { emit as busEmit } from '../../data/bus';
import { businessDay as clockDay, markWrite as clockMarkWrite, now as clockNow } from '../../data/clock';
import { io as pageIo, isTraining } from '../../data/io';
import type { AppendInput } from '../../data/journal';
import { codeError, isLive, type ServiceDeps } from '../../data/record';
import type { CollectionService } from '../../data/service';
import { STAMP_FIELDS, type ActionContext } from '../../data/stamp';
import { readImei, type MoveInput, type Unit } from '../catalogue';
import {
  branchList, currentSeal, fileBody, fileName, imeiKey, planReceive, readFile, snapshotOf, sourceKeyOf,
  type SealCheck, type TransferSeal,
} from './rules';
import type { Branch, CancelInput, ReceiveInput, SendInput, Site, Transfer } from './types';

export interface BranchesDeps extends ServiceDeps {
  can: (user: unknown, key: string) => boolean;
  /** The journal and ledger that ride in a document's batch; the page's own unless given. */
  logs?: BatchLogs;
  /** The sites' collection service (rights `siteManage`). */
  sites: CollectionService;
  /** The catalogue's unit moves, so a transfer moves a unit by the same rules as a sale. */
  units: { opsForMove(move: MoveInput, ctx: ActionContext): Promise<BatchOp[]> };
  /** This shop as a file names it. */
  shop: () => { shopId: string; shopName: string };
  seal?: () => TransferSeal;
  /** Random text for ids made before the batch (the secure source unless given). */
  random?: () => string;
}

export interface OpenedFile {
  transfer: Transfer;
  /** Whether the sending shop's signature holds ("plain" while files are unsigned). */
  seal: SealCheck;
  /** False when this file (or this till's own document) was opened before. */
  fresh: boolean;
  from: string;
}

const text = (v: unknown): string => String(v ?? '').trim();

function secureText(): string {
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(6));
  return [...bytes].map((b) => b.toString(36).padStart(2, '0')).join('');
}

export function createBranchesService(deps: BranchesDeps) {
  const io: Adapter = deps.io ?? pageIo;
  const now = deps.now ?? clockNow;
  const businessDay = deps.businessDay ?? ((at: number) => clockDay(at));
  const markWrite = deps.markWrite ?? ((at?: number) => clockMarkWrite(at));
  const emit = deps.emit ?? busEmit;
  const training = deps.training ?? isTraining;
  const random = deps.random ?? secureText;
  const seal = deps.seal ?? currentSeal;

  /** Fails unless the context may write and holds every one of `keys`. */
  function check(ctx: ActionContext | null | undefined, ...keys: string[]): asserts ctx is ActionContext {
    if (!ctx?.stamp?.userId) throw codeError('MISSING_STAMP');
    if (ctx.readOnly) throw codeError('VIEW_AS_READONLY');
    for (const k of keys) if (!deps.can(ctx.user, k)) throw codeError('FORBIDDEN:' + k);
  }

  const newId = (prefix: string, at: number) => `${prefix}-${Math.max(0, at).toString(36)}-${random()}`;

  function stampFields(ctx: ActionContext): Rec {
    const out: Rec = {};
    for (const f of STAMP_FIELDS) out[f] = ctx.stamp[f];
    return out;
  }

  const entry = (type: string, severity: string, payload: Record<string, unknown>, ctx: ActionContext): AppendInput =>
    ({ type, severity, payload, stamp: ctx.stamp });

  /** One batch with its journal entry; a trainee's practice journals nothing. */
  async function write(ops: BatchOp[], entries: AppendInput[]): Promise<unknown[]> {
    const out = await batchWithLogs(io, { ops, journal: training() ? [] : entries }, deps.logs);
    markWrite();
    return out.results;
  }

  // Writes run one at a time: two sends never share a number, and a file
  // opened twice at once is recorded once.
  let queue: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = queue.catch(() => {}).then(fn);
    queue = run.catch(() => {});
    return run;
  }

  async function liveTransfer(id: string): Promise<Transfer> {
    const doc = id ? await io.get<Transfer>('transfers', id) : null;
    if (!doc || !isLive(doc)) throw codeError('TRANSFER_NOT_FOUND');
    return doc;
  }

  function openOnly(doc: Transfer): void {
    if (doc.state !== 'open') throw codeError('TRANSFER_CLOSED:' + doc.state, { state: doc.state });
  }

  /** The live unit with this IMEI, or null; a voided record is a mistake undone, never revived. */
  async function unitByImei(imei: string): Promise<Rec | null> {
    const found = await io.list<Rec>('units', { eq: { imei } });
    return found.find(isLive) ?? null;
  }

  // ------------------------------------------------------------------ sites

  async function branches(): Promise<Branch[]> {
    return branchList(await io.list<Site>('sites'), deps.shop().shopName);
  }

  async function saveSite(input: { id?: string | null; name: unknown; phone?: unknown }, ctx: ActionContext): Promise<Site> {
    check(ctx, 'siteManage');
    const name = text(input.name);
    if (!name) throw codeError('SITE_NAME');
    const key = name.toLowerCase();
    const all = await io.list<Site>('sites');
    if (all.some((s) => s.id !== input.id && text(s.name).toLowerCase() === key)) throw codeError('SITE_EXISTS', { name });
    const fields = { name, phone: text(input.phone) };
    return (input.id ? deps.sites.update(input.id, fields, ctx) : deps.sites.create(fields, ctx)) as Promise<Site>;
  }

  async function voidSite(id: string, reason: string, ctx: ActionContext): Promise<Site> {
    check(ctx, 'siteManage');
    return (await deps.sites.void(id, reason, ctx)) as Site;
  }

  // ------------------------------------------------------------------ transfers

  async function list(query: { state?: string } = {}): Promise<Transfer[]> {
    const rows = await io.list<Transfer>('transfers', query.state ? { eq: { state: query.state } } : {});
    return rows.sort((a, b) => Number(b.sentAt ?? 0) - Number(a.sentAt ?? 0));
  }

  /** Units in stock at `siteId` (a unit received here for another branch is that branch's, not sendable). */
  async function sendable(siteId: string): Promise<Unit[]> {
    const rows = await io.list<Unit>('units', { eq: { status: 'stock' } });
    return rows.filter((u) => !u.siteId || u.siteId === siteId);
  }

  async function get(id: string): Promise<Transfer | null> {
    return io.get<Transfer>('transfers', id);
  }

  async function send(input: SendInput, ctx: ActionContext): Promise<Transfer> {
    check(ctx, 'transferSend');
    return serial(async () => {
      const to = text(input?.toSiteId);
      if (!to) throw codeError('TRANSFER_NO_DESTINATION');
      if (to === ctx.stamp.siteId) throw codeError('TRANSFER_SAME_SITE');
      const site = await io.get<Site>('sites', to);
      if (!site || !isLive(site)) throw codeError('TRANSFER_NO_DESTINATION:' + to);
      const ids = [...new Set((input.unitIds ?? []).map(text).filter(Boolean))];
      if (ids.length === 0) throw codeError('TRANSFER_EMPTY');
      const found = new Map((await io.getMany<Rec>('units', ids)).map((u) => [String(u.id), u]));
      const units: Rec[] = [];
      for (const id of ids) {
        const u = found.get(id);
        if (!u) throw codeError('TRANSFER_UNIT_MISSING:' + id, { unitId: id });
        if (!isLive(u) || u.status !== 'stock') throw codeError('TRANSFER_NOT_IN_STOCK:' + (u.imei || id), { imei: u.imei ?? null, state: isLive(u) ? u.status : 'void' });
        units.push(u);
      }
      const at = now();
      const no = await io.nextSeq('transfers', 'no', 'TR');
      const id = newId('tr', at);
      const snaps = units.map(snapshotOf);
      const value = snaps.reduce((s, u) => s + u.cost, 0);
      const doc: Transfer = {
        ...stampFields(ctx),
        id, no, day: businessDay(at), state: 'open',
        fromSiteId: ctx.stamp.siteId, toSiteId: to, fromName: deps.shop().shopName, toName: text(site.name),
        sentAt: at, receivedAt: null, receivedBy: null,
        carrier: text(input.carrier), note: text(input.note),
        count: snaps.length, value, imeis: snaps.map((u) => u.imei), units: snaps, receivedImeis: [],
        cancelledAt: null, cancelReason: null, sourceKey: null, rev: random(),
      };
      const ops: BatchOp[] = [{ op: 'create', name: 'transfers', dto: doc, prefix: 'tr' }];
      for (const u of units) ops.push(...(await deps.units.opsForMove({ unit: u as Unit, to: 'transit', refId: id, refNo: no }, ctx)));
      const [row] = await write(ops, [entry('transfer.send', 'info', { id, no, to, count: doc.count, value }, ctx)]);
      emit('transfers', { op: 'create', row });
      emit('units', { op: 'update', ids });
      return (row as Transfer) ?? doc;
    });
  }

  async function receive(input: ReceiveInput, ctx: ActionContext): Promise<{ transfer: Transfer; took: string[]; missing: string[]; created: string[] }> {
    check(ctx, 'transferReceive');
    return serial(async () => {
      const doc = await liveTransfer(text(input?.id));
      openOnly(doc);
      const plan = planReceive(doc, input.imeis ?? []);
      // Received for another branch on the sending till, the units are that
      // branch's; a document opened from a file is received here, at home.
      const site = doc.sourceKey ? ctx.stamp.siteId : doc.toSiteId;
      const at = now();
      const snaps = new Map((doc.units ?? []).map((u) => [String(u.imei), u]));
      const ops: BatchOp[] = [];
      const created: string[] = [];
      const moved: string[] = [];
      for (const imei of plan.took) {
        const u = await unitByImei(imei);
        if (!u) {
          const snap = snaps.get(imei);
          if (!snap) throw codeError('TRANSFER_NO_SNAPSHOT:' + imei, { imei });
          const { id: _theirs, ...fields } = snap;
          const unitId = newId('u', at);
          ops.push({
            op: 'create', name: 'units', prefix: 'u', dto: {
              ...stampFields(ctx), id: unitId, day: businessDay(at), ...fields, imei, imei2: null,
              status: 'stock', statusAt: at, statusRefId: doc.id, statusRefNo: doc.no, statusNote: '',
              receivedDay: businessDay(fields.receivedAt || at), soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null,
              customerId: null, returnedCount: 0, imeiCheck: readImei(imei).check === true, ownership: 'own',
              source: 'supplier', sourceName: doc.fromName ?? '', note: '', photo: '', siteId: site, fromTransferId: doc.id,
            },
          });
          created.push(unitId);
        } else if (u.status === 'transit') {
          const move = await deps.units.opsForMove({ unit: u as Unit, to: 'stock', refId: doc.id, refNo: doc.no }, ctx);
          for (const op of move) if (op.op === 'update') op.patch.siteId = site;
          ops.push(...move);
          moved.push(String(u.id));
        } else if (u.status === 'sold' || u.status === 'returned' || u.status === 'lost') {
          // A device this till once sold or lost comes back through another
          // branch: the same record returns to stock, as a re-intake would.
          ops.push({
            op: 'update', name: 'units', id: String(u.id), expect: { status: u.status },
            patch: {
              status: 'stock', statusAt: at, statusRefId: doc.id, statusRefNo: doc.no, statusNote: '', siteId: site,
              fromTransferId: doc.id, soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
              returnedCount: Number(u.returnedCount ?? 0) + 1, updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName,
            },
          });
          moved.push(String(u.id));
        }
        // Otherwise the device is already this till's, in stock, held or in
        // repair: it is checked off the document and left as it is.
      }
      const received = [...(doc.receivedImeis ?? []), ...plan.took];
      const patch: Rec = { receivedImeis: received, rev: random(), updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName };
      if (text(input.note)) patch.receiveNote = text(input.note);
      if (plan.complete) Object.assign(patch, { state: 'received', receivedAt: at, receivedBy: ctx.stamp.userName ?? '' });
      // Written only over the version read: a second till screen receiving
      // the same document meanwhile fails this batch instead of doubling it.
      ops.unshift({ op: 'update', name: 'transfers', id: doc.id, patch, expect: { rev: doc.rev ?? null, state: 'open' } });
      const severity = plan.complete ? 'info' : 'stockOut';
      const [row] = await write(ops, [entry('transfer.receive', severity, {
        id: doc.id, no: doc.no, took: plan.took.length, missing: plan.missing.length, complete: plan.complete,
      }, ctx)]);
      emit('transfers', { op: 'update', row });
      emit('units', { op: 'update', ids: [...moved, ...created] });
      return { transfer: row as Transfer, took: plan.took, missing: plan.missing, created };
    });
  }

  async function cancel(input: CancelInput, ctx: ActionContext): Promise<{ transfer: Transfer; returned: string[] }> {
    check(ctx, 'transferSend');
    return serial(async () => {
      const reason = text(input?.reason);
      if (!reason) throw codeError('TRANSFER_NEEDS_REASON');
      const doc = await liveTransfer(text(input.id));
      openOnly(doc);
      const got = new Set(doc.receivedImeis ?? []);
      const back: Rec[] = [];
      for (const imei of doc.imeis ?? []) {
        if (got.has(imei)) continue;
        const u = await unitByImei(imei);
        // Only a unit this document put on the road comes back.
        if (u && u.status === 'transit' && (!u.statusRefId || u.statusRefId === doc.id)) back.push(u);
      }
      // Bringing a unit back to stock is a receipt: the right is checked
      // before anything is written, not found missing half way.
      if (back.length) check(ctx, 'transferReceive');
      const at = now();
      const ops: BatchOp[] = [{
        op: 'update', name: 'transfers', id: doc.id, expect: { rev: doc.rev ?? null, state: 'open' },
        patch: { state: 'cancelled', cancelledAt: at, cancelReason: reason, rev: random(), updatedBy: ctx.stamp.userId, updatedByName: ctx.stamp.userName },
      }];
      for (const u of back) ops.push(...(await deps.units.opsForMove({ unit: u as Unit, to: 'stock', refId: doc.id, refNo: doc.no, note: reason }, ctx)));
      const returned = back.map((u) => String(u.imei));
      const [row] = await write(ops, [entry('transfer.cancel', 'void', { id: doc.id, no: doc.no, returned: returned.length, reason }, ctx)]);
      emit('transfers', { op: 'update', row });
      emit('units', { op: 'update', ids: back.map((u) => String(u.id)) });
      return { transfer: row as Transfer, returned };
    });
  }

  // ------------------------------------------------------------------ the file

  /** The document as a file for the other branch's till (only while it is on the road). */
  async function saveFile(id: string, ctx: ActionContext): Promise<{ name: string; text: string }> {
    check(ctx, 'transferSend');
    const doc = await liveTransfer(text(id));
    openOnly(doc);
    const shop = deps.shop();
    const file = await seal().seal(fileBody(doc, shop, training(), now()));
    return { name: fileName(doc), text: JSON.stringify(file, null, 1) };
  }

  /**
   * Opens a transfer file: records the document on this till the first time,
   * and finds that record again every later time, so receiving against it
   * twice never takes a unit in twice. This till's own document is itself.
   */
  async function openFile(fileText: string, ctx: ActionContext): Promise<OpenedFile> {
    check(ctx, 'transferReceive');
    return serial(async () => {
      const file = readFile(fileText);
      const sealed = await seal().check(file);
      if (sealed === 'bad') throw codeError('TRANSFER_FILE_SIGNATURE');
      // A practice shop's document names devices that were never sent.
      if (file.practice && !training()) throw codeError('TRANSFER_FILE_PRACTICE');
      const from = file.shopName || file.transfer.fromName || '';
      if (file.shopId === deps.shop().shopId) {
        return { transfer: await liveTransfer(file.transfer.id), seal: sealed, fresh: false, from };
      }
      const key = sourceKeyOf(file);
      const known = (await io.list<Transfer>('transfers', { eq: { sourceKey: key }, includeVoided: true }))[0];
      if (known) return { transfer: known, seal: sealed, fresh: false, from };
      const at = now();
      const d = file.transfer;
      const doc: Transfer = {
        ...stampFields(ctx),
        id: newId('tr', at), no: d.no, day: text(d.day) || businessDay(at), state: 'open',
        fromSiteId: text(d.fromSiteId), toSiteId: text(d.toSiteId), fromName: from, toName: text(d.toName),
        sentAt: Number(d.sentAt) || at, receivedAt: null, receivedBy: null, carrier: text(d.carrier), note: text(d.note),
        count: d.imeis.length, value: (d.units ?? []).reduce((s, u) => s + Math.round(Number(u.cost) || 0), 0),
        imeis: [...d.imeis], units: (d.units ?? []).map((u) => snapshotOf(u as unknown as Rec)), receivedImeis: [],
        cancelledAt: null, cancelReason: null, sourceKey: key, openedAt: at, seal: sealed, rev: random(),
      };
      const [row] = await write([{ op: 'create', name: 'transfers', dto: doc, prefix: 'tr' }],
        [entry('transfer.open', 'info', { id: doc.id, no: doc.no, from, count: doc.count, seal: sealed }, ctx)]);
      emit('transfers', { op: 'create', row });
      return { transfer: (row as Transfer) ?? doc, seal: sealed, fresh: true, from };
    });
  }

  return {
    branches,
    sites: { save: saveSite, void: voidSite },
    list, get, sendable, send, receive, cancel, saveFile, openFile,
    /** The IMEI as a document keeps it (the receive screen checks a scan against the document with it). */
    imeiKey,
  };
}

export type BranchesService = ReturnType<typeof createBranchesService>;
