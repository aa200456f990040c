/*
 * The bench's and the warranties' alerts: devices ready and not collected,
 * jobs past their promised date, and cover ending within a month. They read
 * the same rules as the screens, so an older job spelled "waitingParts" is
 * late like any other, and a warranty's end is its calendar end.
 */
import { days, num, type Alert, type AlertRule } from '../../data/journal_alerts';
import type { Rec } from '../../data/adapter';
import { coverDaysLeft, coverEnd, coverLive, isLive, isOpenState, stateOf, ENDING_SOON_DAYS } from './rules';
import { iso, textsOf } from '../../kit/text';
import { REPAIR_TEXTS } from './texts';
import type { Warranty } from './types';

// Said in the language of the screen that shows the alerts, which computes them when it opens.
const tx = textsOf(REPAIR_TEXTS);

export const benchAlerts: AlertRule = ({ records, now }) => {
  const out: Alert[] = [];
  const repairs = (records.repairs ?? []).filter((r: Rec) => isLive(r));
  const ready = repairs.filter((r) => stateOf(r) === 'ready');
  if (ready.length) {
    const first = Math.min(...ready.map((r) => num(r.readyAt) || num(r.stateAt) || now));
    out.push({
      id: 'bench:ready', kind: 'bench', severity: 'high', at: first,
      title: `${ready.length} ${tx('repair.alert.ready')}`, meta: String(days(now - first)),
      ref: { route: 'repairs' }, sortKey: 0,
    });
  }
  for (const r of repairs) {
    const promised = num(r.promisedAt);
    const s = stateOf(r);
    if (!isOpenState(s) || s === 'ready' || !(promised > 0) || promised >= now) continue;
    out.push({
      id: 'bench:' + r.id, kind: 'benchLate', severity: 'high', at: promised,
      // The job's number in an isolate: "J-664" in a right-to-left line otherwise reads "664-J".
      title: `${iso(String(r.no ?? '—'))} ${tx('repair.alert.late')}`,
      meta: [r.deviceName ?? '', r.customerName ?? '', String(days(now - promised))].join(' · '),
      ref: { route: 'repairs', id: r.id }, sortKey: 0,
    });
  }
  return out;
};

export const warrantyAlerts: AlertRule = ({ records, now }) => {
  const ending = (records.warranties ?? []).filter((w: Rec) => coverLive(w as Warranty, now) && coverDaysLeft(w as Warranty, now) <= ENDING_SOON_DAYS);
  if (!ending.length) return [];
  return [{
    id: 'warranty:ending', kind: 'warranty', severity: 'low', at: Math.min(...ending.map((w) => coverEnd(w as Warranty))),
    title: String(ending.length), meta: '', ref: { route: 'warranty' }, sortKey: 3,
  }];
};
