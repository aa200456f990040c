/*
 * A document's records, its journal entries and its drawer movements in one
 * store transaction. The journal and the ledger work out the key-value
 * writes that append their entries (segments, then anchors) while holding
 * their queues, the writes ride in the document's batch, and only once the
 * batch committed do the two logs move on in memory. A till that dies at
 * any point leaves the whole document with its cash and journal, or none.
 *
 * The journal is always taken before the ledger, so two documents never
 * wait on each other's queue.
 */
import type { Adapter, BatchOp } from './adapter';
import { journal as pageJournal, type AppendInput, type JournalEntry } from './journal';
import { ledger as pageLedger, type Movement, type MovementInput } from './ledger';

type Writes = Array<[string, unknown]>;

export interface BatchLogs {
  journal: { within<T>(inputs: AppendInput[], store: (writes: Writes, entries: JournalEntry[]) => Promise<T>): Promise<T> };
  ledger: { within<T>(inputs: MovementInput[], store: (writes: Writes, movements: Movement[]) => Promise<T>): Promise<T> };
}

export interface LoggedBatch {
  ops: BatchOp[];
  journal?: AppendInput[];
  ledger?: MovementInput[];
}

export interface LoggedResult {
  /** One result per operation of `ops`. */
  results: unknown[];
  entries: JournalEntry[];
  movements: Movement[];
}

/** The page's own journal and ledger. */
export const PAGE_LOGS: BatchLogs = { journal: pageJournal, ledger: pageLedger };

/**
 * Writes `ops` with the journal entries and drawer movements in one batch.
 * While training the logs add nothing (they count for nothing then).
 */
export function batchWithLogs(io: Pick<Adapter, 'batch'>, batch: LoggedBatch, logs: BatchLogs = PAGE_LOGS): Promise<LoggedResult> {
  return logs.journal.within(batch.journal ?? [], (jw, entries) =>
    logs.ledger.within(batch.ledger ?? [], async (lw, movements) => {
      const kv: BatchOp[] = [...jw, ...lw].map(([key, value]) => ({ op: 'dataWrite', key, value }));
      const out = await io.batch(kv.length ? [...batch.ops, ...kv] : batch.ops);
      return { results: out.slice(0, batch.ops.length), entries, movements };
    }),
  );
}
