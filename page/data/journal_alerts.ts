/*
 * Alerts: what needs the staff's attention, computed on the fly from the
 * shop's records (nothing is stored but each user's read mark). Each module
 * brings its own rules in its registry entry; this file holds what they
 * share: the alert's shape, the input every rule reads, the showing order
 * and the read marks.
 */
import type { Rec } from './adapter';
import { emit as busEmit } from './bus';
import { now as clockNow } from './clock';
import { localStore } from './storage';

/** What an alert is about, named by the rule that raises it ("bench", "stale", "shift"…). */
export type AlertKind = string;
export type AlertSeverity = 'high' | 'medium' | 'low';

export interface Alert {
  id: string;
  kind: AlertKind;
  severity: AlertSeverity;
  at: number;
  title: string;
  meta: string;
  /** What to open: a route and, where there is one, the record. */
  ref: { route: string; id?: string };
  sortKey: number;
}

export interface AlertRecords {
  items?: Rec[];
  units?: Rec[];
  repairs?: Rec[];
  instalments?: Rec[];
  warranties?: Rec[];
  customers?: Rec[];
  drawerCloses?: Rec[];
}

/** Switches of the module table by id; a module not named counts as on. */
export type AlertModules = Readonly<Record<string, boolean | undefined>>;

export interface AlertSettings { staleDays?: number; dueSoonDays?: number; lateHighDays?: number; lowStockAlerts?: boolean }

export const DAY_MS = 86_400_000;
export const NOTIF_CURSOR_PREFIX = 'vorn-notif-cursor:';


/** Whether a record is present and not voided. */
export const live = (r: Rec | null | undefined): r is Rec => !!r && (r.voidedAt === null || r.voidedAt === undefined);
/** A stored value as a number: numbers and numeric text count, anything else is 0. */
export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
/** Whole days in a span, never negative. */
export const days = (ms: number): number => Math.max(0, Math.floor(ms / DAY_MS));

function addMonths(t: number, months: number): number {
  const d = new Date(t);
  const day = d.getDate();
  const target = new Date(d.getFullYear(), d.getMonth() + months, 1, d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
  const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
  target.setDate(Math.min(day, last));
  return target.getTime();
}

/** End of a warranty: the stored end, else start + days, else start + calendar months, else start. */
export function coverEnd(w: Rec): number {
  const stored = Number(w.endsAt);
  if (w.endsAt !== null && w.endsAt !== undefined && Number.isFinite(stored) && stored > 0) return stored;
  const start = num(w.startAt);
  if (num(w.days) > 0) return start + num(w.days) * DAY_MS;
  if (num(w.months) > 0) return addMonths(start, num(w.months));
  return start;
}

/** The business day before the one `now` falls in. */
export function previousBusinessDay(now: number, businessDay: (t: number) => string): string {
  const [y, m, d] = businessDay(now).split('-').map(Number) as [number, number, number];
  const prev = new Date(Date.UTC(y, m - 1, d - 1));
  return `${prev.getUTCFullYear()}-${String(prev.getUTCMonth() + 1).padStart(2, '0')}-${String(prev.getUTCDate()).padStart(2, '0')}`;
}

export interface AlertDeps { businessDay?: (t: number) => string }

/** What one module's alert rule reads: the records, the time, the shop's alert settings with defaults filled. */
export interface AlertInput {
  records: AlertRecords;
  now: number;
  settings: Required<AlertSettings>;
  businessDay: (t: number) => string;
  /** Whether a module of the module table is on (a rule may also look at another module's switch). */
  active: (module: string) => boolean;
}

/** The settings with their defaults, as every rule reads them. */
export function alertSettings(s: AlertSettings = {}): Required<AlertSettings> {
  return { staleDays: s.staleDays ?? 60, dueSoonDays: s.dueSoonDays ?? 7, lateHighDays: s.lateHighDays ?? 30, lowStockAlerts: s.lowStockAlerts !== false };
}

/** One module's alerts over the shop's records (pure). */
export type AlertRule = (input: AlertInput) => Alert[];

/** The shop's alerts in showing order: by sort key, then newest first, then as the rules gave them. */
export function sortAlerts(list: readonly Alert[]): Alert[] {
  return list
    .map((a, i) => ({ a, i }))
    .sort((x, y) => x.a.sortKey - y.a.sortKey || y.a.at - x.a.at || x.i - y.i)
    .map((x) => x.a);
}

function cursorOf(userId: string): number {
  try {
    return Number(localStore().getItem(NOTIF_CURSOR_PREFIX + userId)) || 0;
  } catch {
    return 0;
  }
}

/** Alerts newer than the user's read mark. */
export function unreadCount(alerts: readonly Alert[], userId: string | null | undefined): number {
  if (!userId) return 0;
  const cursor = cursorOf(userId);
  return alerts.filter((a) => a.at > cursor).length;
}

/** Moves the user's read mark to `at` (default now). */
export function markRead(userId: string, at: number = clockNow(), emit: (t: string, p: unknown) => void = busEmit): number {
  localStore().setItem(NOTIF_CURSOR_PREFIX + userId, String(at));
  emit('notifications', { userId, at });
  return at;
}
