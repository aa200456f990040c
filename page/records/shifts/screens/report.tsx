/*
 * The drawer-close report: closes of the chosen period by business day,
 * newest first, with the shortfall and the days that were short.
 */
import { useState } from 'preact/hooks';
import { amount, dateTimeText } from '../../../kit/format';
import { Seg, Table, type Column } from '../../../kit';
import { money } from '../../../kit/text';
import { shifts } from '../index';
import { canPrintCloseReport, closeReportDocument, printCloseReport } from '../print';
import { REPORT_PERIODS, type CloseReportRow, type ReportPeriod } from '../rules';
import { tx } from '../tx';
import { useLoaded } from './common';

export function ReportView() {
  const [period, setPeriod] = useState<ReportPeriod>('today');
  const [note, setNote] = useState<string | null>(null);
  const [report] = useLoaded(['drawerCloses'], () => shifts.closeReport(period), [period]);
  const columns: Column<CloseReportRow>[] = [
    { id: 'day', label: tx('shift.report.day'), cell: (r) => dateTimeText(r.closedAt), num: true },
    { id: 'who', label: tx('shift.report.who'), cell: (r) => r.closedByName || '—' },
    { id: 'expected', label: tx('shift.expected'), cell: (r) => amount(r.expected), num: true },
    { id: 'counted', label: tx('shift.counted'), cell: (r) => amount(r.counted), num: true },
    { id: 'diff', label: tx('shift.variance'), cell: (r) => <span class={r.diff < 0 ? 'sh-neg' : r.diff > 0 ? 'sh-warn-t' : 'sh-pos'}>{amount(r.diff)}</span>, num: true },
    { id: 'status', label: tx('shift.report.status'), cell: (r) => <span class={'sh-status ' + r.status}>{tx('shift.result.' + r.status)}</span> },
  ];
  const print = async () => {
    if (!report) return;
    const ok = await printCloseReport(closeReportDocument(report, tx));
    setNote(tx(ok ? 'shift.report.printed' : 'shift.report.printOff'));
  };
  return (
    <div class="section sh-report" data-testid="report-view">
      <div class="row">
        <Seg value={period} onChange={(p) => { setPeriod(p); setNote(null); }} label={tx('shift.report.title')}
          options={REPORT_PERIODS.map((p) => ({ value: p, label: tx('shift.report.' + p), testId: 'period-' + p }))} />
        <span class="grow" />
        <button type="button" class="btn" data-testid="report-print" disabled={!canPrintCloseReport()} title={canPrintCloseReport() ? undefined : tx('shift.report.printOff')}
          onClick={print}>{tx('shift.report.print')}</button>
        {note ? <span class="muted" role="status">{note}</span> : null}
      </div>
      {report ? (
        <div class="sh-figures" data-testid="report-totals">
          <div class="sh-figure"><span class="l">{tx('shift.report.closes')}</span><span class="v">{amount(report.closes)}</span></div>
          <div class={'sh-figure' + (report.shortfall > 0 ? ' bad' : '')}><span class="l">{tx('shift.report.shortfall')}</span><span class="v">{money(report.shortfall)}</span></div>
          <div class="sh-figure"><span class="l">{tx('shift.report.shortDays')}</span><span class="v">{amount(report.shortDays)}</span></div>
        </div>
      ) : null}
      <Table columns={columns} rows={report?.rows ?? []} rowKey={(r) => r.id} empty={tx('shift.report.none')} testId="report-table" />
    </div>
  );
}
