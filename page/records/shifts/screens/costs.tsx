/*
 * Expenses: a category, an amount and a note, always paid from the drawer.
 * The list shows what was spent, newest first, with today's total on top.
 */
import { useState } from 'preact/hooks';
import { amount, dateTimeText } from '../../../kit/format';
import { Field, Seg, Table, type Column, errorText } from '../../../kit';
import { businessDay } from '../../../data/clock';
import { can, currentContext, effectiveUser } from '../../staff';
import { shifts } from '../index';
import { COST_CATEGORIES, type Cost, type CostCategory } from '../types';
import { tx } from '../tx';
import { AmountInput, Figure, readAmount, useLoaded } from './common';

const SHOWN = 200;

export function CostScreen() {
  const [category, setCategory] = useState<CostCategory>('other');
  const [value, setValue] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [costs] = useLoaded(['costs'], () => shifts.costs());
  const [status] = useLoaded(['shifts'], () => shifts.status());
  const user = effectiveUser();
  const today = businessDay();
  const todayTotal = (costs ?? []).filter((c) => c.day === today).reduce((s, c) => s + (Number(c.amount) || 0), 0);
  const submit = async (e: Event) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      await shifts.addCost({ category, amount: readAmount(value) ?? NaN, note }, currentContext());
      setValue('');
      setNote('');
      setDone(tx('cost.saved'));
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const columns: Column<Cost>[] = [
    { id: 'at', label: tx('ledger.col.time'), cell: (c) => dateTimeText(c.at), num: true },
    { id: 'cat', label: tx('cost.category'), cell: (c) => tx('cost.cat.' + c.category) === 'cost.cat.' + c.category ? c.categoryName || c.category : tx('cost.cat.' + c.category) },
    { id: 'amount', label: tx('cost.amount'), cell: (c) => amount(c.amount), num: true },
    { id: 'note', label: tx('cost.note'), cell: (c) => c.note },
    { id: 'who', label: tx('ledger.col.user'), cell: (c) => String(c.userName ?? '—') },
  ];
  return (
    <div class="sh-split" data-testid="cost-screen">
      {can(user, 'costAdd') ? (
        <form class="card sh-form" onSubmit={submit} data-testid="cost-form">
          <h2>{tx('cost.new')}</h2>
          <Field label={tx('cost.category')}>
            <Seg value={category} onChange={setCategory} label={tx('cost.category')}
              options={COST_CATEGORIES.map((c) => ({ value: c, label: tx('cost.cat.' + c), testId: 'cost-cat-' + c }))} />
          </Field>
          <Field label={tx('cost.amount')} hint={tx('cost.fromDrawer')} error={error}>
            <AmountInput value={value} onInput={setValue} testId="cost-amount" />
          </Field>
          <Field label={tx('cost.note')}>
            <input class="input" value={note} data-testid="cost-note" onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
          </Field>
          {status && !status.open ? <p class="muted">{tx('cost.noShift')}</p> : null}
          <div class="row">
            <button type="submit" class="btn primary lg" disabled={busy || !readAmount(value)} data-testid="cost-save">{tx('cost.save')}</button>
            {done ? <span class="sh-ok" role="status">{done}</span> : null}
          </div>
        </form>
      ) : null}
      <div class="section">
        <div class="sh-figures"><Figure label={tx('cost.today')} value={todayTotal} testId="cost-today" /></div>
        <Table columns={columns} rows={(costs ?? []).slice(0, SHOWN)} rowKey={(c) => c.id} empty={tx('cost.empty')} testId="cost-table" />
      </div>
    </div>
  );
}
