/*
 * Picking the sale's customer: search by name or number as you type, arrows
 * and Enter take one, or the sale stays a walk-in.
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, ErrorLine, money, useAction, errorText } from '../../../kit';
import { customersService, type Customer } from '../../customers';
import { tx } from './shared';

/** Picks the sale's customer by name or number; Enter takes the highlighted one. */
export function CustomerPicker(props: { onClose: () => void; onPick: (c: Customer | null) => void }) {
  const [q, setQ] = useState('');
  const [list, setList] = useState<Customer[]>([]);
  const [at, setAt] = useState(0);
  useEffect(() => {
    let alive = true;
    customersService().listCustomers({ query: q }).then((l) => { if (alive) { setList(l.slice(0, 50)); setAt(0); } }, () => {});
    return () => { alive = false; };
  }, [q]);
  const run = useAction();
  return (
    <Dialog title={tx('sale.ui.pickCustomer')} onClose={props.onClose} testId="customer-picker"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn" data-testid="customer-walkin" onClick={() => props.onPick(null)}>{tx('sale.walkIn')}</button>
      </>}>
      <input class="input" type="search" value={q} data-autofocus="" placeholder={tx('sale.ui.customerSearch')}
        aria-label={tx('sale.ui.customerSearch')} data-testid="customer-search"
        onInput={(e) => setQ((e.target as HTMLInputElement).value)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') { e.preventDefault(); setAt((a) => Math.min(list.length - 1, a + 1)); }
          else if (e.key === 'ArrowUp') { e.preventDefault(); setAt((a) => Math.max(0, a - 1)); }
          else if (e.key === 'Enter' && list[at]) { e.preventDefault(); props.onPick(list[at]!); }
        }} />
      {list.length === 0 ? <p class="muted">{tx('sale.ui.noCustomers')}</p> : (
        <ul class="kit-list card sl-custlist">
          {list.map((c, i) => (
            <li key={c.id}>
              <button type="button" aria-selected={i === at ? 'true' : 'false'} data-testid={'pick-' + c.id} onClick={() => props.onPick(c)}>
                <span class="grow">{c.name}</span>
                <span class="muted" dir="ltr">{c.phone}</span>
                <span>{money(c.debt)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <ErrorLine error={run.error} text={errorText} />
    </Dialog>
  );
}
