/*
 * The shop's alerts: every registered module's rules, each run only while
 * its module is switched on, in the order the notifications screen shows
 * them.
 */
import { businessDay as clockBusinessDay } from '../data/clock';
import {
  alertSettings, sortAlerts, type Alert, type AlertDeps, type AlertModules, type AlertRecords, type AlertSettings,
} from '../data/journal_alerts';
import { MODULE_ENTRIES } from './registry';

/** The shop's alerts, sorted by sort key, then newest first. A module not named in `modules` counts as on. */
export function shopAlerts(records: AlertRecords, now: number, modules: AlertModules = {}, settings: AlertSettings = {}, deps: AlertDeps = {}): Alert[] {
  const active = (m: string) => m === 'core' || modules[m] !== false;
  const input = { records, now, settings: alertSettings(settings), businessDay: deps.businessDay ?? clockBusinessDay, active };
  const out: Alert[] = [];
  for (const entry of MODULE_ENTRIES) {
    if (!entry.alerts || !active(entry.module)) continue;
    for (const rule of entry.alerts) out.push(...rule(input));
  }
  return sortAlerts(out);
}
