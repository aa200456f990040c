/*
 * The report on an A4 sheet through the printing module: the same figures
 * the screen shows, written out as label and value rows, with "owner only"
 * where the screen says it and nothing of a section the user does not see.
 */
import type { A4Report, A4ReportSection } from '../../print';
import { iso, money, textsOf } from '../../kit/text';
import { ACCOUNTING_TEXTS, rowTone } from '../accounting';
import { printDocument, type PrintState } from '../printing';
import { periodBounds, periodLabel } from './period';
import { percent1, type Section, type SectionState } from './rules';
import type { ReportData } from './service';
import { REPORT_TEXTS } from './texts';

const tx = textsOf([...REPORT_TEXTS, ...ACCOUNTING_TEXTS]);

export function reportA4(d: ReportData, states: Readonly<Record<Section, SectionState>>): A4Report {
  const h = d.headline;
  const owner = tx('deny.ownerOnly');
  const head: A4ReportSection = {
    title: tx('report.title'),
    rows: [
      { label: tx('report.sales'), value: money(h.sales) },
      { label: tx('report.invoices'), value: iso(h.invoices) },
      { label: tx('report.units'), value: iso(h.devices) },
      ...(states.margin === 'hidden' ? [] : [{ label: tx('report.margin'), value: states.margin === 'show' ? money(h.margin) : owner }]),
      ...(states.spend === 'hidden' ? [] : [{ label: tx('report.spend'), value: states.spend === 'show' ? money(h.expenses) : owner }]),
    ],
  };
  const sections: A4ReportSection[] = [head];
  if (d.books && states.books === 'show') {
    sections.push({
      title: tx('acct.title'),
      rows: d.books.lines.map((l) => {
        const tone = rowTone(l);
        return { label: tx('acct.' + l.row), value: money(l.amount), tone: tone === 'negative' || tone === 'derived' ? tone : 'plain' };
      }),
    });
  }
  if (states.byStaff !== 'hidden') {
    sections.push({
      title: tx('report.byStaff'),
      rows: states.byStaff === 'show' ? d.byStaff.map((b) => ({ label: b.label, value: money(b.value) })) : [{ label: owner, value: '' }],
    });
  }
  sections.push({ title: tx('report.byModel'), rows: d.byModel.map((b) => ({ label: b.label, value: iso(b.count) })) });
  if (d.bench && states.bench === 'show') {
    const b = d.bench;
    sections.push({
      title: tx('report.bench'),
      rows: [
        { label: tx('report.bench.revenue'), value: money(b.revenue) },
        { label: tx('report.bench.parts'), value: money(b.parts), tone: 'negative' },
        { label: tx('report.margin'), value: money(b.margin), tone: 'derived' },
        { label: tx('report.bench.jobs'), value: iso(b.jobs) },
        { label: tx('report.reopen', { rate: percent1(b.reopenRate) }), value: `${iso(b.reopened)}/${iso(b.jobs)}` },
      ],
    });
  }
  if (d.stale.length && states.stale === 'show') {
    sections.push({
      title: tx('report.stale'),
      rows: d.stale.map(({ unit, age }) => ({
        label: [unit.modelName, unit.storage].filter(Boolean).join(' · ') + ' …' + String(unit.imei ?? '').slice(-6),
        value: tx('report.staleAge', { n: iso(age) }),
      })),
    });
  }
  sections.push({
    title: tx('report.chart'), wide: true,
    rows: d.days.filter((x) => x.sales !== 0 || x.before !== 0).map((x) => ({
      label: iso(x.day), value: money(x.sales) + (d.before ? ' · ' + money(x.before) : ''),
    })),
  });
  return { title: tx('report.title'), period: periodLabel(d.period), sections, more: (n) => tx('report.staleMore', { n: iso(n) }) };
}

export function printReportA4(d: ReportData, states: Readonly<Record<Section, SectionState>>): Promise<PrintState> {
  const { from, to } = periodBounds(d.period);
  return printDocument({ kind: 'reportA4', report: reportA4(d, states), from, to }) as Promise<PrintState>;
}
