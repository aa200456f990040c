/*
 * Shapes of the drawer: ledger movements, shifts, drawer closes, expenses,
 * cash-box moves and the phone snapshot. Money is whole dinars everywhere;
 * a movement's `amount` is already signed, so summing amounts gives cash.
 */

import type { Movement, MovementKind } from '../../data/ledger';
import type { ShiftSummary } from './summary';

export type { Movement, MovementKind };

/** What a posting asks the ledger to write; the ledger signs and numbers it. */
export interface PostingInput {
  kind: MovementKind;
  /** As given; the ledger applies the kind's sign. */
  amount: number;
  refId: string | null;
  note: string;
}

/** The ledger screen's filters: business days (both ends included), kind and user. */
export interface LedgerDayFilter {
  day?: string;
  from?: string;
  to?: string;
  kind?: string;
  user?: string;
}

export type ShiftState = 'open' | 'closed';

export interface Shift {
  id: string;
  siteId?: string;
  state: ShiftState;
  openedAt: number;
  day: string;
  openedBy: string;
  openedByName: string;
  float: number;
  note: string;
  closedAt?: number | null;
  closedBy?: string | null;
  counted?: number | null;
  expected?: number | null;
  variance?: number | null;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export interface NonCashLine { method: string; amount: number }

/** A parked sale as the shift needs to see it (the sales module owns the full cart). */
export interface ParkedTab {
  id: string;
  lines: unknown[];
  customer?: { name?: string | null } | null;
  openedBy?: string | null;
  openedByName?: string | null;
  openedShiftId?: string | null;
  approvalId?: string | null;
  transferredFrom?: string | null;
  [k: string]: unknown;
}

/** How a parked tab is named when a close or handover is refused over it. */
export interface TabSummary { id: string; lines: number; customer: string | null; openedByName: string | null }

export interface DrawerClose {
  id: string;
  shiftId: string;
  day: string;
  at: number;
  openedAt: number;
  closedAt: number;
  openedBy: string;
  closedBy: string;
  closedByName: string;
  float: number;
  expected: number;
  counted: number;
  diff: number;
  opens: number;
  movements: number;
  denominations: Denominations | null;
  note: string;
  nonCash: NonCashLine[];
  /** What the shift did (older closes lack it). */
  summary?: ShiftSummary;
  /** Cash left in the drawer for the next shift, and the rest of the count taken out (older closes lack them). */
  floatLeft?: number;
  takenOut?: number;
  unreconciled: number;
  approvalId: string | null;
  voidedAt?: number | null;
  [k: string]: unknown;
}

/**
 * A banknote count: note key to how many. IQD notes are keyed by their
 * value ("50000"); dollar notes by "usd" + value ("usd100"), worth the
 * shop's dollar rate each.
 */
export type Denominations = Record<string, number>;

export const COST_CATEGORIES = ['rent', 'power', 'salary', 'tools', 'transport', 'other'] as const;
export type CostCategory = (typeof COST_CATEGORIES)[number];

export interface Cost {
  id: string;
  at: number;
  day: string;
  category: CostCategory;
  categoryName: string;
  amount: number;
  note: string;
  fromDrawer: boolean;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export type BankDir = 'in' | 'out';

export interface BankMove {
  id: string;
  at: number;
  day: string;
  /** "in": drawer to cash box; "out": cash box to drawer. */
  dir: BankDir;
  amount: number;
  note: string;
  voidedAt?: number | null;
  [k: string]: unknown;
}

export interface PhoneSnapshot {
  shopName: string;
  day: string;
  salesToday: number;
  invoicesToday: number;
  drawer: number;
  debt: number;
  unitsInStock: number;
  repairsReady: number;
  at: number;
}

/** Totals of the ledger over a set of movements. */
export interface ExpectedCash {
  expected: number;
  movements: number;
  float: number;
  opens: number;
  count: number;
}

/** A document whose ledger movement is missing. */
export interface LedgerGap {
  collection: string;
  id: string;
  no: string | null;
  at: number;
  day: string;
  kind: MovementKind;
  amount: number;
  note: string;
}

export interface LedgerMismatch {
  collection: string;
  id: string;
  no: string | null;
  kind: MovementKind;
  /** The amounts as compared: absolute, or signed for "adjust". */
  ledger: number;
  document: number;
}

export interface LedgerCheck {
  gaps: LedgerGap[];
  mismatched: LedgerMismatch[];
  skippedVoided: { collection: string; id: string; no: string | null; kind: MovementKind }[];
  unplaceable: { collection: string; id: string; no: string | null; kind: MovementKind }[];
  /**
   * Gaps inside a shift that is closed: its count already took the missing
   * cash in as an "over" (or short) adjustment, so booking the document now
   * would count it twice. They are reported, never replayed.
   */
  inClosedShift: LedgerGap[];
  checked: number;
  days: string[];
  delta: number;
  clean: boolean;
}
