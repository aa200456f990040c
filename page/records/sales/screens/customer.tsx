/*
 * Picking the sale's customer: search by name or number as you type, arrows
 * and Enter take one, or the sale stays a walk-in. A customer not on file
 * is added here with a name and a phone (the customers module's rules), and
 * taken for the sale, so the cashier never leaves the cart to add one.
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, ErrorLine, Field, errorText, money, t, useAction } from '../../../kit';
import { customersService, normalisePhone, type Customer } from '../../customers';
import { can, currentContext, effectiveUser, tx } from './shared';

/** What the search held, split into a first guess at the new customer's name or phone. */
export function newCustomerGuess(query: string): { name: string; phone: string } {
  const q = query.trim();
  return /\d/.test(q) && normalisePhone(q).replace(/\D/g, '').length >= 7 ? { name: '', phone: q } : { name: q, phone: '' };
}

/** Picks the sale's customer by name or number; Enter takes the highlighted one. */
export function CustomerPicker(props: { onClose: () => void; onPick: (c: Customer | null) => void }) {
  const [q, setQ] = useState('');
  const [list, setList] = useState<Customer[]>([]);
  const [at, setAt] = useState(0);
  const [adding, setAdding] = useState(false);
  useEffect(() => {
    let alive = true;
    customersService().listCustomers({ query: q }).then((l) => { if (alive) { setList(l.slice(0, 50)); setAt(0); } }, () => {});
    return () => { alive = false; };
  }, [q]);
  const run = useAction();
  const mayAdd = can(effectiveUser(), 'custAdd') || can(effectiveUser(), 'saleCustomer');
  if (adding) {
    return (
      <NewCustomer guess={newCustomerGuess(q)} onClose={() => setAdding(false)} onAdded={props.onPick}
        onTaken={(phone) => { setQ(phone); setAdding(false); }} />
    );
  }
  return (
    <Dialog title={tx('sale.ui.pickCustomer')} onClose={props.onClose} testId="customer-picker"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        {mayAdd ? <button type="button" class="btn" data-testid="customer-new" onClick={() => setAdding(true)}>{t('cust.add')}</button> : null}
        <button type="button" class="btn" data-testid="customer-walkin" onClick={() => props.onPick(null)}>{tx('sale.walkIn')}</button>
      </>}>
      <input class="input" type="search" value={q} data-autofocus="" placeholder={tx('sale.ui.customerSearch')}
        aria-label={tx('sale.ui.customerSearch')} data-testid="customer-search"
        onInput={(e) => setQ((e.target as HTMLInputElement).value)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') { e.preventDefault(); setAt((a) => Math.min(list.length - 1, a + 1)); }
          else if (e.key === 'ArrowUp') { e.preventDefault(); setAt((a) => Math.max(0, a - 1)); }
          else if (e.key === 'Enter' && list[at]) { e.preventDefault(); props.onPick(list[at]!); }
          // Nobody matches: Enter goes on to add them, with what was typed.
          else if (e.key === 'Enter' && mayAdd && q.trim()) { e.preventDefault(); setAdding(true); }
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

/**
 * A new customer's name and phone. A phone already on file is refused (the
 * customers module says whose it is) and the picker shows that customer, so
 * a returning customer is never added twice.
 */
function NewCustomer(props: {
  guess: { name: string; phone: string };
  onClose: () => void;
  onAdded: (c: Customer) => void;
  onTaken: (phone: string) => void;
}) {
  const [name, setName] = useState(props.guess.name);
  const [phone, setPhone] = useState(props.guess.phone);
  const [taken, setTaken] = useState(false);
  const { busy, error, onSubmit } = useAction(async () => {
    try {
      props.onAdded(await customersService().addCustomer({ name, phone }, currentContext()));
    } catch (e) {
      setTaken((e as Error)?.message === 'PHONE_TAKEN');
      throw e;
    }
  });
  return (
    <Dialog title={t('cust.add')} onClose={props.onClose} testId="sale-new-customer"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        {taken ? <button type="button" class="btn" data-testid="new-customer-show" onClick={() => props.onTaken(phone)}>{tx('sale.ui.pickCustomer')}</button> : null}
        <button type="submit" form="sale-new-customer-f" class="btn primary" disabled={busy} data-testid="new-customer-save">{t('cust.save')}</button>
      </>}>
      <form id="sale-new-customer-f" class="sl-form" onSubmit={onSubmit}>
        <Field label={t('cust.name')}>
          <input class="input" value={name} data-autofocus={props.guess.name ? undefined : ''} data-testid="new-customer-name"
            onInput={(e) => setName((e.target as HTMLInputElement).value)} />
        </Field>
        <Field label={t('cust.phone')} hint={t('cust.phoneHint')}>
          <input class="input" dir="ltr" inputMode="tel" value={phone} data-autofocus={props.guess.name ? '' : undefined} data-testid="new-customer-phone"
            onInput={(e) => setPhone((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} text={errorText} />
      </form>
    </Dialog>
  );
}
