/*
 * The instalments screen: plans due now or soon, late (most late first),
 * running (earliest next due first) and all (newest first), with the total
 * remaining, the late plans and their total, and the total paid. From a row
 * a plan is collected, reminded over WhatsApp, or (by the owner) waived.
 */
import { useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { Table, amount, dateText, money, type Column, Figure, Tabs, useLoaded } from '../../../kit';
import { planNext, planRemaining, reminderDue } from '../rules';
import type { PlanTab } from '../service';
import type { Plan } from '../types';
import { planStateCell } from './card';
import { dueCell, usePlanForms } from './dialogs';
import { can, effectiveUser, svc, tx } from './shared';
import './customers.css';

export function InstalmentsScreen() {
  const [tab, setTab] = useState<PlanTab>('due');
  const forms = usePlanForms();
  const plans = useLoaded(['instalments', 'instalmentPays'], () => svc().listPlans());
  const user = effectiveUser();
  const all = plans.value ?? [];
  const at = now();
  const rows = svc().planTab(all, tab, at);
  const sum = svc().summary(all, at);
  const soonDays = svc().settings().dueSoonDays;

  const columns: Column<Plan>[] = [
    { id: 'no', label: tx('instal.no'), cell: (p) => (
      <button type="button" class="cu-link" dir="ltr" data-testid={'plan-open-' + p.id} onClick={() => forms.open(p)}>{p.no}</button>
    ) },
    { id: 'customer', label: tx('instal.customer'), cell: (p) => p.customerName },
    { id: 'device', label: tx('instal.device'), cell: (p) => <span class="cu-clip">{p.deviceName || '—'}</span> },
    { id: 'next', label: tx('instal.next'), num: true, cell: (p) => { const n = planNext(p); return n ? dateText(n.dueAt) : '—'; } },
    { id: 'due', label: tx('instal.amount'), num: true, cell: dueCell },
    { id: 'left', label: tx('instal.remaining'), num: true, cell: (p) => amount(planRemaining(p)) },
    { id: 'state', label: tx('instal.state'), cell: planStateCell },
    { id: 'act', label: '', cell: (p) => (p.voidedAt || planRemaining(p) <= 0 ? null : (
      <div class="cu-actions">
        {can(user, 'instalmentCollect') ? <button type="button" class="btn" data-testid={'collect-' + p.id} onClick={() => forms.open(p, 'collect')}>{tx('instal.collect')}</button> : null}
        {reminderDue(p, at, soonDays) ? <button type="button" class="btn" data-testid={'remind-' + p.id} onClick={() => forms.open(p, 'remind')}>{tx('instal.remind')}</button> : null}
      </div>
    )) },
  ];

  return (
    <div class="section cu-screen" data-testid="instalments-screen">
      <div class="row cu-head">
        <Figure label={tx('instal.totalRemaining')} value={money(sum.remaining)} testId="plans-remaining" />
        <Figure label={tx('instal.lateCount', { n: sum.lateCount })} value={money(sum.lateTotal)} tone={sum.lateCount ? 'bad' : undefined} testId="plans-late" />
        <Figure label={tx('instal.totalPaid')} value={money(sum.paid)} tone="good" testId="plans-paid" />
      </div>
      <Tabs class="cu-tabs" value={tab} onChange={setTab} tabs={[
        ['due', tx('instal.tab.due')], ['late', tx('instal.tab.late')], ['live', tx('instal.tab.live')], ['all', tx('instal.tab.all')],
      ]} />
      <Table rows={rows} rowKey={(p) => p.id} columns={columns} empty={tx('instal.none')} testId="plans-table"
        rowTestId={(p) => 'plan-' + p.id} rowClass={(p) => (p.voidedAt ? 'off' : undefined)} />
      {forms.view}
    </div>
  );
}
