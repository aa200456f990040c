/*
 * The shift and drawer module's public face. Other modules (sales,
 * customers' money received and given, purchases, trade-ins) use only what
 * is exported here:
 *
 *   shifts            the page's shift service (open, close, handover, ...).
 *   postDocument      posts the cash a newly written document moved; for
 *                     modules that write documents in a batch instead of
 *                     through a collection service.
 *   postVoid          posts the reversal of a voided document.
 *   currentShiftId    the open shift's id for stamps (null when none).
 *   requireOpenShift  fails with NO_OPEN_SHIFT when no shift is open; sales
 *                     call it before taking cash.
 *   postingsOnCreate / postingsOnVoid / invoiceCashValue
 *                     the pure posting rules, to preview or test against.
 *
 * `installShifts` (run once by the frame through module.ts) puts the ledger
 * postings on the collection services, the shift boot step in the data
 * layer, and the open shift's id in every stamp. Importing installs nothing.
 */
import type { Rec } from '../../data/adapter';
import { shellChannel } from '../../data/bridge';
import { emit } from '../../data/bus';
import { businessDay, now } from '../../data/clock';
import { hooks, setHooks } from '../../data/hooks';
import { activeAdapter, io, isTraining } from '../../data/io';
import { approvals } from '../../data/journal_approvals';
import { ledger } from '../../data/ledger';
import { persist } from '../../data/persist';
import { services } from '../../data/services';
import type { ActionContext } from '../../data/stamp';
import { DEFAULT_SETTINGS, readSettings, storedSettings } from '../../data/settings';
import { lang } from '../../kit/text';
import { can, checkSignIn, getUser, limit, needsApproval, setShiftProvider, type User } from '../staff';
import { installPostings } from './postings';
import { codeError, openTabs } from './rules';
import { createShiftsService, type PinCheck, type ShiftsService } from './service';
import { SHIFT_TEXTS } from './texts';
import type { Movement, ParkedTab } from './types';

export * from './types';
export {
  NOTES, USD_NOTES, POSTING_COLLECTIONS, REPORT_PERIODS, postingsOnCreate, postingsOnVoid, invoiceCashValue, costFromDrawer,
  tenderValue, nonCashTakings, signedAmount, countTotal, variance, varianceKind, cashBoxBalance, closeReport,
  type CloseReport, type CloseReportRow, type ReportPeriod, type VarianceKind,
} from './rules';
export type { ShiftsService, CloseInput, CloseResult, HandoverInput, OpenInput, ShiftStatus, PublishResult } from './service';
export { SHIFT_TEXTS, SHIFT_TEXT_ROWS } from './texts';
export {
  closeReportDocument, printCloseReport, setCloseReportPrinter, canPrintCloseReport,
  printDrawerClose, setDrawerClosePrinter, canPrintDrawerClose,
  type CloseReportDocument, type CloseReportPrinter, type DrawerClosePrinter,
} from './print';

const PARKED_KEY = 'parkedTabs';

/** Parked sales as stored by the sales screen; anything malformed reads as none. */
async function loadTabs(): Promise<{ tabs: ParkedTab[]; activeId: string | null }> {
  const v = (await persist.get(PARKED_KEY)) as { tabs?: unknown; activeId?: unknown } | null;
  const list = v && Array.isArray(v.tabs) ? v.tabs : [];
  const ok = list.every((t) => t && typeof t === 'object' && typeof (t as ParkedTab).id === 'string' && Array.isArray((t as ParkedTab).lines));
  const tabs = ok ? (list as ParkedTab[]) : [];
  const activeId = typeof v?.activeId === 'string' && tabs.some((t) => t.id === v.activeId) ? v.activeId : tabs[0]?.id ?? null;
  return { tabs, activeId };
}

async function saveTabs(tabs: ParkedTab[], activeId: string | null): Promise<void> {
  await persist.set(PARKED_KEY, { tabs, activeId });
  emit('parkedTabs', { op: 'update' });
}

/** The shop settings these screens and services read (the frame owns the record). */
export function shopSettings(): { shopName: string; usdRate: number; seedMode?: string } {
  const s = readSettings();
  const rate = Number(s.usdRate);
  return {
    ...s,
    // Sample data is what the seed said; the record's default is no proof of it.
    seedMode: storedSettings().seedMode,
    usdRate: Number.isFinite(rate) && rate > 0 ? rate : DEFAULT_SETTINGS.usdRate,
  };
}

async function checkPin(user: { id: string }, pin: string, at: number): Promise<PinCheck> {
  const res = await checkSignIn(getUser(user.id), pin, at);
  if (res.ok) return { ok: true, user: res.user };
  return res.remainingMs === undefined ? { ok: false, reason: res.reason } : { ok: false, reason: res.reason, remainingMs: res.remainingMs };
}

export const shifts: ShiftsService = createShiftsService({
  now,
  businessDay: (at) => businessDay(at),
  ledger,
  records: io,
  services: { drawerCloses: services.drawerCloses, costs: services.costs, bank: services.bank },
  journal: { append: (e) => hooks().append(e as never), within: (entries, store) => hooks().journalWithin(entries as never, store as never) },
  approvals,
  rights: { can: (u, k) => can(u as User | null, k), limit: (u, k) => limit(u as User | null, k), needsApproval: (u, k, a) => needsApproval(u as User | null, k, a) },
  tabs: { load: loadTabs, save: saveTabs },
  users: { get: (id) => getUser(id), checkPin },
  training: isTraining,
  guard: (key) => activeAdapter().guard?.(key),
  sampleData: () => shopSettings().seedMode === 'demo' || activeAdapter().seedInfo()?.mode === 'demo',
  emit,
  // A practice sale opens no real drawer.
  openDrawer: async () => (isTraining() ? null : shellChannel('openDrawer')),
  publish: (s) => shellChannel('remotePublish', s),
  settings: shopSettings,
  categoryLabel: (c) => SHIFT_TEXTS[lang.value === 'ar' ? 'ar' : 'ku']['cost.cat.' + c] ?? c,
});

let installed = false;

/**
 * Wires the drawer into the page: the ledger postings of every document
 * that moves cash, the open shift found at boot, and its id in every stamp.
 * Running it again does nothing.
 */
export function installShifts(): void {
  if (installed) return;
  installed = true;
  installPostings(services as never, shifts);
  setHooks({ startShifts: () => shifts.boot() });
  setShiftProvider(() => shifts.currentId());
}

/** The open shift's id, for stamps. */
export function currentShiftId(): string | null {
  return shifts.currentId();
}

/** Sales take cash only into an open shift's drawer. */
export function requireOpenShift(): string {
  const id = shifts.currentId();
  if (!id) throw codeError('NO_OPEN_SHIFT');
  return id;
}

/**
 * Posts the cash a new document moved. The collection services do this
 * themselves; a module that writes its document in a batch calls this after
 * the batch, with the stored record and the same context.
 */
export function postDocument(collection: string, row: Rec, ctx: ActionContext): Promise<Movement[]> {
  return shifts.postCreated(collection, row, ctx);
}

/** Posts the reversal of a voided document (sales and cash trade-ins). */
export function postVoid(collection: string, voided: Rec, old: Rec, ctx: ActionContext): Promise<Movement[]> {
  return shifts.postVoided(collection, voided, old, ctx);
}

/** Number of parked sales with lines, for screens that warn before a close. */
export async function openParkedCount(): Promise<number> {
  return openTabs((await loadTabs()).tabs).length;
}
