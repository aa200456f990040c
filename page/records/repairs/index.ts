/*
 * The bench's and the warranties' public face: what the sale, the IMEI
 * trace, reports and the printing module may use. The sale needs two
 * things: closing a job sold as a repair line, and issuing a warranty per
 * unit line; both are plain functions over the page's service.
 */
import type { BatchOp } from '../../data/adapter';
import type { ActionContext } from '../../data/stamp';
import { repairsService, type CloseResult, type IssueInput } from './service';
import type { Warranty } from './types';

/**
 * Closes a job the customer takes back (a sale's repair line): the job must
 * be ready (or refused/unrepairable), `final` is the price charged (the
 * estimate when left out), and a discount over the user's
 * `repairDiscountMax` files an approval request and still closes. Throws
 * "REPAIR_STATE:<from>->collected" for any other state, "FORBIDDEN:repairClose"
 * without the right, "REPAIR_UNPAID" for a price no live sale of the job paid.
 */
export function closeRepair(
  input: { jobId: string; final?: number; reason?: string; saleId?: string | null; saleNo?: string | null },
  ctx: ActionContext,
): Promise<CloseResult> {
  return repairsService().jobs.close(input.jobId, { final: input.final, reason: input.reason, saleId: input.saleId, saleNo: input.saleNo }, ctx);
}

/** The batch operation that closes a ready job sold as a sale's repair line (see the service). */
export function repairSaleOps(input: { jobId: string; final: number; saleId: string; saleNo: string; at: number }, ctx: ActionContext): Promise<BatchOp[]> {
  return repairsService().jobs.saleOps(input, ctx);
}

/** After the sale's batch: the close's journal entry, its discount request, the unlock code forgotten. */
export function repairSold(input: { jobId: string }, ctx: ActionContext): Promise<CloseResult> {
  return repairsService().jobs.saleClosed(input, ctx);
}

/**
 * Issues a warranty: null when `months` is 0; the existing record when one
 * for the same IMEI, source and `refId` is on file (so issuing twice for
 * one sale line gives one warranty). Needs `warrantyIssue`.
 */
export function issueWarranty(input: IssueInput, ctx: ActionContext): Promise<Warranty | null> {
  return repairsService().warranties.issue(input, ctx);
}

export {
  createRepairsService, repairsService, useRepairsService,
  type RepairsService, type RepairsDeps, type CloseInput, type CloseResult, type IssueInput, type ClaimResult,
} from './service';
export {
  STATES, CHECKS, TRANSITIONS, CLOSABLE_FROM, transitionKey, stateOf, isOpenJob, isOpenState, closeFigures,
  repairWindowCovers, repairWindows, coverEnd, coverLive, coverDaysLeft, coverEndingSoon, addMonths, sourceOf,
  partsCost, jobRevenue, readyJobs, overdueJobs, reopenRate, perTechnician,
  type TechnicianRow,
} from './rules';
export { repairTicket, setRepairTicketPrinter, canPrintRepairTicket, printRepairTicket, type RepairTicket, type RepairTicketPrinter } from './ticket';
export type { RepairJob, RepairState, Warranty, WarrantySource, Claim, ClaimState, Cover, PartUsed, Checks, CheckId } from './types';
