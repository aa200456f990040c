/*
 * The customers screen (and, as the debtors view, the debt screen): the
 * list with its search in any form of name or number, the total debt, new
 * customers, the debt reminder sheet, and each customer's card.
 */
import { useState } from 'preact/hooks';
import { Dialog, Table, dateText, money, slotOf, type Column, Figure, Tabs, useLoaded } from '../../../kit';
import { moduleOn } from '../../staff';
import { totalCredit, totalDebt } from '../rules';
import type { Customer } from '../types';
import { CustomerCardView } from './card';
import { CustomerForm, ReminderDialog } from './dialogs';
import { can, effectiveUser, svc, tx } from './shared';
import './customers.css';

const MASK = '•••';

function DebtSheet(props: { onClose: () => void }) {
  const sheet = useLoaded(['customers'], () => svc().debtSheet());
  const [open, setOpen] = useState<{ name: string; text: string | null; link: string | null } | null>(null);
  const rows = sheet.value?.rows ?? [];
  // With messaging on, the sheet also has its tabs for ready repairs, instalments due and warranties ending.
  const MoreTabs = moduleOn('messaging') ? slotOf('reminderTabs') : undefined;
  const debts = (
    <>
      <p class="muted">{tx('wa.reachable', { n: sheet.value?.reachable ?? 0, total: rows.length })}</p>
      <Table rows={rows} rowKey={(r) => r.customer.id} empty={tx('cust.none')} columns={[
        { id: 'name', label: tx('cust.name'), cell: (r) => r.customer.name },
        { id: 'phone', label: tx('cust.phone'), cell: (r) => <span dir="ltr">{r.customer.phone}</span> },
        { id: 'debt', label: tx('cust.debt'), num: true, cell: (r) => money(r.customer.debt) },
        { id: 'due', label: tx('wa.dueNow'), num: true, cell: (r) => <span data-testid={'due-' + r.customer.id}>{money(r.due)}</span> },
        { id: 'send', label: '', cell: (r) => !r.message ? <span class="muted">{tx('wa.nothingDue')}</span> : r.link
          ? <button type="button" class="btn" data-testid={'send-' + r.customer.id} onClick={() => setOpen({ name: r.customer.name, text: r.message, link: r.link })}>{tx('wa.send')}</button>
          : <span class="muted">{tx('instal.waNoPhone')}</span> },
      ]} />
    </>
  );
  return (
    <Dialog title={tx('cust.whatsapp')} onClose={props.onClose} testId="debt-sheet" size="wide"
      actions={<button type="button" class="btn" onClick={props.onClose}>{tx('cust.close')}</button>}>
      {MoreTabs ? <MoreTabs debts={debts} onSend={(m) => setOpen(m)} /> : debts}
      {open ? (
        <ReminderDialog title={tx('cust.whatsapp') + ' · ' + open.name} text={open.text} link={open.link} onClose={() => setOpen(null)} />
      ) : null}
    </Dialog>
  );
}

function CustomersList(props: { debtorsOnly?: boolean }) {
  const [tab, setTab] = useState<'all' | 'debtors'>(props.debtorsOnly ? 'debtors' : 'all');
  const [query, setQuery] = useState('');
  const [adding, setAdding] = useState(false);
  const [sheet, setSheet] = useState(false);
  const [cardId, setCardId] = useState<string | null>(null);
  const user = effectiveUser();
  const seeDebt = can(user, 'custDebt');
  const list = useLoaded(['customers'], () => svc().listCustomers({ query, debtorsOnly: tab === 'debtors' }), [tab, query]);
  const devices = useLoaded(['units'], () => svc().devicesByCustomer());
  const everyone = useLoaded(['customers'], () => svc().listCustomers({}));

  if (cardId) return <CustomerCardView id={cardId} onBack={() => setCardId(null)} />;

  const rows = list.value ?? [];
  const columns: Column<Customer>[] = [
    { id: 'name', label: tx('cust.name'), cell: (c) => (
      <button type="button" class="cu-link" data-testid={'open-' + c.id} onClick={() => setCardId(c.id)}>{c.name}</button>
    ) },
    { id: 'phone', label: tx('cust.phone'), cell: (c) => <span dir="ltr">{c.phone}</span> },
    { id: 'devices', label: tx('cust.devices'), num: true, cell: (c) => String(devices.value?.get(c.id) ?? 0) },
    { id: 'debt', label: tx('cust.debt'), num: true, cell: (c) => (seeDebt ? money(c.debt) : MASK) },
    { id: 'last', label: tx('cust.lastVisit'), num: true, cell: (c) => dateText(c.lastAt) },
  ];
  return (
    <div class="section cu-screen" data-testid="customers-screen">
      <div class="row cu-head">
        <Figure label={tx('cust.totalDebt')} value={seeDebt ? money(totalDebt(everyone.value ?? [])) : MASK} testId="total-debt" />
        {seeDebt && totalCredit(everyone.value ?? []) > 0 ? (
          <Figure label={tx('cust.totalCredit')} value={money(totalCredit(everyone.value ?? []))} testId="total-credit" />
        ) : null}
        <Figure label={tx('cust.title')} value={tx('cust.count', { n: rows.length })} />
        <span class="grow" />
        {seeDebt ? <button type="button" class="btn" data-testid="debt-sheet-open" onClick={() => setSheet(true)}>{tx('cust.whatsapp')}</button> : null}
        {can(user, 'custAdd') ? <button type="button" class="btn primary" data-testid="customer-add" onClick={() => setAdding(true)}>{tx('cust.add')}</button> : null}
      </div>
      <div class="row">
        {props.debtorsOnly ? null : (
          <Tabs class="cu-tabs" value={tab} onChange={setTab} tabs={[['all', tx('cust.tab.all')], ['debtors', tx('cust.tab.debtors')]]} />
        )}
        <input class="input grow cu-search" type="search" value={query} placeholder={tx('cust.search')} aria-label={tx('cust.search')}
          data-testid="customer-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      </div>
      <Table rows={rows} rowKey={(c) => c.id} columns={columns} empty={tx('cust.none')} testId="customers-table"
        rowTestId={(c) => 'row-' + c.id} />
      {adding ? <CustomerForm onClose={() => setAdding(false)} onDone={(c) => { setAdding(false); setCardId(c.id); }} /> : null}
      {sheet ? <DebtSheet onClose={() => setSheet(false)} /> : null}
    </div>
  );
}

export function CustomersScreen() {
  return <CustomersList />;
}

export function DebtScreen() {
  return <CustomersList debtorsOnly />;
}
