/*
 * The stock alerts: units standing unsold too long (the five oldest by name,
 * the rest summed) and goods at or under their reorder level. Parts are a
 * bench matter, so their alerts follow the bench switch. The catalogue's
 * entry (module.ts) carries them.
 */
import { days, live, num, type Alert, type AlertRule } from '../../data/journal_alerts';
import { lowStockSeverity, stockLevel } from './rules';
import { textsOf } from '../../kit/text';
import { CATALOGUE_ROWS } from './texts';
import type { Item } from './types';

const STALE_SHOWN = 5;
// Said in the language of the screen that shows the alerts, which computes them when it opens.
const tx = textsOf(CATALOGUE_ROWS);

export const staleAlerts: AlertRule = ({ records, now, settings }) => {
  const out: Alert[] = [];
  const stale = (records.units ?? [])
    .filter((u) => live(u) && u.status === 'stock' && num(u.receivedAt) > 0 && days(now - num(u.receivedAt)) >= settings.staleDays)
    .sort((a, b) => num(a.receivedAt) - num(b.receivedAt));
  for (const u of stale.slice(0, STALE_SHOWN)) {
    out.push({
      id: 'stale:' + u.id, kind: 'stale', severity: 'medium', at: num(u.receivedAt),
      title: `${u.modelName ?? ''} · ${days(now - num(u.receivedAt))}`, meta: `${num(u.cost)} · ${u.imei ?? ''}`,
      ref: { route: 'units', id: u.id }, sortKey: 2,
    });
  }
  if (stale.length > STALE_SHOWN) {
    const rest = stale.slice(STALE_SHOWN);
    out.push({
      id: 'stale:more', kind: 'stale', severity: 'medium', at: num(rest[0]!.receivedAt),
      title: String(rest.length), meta: String(rest.reduce((s, u) => s + num(u.cost), 0)),
      ref: { route: 'units' }, sortKey: 3,
    });
  }
  return out;
};

export const lowStockAlerts: AlertRule = ({ records, settings, active }) => {
  if (!settings.lowStockAlerts) return [];
  const out: Alert[] = [];
  for (const it of (records.items ?? []).filter(live)) {
    const part = it.kind === 'part';
    if (part && !active('bench')) continue;
    const level = stockLevel(it as Item);
    if (!level) continue;
    const out0 = level === 'out';
    out.push({
      id: 'stock:' + it.id, kind: 'stock', severity: lowStockSeverity(String(it.kind), level),
      at: num(it.updatedAt) || num(it.createdAt),
      title: `${it.name ?? ''} ${tx(out0 ? 'cat.alert.out' : 'cat.alert.low')}`, meta: `${num(it.qty)} / ${num(it.reorderAt)}`,
      ref: { route: part ? 'repairs/parts' : 'items', id: it.id }, sortKey: out0 ? 1 : 2,
    });
  }
  return out;
};
