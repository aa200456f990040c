/*
 * The report screen: a period (month, day or range, stepped back and forth)
 * and what the shop did in it. It opens on the month of the latest trading
 * day and follows that day as sales come in, until the user picks or steps
 * a period. Each section shows only with its module on; a figure the user
 * may not see reads "owner only" in its place. While the period's records
 * are read, a page of days at a time, a progress mark says how far it is.
 */
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { readSettings } from '../../../data/settings';
import { BarList, ColumnChart, type ColumnBar } from '../../../kit/chart';
import { Seg } from '../../../kit/controls';
import { Figure } from '../../../kit/form';
import { errorText, iso, lang, money, textsOf } from '../../../kit/text';
import { BooksCard } from '../../accounting';
import { can, effectiveUser, moduleOn } from '../../staff';
import { pageReportDeps } from '../deps';
import { isDate, newPeriod, periodBounds, periodLabel, stepPeriod, type Period, type PeriodMode } from '../period';
import { printReportA4 } from '../print';
import { percent1, sectionStates, type SectionState } from '../rules';
import { latestTradingDay, loadReport, readCache, type ReportData } from '../service';
import { REPORT_TEXTS } from '../texts';
import './report.css';

const tx = textsOf(REPORT_TEXTS);

/** Topics whose change can move a figure of the report. */
const TOPICS = ['invoices', 'returns', 'costs', 'repairs', 'units', 'customers', 'ledger', 'modules'];

const dirOf = (): 'rtl' | 'ltr' => (typeof document !== 'undefined' && document.documentElement.dir === 'ltr' ? 'ltr' : 'rtl');

function PeriodBar(props: { period: Period; onChange: (p: Period) => void; onPrint: (() => void) | null }) {
  const p = props.period;
  const pick = (mode: PeriodMode) => props.onChange(newPeriod(mode, p.anchor, true));
  const setRange = (from: string, to: string) => {
    if (isDate(from) && isDate(to)) props.onChange({ mode: 'range', anchor: to, from: from <= to ? from : to, to: from <= to ? to : from, changed: true });
  };
  return (
    <div class="card rp-period" data-testid="report-period">
      <Seg value={p.mode} onChange={pick} label={tx('report.title')} options={[
        { value: 'month', label: tx('report.mode.month'), testId: 'mode-month' },
        { value: 'day', label: tx('report.mode.day'), testId: 'mode-day' },
        { value: 'range', label: tx('report.mode.range'), testId: 'mode-range' },
      ]} />
      <div class="rp-step">
        <button type="button" class="btn" data-testid="period-prev" onClick={() => props.onChange(stepPeriod(p, -1))}>{tx('report.prev')}</button>
        <b class="rp-label" data-testid="period-label" aria-live="polite">{iso(periodLabel(p))}</b>
        <button type="button" class="btn" data-testid="period-next" onClick={() => props.onChange(stepPeriod(p, 1))}>{tx('report.next')}</button>
      </div>
      {p.mode === 'range' ? (
        <div class="rp-range">
          <label>{tx('report.from')} <input class="input" type="date" value={p.from} data-testid="range-from"
            onChange={(e) => setRange((e.target as HTMLInputElement).value, p.to)} /></label>
          <label>{tx('report.to')} <input class="input" type="date" value={p.to} data-testid="range-to"
            onChange={(e) => setRange(p.from, (e.target as HTMLInputElement).value)} /></label>
        </div>
      ) : (
        <input class="input rp-date" type="date" value={p.anchor} aria-label={tx('report.mode.' + p.mode)} data-testid="period-date"
          onChange={(e) => { const v = (e.target as HTMLInputElement).value; if (isDate(v)) props.onChange(newPeriod(p.mode, v, true)); }} />
      )}
      <span class="grow" />
      {props.onPrint ? <button type="button" class="btn" data-testid="report-print" onClick={props.onPrint}>{tx('report.print')}</button> : null}
    </div>
  );
}

/** A headline figure, or "owner only" in its place. */
function Headline(props: { label: string; state: SectionState; value: string; sub?: string; testId: string }) {
  if (props.state === 'hidden') return null;
  return (
    <Figure label={props.label} testId={props.testId}
      value={props.state === 'deny' ? <span class="muted">{tx('deny.ownerOnly')}</span> : (
        <>{props.value}{props.sub ? <small class="rp-sub">{props.sub}</small> : null}</>
      )} />
  );
}

function DaysChart(props: { data: ReportData; showMargin: boolean }) {
  const { data } = props;
  const dir = dirOf();
  const bars: ColumnBar[] = data.days.map((d) => ({
    key: d.day,
    label: data.period.mode === 'day' ? iso(d.day) : String(Number(d.day.slice(8))),
    value: d.sales,
    before: data.before ? d.before : undefined,
    line: props.showMargin ? d.margin : undefined,
    title: tx('report.chart.bar', { day: d.day, sales: money(d.sales), margin: props.showMargin ? money(d.margin) : '—', before: money(d.before) }),
  }));
  return (
    <section class="card rp-card" data-testid="report-chart" aria-labelledby="rp-chart-title">
      <div class="rp-card-head">
        <h2 id="rp-chart-title">{tx('report.chart')}</h2>
        <span class="rp-legend">
          <span class="key now" />{tx('report.chart.now')}
          {data.before ? <><span class="key before" />{tx('report.chart.before')}</> : null}
          {props.showMargin ? <><span class="key line" />{tx('report.chart.margin')}</> : null}
        </span>
      </div>
      <ColumnChart bars={bars} dir={dir} label={tx('report.chart')} testId="chart-days" height={170} />
      <details class="rp-numbers">
        <summary>{tx('report.chart.numbers')}</summary>
        <table class="rp-table" data-testid="chart-numbers">
          <thead><tr>
            <th>{tx('report.col.day')}</th><th>{tx('report.chart.now')}</th>
            {data.before ? <th>{tx('report.chart.before')}</th> : null}
            {props.showMargin ? <th>{tx('report.chart.margin')}</th> : null}
          </tr></thead>
          <tbody>
            {data.days.map((d) => (
              <tr key={d.day}>
                <td>{iso(d.day)}</td><td class="num">{money(d.sales)}</td>
                {data.before ? <td class="num">{money(d.before)}</td> : null}
                {props.showMargin ? <td class="num">{money(d.margin)}</td> : null}
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </section>
  );
}

function BenchCard(props: { data: ReportData; staff: boolean }) {
  const b = props.data.bench;
  if (!b) return null;
  const dir = dirOf();
  return (
    <section class="card rp-card" data-testid="report-bench" aria-labelledby="rp-bench-title">
      <div class="rp-card-head"><h2 id="rp-bench-title">{tx('report.bench')}</h2></div>
      <div class="row rp-figs">
        <Figure label={tx('report.bench.revenue')} value={money(b.revenue)} />
        <Figure label={tx('report.bench.parts')} value={money(b.parts)} />
        <Figure label={tx('report.margin')} value={money(b.margin)} />
        <Figure label={tx('report.bench.jobs')} value={iso(b.jobs)} />
        <Figure label={tx('report.reopen', { rate: iso(percent1(b.reopenRate)) })} tone={b.marked ? 'bad' : undefined} testId="bench-reopen"
          value={tx('report.reopenHint', { back: iso(b.reopened), total: iso(b.jobs) })} />
      </div>
      {props.staff && b.techs.length ? (
        <BarList dir={dir} testId="bench-techs" rows={b.techs.map((t) => ({
          key: t.name || '-', label: t.name || tx('report.unassigned'), value: t.margin, marked: t.marked,
          text: `${iso(t.jobs)} · ${iso(Math.round(t.reopenRate * 100))}% (${iso(t.reopened)}/${iso(t.jobs)}) · ${money(t.margin)}`,
        }))} />
      ) : null}
    </section>
  );
}

function StaleCard(props: { data: ReportData; staleDays: number; costs: boolean }) {
  const { stale, staleTotal } = props.data;
  if (stale.length === 0) return null;
  const shown = stale.slice(0, 25);
  return (
    <section class="card rp-card" data-testid="report-stale" aria-labelledby="rp-stale-title">
      <div class="rp-card-head">
        <h2 id="rp-stale-title">{tx('report.stale')}</h2>
        <span class="muted">{tx('report.staleHint', { days: iso(props.staleDays) })}</span>
      </div>
      <ul class="rp-stale">
        {shown.map(({ unit, age }) => (
          <li key={unit.id}>
            <button type="button" class="btn ghost rp-stale-row" data-testid={'stale-' + unit.id}
              onClick={() => { location.hash = '#/imei?imei=' + encodeURIComponent(String(unit.imei ?? '')); }}>
              <span class="grow">{[unit.modelName, unit.storage].filter(Boolean).join(' · ')}</span>
              <span dir="ltr" class="muted">…{String(unit.imei ?? '').slice(-6)}</span>
              <span>{tx('report.staleAge', { n: iso(age) })}</span>
              {props.costs ? <span class="num">{money(Number(unit.cost) || 0)}</span> : null}
            </button>
          </li>
        ))}
      </ul>
      {stale.length > shown.length ? <p class="muted">{tx('report.staleMore', { n: iso(stale.length - shown.length) })}</p> : null}
      {props.costs ? <Figure label={tx('report.staleTotal')} value={money(staleTotal)} testId="stale-total" /> : null}
    </section>
  );
}

export function ReportScreen() {
  const user = effectiveUser();
  const [period, setPeriod] = useState<Period | null>(null);
  const [data, setData] = useState<ReportData | null>(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [tick, setTick] = useState(0);
  const [modulesTick, setModulesTick] = useState(0);
  const followed = useRef(true);
  const settings = readSettings();
  const staleDays = Number(settings.staleDays) > 0 ? Number(settings.staleDays) : 60;
  const states = useMemo(() => sectionStates((k) => can(user, k), (m) => moduleOn(m)), [user?.id, modulesTick]);

  // The latest trading day, until the user picks a period of their own.
  useEffect(() => {
    if (period && period.changed) return;
    let live = true;
    const base = pageReportDeps();
    latestTradingDay(base).then((d) => {
      if (!live || !followed.current) return;
      const day = d.day ?? base.businessDay(base.now());
      setPeriod((p) => (p && p.changed ? p : p && p.anchor === day && p.mode === 'month' ? p : newPeriod(p?.mode ?? 'month', day)));
    }, (e) => { if (live) setError(e); });
    return () => { live = false; };
  }, [tick]);

  // Reads kept while the screen is open; a change the bus announces drops that collection's.
  const deps = useMemo(() => {
    const base = pageReportDeps();
    const cache = readCache(base.list);
    return { deps: { ...base, list: cache.list }, cache };
  }, []);

  useEffect(() => subscribe(TOPICS, (topic) => {
    if (topic === 'modules') setModulesTick((n) => n + 1);
    deps.cache.forget(topic);
    setTick((n) => n + 1);
  }), []);

  useEffect(() => {
    if (!period) return;
    let live = true;
    setError(null);
    const progress = (done: number, total: number) => { if (live) setProgress({ done, total }); };
    // The figures first; then the period before, for the chart, while they are already on screen.
    // The headline and the chart first; then the cards below and the period before, while they are already on screen.
    (async () => {
      const first = await loadReport(period, states, deps.deps, { progress, staleDays, before: false, rest: false });
      if (!live) return;
      setData(first);
      const full = await loadReport(period, states, deps.deps, { progress, staleDays });
      if (!live) return;
      setData(full);
      setProgress(null);
    })().catch((e) => { if (live) { setError(e); setProgress(null); } });
    return () => { live = false; };
  }, [period, tick, states]);

  const change = (p: Period) => {
    followed.current = false;
    setPeriod(p);
  };
  const shown = data;
  const h = shown?.headline;
  const dir = dirOf();
  void lang.value;
  return (
    <div class="section rp-screen" data-testid="report-screen">
      {period ? <PeriodBar period={period} onChange={change} onPrint={shown ? () => void printReportA4(shown, states) : null} /> : null}
      {progress ? (
        <div class="rp-progress" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.done} data-testid="report-progress">
          <span>{tx('report.loading', { done: iso(progress.done), total: iso(progress.total) })}</span>
          <span class="rp-bar"><span style={{ width: `${progress.total ? (progress.done / progress.total) * 100 : 0}%` }} /></span>
        </div>
      ) : null}
      {error ? (
        <p class="error-line" role="alert" data-testid="report-error">
          {tx('report.failed', { msg: errorText(error) })}{' '}
          <button type="button" class="btn" onClick={() => setTick((n) => n + 1)}>{tx('report.retry')}</button>
        </p>
      ) : null}
      {shown && h ? (
        <>
          <div class="row rp-figs" data-testid="report-headline">
            <Headline label={tx('report.sales')} state="show" value={money(h.sales)} sub={tx('report.invoicesN', { n: iso(h.invoices) })} testId="fig-sales" />
            <Headline label={tx('report.units')} state="show" value={iso(h.devices)} testId="fig-units" />
            <Headline label={tx('report.margin')} state={states.margin} value={money(h.margin)} testId="fig-margin" />
            <Headline label={tx('report.spend')} state={states.spend} value={money(h.expenses)} sub={tx('report.spendN', { n: iso(h.expenseCount) })} testId="fig-spend" />
          </div>
          {h.invoices === 0 ? <p class="muted" data-testid="report-empty">{tx('report.empty')}</p> : null}
          <DaysChart data={shown} showMargin={states.margin === 'show'} />
          <div class="rp-grid">
            {states.byStaff !== 'hidden' ? (
              <section class="card rp-card" data-testid="report-by-staff" aria-labelledby="rp-staff-title">
                <div class="rp-card-head"><h2 id="rp-staff-title">{tx('report.byStaff')}</h2></div>
                {states.byStaff === 'deny' ? <p class="muted">{tx('deny.ownerOnly')}</p> : (
                  <BarList dir={dir} testId="by-staff" rows={shown.byStaff.map((b) => ({ key: b.label, label: b.label, value: b.value, text: money(b.value) }))} />
                )}
              </section>
            ) : null}
            <section class="card rp-card" data-testid="report-by-model" aria-labelledby="rp-model-title">
              <div class="rp-card-head"><h2 id="rp-model-title">{tx('report.byModel')}</h2></div>
              <BarList dir={dir} testId="by-model" rows={shown.byModel.map((b) => ({ key: b.label, label: b.label, value: b.count, text: iso(b.count) }))} />
            </section>
          </div>
          {states.bench === 'show' ? <BenchCard data={shown} staff={can(user, 'reportStaff')} /> : null}
          {states.books === 'show' && shown.books ? <BooksCard data={shown.books} shopName={settings.shopName} /> : null}
          {states.stale === 'show' ? <StaleCard data={shown} staleDays={staleDays} costs={can(user, 'unitCost')} /> : null}
        </>
      ) : null}
      {period ? <span hidden data-testid="period-bounds">{periodBounds(period).from}_{periodBounds(period).to}</span> : null}
    </div>
  );
}
