/*
 * The repair ticket the customer takes home: what it carries (job number,
 * device, problem, estimate, promised date, checklist) as plain data the
 * printing module draws, never the unlock code. Until a printer is handed
 * over, printing answers false and the sheet says the printer is not ready.
 */
import type { RepairJob } from './types';
import { normaliseChecks, num } from './rules';

/** The ticket's data; the shape the roll printer's repair-ticket layout reads. */
export interface RepairTicket {
  /** The job's id, for the print's journal entry. */
  id: string;
  no: string;
  day?: string;
  at?: number;
  deviceName: string;
  imei?: string | null;
  customerName: string;
  customerPhone?: string | null;
  fault: string;
  estimate?: number | null;
  promisedAt?: number | null;
  technicianName?: string | null;
  checks?: Record<string, boolean>;
  warrantyDays?: number;
}

export function repairTicket(job: RepairJob): RepairTicket {
  return {
    id: job.id, no: String(job.no ?? ''), day: job.day, at: num(job.at) || undefined, deviceName: String(job.deviceName ?? ''),
    imei: job.imei ?? null, customerName: String(job.customerName ?? ''), customerPhone: job.customerPhone ?? null,
    fault: String(job.fault ?? ''), estimate: num(job.estimate) || null, promisedAt: num(job.promisedAt) || null,
    technicianName: job.technicianName ?? null, checks: normaliseChecks(job.checks), warrantyDays: num(job.warrantyDays),
  };
}

export type RepairTicketPrinter = (ticket: RepairTicket) => Promise<boolean>;

let printer: RepairTicketPrinter | null = null;

/** The printing module hands over how it prints a ticket (null takes it back). */
export function setRepairTicketPrinter(p: RepairTicketPrinter | null): void {
  printer = p;
}

export function canPrintRepairTicket(): boolean {
  return printer !== null;
}

/** Prints the job's ticket; false when no printer is there or printing failed. */
export async function printRepairTicket(job: RepairJob): Promise<boolean> {
  if (!printer) return false;
  try {
    return (await printer(repairTicket(job))) === true;
  } catch {
    return false;
  }
}
