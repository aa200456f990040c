/*
 * What the alerts screen, the top bar and the home tile show: the shop's
 * alerts over its records, the time they are reckoned at, and how many the
 * signed-in user has not seen yet.
 *
 * Alerts are reckoned at the time of the shop's own latest activity, not the
 * wall clock: a shop opened after a week closed (or the demo shop, whose
 * records stop on a fixed day) would otherwise see every repair late and
 * every unit stale at once. The screen goes by the latest unit status or
 * repair; the count on home and the top bar by the latest sale, else the
 * latest customer visit.
 */
import { signal } from '@preact/signals';
import type { Adapter, Rec } from '../data/adapter';
import { subscribe } from '../data/bus';
import { now as clockNow } from '../data/clock';
import { activeAdapter } from '../data/io';
import { markRead, num, unreadCount, type Alert, type AlertRecords } from '../data/journal_alerts';
import { shopAlerts } from './alerts';
import { currentSwitches } from './gate';
import { readSettings } from '../data/settings';
import { t } from '../kit/text';
import { signedInId } from '../records/staff';

const READS = ['items', 'units', 'repairs', 'instalments', 'warranties', 'customers', 'drawerCloses'] as const;

export async function loadAlertRecords(adapter: Adapter = activeAdapter()): Promise<AlertRecords> {
  const out: AlertRecords = {};
  for (const c of READS) out[c] = await adapter.list(c);
  return out;
}

const latest = (list: readonly Rec[] | undefined, field: string): number =>
  (list ?? []).reduce((m, r) => Math.max(m, num(r[field])), 0);

/** The screen's reference time: the latest unit status or repair, else now. */
export function screenReference(records: AlertRecords, now: number): number {
  const t = Math.max(latest(records.units, 'statusAt'), latest(records.repairs, 'at'), latest(records.repairs, 'createdAt'));
  return t > 0 ? t : now;
}

/** The count's reference time: the latest sale, else the latest customer visit, else now. */
export function countReference(invoices: readonly Rec[], customers: readonly Rec[] | undefined, now: number): number {
  const sale = Math.max(latest(invoices, 'at'), latest(invoices, 'createdAt'));
  if (sale > 0) return sale;
  const visit = latest(customers, 'lastAt');
  return visit > 0 ? visit : now;
}

function alertsAt(records: AlertRecords, at: number): Alert[] {
  const s = readSettings();
  const settings = { staleDays: s.staleDays, dueSoonDays: s.dueSoonDays, lateHighDays: s.lateHighDays, lowStockAlerts: s.lowStockAlerts };
  return shopAlerts(records, at, currentSwitches(), settings);
}

/** The alerts screen's list and its reference time. */
export async function screenAlerts(deps: { adapter?: Adapter; now?: () => number } = {}): Promise<{ alerts: Alert[]; at: number }> {
  const records = await loadAlertRecords(deps.adapter);
  const at = screenReference(records, (deps.now ?? clockNow)());
  return { alerts: alertsAt(records, at), at };
}

/** How many of the shop's alerts `userId` has not seen. */
export async function countUnread(userId: string | null, deps: { adapter?: Adapter; now?: () => number } = {}): Promise<number> {
  if (!userId) return 0;
  const adapter = deps.adapter ?? activeAdapter();
  const records = await loadAlertRecords(adapter);
  const at = countReference(await adapter.list('invoices'), records.customers, (deps.now ?? clockNow)());
  return unreadCount(alertsAt(records, at), userId);
}

/**
 * Opening the screen marks what it shows as read: the mark goes to the
 * newest alert shown (or the reference time, when later), so an alert raised
 * after this moment still counts as new.
 */
export function markShown(userId: string, alerts: readonly Alert[], at: number): number {
  const newest = alerts.reduce((m, a) => Math.max(m, a.at), 0);
  return markRead(userId, Math.max(newest, at));
}

/** The signed-in user's unread count, for the top bar and the home tile. */
export const unread = signal(0);

let asked = 0;

/** Counts again for `userId`; a slower answer to an older question is dropped. */
export async function refreshUnread(userId: string | null): Promise<number> {
  const mine = ++asked;
  let n = 0;
  try {
    n = await countUnread(userId);
  } catch {
    n = 0; // no count rather than a broken bar
  }
  if (mine === asked) unread.value = n;
  return n;
}

/** The frame's own figures on home tiles: the alerts tile says how many are new. */
export function frameFigure(routeId: string): (() => Promise<{ text: string; warn?: boolean } | null>) | undefined {
  if (routeId !== 'notifications') return undefined;
  return async () => {
    const n = await refreshUnread(signedInId.value);
    return n > 0 ? { text: t('notif.unread', { n }), warn: true } : null;
  };
}

/** Keeps the count fresh: on a read mark, and whenever `who` changes. Returns the unsubscribe. */
export function followUnread(who: () => string | null): () => void {
  void refreshUnread(who());
  return subscribe('notifications', () => void refreshUnread(who()));
}
