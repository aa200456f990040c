/*
 * The drawer ledger with its filters: business days from and to, kind and
 * user. Newest first; the total is of every movement the filters keep, even
 * when only the newest are listed.
 */
import { useState } from 'preact/hooks';
import { amount, dateTimeText, iso } from '../../../kit/format';
import { DateInput, Table, dayOf, type Column } from '../../../kit';
import { money } from '../../../kit/text';
import { businessDay } from '../../../data/clock';
import { ledger } from '../../../data/ledger';
import { MOVEMENT_KINDS, type Movement } from '../../../data/ledger';
import { listUsers } from '../../staff';
import { ledgerNote } from '../notes';
import { filterMovements } from '../rules';
import { tx } from '../tx';
import { useLoaded } from './common';

const SHOWN = 300;

export function LedgerView() {
  const today = businessDay();
  const [from, setFrom] = useState(today);
  const [to, setTo] = useState(today);
  const [kind, setKind] = useState('');
  const [user, setUser] = useState('');
  const [all] = useLoaded(['ledger'], () => ledger.list(), []);
  const rows = all ? filterMovements(all, { from: dayOf(from) ?? undefined, to: dayOf(to) ?? undefined, kind: kind || undefined, user: user || undefined }) : [];
  const total = rows.reduce((s, m) => s + (Number(m.amount) || 0), 0);
  const shown = rows.slice(-SHOWN).reverse();
  const columns: Column<Movement>[] = [
    { id: 'at', label: tx('ledger.col.time'), cell: (m) => dateTimeText(m.at), num: true },
    { id: 'kind', label: tx('ledger.col.kind'), cell: (m) => tx('ledger.kind.' + m.kind) },
    { id: 'amount', label: tx('ledger.col.amount'), num: true,
      cell: (m) => <span class={m.amount < 0 ? 'sh-neg' : m.amount > 0 ? 'sh-pos' : undefined}>{amount(m.amount)}</span> },
    { id: 'user', label: tx('ledger.col.user'), cell: (m) => m.userName || '—' },
    { id: 'note', label: tx('ledger.col.note'),
      cell: (m) => <>{ledgerNote(m.note, tx, iso)}{m.replayedAt ? <small class="muted"> · {tx('ledger.replayed')}</small> : null}</> },
  ];
  const users = listUsers();
  return (
    <div class="section sh-ledger" data-testid="ledger-view">
      <div class="sh-filters">
        <label class="field"><span class="label">{tx('ledger.filter.from')}</span>
          <DateInput value={from} onChange={setFrom} testId="ledger-from" label={tx('ledger.filter.from')} /></label>
        <label class="field"><span class="label">{tx('ledger.filter.to')}</span>
          <DateInput value={to} onChange={setTo} testId="ledger-to" label={tx('ledger.filter.to')} /></label>
        <label class="field"><span class="label">{tx('ledger.filter.kind')}</span>
          <select class="input" value={kind} data-testid="ledger-kind" onChange={(e) => setKind((e.target as HTMLSelectElement).value)}>
            <option value="">{tx('ledger.filter.all')}</option>
            {MOVEMENT_KINDS.map((k) => <option key={k} value={k}>{tx('ledger.kind.' + k)}</option>)}
          </select></label>
        <label class="field"><span class="label">{tx('ledger.filter.user')}</span>
          <select class="input" value={user} data-testid="ledger-user" onChange={(e) => setUser((e.target as HTMLSelectElement).value)}>
            <option value="">{tx('ledger.filter.all')}</option>
            {users.map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
          </select></label>
        <button type="button" class="btn sh-clear" onClick={() => { setFrom(''); setTo(''); setKind(''); setUser(''); }}>{tx('ledger.filter.clear')}</button>
      </div>
      <div class="sh-total" data-testid="ledger-total">
        <span>{tx('ledger.total')} · {tx('ledger.count', { n: rows.length })}</span>
        <b class={total < 0 ? 'sh-neg' : undefined}>{money(total)}</b>
      </div>
      <Table columns={columns} rows={shown} rowKey={(m) => m.id} empty={tx('ledger.empty')} testId="ledger-table" />
      {rows.length > SHOWN ? <p class="muted">{tx('ledger.more', { n: rows.length - SHOWN })}</p> : null}
    </div>
  );
}
