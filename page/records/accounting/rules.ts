/*
 * The accountant's summary of a period and its spreadsheet export, as pure
 * rules over records already read: invoices, returns, expenses, the drawer's
 * movements and the customers.
 *
 * Signs: every row that takes money away is negative (refunds, the cost of
 * goods, expenses, cash out), so gross = sales + refunds + cogs and
 * net = gross + expenses read as plain sums. The drawer stores outflows
 * already negative; cash out is minus the sum of their sizes, so a movement
 * written with either sign counts once and the same way.
 *
 * One rule for a line's quantity, here and in the report's margin: a line
 * with no quantity is one piece (a device line is one device), so its cost
 * is counted once rather than dropped.
 */
import type { Rec } from '../../data/adapter';
import { isLive, num } from '../../data/record';
import type { CsvValue } from '../../kit/csv';
import { csvText } from '../../kit/csv';
import { costFromDrawer, invoiceCashValue } from '../shifts';

/** A line's quantity: as stored, or 1 when it has none. */
export function lineQty(line: Rec | null | undefined): number {
  const q = line?.qty;
  if (q === undefined || q === null || q === '') return 1;
  return num(q, 1);
}

/** What a line cost the shop: cost × quantity. */
export function lineCost(line: Rec | null | undefined): number {
  return num(line?.cost) * lineQty(line);
}

const linesOf = (inv: Rec): Rec[] => (Array.isArray(inv.lines) ? inv.lines.filter((l: unknown) => !!l && typeof l === 'object') : []);

/** The cost of an invoice's goods, rounded once to whole dinars. */
export function invoiceCost(inv: Rec): number {
  return Math.round(linesOf(inv).reduce((s, l) => s + lineCost(l), 0));
}

/** An invoice with a line whose cost is not above 0: its profit shows higher than it is. */
export function unpriced(inv: Rec): boolean {
  return linesOf(inv).some((l) => !(num(l.cost) > 0));
}

export const BOOK_ROWS = ['sales', 'refunds', 'cogs', 'gross', 'expenses', 'net', 'cashIn', 'cashOut', 'debt'] as const;
export type BookRow = (typeof BOOK_ROWS)[number];

export interface BookLine {
  row: BookRow;
  amount: number;
  /** Documents behind it; null for a row derived from others. */
  docs: number | null;
  /** Only `cogs`: invoices with a line without a cost above 0. */
  unpriced?: number;
}

export const CASH_IN_KINDS: ReadonlySet<string> = new Set(['sale', 'debtIn', 'deposit']);
export const CASH_OUT_KINDS: ReadonlySet<string> = new Set(['refund', 'payout', 'expense', 'withdraw']);

export interface BooksInput {
  from: string;
  to: string;
  invoices: readonly Rec[];
  returns: readonly Rec[];
  expenses: readonly Rec[];
  movements: readonly Rec[];
  customers: readonly Rec[];
  /** The business day of a time, for records that carry no day. */
  dayOf: (at: number) => string;
}

/** A record's day: its own, else the business day of its time. */
function dayOfRecord(r: Rec, dayOf: (at: number) => string): string {
  if (typeof r.day === 'string' && r.day) return r.day;
  const at = num(r.at);
  return at > 0 ? dayOf(at) : '';
}

/** The live records of the period, from `from` to `to` (as texts, both included). */
export function within<T extends Rec>(list: readonly T[], from: string, to: string, dayOf: (at: number) => string): T[] {
  return list.filter((r) => {
    if (!isLive(r)) return false;
    const d = dayOfRecord(r, dayOf);
    return from <= d && d <= to;
  });
}

const sum = (list: readonly Rec[], f: (r: Rec) => number): number => list.reduce((s, r) => s + f(r), 0);

/** Money out as a negative amount; nothing out is 0, never -0 (which a screen would show as "-0"). */
const out = (n: number): number => (n === 0 ? 0 : -n);

/** The rows of the summary, in order. */
export function books(input: BooksInput): BookLine[] {
  const { from, to, dayOf } = input;
  const inv = within(input.invoices, from, to, dayOf);
  const ret = within(input.returns, from, to, dayOf);
  const exp = within(input.expenses, from, to, dayOf);
  // Movements are never voided; they belong to the day they were written on.
  const movs = input.movements.filter((m) => {
    const d = dayOfRecord(m, dayOf);
    return from <= d && d <= to;
  });
  const sales = Math.round(sum(inv, (r) => num(r.total)));
  const refunds = out(Math.round(sum(ret, (r) => num(r.amount))));
  const cogs = out(sum(inv, invoiceCost));
  const gross = sales + refunds + cogs;
  const expenses = out(Math.round(sum(exp, (r) => num(r.amount))));
  const ins = movs.filter((m) => CASH_IN_KINDS.has(String(m.kind)));
  const outs = movs.filter((m) => CASH_OUT_KINDS.has(String(m.kind)));
  const owing = input.customers.filter((c) => isLive(c) && num(c.debt) > 0);
  return [
    { row: 'sales', amount: sales, docs: inv.length },
    { row: 'refunds', amount: refunds, docs: ret.length },
    { row: 'cogs', amount: cogs, docs: inv.length, unpriced: inv.filter(unpriced).length },
    { row: 'gross', amount: gross, docs: null },
    { row: 'expenses', amount: expenses, docs: exp.length },
    { row: 'net', amount: gross + expenses, docs: null },
    { row: 'cashIn', amount: Math.round(sum(ins, (m) => Math.abs(num(m.amount)))), docs: ins.length },
    { row: 'cashOut', amount: out(Math.round(sum(outs, (m) => Math.abs(num(m.amount))))), docs: outs.length },
    { row: 'debt', amount: Math.round(sum(owing, (c) => num(c.debt))), docs: owing.length },
  ];
}

/** How a summary row is drawn: a balance (what customers owe), a derived total, money out, or plain. */
export function rowTone(l: BookLine): 'balance' | 'derived' | 'negative' | 'plain' {
  if (l.row === 'debt') return 'balance';
  if (l.docs === null) return 'derived';
  return l.amount < 0 ? 'negative' : 'plain';
}

export type DocKind = 'sale' | 'refund' | 'expense';

export interface BookDoc {
  kind: DocKind;
  day: string;
  no: string;
  party: string;
  amount: number;
  cash: number;
  cost: number;
}

/** The period's documents for the export, sorted by day (sales, then refunds, then expenses within a day). */
export function bookDocuments(input: Pick<BooksInput, 'from' | 'to' | 'invoices' | 'returns' | 'expenses' | 'dayOf'>): BookDoc[] {
  const { from, to, dayOf } = input;
  const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
  const docs: BookDoc[] = [
    ...within(input.invoices, from, to, dayOf).map((r): BookDoc => ({
      kind: 'sale', day: dayOfRecord(r, dayOf), no: text(r.no), party: text(r.customerName),
      amount: Math.round(num(r.total)), cash: invoiceCashValue(r), cost: invoiceCost(r),
    })),
    ...within(input.returns, from, to, dayOf).map((r): BookDoc => ({
      kind: 'refund', day: dayOfRecord(r, dayOf), no: text(r.no), party: text(r.customerName),
      amount: out(Math.round(num(r.amount))), cash: out(Math.round(num(r.cashAmount))), cost: 0,
    })),
    ...within(input.expenses, from, to, dayOf).map((r): BookDoc => ({
      kind: 'expense', day: dayOfRecord(r, dayOf), no: text(r.no) || text(r.id), party: text(r.note),
      amount: out(Math.round(num(r.amount))), cash: costFromDrawer(r) ? out(Math.round(num(r.amount))) : 0, cost: 0,
    })),
  ];
  // A stable sort keeps each kind's own order within a day.
  return docs.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
}

/** The words of the export, in the language it is made in. */
export type BooksText = (key: string) => string;

export const BOOKS_COLUMNS = ['day', 'kind', 'no', 'party', 'amount', 'cash', 'cost'] as const;

/**
 * The export as CSV text: a header, one line per summary row, an empty line,
 * then the documents. Amounts stay numbers (a refund is -50000), texts are
 * guarded against running as formulas.
 */
export function booksCsv(lines: readonly BookLine[], docs: readonly BookDoc[], from: string, tr: BooksText): string {
  const rows: CsvValue[][] = [
    BOOKS_COLUMNS.map((c) => tr('acct.col.' + c)),
    ...lines.map((l): CsvValue[] => [from, tr('acct.summary'), tr('acct.' + l.row), null, l.amount, null, null]),
    [],
    ...docs.map((d): CsvValue[] => [d.day, tr('acct.kind.' + d.kind), d.no, d.party, d.amount, d.cash, d.cost]),
  ];
  return csvText(rows);
}

/** The file's name: the shop's name made safe (else "shop"), cut to 40, then the period. */
export function booksFileName(shopName: string | null | undefined, from: string, to: string): string {
  const base = String(shopName ?? '').trim() || 'shop';
  const safe = base.replace(/[^\p{L}\p{N}_-]+/gu, '-').slice(0, 40);
  return `${safe}-${from}_${to}.csv`;
}
