/*
 * Approvals: a user going beyond a limit files a request (journalled; the
 * operation usually goes on), and a manager or the owner later approves or
 * reverses it (journalled as a decision). Nothing but the journal holds
 * them: a request is its "approval.request" entry, overridden by the latest
 * "approval.decide" entry with the same id.
 *
 * A decision changes no record: it only records the manager's judgement.
 * Undoing the operation itself is a void or a return.
 */
import { emit as busEmit } from './bus';
import { hooks } from './hooks';
import { activeAdapter, isTraining } from './io';
import { journal as pageJournal, type AppendInput, type Journal, type JournalEntry } from './journal';
import type { ActionContext } from './stamp';

export type ApprovalState = 'pending' | 'selfApproved' | 'approved' | 'reversed';

export interface ApprovalRequest {
  id: string;
  key: string;
  amount: number | null;
  ceiling: number | null;
  refId: string | null;
  refNo: string | null;
  note: string | null;
  state: ApprovalState;
  /** From the request's entry. */
  at?: number;
  userId?: string | null;
  userName?: string | null;
  decidedBy?: string | null;
  decidedByName?: string | null;
  decidedAt?: number | null;
  reason?: string | null;
}

export interface RequestInput {
  key: string;
  amount?: number | null;
  ceiling?: number | null;
  refId?: string | null;
  refNo?: string | null;
  note?: string | null;
  /** Default true: a requester holding `approve` approves their own request at once. */
  selfApprovable?: boolean;
  /**
   * The request's id when the operation made it beforehand: a sale names its
   * requests in the invoice it writes, and files them once the invoice is stored.
   */
  id?: string;
}

export interface ApprovalDeps {
  journal?: Journal;
  emit?: (topic: string, payload: unknown) => void;
  can?: (user: unknown, key: string) => boolean;
  training?: () => boolean;
}

function checkContext(ctx: ActionContext | null | undefined): asserts ctx is ActionContext {
  if (!ctx?.stamp?.userId) throw new Error('MISSING_STAMP');
  if (ctx.readOnly) throw new Error('VIEW_AS_READONLY');
}

function numOrNull(v: unknown): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function createApprovals(deps: ApprovalDeps = {}) {
  const journal = deps.journal ?? pageJournal;
  const emit = deps.emit ?? busEmit;
  const can = deps.can ?? ((u: unknown, k: string) => hooks().can(u as never, k));
  const training = deps.training ?? isTraining;
  // The running part of request ids. It continues after the highest one the
  // journal already holds: after a reload, and while the guarded clock holds
  // every stamp at the same time, a counter starting again at 1 would repeat
  // an id, and the newer request would hide the older one in the lists.
  let counter: number | null = null;
  let numbering: Promise<unknown> = Promise.resolve();

  async function nextNumber(): Promise<number> {
    if (counter === null) {
      let high = 0;
      for (const e of await journal.list({ type: 'approval.request' })) {
        const m = /^a-.*-(\d+)$/.exec(String((e.payload as { id?: unknown } | undefined)?.id ?? ''));
        if (m) high = Math.max(high, Number(m[1]));
      }
      counter = Math.max(counter ?? 0, high);
    }
    counter += 1;
    return counter;
  }
  // Decisions check "still pending" and then append; two at once must not
  // both see the request pending.
  let deciding: Promise<unknown> = Promise.resolve();

  async function list(): Promise<ApprovalRequest[]> {
    const entries: JournalEntry[] = await journal.list();
    const byId = new Map<string, ApprovalRequest>();
    const order: string[] = [];
    for (const e of entries) {
      const p = e.payload as Partial<ApprovalRequest> | undefined;
      if (!p || typeof p.id !== 'string') continue;
      if (e.type === 'approval.request') {
        if (!byId.has(p.id)) order.push(p.id);
        byId.set(p.id, { ...(p as ApprovalRequest), at: e.at, userId: e.userId, userName: e.userName ?? null });
      } else if (e.type === 'approval.decide') {
        const r = byId.get(p.id);
        if (r) byId.set(p.id, { ...r, ...p, at: r.at, userId: r.userId, userName: r.userName } as ApprovalRequest);
      }
    }
    return order.map((id) => byId.get(id)!);
  }

  async function get(id: string): Promise<ApprovalRequest | null> {
    return (await list()).find((r) => r.id === id) ?? null;
  }

  async function decideNow(input: { id: string; state: string; reason?: string | null }, ctx: ActionContext): Promise<ApprovalRequest> {
    const r = await get(input.id);
    if (!r) throw new Error('NOT_FOUND:approvals:' + input.id);
    if (r.state !== 'pending') {
      const e = new Error('ALREADY_DECIDED:' + r.state);
      (e as Error & { state?: string }).state = r.state;
      throw e;
    }
    const reason = String(input.reason ?? '').trim();
    if (input.state === 'reversed' && !reason) throw new Error('REVERSE_NEEDS_REASON');
    if (r.userId && r.userId === ctx.stamp.userId) throw new Error('SELF_APPROVAL');
    const { at: _a, userId: _u, userName: _n, ...base } = r;
    const payload = {
      ...base,
      state: input.state as ApprovalState,
      decidedBy: ctx.stamp.userId,
      decidedByName: ctx.stamp.userName ?? null,
      decidedAt: ctx.stamp.at,
      reason: reason || null,
    };
    await journal.append({
      type: 'approval.decide',
      severity: input.state === 'reversed' ? 'unapproved' : 'info',
      payload,
      stamp: ctx.stamp,
    });
    emit('approvals', { op: 'decide', request: payload });
    return { ...r, ...payload };
  }

  function requestEntry(input: RequestInput & { id: string }, ctx: ActionContext): { req: ApprovalRequest; entry: AppendInput } {
    const self = (input.selfApprovable ?? true) && can(ctx.user, 'approve');
    const req: ApprovalRequest = {
      id: input.id,
      key: String(input.key),
      amount: numOrNull(input.amount),
      ceiling: numOrNull(input.ceiling),
      refId: input.refId ?? null,
      refNo: input.refNo ?? null,
      note: input.note ?? null,
      state: self ? 'selfApproved' : 'pending',
    };
    const entry = { type: 'approval.request', severity: self ? 'selfApproved' : 'overCeiling', payload: { ...req }, stamp: ctx.stamp };
    return { req, entry: entry as AppendInput };
  }

  const api = {
    /** Files a request; never stops the operation that files it. */
    async request(input: RequestInput, ctx: ActionContext): Promise<ApprovalRequest> {
      checkContext(ctx);
      const n = numbering.then(nextNumber);
      numbering = n.catch(() => {});
      const { req, entry } = requestEntry({ ...input, id: typeof input.id === 'string' && input.id ? input.id : `a-${ctx.stamp.at}-${await n}` }, ctx);
      // Practice sessions count for nothing: no request is kept.
      if (training()) return req;
      await journal.append(entry);
      emit('approvals', { op: 'request', request: req });
      return { ...req, at: ctx.stamp.at, userId: ctx.stamp.userId, userName: ctx.stamp.userName };
    },

    /**
     * The journal entry that files a request with a given id, for a
     * document that writes it in its own batch (with its other entries);
     * the document emits `approvals` once the batch committed.
     */
    entry(input: RequestInput & { id: string }, ctx: ActionContext): { req: ApprovalRequest; entry: AppendInput } {
      checkContext(ctx);
      return requestEntry(input, ctx);
    },

    /**
     * The decision of a manager who approved a request on the spot, for the
     * document's own batch beside the request's entry: the request is filed
     * in the requester's name and decided in the approver's (`stamp`).
     */
    decisionEntry(req: ApprovalRequest, stamp: ActionContext['stamp']): AppendInput {
      const { at: _a, userId: _u, userName: _n, ...base } = req;
      const payload = { ...base, state: 'approved' as const, decidedBy: stamp.userId, decidedByName: stamp.userName ?? null, decidedAt: stamp.at, reason: null };
      return { type: 'approval.decide', severity: 'info', payload, stamp } as AppendInput;
    },

    list,
    get,
    async pending(): Promise<ApprovalRequest[]> {
      return (await list()).filter((r) => r.state === 'pending');
    },

    async decide(input: { id: string; state: string; reason?: string | null }, ctx: ActionContext): Promise<ApprovalRequest> {
      checkContext(ctx);
      activeAdapter().guard?.('approvals');
      if (!can(ctx.user, 'approve')) throw new Error('FORBIDDEN:approve');
      if (input.state !== 'approved' && input.state !== 'reversed') throw new Error('APPROVAL_STATE:' + input.state);
      const run = deciding.then(() => decideNow(input, ctx));
      deciding = run.catch(() => {});
      return run;
    },

    approve(id: string, ctx: ActionContext): Promise<ApprovalRequest> {
      return api.decide({ id, state: 'approved' }, ctx);
    },

    reverse(id: string, reason: string, ctx: ActionContext): Promise<ApprovalRequest> {
      return api.decide({ id, state: 'reversed', reason }, ctx);
    },
  };
  return api;
}

export type Approvals = ReturnType<typeof createApprovals>;

export const approvals: Approvals = createApprovals();
