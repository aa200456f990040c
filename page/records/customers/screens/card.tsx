/*
 * A customer's card: who they are, what they owe, and their history
 * (invoices, payments, plans, repairs, warranties), each in its own tab so
 * the card fits a till screen. From here money is received and plans are
 * opened, collected and reminded.
 */
import { useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { Table, amount, dateText, dateTimeText, money, type Column, Figure, Tabs, useLoaded } from '../../../kit';
import { planNext, planRemaining, planState, num } from '../rules';
import type { Customer, Plan } from '../types';
import { CustomerForm, MoneyForm, OpenPlanForm, usePlanForms } from './dialogs';
import { can, effectiveUser, svc, tx } from './shared';

type HistTab = 'invoices' | 'payments' | 'plans' | 'repairs' | 'warranties';

interface PayRow { id: string; at: number; what: string; amount: number; who: string }

export function planStateCell(p: Plan) {
  if (p.voidedAt) return <span class="sev">{tx('instal.state.void')}</span>;
  const state = planState(p, now());
  if (state === 'late') {
    const days = Math.floor((now() - num(planNext(p)?.dueAt)) / 86_400_000);
    return <span class="sev warn">{tx('instal.lateDays', { days })}</span>;
  }
  return <span class={'sev' + (state === 'live' ? ' pending' : '')}>{tx('instal.state.' + state)}</span>;
}

export function CustomerCardView(props: { id: string; onBack: () => void }) {
  const [tab, setTab] = useState<HistTab>('plans');
  const [form, setForm] = useState<null | 'receive' | 'plan' | 'edit'>(null);
  const forms = usePlanForms();
  const card = useLoaded(['customers', 'money', 'instalments', 'instalmentPays', 'invoices', 'repairs', 'warranties'],
    () => svc().card(props.id), [props.id]);
  const user = effectiveUser();
  const c = card.value;
  if (!c) return <div class="section" data-testid="customer-card" />;
  const customer: Customer = c.customer;
  const seeDebt = can(user, 'custDebt');
  const close = () => setForm(null);

  const payments: PayRow[] = [
    ...c.payments.map((m) => ({ id: m.id, at: m.at, what: tx(m.dir === 'in' ? 'money.in' : 'money.out'), amount: m.amount, who: String(m.userName ?? '') })),
    ...c.planPays.map((p) => ({ id: p.id, at: p.at, what: tx('cust.hist.instalment', { no: p.planNo }), amount: p.amount, who: String(p.userName ?? '') })),
  ].sort((a, b) => b.at - a.at);

  const planColumns: Column<Plan>[] = [
    { id: 'no', label: tx('instal.no'), cell: (p) => (
      <button type="button" class="cu-link" dir="ltr" data-testid={'plan-open-' + p.id} onClick={() => forms.open(p)}>{p.no}</button>
    ) },
    { id: 'device', label: tx('instal.device'), cell: (p) => <span class="cu-clip">{p.deviceName || p.invoiceNo || '—'}</span> },
    { id: 'next', label: tx('instal.next'), num: true, cell: (p) => { const n = planNext(p); return n ? dateText(n.dueAt) : '—'; } },
    { id: 'left', label: tx('instal.remaining'), num: true, cell: (p) => amount(planRemaining(p)) },
    { id: 'state', label: tx('instal.state'), cell: planStateCell },
    { id: 'act', label: '', cell: (p) => (p.voidedAt || planRemaining(p) <= 0 ? null : (
      <div class="cu-actions">
        {can(user, 'instalmentCollect') ? <button type="button" class="btn" data-testid={'collect-' + p.id} onClick={() => forms.open(p, 'collect')}>{tx('instal.collect')}</button> : null}
        <button type="button" class="btn" data-testid={'remind-' + p.id} onClick={() => forms.open(p, 'remind')}>{tx('instal.remind')}</button>
      </div>
    )) },
  ];

  return (
    <div class="section cu-screen" data-testid="customer-card">
      <div class="row cu-head">
        <button type="button" class="btn" data-testid="card-back" onClick={props.onBack}>{tx('cust.back')}</button>
        <div class="cu-who grow">
          <h2 data-testid="card-name">{customer.name}</h2>
          <span class="muted" dir="ltr">{customer.phone}</span>
        </div>
        <Figure label={tx('cust.debt')} testId="card-debt" tone={customer.debt > 0 ? 'bad' : undefined}
          value={seeDebt ? money(customer.debt) : '•••'} />
        <Figure label={tx('cust.devices')} value={String(c.devices)} />
      </div>
      <div class="row">
        {can(user, 'recvCustomerDebt') ? <button type="button" class="btn primary" data-testid="card-receive" onClick={() => setForm('receive')}>{tx('cust.receive')}</button> : null}
        {can(user, 'instalmentOpen') && customer.debt > 0 ? <button type="button" class="btn" data-testid="card-open-plan" onClick={() => setForm('plan')}>{tx('cust.openPlan')}</button> : null}
        {can(user, 'custEdit') ? <button type="button" class="btn" data-testid="card-edit" onClick={() => setForm('edit')}>{tx('cust.edit')}</button> : null}
      </div>
      <Tabs class="cu-tabs" value={tab} onChange={setTab} tabs={[
        ['plans', `${tx('cust.hist.plans')} (${c.plans.length})`],
        ['payments', `${tx('cust.hist.payments')} (${payments.length})`],
        ['invoices', `${tx('cust.hist.invoices')} (${c.invoices.length})`],
        ['repairs', `${tx('cust.hist.repairs')} (${c.repairs.length})`],
        ['warranties', `${tx('cust.hist.warranties')} (${c.warranties.length})`],
      ]} />
      {tab === 'plans' ? <Table rows={c.plans} rowKey={(p) => p.id} columns={planColumns} empty={tx('cust.hist.empty')} testId="card-plans" /> : null}
      {tab === 'payments' ? (
        <Table rows={payments} rowKey={(r) => r.id} empty={tx('cust.hist.empty')} testId="card-payments" columns={[
          { id: 'at', label: tx('money.when'), num: true, cell: (r) => dateTimeText(r.at) },
          { id: 'what', label: tx('money.kind'), cell: (r) => r.what },
          { id: 'amount', label: tx('money.amount'), num: true, cell: (r) => amount(r.amount) },
          { id: 'who', label: tx('money.who'), cell: (r) => r.who },
        ]} />
      ) : null}
      {tab === 'invoices' ? (
        <Table rows={c.invoices} rowKey={(r) => r.id} empty={tx('cust.hist.empty')} testId="card-invoices" columns={[
          { id: 'no', label: tx('instal.no'), cell: (r) => <span dir="ltr">{String(r.no ?? '')}</span> },
          { id: 'at', label: tx('money.when'), num: true, cell: (r) => dateTimeText(num(r.at)) },
          { id: 'total', label: tx('money.amount'), num: true, cell: (r) => amount(num(r.total)) },
          { id: 'left', label: tx('cust.debt'), num: true, cell: (r) => amount(num(r.total) - num(r.paid)) },
        ]} />
      ) : null}
      {tab === 'repairs' ? (
        <Table rows={c.repairs} rowKey={(r) => r.id} empty={tx('cust.hist.empty')} testId="card-repairs" columns={[
          { id: 'no', label: tx('instal.no'), cell: (r) => <span dir="ltr">{String(r.no ?? '')}</span> },
          { id: 'at', label: tx('money.when'), num: true, cell: (r) => dateTimeText(num(r.at)) },
          { id: 'device', label: tx('instal.device'), cell: (r) => String(r.deviceName ?? '') },
          { id: 'fault', label: tx('cust.note'), cell: (r) => String(r.fault ?? '') },
        ]} />
      ) : null}
      {tab === 'warranties' ? (
        <Table rows={c.warranties} rowKey={(r) => r.id} empty={tx('cust.hist.empty')} testId="card-warranties" columns={[
          { id: 'device', label: tx('instal.device'), cell: (r) => String(r.deviceName ?? '') },
          { id: 'imei', label: 'IMEI', cell: (r) => <span dir="ltr">{String(r.imei ?? '')}</span> },
          { id: 'ends', label: tx('cust.hist.until', { date: '' }), num: true, cell: (r) => dateText(num(r.endsAt)) },
        ]} />
      ) : null}

      {form === 'receive' ? <MoneyForm dir="in" customer={customer} onClose={close} onDone={close} /> : null}
      {form === 'plan' ? <OpenPlanForm customer={customer} onClose={close} onDone={() => { close(); setTab('plans'); }} /> : null}
      {form === 'edit' ? <CustomerForm customer={customer} onClose={close} onDone={close} /> : null}
      {forms.view}
    </div>
  );
}
