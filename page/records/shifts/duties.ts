/*
 * What the drawer switch carries beyond its screens: an open shift is shown
 * before it is turned off, and yesterday's drawer left unclosed is an alert.
 * Kept in an entry of its own so the shifts module's entry can grow beside
 * it; fold it into module.ts when it is written.
 *
 * "Yesterday" is the business day before the current one: the shop's day
 * runs past midnight, and a UTC date would name the wrong day in the early
 * morning (Baghdad is three hours ahead of UTC).
 */
import type { Rec } from '../../data/adapter';
import { live as present, previousBusinessDay, type AlertRule } from '../../data/journal_alerts';
import type { ModuleEntry, ObligationRule } from '../../kit/module';
import { tx } from './tx';

const live = (r: Rec): boolean => r.voidedAt === null || r.voidedAt === undefined;


export const shiftOpen: ObligationRule = {
  reads: ['shifts'],
  count: (records) => {
    const open = records('shifts').filter((s) => live(s) && s.state === 'open' && !s.closedAt).length;
    return { code: 'SHIFT_OPEN', count: open, labelKey: 'module.ob.SHIFT_OPEN' };
  },
};

export const drawerAlerts: AlertRule = ({ records, now, businessDay }) => {
  const yesterday = previousBusinessDay(now, businessDay);
  const closed = (records.drawerCloses ?? []).some((d) => present(d) && d.day === yesterday);
  if (closed) return [];
  // Dated when that day ended (midnight after it), not "now": an alert that
  // moves with the clock would count as new again after every read mark.
  const [y, m, d] = yesterday.split('-').map(Number) as [number, number, number];
  const at = Math.min(now, new Date(y, m - 1, d + 1).getTime());
  return [{
    id: 'shift:' + yesterday, kind: 'shift', severity: 'medium', at,
    title: tx('shift.alert.unclosed'), meta: yesterday, ref: { route: 'shift' }, sortKey: 1,
  }];
};

export const drawerDuties: ModuleEntry = {
  id: 'shifts.duties',
  module: 'drawer',
  obligations: [shiftOpen],
  alerts: [drawerAlerts],
};
