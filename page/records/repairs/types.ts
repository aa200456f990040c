/*
 * The bench's and the warranties' record shapes. Stored records may be
 * older than these shapes (the demo shop's jobs say "waitingParts", its
 * warranties carry `kind` and `invoiceId`), so every reader goes through the
 * rules' normalisers rather than trusting a member's presence.
 */
import type { Rec } from '../../data/adapter';

export type RepairState = 'received' | 'diagnosed' | 'waiting' | 'working' | 'ready' | 'collected' | 'refused' | 'unrepairable';

export type CheckId = 'powers' | 'screen' | 'back' | 'water' | 'opened' | 'sim' | 'case';
export type Checks = Partial<Record<CheckId, boolean>>;

/** One part taken from stock for a job. */
export interface PartUsed {
  itemId: string;
  name: string;
  quality: string;
  qty: number;
  cost: number;
  price: number;
  at: number;
}

export interface RepairJob extends Rec {
  no: string;
  at: number;
  day: string;
  state: RepairState | string;
  stateAt: number | null;
  stateNote: string;
  readyAt: number | null;
  imei: string | null;
  unitId: string | null;
  modelId: string | null;
  deviceName: string;
  customerId: string | null;
  customerName: string;
  customerPhone: string;
  fault: string;
  diagnosis: string;
  checks: Checks;
  /** Always empty in the store: the unlock code stays on this till (see passcodes.ts). */
  passcode: string;
  /** Whether this till holds an unlock code for the job. */
  hasPasscode?: boolean;
  estimate: number;
  labour: number;
  final: number | null;
  discount: number;
  parts: PartUsed[];
  technicianId: string | null;
  technicianName: string | null;
  promisedAt: number | null;
  warrantyDays: number;
  reopenedFrom: string | null;
  collectedAt: number | null;
  collectedDay: string | null;
  approvalId: string | null;
  saleId?: string | null;
  saleNo?: string | null;
}

export type WarrantySource = 'shop' | 'company' | 'repair';
export type ClaimState = 'open' | 'accepted' | 'refused';

export interface Claim {
  id: string;
  at: number;
  day: string;
  fault: string;
  repairId: string | null;
  state: ClaimState;
  wasLive: boolean;
  by: string | null;
  byName: string | null;
  settledAt?: number;
  reason?: string;
  settledBy?: string | null;
  settledByName?: string | null;
}

export interface Warranty extends Rec {
  imei: string | null;
  unitId: string | null;
  source: WarrantySource | string;
  months: number;
  days?: number;
  startAt: number;
  startDay?: string;
  endsAt?: number;
  refId: string | null;
  refNo: string | null;
  purchaseId?: string | null;
  companyId?: string | null;
  customerId: string | null;
  customerName: string;
  deviceName: string;
  note: string;
  claims: Claim[];
  /** Present on the repair return windows made on the fly from collected jobs. */
  derived?: boolean;
  repairId?: string;
  parts?: PartUsed[];
}

/** A cover as the screens and the trace read it: a stored warranty or a derived return window. */
export type Cover = Warranty;

/** A failure whose message is a code (the page's one coded error). */
export { CodedError as RepairError } from '../../data/record';
