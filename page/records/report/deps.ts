/* The report's reads over the page's store, ledger and clock. */
import type { Rec } from '../../data/adapter';
import { businessDay, now } from '../../data/clock';
import { io } from '../../data/io';
import { ledger } from '../../data/ledger';
import type { ReportDeps } from './service';

export function pageReportDeps(): ReportDeps {
  return {
    list: (c, q) => io.list(c, q),
    movements: async () => (await ledger.list()) as unknown as Rec[],
    now,
    businessDay: (at) => businessDay(at),
  };
}
