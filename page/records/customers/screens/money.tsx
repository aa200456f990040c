/*
 * Money received and given (the cashbook): the movements newest first with
 * the totals in and out, and the two forms. Each movement is booked into the
 * drawer ledger by the money service's posting.
 */
import { useState } from 'preact/hooks';
import { Table, amount, dateTimeText, money, Figure, Tabs, useLoaded } from '../../../kit';
import { MoneyForm } from './dialogs';
import { can, effectiveUser, svc, tx } from './shared';
import './customers.css';

export function MoneyScreen() {
  const [form, setForm] = useState<null | 'in' | 'out'>(null);
  const [tab, setTab] = useState<'all' | 'in' | 'out'>('all');
  const list = useLoaded(['money'], () => svc().listMoney());
  const customers = useLoaded(['customers'], () => svc().listCustomers({}));
  const user = effectiveUser();
  const all = list.value ?? [];
  const rows = tab === 'all' ? all : all.filter((m) => m.dir === tab);
  const sum = (dir: 'in' | 'out') => all.filter((m) => m.dir === dir).reduce((s, m) => s + m.amount, 0);
  return (
    <div class="section cu-screen" data-testid="money-screen">
      <div class="row cu-head">
        <Figure label={tx('money.totalIn')} value={money(sum('in'))} tone="good" testId="money-in-total" />
        <Figure label={tx('money.totalOut')} value={money(sum('out'))} tone="bad" testId="money-out-total" />
        <span class="grow" />
        {can(user, 'recvCustomerDebt') ? <button type="button" class="btn primary" data-testid="money-receive" onClick={() => setForm('in')}>{tx('money.receive')}</button> : null}
        {can(user, 'sendGive') ? <button type="button" class="btn" data-testid="money-give" onClick={() => setForm('out')}>{tx('money.give')}</button> : null}
      </div>
      <Tabs class="cu-tabs" value={tab} onChange={setTab} tabs={[['all', tx('instal.tab.all')], ['in', tx('money.in')], ['out', tx('money.out')]]} />
      <Table rows={rows} rowKey={(m) => m.id} empty={tx('money.none')} testId="money-table" columns={[
        { id: 'at', label: tx('money.when'), num: true, cell: (m) => dateTimeText(m.at) },
        { id: 'dir', label: tx('money.kind'), cell: (m) => <span class={'sev' + (m.dir === 'out' ? ' warn' : ' pending')}>{tx(m.dir === 'in' ? 'money.in' : 'money.out')}</span> },
        { id: 'amount', label: tx('money.amount'), num: true, cell: (m) => amount(m.amount) },
        { id: 'customer', label: tx('instal.customer'), cell: (m) => m.customerName || '—' },
        { id: 'note', label: tx('money.note'), cell: (m) => m.note || '' },
        { id: 'who', label: tx('money.who'), cell: (m) => String(m.userName ?? '') },
      ]} />
      {form ? (
        <MoneyForm dir={form} customers={form === 'in' ? (customers.value ?? []) : []} onClose={() => setForm(null)} onDone={() => setForm(null)} />
      ) : null}
    </div>
  );
}
