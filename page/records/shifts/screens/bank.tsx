/*
 * The cash box: cash taken from the drawer into the box (a deposit) or
 * from the box into the drawer (a withdrawal). Its balance is deposits
 * less withdrawals; taking cash out of the box needs its own right.
 */
import { useState } from 'preact/hooks';
import { amount, dateTimeText } from '../../../kit/format';
import { Field, Seg, Table, type Column, errorText } from '../../../kit';
import { can, currentContext, effectiveUser } from '../../staff';
import { shifts } from '../index';
import { bankDir } from '../rules';
import type { BankDir, BankMove } from '../types';
import { tx } from '../tx';
import { AmountInput, Figure, readAmount, useLoaded } from './common';

const SHOWN = 200;

export function BankScreen() {
  const user = effectiveUser();
  const dirs = (['in', 'out'] as const).filter((d) => can(user, d === 'in' ? 'bankDeposit' : 'bankWithdraw'));
  const [dir, setDir] = useState<BankDir>(dirs[0] ?? 'in');
  const [value, setValue] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [box] = useLoaded(['bank'], () => shifts.cashBox());
  const submit = async (e: Event) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      await shifts.moveCashBox({ dir, amount: readAmount(value) ?? NaN, note }, currentContext());
      setValue('');
      setNote('');
      setDone(tx('bank.saved'));
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const columns: Column<BankMove>[] = [
    { id: 'at', label: tx('ledger.col.time'), cell: (b) => dateTimeText(b.at), num: true },
    { id: 'dir', label: tx('ledger.col.kind'), cell: (b) => tx(bankDir(b) === 'out' ? 'bank.withdraw' : 'bank.deposit') },
    { id: 'amount', label: tx('bank.amount'), num: true, cell: (b) => <span class={bankDir(b) === 'out' ? 'sh-neg' : 'sh-pos'}>{amount(b.amount)}</span> },
    { id: 'note', label: tx('bank.note'), cell: (b) => b.note },
    { id: 'who', label: tx('ledger.col.user'), cell: (b) => String(b.userName ?? '—') },
  ];
  return (
    <div class="sh-split" data-testid="bank-screen">
      {dirs.length > 0 ? (
        <form class="card sh-form" onSubmit={submit} data-testid="bank-form">
          <Seg value={dir} onChange={setDir} label={tx('bank.title')}
            options={dirs.map((d) => ({ value: d, label: tx(d === 'in' ? 'bank.deposit' : 'bank.withdraw'), testId: 'bank-dir-' + d }))} />
          <p class="muted">{tx(dir === 'in' ? 'bank.depositHint' : 'bank.withdrawHint')}</p>
          <Field label={tx('bank.amount')} error={error}>
            <AmountInput value={value} onInput={setValue} testId="bank-amount" />
          </Field>
          <Field label={tx('bank.note')}>
            <input class="input" value={note} data-testid="bank-note" onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
          </Field>
          <div class="row">
            <button type="submit" class="btn primary lg" disabled={busy || !readAmount(value)} data-testid="bank-save">{tx('bank.save')}</button>
            {done ? <span class="sh-ok" role="status">{done}</span> : null}
          </div>
        </form>
      ) : null}
      <div class="section">
        <div class="sh-figures">
          <Figure label={tx('bank.balance')} value={box?.balance ?? 0} testId="bank-balance" />
          <Figure label={tx('bank.deposits')} value={box?.deposits ?? 0} />
          <Figure label={tx('bank.withdrawals')} value={box?.withdrawals ?? 0} />
        </div>
        <Table columns={columns} rows={(box?.moves ?? []).slice(0, SHOWN)} rowKey={(b) => b.id} empty={tx('bank.empty')} testId="bank-table" />
      </div>
    </div>
  );
}
