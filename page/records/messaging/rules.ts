/*
 * Who the reminder sheet's tabs list, and in which order: repairs ready to
 * collect (longest waiting first), instalments late or due within 7 days
 * (latest first, then soonest due), and warranties ending within 30 days
 * (soonest first). A row names the person from the record, else the
 * customer on file; its number is the record's phone, else the customer's,
 * read as the debt sheet reads numbers. Pure: the service loads the records.
 */
import type { Rec } from '../../data/adapter';
import { amountDueNow, waNumberLoose, type Plan } from '../customers';
import { coverDaysLeft, coverEnd, coverLive, readyJobs, type Cover, type RepairJob } from '../repairs';
import type { MessageRow } from './types';

const DAY = 86_400_000;
/** Instalments due within this many days are reminded with the late ones. */
export const INSTALMENT_SOON_DAYS = 7;
/** Warranties ending within this many days are listed. */
export const WARRANTY_ENDING_DAYS = 30;

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');
const isLive = (r: { voidedAt?: unknown }): boolean => r.voidedAt === null || r.voidedAt === undefined;

/** The person a record names: its own name and phone, else the customer's on file. */
function person(r: { customerId?: unknown; customerName?: unknown; customerPhone?: unknown }, customers: ReadonlyMap<string, Rec>): { name: string; phone: string } {
  const c = typeof r.customerId === 'string' ? customers.get(r.customerId) : undefined;
  return { name: text(r.customerName) || text(c?.name), phone: text(r.customerPhone) || text(c?.phone) };
}

function row(base: Omit<MessageRow, 'number' | 'name' | 'phone'>, who: { name: string; phone: string }): MessageRow {
  return { ...base, name: who.name, phone: who.phone, number: waNumberLoose(who.phone) };
}

/** Repairs ready to collect, the longest waiting first. */
export function readyRows(jobs: readonly RepairJob[], customers: ReadonlyMap<string, Rec>): MessageRow[] {
  return readyJobs(jobs)
    .map((j) => row({ id: String(j.id), tab: 'ready', key: 'msg.ready', about: text(j.deviceName), amount: Number(j.estimate) || 0, days: 0,
      at: Number(j.readyAt ?? j.stateAt) || 0 }, person(j, customers)))
    .sort((a, b) => a.at - b.at);
}

/** Instalments late, or due within `soonDays`: what each plan asks now; the latest first, then the soonest due. */
export function instalmentRows(plans: readonly Plan[], customers: ReadonlyMap<string, Rec>, now: number, soonDays = INSTALMENT_SOON_DAYS): MessageRow[] {
  const out: MessageRow[] = [];
  for (const p of plans) {
    if (!isLive(p) || (p as { closedAt?: unknown }).closedAt) continue;
    const due = amountDueNow(p, now);
    if (!due || (due.late === 0 && due.dueAt > now + soonDays * DAY)) continue;
    out.push(row({ id: String(p.id), tab: 'instalments', key: due.late > 0 ? 'msg.instalmentLate' : 'msg.instalmentDue', about: text(p.no),
      amount: due.amount, days: due.late, at: due.dueAt }, person(p, customers)));
  }
  return out.sort((a, b) => b.days - a.days || a.at - b.at);
}

/** Warranties still running that end within `withinDays`, the soonest first. */
export function warrantyRows(covers: readonly Cover[], customers: ReadonlyMap<string, Rec>, now: number, withinDays = WARRANTY_ENDING_DAYS): MessageRow[] {
  return covers
    .filter((w) => coverLive(w, now) && coverDaysLeft(w, now) <= withinDays)
    .map((w) => row({ id: String(w.id), tab: 'warranties', key: 'msg.warrantyEnding', about: text(w.deviceName), amount: 0,
      days: coverDaysLeft(w, now), at: coverEnd(w) }, person(w as Cover & { customerPhone?: unknown }, customers)))
    .sort((a, b) => a.at - b.at);
}
