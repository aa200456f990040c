/*
 * The drawer-close report as a printable document: plain figures and the
 * words to print beside them, in the language of the moment. The printing
 * module draws it; until one is registered, printing answers that no
 * printer is there, and the screen says so.
 */
import type { CloseReport } from './rules';
import type { DrawerClose } from './types';

export interface CloseReportDocument {
  kind: 'drawerCloseReport';
  title: string;
  period: string;
  from: string;
  to: string;
  totals: { label: string; value: number; money: boolean }[];
  columns: { day: string; who: string; expected: string; counted: string; diff: string; status: string };
  rows: { day: string; closedAt: number; who: string; expected: number; counted: number; diff: number; status: string }[];
  unit: string;
}

export type Text = (key: string, params?: Record<string, unknown> | null) => string;

export function closeReportDocument(r: CloseReport, text: Text): CloseReportDocument {
  return {
    kind: 'drawerCloseReport',
    title: text('shift.report.title'),
    period: text('shift.report.' + r.period),
    from: r.from,
    to: r.to,
    totals: [
      { label: text('shift.report.closes'), value: r.closes, money: false },
      { label: text('shift.report.shortfall'), value: r.shortfall, money: true },
      { label: text('shift.report.shortDays'), value: r.shortDays, money: false },
    ],
    columns: {
      day: text('shift.report.day'), who: text('shift.report.who'), expected: text('shift.expected'),
      counted: text('shift.counted'), diff: text('shift.variance'), status: text('shift.report.status'),
    },
    rows: r.rows.map((x) => ({
      day: x.day, closedAt: x.closedAt, who: x.closedByName, expected: x.expected, counted: x.counted, diff: x.diff,
      status: text('shift.result.' + x.status),
    })),
    unit: text('money.unit'),
  };
}

export type CloseReportPrinter = (doc: CloseReportDocument) => Promise<boolean>;

let printer: CloseReportPrinter | null = null;

/** The printing module hands over how it prints the report (null takes it back). */
export function setCloseReportPrinter(p: CloseReportPrinter | null): void {
  printer = p;
}

export function canPrintCloseReport(): boolean {
  return printer !== null;
}

/** Prints the report; false when no printer is registered or printing failed. */
export async function printCloseReport(doc: CloseReportDocument): Promise<boolean> {
  if (!printer) return false;
  try {
    return (await printer(doc)) === true;
  } catch {
    return false;
  }
}

/**
 * One drawer close printed as its slip right after the count (the record
 * itself is the slip's data: float, expected, counted, difference, openings,
 * movements, non-cash takings).
 */
export type DrawerClosePrinter = (close: DrawerClose) => Promise<boolean>;

let closePrinter: DrawerClosePrinter | null = null;

/** The printing module hands over how it prints a close's slip (null takes it back). */
export function setDrawerClosePrinter(p: DrawerClosePrinter | null): void {
  closePrinter = p;
}

export function canPrintDrawerClose(): boolean {
  return closePrinter !== null;
}

/** Prints a close's slip; false when no printer is registered or printing failed. */
export async function printDrawerClose(close: DrawerClose): Promise<boolean> {
  if (!closePrinter) return false;
  try {
    return (await closePrinter(close)) === true;
  } catch {
    return false;
  }
}
