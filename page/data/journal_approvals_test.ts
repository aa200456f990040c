import { beforeEach, describe, expect, it } from 'vitest';
import { createApprovals, type Approvals } from './journal_approvals';
import type { ActionContext } from './stamp';
import { freshEnv, stampOf, type Env } from '../records/staff/testkit';

type U = { id: string; name: string; role: string; perms: Record<string, boolean> };
const cashier: U = { id: 'u-c', name: 'Cashier', role: 'staff', perms: {} };
const manager: U = { id: 'u-m', name: 'Manager', role: 'manager', perms: { approve: true } };
const manager2: U = { id: 'u-m2', name: 'Manager 2', role: 'manager', perms: { approve: true } };
const ctx = (u: U, at = 1000, readOnly = false): ActionContext => ({ user: u, stamp: stampOf(u, at), readOnly });

let env: Env;
let ap: Approvals;
let topics: string[];

beforeEach(() => {
  env = freshEnv();
  topics = [];
  ap = createApprovals({
    journal: env.journal,
    emit: (t) => topics.push(t),
    can: (u, k) => (u as U | null)?.perms?.[k] === true,
    training: () => false,
  });
});

describe('requesting', () => {
  it.each([
    ['a cashier files a pending request', cashier, true, 'pending', 'overCeiling'],
    ['an approver approves their own at once', manager, true, 'selfApproved', 'selfApproved'],
    ['unless the request may not be self-approved', manager, false, 'pending', 'overCeiling'],
  ] as const)('%s', async (_n, user, selfApprovable, state, severity) => {
    const r = await ap.request({ key: 'discountMaxPct', amount: 5, ceiling: 3, refId: 's-1', refNo: 'S1001', note: 'n', selfApprovable }, ctx(user));
    expect(r).toMatchObject({ key: 'discountMaxPct', amount: 5, ceiling: 3, state, userId: user.id });
    expect(r.id).toMatch(/^a-1000-\d+$/);
    const [e] = await env.journal.list({ type: 'approval.request' });
    expect(e).toMatchObject({ severity, payload: { id: r.id, state } });
    expect(topics).toContain('approvals');
  });

  it('needs a stamp and refuses while viewing as someone', async () => {
    await expect(ap.request({ key: 'k' }, { ...ctx(cashier), stamp: stampOf(null) })).rejects.toThrow('MISSING_STAMP');
    await expect(ap.request({ key: 'k' }, ctx(cashier, 1, true))).rejects.toThrow('VIEW_AS_READONLY');
  });

  it('gives two requests of the same moment different ids', async () => {
    const [a, b] = await Promise.all([ap.request({ key: 'k' }, ctx(cashier)), ap.request({ key: 'k' }, ctx(cashier))]);
    expect(a.id).not.toBe(b.id);
  });

  it('keeps ids unique after a reload, while the clock holds every stamp at one time', async () => {
    const first = await ap.request({ key: 'refundMax' }, ctx(cashier, 5000));
    // A reloaded page: a new approvals object over the same journal, its stamps still at the same time.
    const reloaded = createApprovals({ journal: env.journal, emit: () => {}, can: () => false, training: () => false });
    const second = await reloaded.request({ key: 'refundMax' }, ctx(cashier, 5000));
    const third = await reloaded.request({ key: 'refundMax' }, ctx(cashier, 5000));
    expect(new Set([first.id, second.id, third.id]).size).toBe(3);
    expect((await reloaded.pending()).map((r) => r.id)).toEqual([first.id, second.id, third.id]);
  });
});

describe('deciding', () => {
  let id: string;
  beforeEach(async () => {
    id = (await ap.request({ key: 'refundMax', amount: 80_000, ceiling: 50_000 }, ctx(cashier))).id;
  });

  it.each([
    ['no right', () => ap.decide({ id, state: 'approved' }, ctx(cashier)), 'FORBIDDEN:approve'],
    ['unknown state', () => ap.decide({ id, state: 'maybe' }, ctx(manager)), 'APPROVAL_STATE:maybe'],
    ['unknown request', () => ap.decide({ id: 'a-0-0', state: 'approved' }, ctx(manager)), 'NOT_FOUND:approvals:a-0-0'],
    ['reverse without reason', () => ap.reverse(id, '  ', ctx(manager)), 'REVERSE_NEEDS_REASON'],
    ['read-only context', () => ap.approve(id, ctx(manager, 1, true)), 'VIEW_AS_READONLY'],
  ] as const)('refuses: %s', async (_n, run, code) => {
    await expect(run()).rejects.toThrow(code);
    expect((await ap.get(id))!.state).toBe('pending');
  });

  it('refuses the requester deciding their own request', async () => {
    const own = await ap.request({ key: 'k', selfApprovable: false }, ctx(manager));
    await expect(ap.approve(own.id, ctx(manager))).rejects.toThrow('SELF_APPROVAL');
  });

  it('records a reversal as "unapproved", and a decision is final', async () => {
    const r = await ap.reverse(id, 'too generous', ctx(manager, 2000));
    expect(r).toMatchObject({ state: 'reversed', decidedBy: 'u-m', decidedByName: 'Manager', decidedAt: 2000, reason: 'too generous', userId: 'u-c' });
    const [e] = await env.journal.list({ type: 'approval.decide' });
    expect(e!.severity).toBe('unapproved');
    await expect(ap.approve(id, ctx(manager2))).rejects.toThrow('ALREADY_DECIDED:reversed');
    expect(await ap.pending()).toEqual([]);
    expect((await ap.list()).map((x) => x.state)).toEqual(['reversed']);
  });

  it('lets only one of two simultaneous decisions through', async () => {
    const results = await Promise.allSettled([ap.approve(id, ctx(manager)), ap.reverse(id, 'no', ctx(manager2))]);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'rejected']);
    expect((await env.journal.list({ type: 'approval.decide' })).length).toBe(1);
    expect((await ap.get(id))!.state).toBe('approved');
  });
});
