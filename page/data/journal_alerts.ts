/*
 * Alerts: what needs the staff's attention, computed on the fly from the
 * shop's records (nothing is stored but each user's read mark).
 *
 * "Yesterday" for the drawer alert is the business day before the current
 * one: the shop's day runs past midnight, and a UTC date would name the
 * wrong day in the early morning (Baghdad is three hours ahead of UTC).
 */
import type { Rec } from './adapter';
import { emit as busEmit } from './bus';
import { businessDay as clockBusinessDay, now as clockNow } from './clock';
import { localStore } from './storage';

export type AlertKind = 'bench' | 'benchLate' | 'instalment' | 'stale' | 'stock' | 'warranty' | 'shift';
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

export interface AlertModules { drawer?: boolean; bench?: boolean; instalments?: boolean; warranty?: boolean }

export interface AlertSettings { staleDays?: number; dueSoonDays?: number; lateHighDays?: number; lowStockAlerts?: boolean }

export const DAY_MS = 86_400_000;
export const NOTIF_CURSOR_PREFIX = 'vorn-notif-cursor:';
const STALE_SHOWN = 5;
const WARRANTY_WINDOW_DAYS = 30;

const READY_TEXT = 'ئامێر ئامادەن و کەس نەیهێناوەتەوە';
const LATE_TEXT = 'لە بەرواری بەڵێندراو تێپەڕیوە';
const OUT_TEXT = 'تەواو بووە';
const LOW_TEXT = 'کەمە';
const DRAWER_TEXT = 'دەخیلەی دوێنێ دانەخراوە';

const live = (r: Rec | null | undefined): r is Rec => !!r && (r.voidedAt === null || r.voidedAt === undefined);
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
const days = (ms: number): number => Math.max(0, Math.floor(ms / DAY_MS));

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

interface Inst { dueAt: number; open: number }

function instalmentsOf(plan: Rec): Inst[] {
  const list = Array.isArray(plan.schedule) ? plan.schedule : [];
  return list.map((i: Rec) => ({ dueAt: num(i?.dueAt), open: num(i?.amount) - num(i?.paid) - num(i?.waived) }));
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
}

/** One module's alerts over the shop's records (pure). */
export type AlertRule = (input: AlertInput) => Alert[];

/** The shop's alerts, sorted by sort key, then newest first. */
export function shopAlerts(records: AlertRecords, now: number, modules: AlertModules = {}, settings: AlertSettings = {}, deps: AlertDeps = {}): Alert[] {
  const on = (m: keyof AlertModules) => modules[m] !== false;
  const staleDays = settings.staleDays ?? 60;
  const dueSoonDays = settings.dueSoonDays ?? 7;
  const lateHighDays = settings.lateHighDays ?? 30;
  const businessDay = deps.businessDay ?? clockBusinessDay;
  const out: Alert[] = [];

  if (on('bench')) {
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
  }

  if (on('instalments')) {
    for (const plan of (records.instalments ?? []).filter(live)) {
      const inst = instalmentsOf(plan);
      const remaining = inst.reduce((s, i) => s + (i.open > 0 ? i.open : 0), 0);
      if (!(remaining > 0)) continue;
      const next = inst.find((i) => i.open > 0);
      if (!next) continue;
      const who = String(plan.customerName ?? plan.customer?.name ?? '');
      if (next.dueAt < now) {
        const late = days(now - next.dueAt);
        if (late > 0) {
          out.push({
            id: 'instal:' + plan.id, kind: 'instalment', severity: late > lateHighDays ? 'high' : 'medium', at: next.dueAt,
            title: `${who} · ${late}`, meta: `${remaining} · ${plan.deviceName ?? plan.imei ?? ''}`,
            ref: { route: 'instalments', id: plan.id }, sortKey: 0,
          });
          continue;
        }
      }
      const left = Math.ceil((next.dueAt - now) / DAY_MS);
      if (left <= dueSoonDays) {
        out.push({
          id: 'instal:' + plan.id, kind: 'instalment', severity: 'low', at: next.dueAt,
          title: `${who} · ${Math.max(0, left)}`, meta: String(next.open),
          ref: { route: 'instalments', id: plan.id }, sortKey: 2,
        });
      }
    }
  }

  const stale = (records.units ?? [])
    .filter((u) => live(u) && u.status === 'stock' && num(u.receivedAt) > 0 && days(now - num(u.receivedAt)) >= staleDays)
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

  if (settings.lowStockAlerts !== false) {
    for (const it of (records.items ?? []).filter(live)) {
      const part = it.kind === 'part';
      if (part && !on('bench')) continue;
      const reorder = num(it.reorderAt);
      const qty = num(it.qty);
      if (!(reorder > 0) || qty > reorder) continue;
      const out0 = qty <= 0;
      out.push({
        id: 'stock:' + it.id, kind: 'stock', severity: out0 ? (part ? 'high' : 'medium') : 'low',
        at: num(it.updatedAt) || num(it.createdAt),
        title: `${it.name ?? ''} ${out0 ? OUT_TEXT : LOW_TEXT}`, meta: `${qty} / ${reorder}`,
        ref: { route: part ? 'repairs/parts' : 'items', id: it.id }, sortKey: out0 ? 1 : 2,
      });
    }
  }

  if (on('warranty')) {
    const ending = (records.warranties ?? []).filter((w) => {
      if (!live(w) || !(num(w.months) > 0 || num(w.days) > 0)) return false;
      const end = coverEnd(w);
      return now <= end && Math.ceil((end - now) / DAY_MS) <= WARRANTY_WINDOW_DAYS;
    });
    if (ending.length) {
      out.push({
        id: 'warranty:ending', kind: 'warranty', severity: 'low', at: Math.min(...ending.map(coverEnd)),
        title: String(ending.length), meta: '', ref: { route: 'warranty' }, sortKey: 3,
      });
    }
  }

  if (on('drawer')) {
    const yesterday = previousBusinessDay(now, businessDay);
    const closed = (records.drawerCloses ?? []).some((d) => live(d) && d.day === yesterday);
    if (!closed) {
      out.push({
        id: 'shift:' + yesterday, kind: 'shift', severity: 'medium', at: now,
        title: DRAWER_TEXT, meta: yesterday, ref: { route: 'shift' }, sortKey: 1,
      });
    }
  }

  return out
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
