/*
 * The repairs screen: the bench's figures, open / ready / all jobs (ready
 * first, then open, then closed, oldest state change first), how long each
 * has waited (in the warning colour when a ready device waits three days or
 * an open job is past its promise), intake (F4) and each job's sheet.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { Table, foldForSearch, iso, money, type Column, Figure, Tabs, useLoaded } from '../../../kit';
import {
  isOpenJob, jobsOfTab, orderJobs, overdueJobs, readyJobs, referenceTime, stateOf, waitingDays, waitingWarns, type JobTab,
} from '../rules';
import type { RepairJob } from '../types';
import { IntakeDialog } from './intake';
import { JobSheet, stateLabel } from './sheet';
import { MASK, can, effectiveUser, svc, tx } from './shared';
import './repairs.css';

function matches(j: RepairJob, q: string): boolean {
  const query = foldForSearch(q.trim());
  if (!query) return true;
  return foldForSearch([j.no, j.deviceName, j.customerName, j.customerPhone, j.imei, j.fault].join(' ')).includes(query);
}

export function RepairsScreen() {
  const [tab, setTab] = useState<JobTab>('open');
  const [query, setQuery] = useState('');
  const [intake, setIntake] = useState(false);
  const [sheet, setSheet] = useState<string | null>(null);
  const all = useLoaded(['repairs'], () => svc().jobs.list());
  const user = effectiveUser();
  const mayOpen = can(user, 'repairOpen');

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F4' && mayOpen && !document.documentElement.dataset.dialog) {
        e.preventDefault();
        setIntake(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [mayOpen]);

  const jobs = all.value ?? [];
  const ref = useMemo(() => referenceTime(jobs, now()), [jobs]);
  const rows = useMemo(() => orderJobs(jobsOfTab(jobs, tab).filter((j) => matches(j, query))), [jobs, tab, query]);

  if (sheet) return <JobSheet id={sheet} onBack={() => setSheet(null)} onOpen={setSheet} />;

  const seePrice = can(user, 'repairPrice');
  const columns: Column<RepairJob>[] = [
    { id: 'no', label: tx('repair.col.no'), cell: (j) => (
      <button type="button" class="rp-link" data-testid={'open-' + j.id} onClick={() => setSheet(j.id)}><span dir="ltr">{iso(j.no)}</span></button>
    ) },
    { id: 'device', label: tx('repair.col.device'), cell: (j) => <span class="rp-clip">{j.deviceName}</span> },
    { id: 'customer', label: tx('repair.col.customer'), cell: (j) => <span class="rp-clip">{j.customerName}</span> },
    { id: 'state', label: tx('repair.col.state'), cell: (j) => <span class={'rp-state s-' + stateOf(j)}>{stateLabel(stateOf(j))}</span> },
    { id: 'waiting', label: tx('repair.col.waiting'), num: true, cell: (j) => (
      <span class={waitingWarns(j, ref) ? 'rp-late' : undefined}>{tx('repair.days', { n: waitingDays(j, ref) })}</span>
    ) },
    { id: 'estimate', label: tx('repair.col.estimate'), num: true, cell: (j) => (seePrice ? money(Number(j.estimate) || 0) : MASK) },
  ];
  return (
    <div class="section rp-screen" data-testid="repairs-screen">
      <div class="row rp-head">
        <Figure label={tx('repair.fig.ready')} value={String(readyJobs(jobs).length)} tone="good" testId="fig-ready" />
        <Figure label={tx('repair.fig.overdue')} value={String(overdueJobs(jobs, ref).length)} tone={overdueJobs(jobs, ref).length ? 'bad' : undefined} testId="fig-overdue" />
        <Figure label={tx('repair.fig.open')} value={String(jobs.filter(isOpenJob).length)} testId="fig-open" />
        <span class="grow" />
        {mayOpen ? <button type="button" class="btn primary" data-testid="repair-intake-open" onClick={() => setIntake(true)}>{tx('repair.intake')} <kbd>F4</kbd></button> : null}
      </div>
      <div class="row">
        <Tabs class="rp-tabs" value={tab} onChange={setTab} tabs={[['open', tx('repair.tab.open')], ['ready', tx('repair.tab.ready')], ['all', tx('repair.tab.all')]]} />
        <input class="input grow rp-search" type="search" value={query} placeholder={tx('repair.search')} aria-label={tx('repair.search')}
          data-testid="repair-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      </div>
      <Table rows={rows} rowKey={(j) => j.id} columns={columns} empty={tx('repair.none')} testId="repairs-table" rowTestId={(j) => 'row-' + j.id} />
      {intake ? <IntakeDialog onClose={() => setIntake(false)} onDone={(j) => { setIntake(false); setSheet(j.id); }} /> : null}
    </div>
  );
}
