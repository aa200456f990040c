/*
 * Open work of the bench and the warranties, counted before either switch is
 * turned off: jobs still in the shop, and cover still running (a warranty
 * promise outlives the switch, so both switches show it).
 */
import type { ObligationRule } from '../../kit/module';
import { coverLive, isOpenJob } from './rules';
import type { Warranty } from './types';

export const jobsOpen: ObligationRule = {
  reads: ['repairs'],
  count: (records) => {
    const n = records('repairs').filter((r) => isOpenJob(r)).length;
    return { code: 'JOBS_OPEN', count: n, labelKey: 'module.ob.JOBS_OPEN' };
  },
};

export const coverRunning: ObligationRule = {
  reads: ['warranties'],
  count: (records, now) => {
    const n = records('warranties').filter((w) => coverLive(w as Warranty, now)).length;
    return { code: 'COVER_LIVE', count: n, labelKey: 'module.ob.COVER_LIVE' };
  },
};
