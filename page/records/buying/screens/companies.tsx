/*
 * The companies screen: companies by what the shop owes them, largest
 * first (the owing masked without the companies' money right), adding and
 * editing, and each company's card with its loads, last load, most bought
 * model, brands, purchases and payments, where it can be paid.
 */
import { useState } from 'preact/hooks';
import { Dialog, ErrorLine, Field, Figure, Table, dateText, matchesQuery, money, useAction, useLoaded, type Column } from '../../../kit';
import type { CompanyRow } from '../rules';
import { owingOf } from '../rules';
import type { Company, Purchase, SupplierPayment } from '../types';
import { stateText } from './buying';
import { MASK, PayDialog, can, currentContext, effectiveUser, owed, seesMoney, svc, tx } from './shared';

export function CompaniesScreen() {
  const [query, setQuery] = useState('');
  const [editing, setEditing] = useState<Company | 'new' | null>(null);
  const [cardId, setCardId] = useState<string | null>(null);
  const user = effectiveUser();
  const see = seesMoney();
  const rows = useLoaded(['companies', 'purchases'], () => svc().companies()).value ?? [];
  if (cardId) return <CompanyCardView id={cardId} onBack={() => setCardId(null)} />;
  const shown = rows.filter((r) => matchesQuery([r.company.name, r.company.phone].join(' '), query));
  const total = rows.reduce((s, r) => s + r.owing, 0);
  const columns: Column<CompanyRow>[] = [
    { id: 'name', label: tx('buy.comp.name'), cell: (r) => (
      <button type="button" class="by-link" data-testid={'company-' + r.company.id} onClick={() => setCardId(r.company.id)}>{r.company.name}</button>
    ) },
    { id: 'phone', label: tx('buy.comp.phone'), cell: (r) => <span dir="ltr">{r.company.phone}</span> },
    { id: 'loads', label: tx('buy.comp.loads'), num: true, cell: (r) => String(r.loads) },
    { id: 'owing', label: tx('buy.comp.owing'), num: true, cell: (r) => <span data-testid={'owing-' + r.company.id}>{owed(r.owing, see)}</span> },
  ];
  return (
    <div class="section by-screen" data-testid="companies-screen">
      <div class="row by-head">
        <Figure label={tx('buy.owedTotal')} value={owed(total, see)} testId="companies-owed" />
        <input class="input grow by-search" type="search" value={query} placeholder={tx('buy.comp.search')} aria-label={tx('buy.comp.search')}
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
        {can(user, 'compAdd') ? <button type="button" class="btn primary" data-testid="company-add" onClick={() => setEditing('new')}>{tx('buy.comp.add')}</button> : null}
      </div>
      <Table rows={shown} rowKey={(r) => r.company.id} columns={columns} empty={tx('buy.comp.none')} testId="companies-table" />
      {editing ? <CompanyForm company={editing === 'new' ? null : editing} onClose={() => setEditing(null)} /> : null}
    </div>
  );
}

function CompanyForm(props: { company: Company | null; onClose: () => void }) {
  const c = props.company;
  const [name, setName] = useState(c?.name ?? '');
  const [phone, setPhone] = useState(c?.phone ?? '');
  const [note, setNote] = useState(c?.note ?? '');
  const act = useAction();
  const save = act.submit(async () => {
    if (c) await svc().editCompany(c.id, { name, phone, note }, currentContext());
    else await svc().addCompany({ name, phone, note }, currentContext());
    props.onClose();
  });
  const input = (value: string, set: (v: string) => void, testId: string, ltr = false) => (
    <input class="input" value={value} dir={ltr ? 'ltr' : undefined} data-testid={testId} onInput={(e) => set((e.target as HTMLInputElement).value)} />
  );
  return (
    <Dialog title={c ? tx('buy.comp.edit') : tx('buy.comp.add')} onClose={props.onClose} testId="company-form"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('buy.cancel')}</button>
        <button type="submit" form="company-form" class="btn primary" data-testid="company-save" disabled={act.busy || !name.trim()}>{tx('buy.comp.save')}</button>
      </>}>
      <form id="company-form" class="by-form" onSubmit={save}>
        <Field label={tx('buy.comp.name')}>{input(name, setName, 'company-name')}</Field>
        <Field label={tx('buy.comp.phone')}>{input(phone, setPhone, 'company-phone', true)}</Field>
        <Field label={tx('buy.comp.note')}>{input(note, setNote, 'company-note')}</Field>
        <ErrorLine error={act.error} />
      </form>
    </Dialog>
  );
}

function CompanyCardView(props: { id: string; onBack: () => void }) {
  const data = useLoaded(['companies', 'purchases', 'money', 'bank'], () => svc().card(props.id), [props.id]).value;
  const [editing, setEditing] = useState(false);
  const [paying, setPaying] = useState(false);
  const user = effectiveUser();
  const see = seesMoney();
  if (!data) return <div class="section" data-testid="company-card" />;
  const { company, card } = data;
  const purchaseCols: Column<Purchase>[] = [
    { id: 'no', label: tx('buy.col.no'), cell: (p) => p.no },
    { id: 'date', label: tx('buy.col.date'), num: true, cell: (p) => dateText(p.at) },
    { id: 'total', label: tx('buy.col.total'), num: true, cell: (p) => owed(p.total, see) },
    { id: 'owing', label: tx('buy.col.owing'), num: true, cell: (p) => owed(owingOf(p), see) },
    { id: 'state', label: tx('buy.col.state'), cell: (p) => stateText(p) },
  ];
  const payCols: Column<SupplierPayment>[] = [
    { id: 'date', label: tx('buy.col.date'), num: true, cell: (p) => dateText(p.at) },
    { id: 'amount', label: tx('buy.payAmount'), num: true, cell: (p) => (see ? money(p.amount) : MASK) },
    { id: 'from', label: tx('buy.payFrom'), cell: (p) => tx('buy.from.' + p.from) },
    { id: 'for', label: tx('buy.comp.purchases'), cell: (p) => p.purchases.join('، ') },
    { id: 'who', label: '', cell: (p) => p.userName },
  ];
  return (
    <div class="section by-screen" data-testid="company-card">
      <div class="row by-head">
        <button type="button" class="btn" data-testid="card-back" onClick={props.onBack}>{tx('buy.back')}</button>
        <div class="by-who">
          <h2 class="by-title">{company.name}</h2>
          <span class="muted" dir="ltr">{company.phone}</span>
        </div>
        <span class="grow" />
        {can(user, 'compEdit') ? <button type="button" class="btn" data-testid="company-edit" onClick={() => setEditing(true)}>{tx('buy.comp.edit')}</button> : null}
        {can(user, 'supplierPay') && card.owing > 0 ? <button type="button" class="btn primary" data-testid="company-pay" onClick={() => setPaying(true)}>{tx('buy.pay')}</button> : null}
      </div>
      <div class="row by-figures">
        <Figure label={tx('buy.comp.owing')} value={owed(card.owing, see)} testId="card-owing" tone={see && card.owing > 0 ? 'warn' : undefined} />
        <Figure label={tx('buy.comp.loads')} value={String(card.loads)} testId="card-loads" />
        <Figure label={tx('buy.comp.lastLoad')} value={card.lastAt ? dateText(card.lastAt) : '—'} />
        <Figure label={tx('buy.comp.topModel')} value={card.topModel ? `${card.topModel.name} (${card.topModel.qty})` : '—'} />
        <Figure label={tx('buy.comp.brands')} value={card.brands.length ? card.brands.slice(0, 4).map((b) => `${b.brand} ${b.qty}`).join(' · ') : '—'} />
      </div>
      <div class="by-two">
        <div>
          <h3>{tx('buy.comp.purchases')}</h3>
          <Table rows={data.purchases} rowKey={(p) => p.id} columns={purchaseCols} empty={tx('buy.none')} testId="card-purchases" />
        </div>
        <div>
          <h3>{tx('buy.comp.payments')}</h3>
          <Table rows={data.payments} rowKey={(p) => p.id} columns={payCols} empty={tx('buy.comp.noPayments')} testId="card-payments" />
        </div>
      </div>
      {company.note ? <p class="muted">{company.note}</p> : null}
      {editing ? <CompanyForm company={company} onClose={() => setEditing(false)} /> : null}
      {paying ? <PayDialog companyId={company.id} name={company.name} owing={card.owing} onClose={() => setPaying(false)} /> : null}
    </div>
  );
}
