/*
 * The bench's and the warranties' rules, without I/O: the job state machine
 * and the right each move needs, the intake checklist, quotes and close
 * figures, the reopen window, cover arithmetic (calendar months with month
 * ends, day windows), the covers ending soon and the bench figures. The
 * service and the screens both read these tables, so what the sheet offers
 * and what the service allows cannot drift apart.
 */
import type { Rec } from '../../data/adapter';
import { addMonths, DAY, foldDigits, isLive, num, readWhole } from '../../data/record';
import type { CheckId, Checks, Cover, PartUsed, RepairJob, RepairState, Warranty, WarrantySource } from './types';
import { RepairError } from './types';

// The record layer's rules, under the names this module's callers know.
export { addMonths, DAY, isLive, num };
export const DEFAULT_RETURN_DAYS = 30;
export const ENDING_SOON_DAYS = 30;
/** A ready device waiting this many days is shown in the warning colour. */
export const READY_WAIT_WARN_DAYS = 3;


// ------------------------------------------------------------------ states

export interface StateRow { state: RepairState; open: boolean; order: number; label: string }

export const STATES: readonly StateRow[] = [
  { state: 'received', open: true, order: 1, label: 'repair.state.received' },
  { state: 'diagnosed', open: true, order: 2, label: 'repair.state.diagnosed' },
  { state: 'waiting', open: true, order: 3, label: 'repair.state.waiting' },
  { state: 'working', open: true, order: 4, label: 'repair.state.working' },
  { state: 'ready', open: true, order: 5, label: 'repair.state.ready' },
  { state: 'collected', open: false, order: 6, label: 'repair.state.collected' },
  { state: 'refused', open: false, order: 7, label: 'repair.state.refused' },
  { state: 'unrepairable', open: false, order: 8, label: 'repair.state.unrepairable' },
];
const STATE_BY_ID = new Map(STATES.map((s) => [s.state, s]));

/** Older records spell waiting for parts out. */
const STATE_ALIASES: Readonly<Record<string, RepairState>> = { waitingParts: 'waiting' };

/** The job's state in today's spelling, or the stored text when it is no known state. */
export function stateOf(job: { state?: unknown }): RepairState | string {
  const s = String(job.state ?? '');
  return STATE_ALIASES[s] ?? s;
}

export function isKnownState(s: string): s is RepairState {
  return STATE_BY_ID.has(s as RepairState);
}

export function isOpenState(s: string): boolean {
  return STATE_BY_ID.get((STATE_ALIASES[s] ?? s) as RepairState)?.open === true;
}

export const isOpenJob = (job: { state?: unknown; voidedAt?: unknown }): boolean => isLive(job) && isOpenState(stateOf(job));

/** Every move the bench may make, and the right it needs. */
export const TRANSITIONS: Readonly<Record<RepairState, Partial<Record<RepairState, string>>>> = {
  received: { diagnosed: 'repairDiagnose', waiting: 'repairDiagnose', working: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
  diagnosed: { waiting: 'repairDiagnose', working: 'repairDiagnose', ready: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
  waiting: { working: 'repairDiagnose', diagnosed: 'repairDiagnose', unrepairable: 'repairDiagnose', refused: 'repairClose' },
  working: { ready: 'repairDiagnose', waiting: 'repairDiagnose', unrepairable: 'repairDiagnose' },
  ready: { working: 'repairDiagnose', collected: 'repairClose' },
  refused: { collected: 'repairClose' },
  unrepairable: { collected: 'repairClose', refused: 'repairClose' },
  collected: {},
};

/** The right a move needs; fails with REPAIR_STATE (carrying `from` and `to`) when the move is not in the table. */
export function transitionKey(from: string, to: string): string {
  if (!isKnownState(to)) throw new RepairError('REPAIR_STATE:' + to, { to });
  const f = STATE_ALIASES[from] ?? from;
  const key = isKnownState(f) ? TRANSITIONS[f][to] : undefined;
  if (!key) throw new RepairError(`REPAIR_STATE:${f}->${to}`, { from: f, to });
  return key;
}

/** States a job may be closed (handed back) from. */
export const CLOSABLE_FROM: readonly RepairState[] = (Object.keys(TRANSITIONS) as RepairState[]).filter((s) => TRANSITIONS[s].collected);

/** Moves the job sheet offers this user: every allowed one but collected, which goes through close. */
export function sheetMoves(job: RepairJob, can: (key: string) => boolean): RepairState[] {
  if (!isLive(job)) return [];
  const from = stateOf(job);
  if (!isKnownState(from)) return [];
  return (Object.entries(TRANSITIONS[from]) as [RepairState, string][])
    .filter(([to, key]) => to !== 'collected' && can(key))
    .sort((a, b) => STATE_BY_ID.get(a[0])!.order - STATE_BY_ID.get(b[0])!.order)
    .map(([to]) => to);
}

// ------------------------------------------------------------------ intake

export interface CheckRow { id: CheckId; label: string; tick: 'good' | 'damage' }

export const CHECKS: readonly CheckRow[] = [
  { id: 'powers', label: 'repair.chk.powers', tick: 'good' },
  { id: 'screen', label: 'repair.chk.screen', tick: 'damage' },
  { id: 'back', label: 'repair.chk.back', tick: 'damage' },
  { id: 'water', label: 'repair.chk.water', tick: 'damage' },
  { id: 'opened', label: 'repair.chk.opened', tick: 'damage' },
  { id: 'sim', label: 'repair.chk.sim', tick: 'good' },
  { id: 'case', label: 'repair.chk.case', tick: 'good' },
];

/** Every check answered true or false; anything not ticked is false. */
export function normaliseChecks(input: unknown): Required<Checks> {
  const src = (input && typeof input === 'object' ? input : {}) as Record<string, unknown>;
  const out = {} as Required<Checks>;
  for (const c of CHECKS) out[c.id] = src[c.id] === true;
  return out;
}

/** Checks whose answer reads as damage at intake (a tick on a damage row, no tick on "powers on"). */
export function damageChecks(checks: Checks): CheckId[] {
  return CHECKS.filter((c) => (c.tick === 'damage' ? checks[c.id] === true : c.id === 'powers' && checks[c.id] === false)).map((c) => c.id);
}

/** Digits typed in any script, as ASCII digits (other characters dropped). */
export function digitsOf(v: unknown): string {
  return foldDigits(String(v ?? '')).replace(/\D/g, '');
}

/** A whole, non-negative amount of dinars, or the error code. */
export function wholeAmount(v: unknown, code = 'REPAIR_AMOUNT'): number {
  if (v === null || v === undefined || v === '') return 0;
  const n = readWhole(v);
  if (n === null || Number.isNaN(n) || n < 0) throw new RepairError(code);
  return n;
}

export interface IntakeInput {
  imei?: unknown;
  deviceName?: unknown;
  customerId?: string | null;
  customerName?: unknown;
  customerPhone?: unknown;
  fault?: unknown;
  passcode?: unknown;
  estimate?: unknown;
  promisedDays?: unknown;
  warrantyDays?: unknown;
  checks?: unknown;
  reopenedFrom?: string | null;
}

export interface IntakeFields {
  imei: string | null;
  deviceName: string;
  customerName: string;
  customerPhone: string;
  fault: string;
  passcode: string;
  estimate: number;
  promisedDays: number;
  warrantyDays: number;
  checks: Required<Checks>;
}

const clean = (v: unknown): string => (typeof v === 'string' ? v.trim().replace(/\s+/g, ' ') : '');

/**
 * The intake form read and checked: device, customer name and phone, and
 * the fault are required (in that order of complaint); amounts and day
 * counts are whole and not negative. `deviceFallback` is the linked unit's
 * name, used when the form leaves the device empty.
 */
export function readIntake(input: IntakeInput, defaultReturnDays: number, deviceFallback = ''): IntakeFields {
  const imei = digitsOf(input.imei);
  const deviceName = clean(input.deviceName) || deviceFallback;
  if (!deviceName) throw new RepairError('REPAIR_DEVICE_REQUIRED');
  const customerName = clean(input.customerName);
  if (!customerName) throw new RepairError('REPAIR_CUSTOMER_REQUIRED');
  const customerPhone = digitsOf(input.customerPhone);
  if (!customerPhone) throw new RepairError('REPAIR_PHONE_REQUIRED');
  const fault = clean(input.fault);
  if (!fault) throw new RepairError('REPAIR_FAULT_REQUIRED');
  const warranty = input.warrantyDays === undefined || input.warrantyDays === null || input.warrantyDays === ''
    ? defaultReturnDays : wholeAmount(input.warrantyDays, 'REPAIR_DAYS');
  return {
    imei: imei || null,
    deviceName,
    customerName,
    customerPhone,
    fault,
    passcode: typeof input.passcode === 'string' ? input.passcode.trim() : '',
    estimate: wholeAmount(input.estimate),
    promisedDays: wholeAmount(input.promisedDays, 'REPAIR_DAYS'),
    warrantyDays: warranty,
    checks: normaliseChecks(input.checks),
  };
}

/** Promised ready time: `days` whole days from now, none when 0. */
export function promisedAt(now: number, days: number): number | null {
  return days > 0 ? now + days * DAY : null;
}

/** The unit's model name and storage, as the intake form proposes the device. */
export function unitDeviceName(unit: { modelName?: unknown; storage?: unknown } | null | undefined): string {
  if (!unit) return '';
  return [clean(unit.modelName), clean(unit.storage)].filter(Boolean).join(' ');
}

// ------------------------------------------------------------------ quote, close, reopen

export interface QuoteInput { estimate?: unknown; labour?: unknown; diagnosis?: unknown }

/** The quote's patch: only what was given. */
export function quotePatch(q: QuoteInput): Partial<Pick<RepairJob, 'estimate' | 'labour' | 'diagnosis'>> {
  const patch: Partial<Pick<RepairJob, 'estimate' | 'labour' | 'diagnosis'>> = {};
  if (q.estimate !== undefined && q.estimate !== null && q.estimate !== '') patch.estimate = wholeAmount(q.estimate);
  if (q.labour !== undefined && q.labour !== null && q.labour !== '') patch.labour = wholeAmount(q.labour);
  if (typeof q.diagnosis === 'string') patch.diagnosis = q.diagnosis.trim();
  return patch;
}

export interface CloseFigures { quoted: number; final: number; discount: number }

/**
 * What a close books. A repaired device (closed from ready) is measured
 * against its quote; a device handed back unrepaired (refused or
 * unrepairable) had no repair to discount, so its quote does not stand.
 */
export function closeFigures(job: Pick<RepairJob, 'estimate' | 'state'>, finalPrice: number): CloseFigures {
  const repaired = stateOf(job) === 'ready';
  const quoted = repaired ? num(job.estimate) : finalPrice;
  return { quoted, final: finalPrice, discount: Math.max(0, quoted - finalPrice) };
}

/** Whether a collected job's return window still covers it at `now` (the last millisecond included). */
export function repairWindowCovers(job: Pick<RepairJob, 'warrantyDays' | 'collectedAt'>, now: number): boolean {
  const days = num(job.warrantyDays);
  const at = num(job.collectedAt);
  return days > 0 && at > 0 && now <= at + days * DAY;
}

// ------------------------------------------------------------------ cover arithmetic

/** Cover length in days (repair return windows) — 0 for month-based records. */
const daysOf = (w: Pick<Warranty, 'days'>): number => num(w.days);

/** The end of a cover: start + days when it counts days, else start + calendar months, else the start. */
export function coverEnd(w: Pick<Warranty, 'startAt' | 'months' | 'days'>): number {
  const start = num(w.startAt);
  if (daysOf(w) > 0) return start + daysOf(w) * DAY;
  if (num(w.months) > 0) return addMonths(start, num(w.months));
  return start;
}

/** Not voided, with a length, and `now` not after its end. */
export function coverLive(w: Cover, now: number): boolean {
  return isLive(w) && (num(w.months) > 0 || daysOf(w) > 0) && now <= coverEnd(w);
}

/** Whole days to the end, rounded up, never below 0. */
export function coverDaysLeft(w: Cover, now: number): number {
  return Math.max(0, Math.ceil((coverEnd(w) - now) / DAY));
}

/**
 * A live cover is ending soon when its days left are within the window; a
 * day-based one (a 30-day return window) only in its last third, so a short
 * window is not "ending soon" from the day it starts.
 */
export function coverEndingSoon(w: Cover, now: number, windowDays = ENDING_SOON_DAYS): boolean {
  if (!coverLive(w, now)) return false;
  const limit = daysOf(w) > 0 ? Math.min(windowDays, Math.ceil(daysOf(w) / 3)) : windowDays;
  return coverDaysLeft(w, now) <= limit;
}

/** What the intake form says of a device the shop knows by its IMEI. */
export type IntakeKnown =
  | { kind: 'stock'; name: string }
  | { kind: 'sold'; name: string; soldAt: number | null; soldNo: string | null; cover: { endsAt: number; daysLeft: number; source: WarrantySource } | null; endedAt: number | null };

/**
 * A unit the shop still holds is "in the shop's stock"; one the shop sold
 * came back from a customer, and the counter must see that and whether its
 * warranty still runs (the longest-running live cover), or when the last one
 * ended. Anything else (returned, lost, a unit never seen) says nothing.
 */
export function intakeKnown(unit: { status?: unknown; modelName?: unknown; storage?: unknown; soldAt?: unknown; soldNo?: unknown; statusRefNo?: unknown } | null | undefined,
  covers: readonly Cover[], now: number): IntakeKnown | null {
  if (!unit) return null;
  const name = unitDeviceName(unit);
  if (unit.status === 'stock') return { kind: 'stock', name };
  if (unit.status !== 'sold') return null;
  const live = covers.filter((w) => coverLive(w, now)).sort((a, b) => coverEnd(b) - coverEnd(a))[0];
  const ended = covers.filter((w) => isLive(w) && !coverLive(w, now) && (num(w.months) > 0 || daysOf(w) > 0)).map(coverEnd);
  const soldNo = clean(unit.soldNo) || clean(unit.statusRefNo) || null;
  return {
    kind: 'sold', name, soldAt: num(unit.soldAt) > 0 ? num(unit.soldAt) : null, soldNo,
    cover: live ? { endsAt: coverEnd(live), daysLeft: coverDaysLeft(live, now), source: sourceOf(live) } : null,
    endedAt: live || ended.length === 0 ? null : Math.max(...ended),
  };
}

const SOURCES: readonly WarrantySource[] = ['shop', 'company', 'repair'];

/** A known source, else "shop" (older records carry none). */
export function sourceOf(w: { source?: unknown }): WarrantySource {
  return SOURCES.includes(w.source as WarrantySource) ? (w.source as WarrantySource) : 'shop';
}

/** The document a warranty came from (older records name the invoice instead). */
export function refOf(w: Rec): { id: string | null; no: string | null } {
  return {
    id: (w.refId ?? w.invoiceId ?? w.repairId ?? null) as string | null,
    no: (w.refNo ?? w.invoiceNo ?? null) as string | null,
  };
}

/** The return windows of collected jobs, made on the fly (never stored). */
export function repairWindows(jobs: readonly RepairJob[]): Warranty[] {
  const out: Warranty[] = [];
  for (const j of jobs) {
    if (!isLive(j) || !(num(j.collectedAt) > 0) || !(num(j.warrantyDays) > 0)) continue;
    out.push({
      id: 'rw-' + j.id, derived: true, source: 'repair', repairId: j.id,
      imei: j.imei ?? null, unitId: j.unitId ?? null, deviceName: j.deviceName ?? '',
      customerId: j.customerId ?? null, customerName: j.customerName ?? '',
      refId: j.id, refNo: j.no ?? null, startAt: num(j.collectedAt), days: num(j.warrantyDays), months: 0,
      parts: Array.isArray(j.parts) ? j.parts : [], claims: [], note: '', voidedAt: null,
    } as Warranty);
  }
  return out;
}

// ------------------------------------------------------------------ bench figures

export const partsCost = (job: Pick<RepairJob, 'parts'>): number =>
  (Array.isArray(job.parts) ? job.parts : []).reduce((s: number, p: PartUsed) => s + num(p.cost) * num(p.qty), 0);

export const jobRevenue = (job: RepairJob): number => (stateOf(job) === 'collected' ? num(job.final) : num(job.estimate));

export const readyJobs = (jobs: readonly RepairJob[]): RepairJob[] => jobs.filter((j) => isLive(j) && stateOf(j) === 'ready');

export const overdueJobs = (jobs: readonly RepairJob[], now: number): RepairJob[] =>
  jobs.filter((j) => isOpenJob(j) && stateOf(j) !== 'ready' && num(j.promisedAt) > 0 && num(j.promisedAt) < now);

/** Among collected jobs not voided, the share that were reopened from another (0 when none). */
export function reopenRate(jobs: readonly RepairJob[]): number {
  const done = jobs.filter((j) => isLive(j) && stateOf(j) === 'collected');
  return done.length ? done.filter((j) => !!j.reopenedFrom).length / done.length : 0;
}

export interface TechnicianRow { name: string; jobs: number; revenue: number; parts: number; margin: number; reopenRate: number }

/** Per technician (by name), largest margin first. */
export function perTechnician(jobs: readonly RepairJob[]): TechnicianRow[] {
  const groups = new Map<string, RepairJob[]>();
  for (const j of jobs) {
    if (!isLive(j)) continue;
    const name = String(j.technicianName ?? '');
    groups.set(name, [...(groups.get(name) ?? []), j]);
  }
  return [...groups].map(([name, list]) => {
    const revenue = list.reduce((s, j) => s + jobRevenue(j), 0);
    const parts = list.reduce((s, j) => s + partsCost(j), 0);
    return { name, jobs: list.length, revenue, parts, margin: revenue - parts, reopenRate: reopenRate(list) };
  }).sort((a, b) => b.margin - a.margin || a.name.localeCompare(b.name));
}

// ------------------------------------------------------------------ the repairs list

export type JobTab = 'open' | 'ready' | 'all';

/** Ready first, then the other open jobs, then closed ones; each oldest state change first. */
export function orderJobs(jobs: readonly RepairJob[]): RepairJob[] {
  const rank = (j: RepairJob) => (stateOf(j) === 'ready' ? 0 : isOpenState(stateOf(j)) ? 1 : 2);
  return [...jobs].sort((a, b) => rank(a) - rank(b) || (num(a.stateAt) || num(a.at)) - (num(b.stateAt) || num(b.at)));
}

export function jobsOfTab(jobs: readonly RepairJob[], tab: JobTab): RepairJob[] {
  const live = jobs.filter(isLive);
  if (tab === 'ready') return live.filter((j) => stateOf(j) === 'ready');
  if (tab === 'open') return live.filter((j) => isOpenState(stateOf(j)));
  return live;
}

/** The list's "now": the later of the clock and the newest intake or state change (a demo shop lives in its own time). */
export function referenceTime(jobs: readonly RepairJob[], now: number): number {
  let t = now;
  for (const j of jobs) t = Math.max(t, num(j.at), num(j.stateAt));
  return t;
}

/** Whole days the job has waited in its state. */
export function waitingDays(job: RepairJob, ref: number): number {
  const since = num(job.stateAt) || num(job.at);
  return Math.max(0, Math.floor((ref - since) / DAY));
}

/** A ready job waiting three days or more, or an open job past its promised time. */
export function waitingWarns(job: RepairJob, ref: number): boolean {
  const s = stateOf(job);
  if (s === 'ready') return waitingDays(job, ref) >= READY_WAIT_WARN_DAYS;
  return isOpenState(s) && num(job.promisedAt) > 0 && num(job.promisedAt) < ref;
}

// ------------------------------------------------------------------ the warranties list

export type CoverTab = 'live' | 'ending' | 'claims' | 'all';

export function coversOfTab(covers: readonly Cover[], tab: CoverTab, now: number): Cover[] {
  const live = covers.filter(isLive);
  const bySoonest = (a: Cover, b: Cover) => coverEnd(a) - coverEnd(b);
  if (tab === 'live') return live.filter((w) => coverLive(w, now)).sort(bySoonest);
  if (tab === 'ending') return live.filter((w) => coverEndingSoon(w, now)).sort(bySoonest);
  const newest = (a: Cover, b: Cover) => num(b.startAt) - num(a.startAt);
  if (tab === 'claims') return live.filter((w) => Array.isArray(w.claims) && w.claims.length > 0).sort(newest);
  return [...live].sort(newest);
}

/** Six or more digits search the IMEI; anything else the customer, device, reference and part names. */
export function coverMatches(w: Cover, query: string, fold: (s: string) => string = (s) => s.toLowerCase()): boolean {
  const q = query.trim();
  if (!q) return true;
  const d = digitsOf(q);
  if (d.length >= 6 && d.length === q.replace(/[\s-]/g, '').length) return String(w.imei ?? '').includes(d);
  const hay = [w.customerName, w.deviceName, refOf(w).no, ...(w.parts ?? []).map((p) => p.name)].map((s) => fold(String(s ?? ''))).join(' ');
  return hay.includes(fold(q));
}
