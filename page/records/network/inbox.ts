/*
 * The supplier inbox: documents collected from the relay wait here until a
 * user records them (a price list imported, a delivery note received
 * against its order) or dismisses them. Each listing re-decides every entry
 * against the current companies and orders, so an entry unblocks once its
 * supplier's card is taken or its order is placed.
 */
import type { ActionContext } from '../../data/stamp';
import { codeError } from '../../data/record';
import type { KeyValue } from './relay';
import { decideEntry, refOf, type InboxWorld } from './rules';
import type { InboxEntry } from './types';

export const INBOX_KEY = 'inbox';
export const MAX_HELD = 200;

export interface InboxDeps {
  kv: KeyValue;
  now: () => number;
  world: () => Promise<InboxWorld>;
  importList: (doc: Record<string, unknown>, companyId: string, ctx: ActionContext) => Promise<unknown>;
  receive: (orderId: string, doc: Record<string, unknown>, ctx: ActionContext) => Promise<unknown>;
  /** Told after every change, so open screens read the inbox again (key-value data tells no one). */
  changed?: () => void;
}

export function createInbox(deps: InboxDeps) {
  let lock: Promise<unknown> = Promise.resolve();
  function serial<T>(fn: () => Promise<T>): Promise<T> {
    const run = lock.catch(() => {}).then(fn);
    lock = run;
    return run;
  }
  async function read(): Promise<InboxEntry[]> {
    const v = await deps.kv.get<InboxEntry[]>(INBOX_KEY);
    return Array.isArray(v) ? v : [];
  }
  async function write(list: InboxEntry[]): Promise<void> {
    await deps.kv.set(INBOX_KEY, list.slice(-MAX_HELD));
    deps.changed?.();
  }

  async function list(): Promise<InboxEntry[]> {
    return serial(async () => {
      const all = await read();
      const w = await deps.world();
      let changed = false;
      for (const e of all) {
        const d = await decideEntry(e.doc, w);
        const state = d.reason ? 'blocked' : 'held';
        if (state !== e.state || d.reason !== e.reason) { e.state = state; e.reason = d.reason; changed = true; }
      }
      if (changed) await write(all);
      return all;
    });
  }

  return {
    refOf,
    list,
    async held(): Promise<InboxEntry[]> { return (await list()).filter((e) => e.state === 'held'); },
    async count(): Promise<number> { return (await read()).length; },

    /** Files a collected document; false only when the inbox could not be read or written. */
    fileIncoming(doc: unknown, meta: { id?: string; at?: number } = {}): Promise<boolean> {
      return serial(async () => {
        try {
          const ref = refOf(doc);
          if (!ref) return true;
          const all = await read();
          if (all.some((e) => e.ref === ref)) return true;
          const d = doc as Record<string, unknown>;
          const decided = await decideEntry(d, await deps.world());
          const at = deps.now();
          const lines = d.kind === 'vorn.pricelist' ? d.items : d.lines;
          all.push({
            id: `in-${at}-${all.length}`, ref, kind: String(d.kind),
            state: decided.reason ? 'blocked' : 'held', reason: decided.reason,
            title: String((d.kind === 'vorn.pricelist' ? d.supplierName : d.kind === 'vorn.delivery' ? d.no : '') ?? ''),
            orderNo: typeof d.orderNo === 'string' ? d.orderNo : null,
            supplierId: typeof d.supplierId === 'string' ? d.supplierId : null,
            count: Array.isArray(lines) ? lines.length : 0,
            at: Number(meta.at) || at, doc: d,
          });
          await write(all);
          return true;
        } catch {
          return false;
        }
      });
    },

    /** Records an entry: its list imported for the company holding its key, or its note received against its order. */
    async apply(id: string, ctx: ActionContext): Promise<unknown> {
      const entry = (await read()).find((e) => e.id === id);
      if (!entry) throw codeError('INBOX_NOT_FOUND');
      const d = await decideEntry(entry.doc, await deps.world());
      if (d.reason) {
        await serial(async () => {
          const all = await read();
          for (const e of all) if (e.id === id) { e.state = 'blocked'; e.reason = d.reason; }
          await write(all);
        });
        throw codeError('INBOX_' + d.reason.toUpperCase());
      }
      const result = entry.kind === 'vorn.pricelist'
        ? await deps.importList(entry.doc, d.companyId!, ctx)
        : await deps.receive(d.order!.id, entry.doc, ctx);
      await serial(async () => { await write((await read()).filter((e) => e.id !== id)); });
      return result;
    },

    dismiss(id: string): Promise<boolean> {
      return serial(async () => {
        const all = await read();
        const kept = all.filter((e) => e.id !== id);
        await write(kept);
        return kept.length !== all.length;
      });
    },

    clear: () => serial(async () => { await write([]); }),
  };
}

export type Inbox = ReturnType<typeof createInbox>;
