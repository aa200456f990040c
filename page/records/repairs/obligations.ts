/*
 * Open work of the bench and the warranties, counted before either switch is
 * turned off: jobs still in the shop, and cover still running (a warranty
 * promise outlives the switch, so both switches show it).
 */
import type { Rec } from '../../data/adapter';
import type { ObligationRule } from '../../kit/module';

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const live = (r: Rec): boolean => r.voidedAt === null || r.voidedAt === undefined;

const OPEN_REPAIR_STATES = new Set(['received', 'diagnosed', 'waiting', 'working', 'ready']);

export const jobsOpen: ObligationRule = {
  reads: ['repairs'],
  count: (records) => {
    const n = records('repairs').filter((r) => live(r) && OPEN_REPAIR_STATES.has(String(r.state))).length;
    return { code: 'JOBS_OPEN', count: n, labelKey: 'module.ob.JOBS_OPEN' };
  },
};

export const coverLive: ObligationRule = {
  reads: ['warranties'],
  count: (records, now) => {
    const n = records('warranties').filter((w) => live(w) && num(w.endsAt) > now).length;
    return { code: 'COVER_LIVE', count: n, labelKey: 'module.ob.COVER_LIVE' };
  },
};
