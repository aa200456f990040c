/*
 * The bench's and the warranties' alerts: devices ready and not collected,
 * jobs past their promised date, and cover ending within a month.
 */
import { coverEnd, DAY_MS, days, live, num, type Alert, type AlertRule } from '../../data/journal_alerts';

const READY_TEXT = 'ئامێر ئامادەن و کەس نەیهێناوەتەوە';
const LATE_TEXT = 'لە بەرواری بەڵێندراو تێپەڕیوە';
const WARRANTY_WINDOW_DAYS = 30;

export const benchAlerts: AlertRule = ({ records, now }) => {
  const out: Alert[] = [];
  const repairs = (records.repairs ?? []).filter(live);
  const ready = repairs.filter((r) => r.state === 'ready');
  if (ready.length) {
    const first = Math.min(...ready.map((r) => num(r.readyAt) || num(r.stateAt) || now));
    out.push({
      id: 'bench:ready', kind: 'bench', severity: 'high', at: first,
      title: `${ready.length} ${READY_TEXT}`, meta: String(days(now - first)),
      ref: { route: 'repairs' }, sortKey: 0,
    });
  }
  const openStates = new Set(['received', 'diagnosed', 'waiting', 'working']);
  for (const r of repairs) {
    const promised = num(r.promisedAt);
    if (!openStates.has(String(r.state)) || !(promised > 0) || promised >= now) continue;
    out.push({
      id: 'bench:' + r.id, kind: 'benchLate', severity: 'high', at: promised,
      title: `${r.no ?? r.id} ${LATE_TEXT}`,
      meta: [r.deviceName ?? r.device ?? '', r.customerName ?? '', String(days(now - promised))].join(' · '),
      ref: { route: 'repairs', id: r.id }, sortKey: 0,
    });
  }
  return out;
};

export const warrantyAlerts: AlertRule = ({ records, now }) => {
  const ending = (records.warranties ?? []).filter((w) => {
    if (!live(w) || !(num(w.months) > 0 || num(w.days) > 0)) return false;
    const end = coverEnd(w);
    return now <= end && Math.ceil((end - now) / DAY_MS) <= WARRANTY_WINDOW_DAYS;
  });
  if (!ending.length) return [];
  return [{
    id: 'warranty:ending', kind: 'warranty', severity: 'low', at: Math.min(...ending.map(coverEnd)),
    title: String(ending.length), meta: '', ref: { route: 'warranty' }, sortKey: 3,
  }];
};
