/*
 * The forms of this area: adding or editing a customer, money received and
 * given, opening, collecting and waiving a plan, and a WhatsApp reminder.
 * Each sends its input to the service, which checks everything again, and
 * shows the service's refusal in words; none decides a rule of its own.
 */
import type { JSX } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import { AmountInput, DateInput, Dialog, ErrorLine, Field, Seg, SearchList, amount, dateText, errorText, money, useAction } from '../../../kit';
import { now } from '../../../data/clock';
import { printDocument } from '../../printing';
import { limit } from '../../staff';
import {
  amountDueNow, openOf, planNext, planRemaining, planSchedule, planTerms, matchesCustomer, MAX_MONTHS,
} from '../rules';
import type { Customer, Plan, PlanPayment } from '../types';
import { can, currentContext, effectiveUser, svc, tx } from './shared';

function Actions(props: { onClose: () => void; form: string; busy?: boolean; label?: string; danger?: boolean; testId?: string }) {
  return (
    <>
      <button type="button" class="btn" onClick={props.onClose}>{tx('cust.cancel')}</button>
      <button type="submit" form={props.form} class={'btn ' + (props.danger ? 'danger' : 'primary')} disabled={props.busy}
        data-testid={props.testId}>{props.label ?? tx('cust.save')}</button>
    </>
  );
}

export function CustomerForm(props: { customer?: Customer; onClose: () => void; onDone: (c: Customer) => void }) {
  const [name, setName] = useState(props.customer?.name ?? '');
  const [phone, setPhone] = useState(props.customer?.phone ?? '');
  const [note, setNote] = useState(props.customer?.note ?? '');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    const c = props.customer
      ? await svc().editCustomer(props.customer.id, { name, phone, note }, currentContext())
      : await svc().addCustomer({ name, phone, note }, currentContext());
    props.onDone(c);
  });
  return (
    <Dialog title={tx(props.customer ? 'cust.edit' : 'cust.add')} onClose={props.onClose} testId="customer-form"
      actions={<Actions onClose={props.onClose} form="customer-form-f" busy={busy} testId="customer-save" />}>
      <form id="customer-form-f" class="cu-form" onSubmit={submit}>
        <Field label={tx('cust.name')}>
          <input class="input" value={name} data-autofocus="" data-testid="customer-name"
            onInput={(e) => setName((e.target as HTMLInputElement).value)} />
        </Field>
        <Field label={tx('cust.phone')} hint={tx('cust.phoneHint')}>
          <input class="input" dir="ltr" inputMode="tel" value={phone} data-testid="customer-phone"
            onInput={(e) => setPhone((e.target as HTMLInputElement).value)} />
        </Field>
        <Field label={tx('cust.note')}>
          <input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

/** The customers a payment may come from: up to 400, each with its debt. */
function CustomerPicker(props: { customers: Customer[]; value: Customer | null; onPick: (c: Customer | null) => void }) {
  if (props.value) {
    return (
      <div class="row cu-picked" data-testid="picked-customer">
        <b class="grow">{props.value.name}</b>
        <span class="muted">{money(props.value.debt)}</span>
        <button type="button" class="btn" onClick={() => props.onPick(null)}>{tx('money.noCustomer')}</button>
      </div>
    );
  }
  return (
    <SearchList items={props.customers.slice(0, 400)} itemKey={(c) => c.id} testId="customer-picker"
      text={(c) => c.name + ' ' + c.phone} placeholder={tx('cust.search')} empty={tx('cust.none')}
      onPick={(c) => props.onPick(c)}
      render={(c) => <><span class="grow">{c.name}</span><span class="muted">{money(c.debt)}</span></>} />
  );
}

export function MoneyForm(props: { dir: 'in' | 'out'; customer?: Customer | null; customers?: Customer[]; onClose: () => void; onDone: () => void }) {
  const [value, setValue] = useState<number | null>(null);
  const [note, setNote] = useState('');
  const [customer, setCustomer] = useState<Customer | null>(props.customer ?? null);
  const user = effectiveUser();
  const cap = limit(user, props.dir === 'in' ? 'recvMax' : 'sendMax');
  const { busy, error, onSubmit: submit } = useAction(async () => {
    if (props.dir === 'in') await svc().receive({ amount: value ?? 0, customerId: customer?.id ?? null, note }, currentContext());
    else await svc().give({ amount: value ?? 0, note }, currentContext());
    props.onDone();
  });
  return (
    <Dialog title={tx(props.dir === 'in' ? 'money.receive' : 'money.give')} onClose={props.onClose} testId="money-form"
      actions={<Actions onClose={props.onClose} form="money-form-f" busy={busy} testId="money-save" />}>
      <form id="money-form-f" class="cu-form" onSubmit={submit}>
        <Field label={tx('money.amount')} hint={Number.isFinite(cap) ? tx('money.limitIs', { limit: amount(cap) }) : undefined}>
          <AmountInput value={value} onChange={setValue} testId="money-amount" autoFocus />
        </Field>
        {props.dir === 'in' && !props.customer ? (
          <Field label={tx('money.customer')}>
            <CustomerPicker customers={props.customers ?? []} value={customer} onPick={setCustomer} />
          </Field>
        ) : props.customer ? <p class="muted">{props.customer.name} · {money(props.customer.debt)}</p> : null}
        <Field label={tx('money.note')}>
          <input class="input" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

type MarkupChoice = 'none' | 'percent' | 'amount';

function dateValue(ms: number): string {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** A plan opened from the customer card: it spreads the debt the customer already has. */
export function OpenPlanForm(props: { customer: Customer; onClose: () => void; onDone: (p: Plan) => void }) {
  const debt = Math.max(0, Math.round(props.customer.debt));
  const [total, setTotal] = useState<number | null>(debt);
  const [months, setMonths] = useState(6);
  const [kind, setKind] = useState<MarkupChoice>('none');
  const [markup, setMarkup] = useState<number | null>(null);
  const [firstDue, setFirstDue] = useState('');
  const at = now();
  const firstDueAt = firstDue ? new Date(firstDue + 'T10:00').getTime() : 0;
  const input = {
    customerId: props.customer.id, total: total ?? 0, months,
    markup: kind === 'none' ? null : { kind, value: markup ?? 0 }, firstDueAt,
  };
  const preview = useMemo(() => {
    try {
      const terms = planTerms({ ...input, step: svc().settings().cashRounding, at });
      return { terms, schedule: planSchedule({ ...terms, months, startAt: at }) };
    } catch (e) {
      return { error: e };
    }
  }, [total, months, kind, markup, firstDue]);
  const { busy, error, onSubmit: submit } = useAction(async () => {
    props.onDone(await svc().openPlan(input, currentContext()));
  });
  return (
    <Dialog title={tx('instal.open') + ' · ' + props.customer.name} onClose={props.onClose} testId="open-plan" size="wide"
      actions={<Actions onClose={props.onClose} form="open-plan-f" busy={busy} testId="open-plan-save" />}>
      <form id="open-plan-f" class="cu-plan-form" onSubmit={submit}>
        <div class="cu-form">
          <Field label={tx('instal.total')} hint={tx('instal.fromDebt', { amount: money(debt) })}>
            <AmountInput value={total} onChange={setTotal} testId="plan-total" autoFocus />
          </Field>
          <Field label={tx('instal.months')}>
            <input class="input" type="number" min={1} max={MAX_MONTHS} dir="ltr" value={months} data-testid="plan-months"
              onInput={(e) => setMonths(Number((e.target as HTMLInputElement).value))} />
          </Field>
          <Field label={tx('instal.markup')}>
            <Seg value={kind} onChange={setKind} label={tx('instal.markup')} options={[
              { value: 'none', label: tx('instal.markupNone') },
              { value: 'percent', label: tx('instal.markupPercent'), testId: 'markup-percent' },
              { value: 'amount', label: tx('instal.markupAmount') },
            ]} />
          </Field>
          {kind !== 'none' ? (
            <Field label={tx('instal.markupValue')}>
              <AmountInput value={markup} onChange={setMarkup} testId="plan-markup" />
            </Field>
          ) : null}
          <Field label={tx('instal.firstDue')} hint={firstDue ? undefined : tx('instal.firstDueAuto')}>
            <DateInput value={firstDue} onChange={setFirstDue} min={dateValue(at)} testId="plan-first" label={tx('instal.firstDue')} />
          </Field>
        </div>
        <div class="cu-preview" data-testid="plan-preview">
          {'error' in preview ? <p class="cu-error">{errorText(preview.error)}</p> : (
            <>
              <div class="row"><span class="muted grow">{tx('instal.payable')}</span><b>{money(preview.terms.payable)}</b></div>
              <ol class="cu-schedule">
                {preview.schedule.map((s) => (
                  <li key={s.n}><span class="muted">{dateText(s.dueAt)}</span><span>{amount(s.amount)}</span></li>
                ))}
              </ol>
            </>
          )}
          <ErrorLine error={error} />
        </div>
      </form>
    </Dialog>
  );
}

export function CollectForm(props: { plan: Plan; onClose: () => void; onDone: (r: { cleared: boolean; amount: number }) => void }) {
  const next = planNext(props.plan);
  const proposed = next ? next.amount - next.paid - next.waived : 0;
  const [value, setValue] = useState<number | null>(proposed);
  const [paid, setPaid] = useState<{ plan: Plan; payment: PlanPayment; cleared: boolean } | null>(null);
  const { busy, error, onSubmit: submit } = useAction(async () => {
    const r = await svc().collect(props.plan.id, { amount: value ?? 0 }, currentContext());
    setPaid({ plan: r.plan, payment: r.payment, cleared: r.cleared });
  });
  if (paid) {
    // The money is in; the customer's paper is offered, never forced (a failed print leaves the payment as it is).
    const finish = () => props.onDone({ cleared: paid.cleared, amount: paid.payment.amount });
    return (
      <Dialog title={tx('instal.collected', { amount: money(paid.payment.amount) })} onClose={finish} testId="collect-print"
        actions={<>
          <button type="button" class="btn" data-testid="collect-print-skip" onClick={finish}>{tx('instal.printPaySkip')}</button>
          <button type="button" class="btn primary" data-testid="collect-print-do" autoFocus
            onClick={() => { void printDocument({ kind: 'payment', plan: paid.plan, payment: paid.payment }).catch(() => null).finally(finish); }}>
            {tx('instal.printPayDo')}
          </button>
        </>}>
        <p>{tx('instal.printPay')}</p>
      </Dialog>
    );
  }
  return (
    <Dialog title={tx('instal.collect') + ' · ' + props.plan.no} onClose={props.onClose} testId="collect-form"
      actions={<Actions onClose={props.onClose} form="collect-f" busy={busy} testId="collect-save" label={tx('instal.collect')} />}>
      <form id="collect-f" class="cu-form" onSubmit={submit}>
        <p class="row"><b class="grow">{props.plan.customerName}</b>
          <span class="muted">{tx('instal.remaining')}: {money(planRemaining(props.plan))}</span></p>
        <Field label={tx('instal.collectAmount')}>
          <AmountInput value={value} onChange={setValue} testId="collect-amount" autoFocus />
        </Field>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

export function WaiveForm(props: { plan: Plan; onClose: () => void; onDone: () => void }) {
  const left = planRemaining(props.plan);
  const { busy, error, onSubmit: submit } = useAction(async () => {
    await svc().waive(props.plan.id, '', currentContext());
    props.onDone();
  });
  return (
    <Dialog title={tx('instal.waive')} onClose={props.onClose} testId="waive-form"
      actions={<Actions onClose={props.onClose} form="waive-f" busy={busy} danger label={tx('instal.waive')} testId="waive-save" />}>
      <form id="waive-f" class="cu-form" onSubmit={submit}>
        <p><b>{tx('instal.waiveConfirm', { amount: money(left), name: props.plan.customerName })}</b></p>
        <p class="cu-warn">{tx('instal.waiveHint')}</p>
        <ErrorLine error={error} />
      </form>
    </Dialog>
  );
}

/** A reminder: the message, the link (to copy), and a button that hands it to the system browser. */
export function ReminderDialog(props: { title: string; text: string | null; link: string | null; onClose: () => void }) {
  const [state, setState] = useState<'idle' | 'opened' | 'off'>('idle');
  return (
    <Dialog title={props.title} onClose={props.onClose} testId="reminder" actions={
      <>
        <button type="button" class="btn" onClick={props.onClose}>{tx('cust.close')}</button>
        {props.link ? (
          <button type="button" class="btn primary" data-testid="reminder-open" onClick={async () => {
            const r = await svc().openLink(props.link!);
            setState(r.opened ? 'opened' : 'off');
          }}>{tx('instal.openLink')}</button>
        ) : null}
      </>
    }>
      {props.text ? <p class="cu-message" data-testid="reminder-text">{props.text}</p> : null}
      {props.link ? (
        <input class="input" dir="ltr" readOnly value={props.link} data-testid="reminder-link"
          onFocus={(e) => (e.target as HTMLInputElement).select()} />
      ) : <p class="cu-warn">{tx('instal.waNoPhone')}</p>}
      {state === 'opened' ? <p class="muted" role="status">{tx('instal.linkOpened')}</p> : null}
      {state === 'off' ? <p class="cu-warn" role="status" data-testid="reminder-off">{tx('instal.linkOff')}</p> : null}
    </Dialog>
  );
}

export function planReminderDialog(plan: Plan, onClose: () => void) {
  const r = svc().planReminder(plan);
  return <ReminderDialog title={tx('instal.reminderTitle') + ' · ' + plan.customerName} text={r.text} link={r.link} onClose={onClose} />;
}

/** The amount a plan asks now, for table cells. */
export function dueCell(plan: Plan): string {
  const due = amountDueNow(plan, now());
  return due ? amount(due.amount) : '—';
}

export { can, matchesCustomer };

/**
 * One plan: its terms and its schedule, and what can be done with it. The
 * tables show only the main action; the rest lives here, so a row fits a
 * 1024-pixel screen.
 */
export function PlanDialog(props: { plan: Plan; onClose: () => void; onCollect: () => void; onRemind: () => void; onWaive: () => void }) {
  const p = props.plan;
  const user = effectiveUser();
  const left = planRemaining(p);
  const open = !p.voidedAt && left > 0;
  return (
    <Dialog title={`${p.no} · ${p.customerName}`} onClose={props.onClose} testId="plan-dialog" size="wide" actions={
      <>
        <button type="button" class="btn" onClick={props.onClose}>{tx('cust.close')}</button>
        {open && can(user, 'instalmentWaive') ? <button type="button" class="btn danger" data-testid="plan-waive" onClick={props.onWaive}>{tx('instal.waive')}</button> : null}
        {open ? <button type="button" class="btn" data-testid="plan-remind" onClick={props.onRemind}>{tx('instal.remind')}</button> : null}
        {open && can(user, 'instalmentCollect') ? <button type="button" class="btn primary" data-testid="plan-collect" onClick={props.onCollect}>{tx('instal.collect')}</button> : null}
      </>
    }>
      <div class="row cu-terms">
        <span>{tx('instal.total')}: <b>{money(p.financed)}</b></span>
        {p.markup > 0 ? <span>{tx('instal.markup')}: <b>{money(p.markup)}</b></span> : null}
        <span>{tx('instal.paid')}: <b>{money(p.schedule.reduce((s, x) => s + (Number(x.paid) || 0), 0))}</b></span>
        <span>{tx('instal.remaining')}: <b>{money(left)}</b></span>
        {p.deviceName ? <span class="muted">{p.deviceName}</span> : null}
      </div>
      <table class="kit-table cu-sched-table" data-testid="plan-schedule">
        <thead><tr>
          <th>#</th><th class="num">{tx('instal.dueDate')}</th><th class="num">{tx('instal.amount')}</th>
          <th class="num">{tx('instal.paid')}</th><th class="num">{tx('instal.remaining')}</th>
        </tr></thead>
        <tbody>
          {p.schedule.map((s) => {
            const rest = openOf(s);
            return (
              <tr key={s.n} class={rest <= 0 ? 'off' : undefined}>
                <td>{s.n}</td><td class="num">{dateText(s.dueAt)}</td><td class="num">{amount(s.amount)}</td>
                <td class="num">{amount(Number(s.paid) || 0)}</td><td class="num">{amount(Math.max(0, rest))}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Dialog>
  );
}

type PlanForm = null | { plan: Plan; what: 'view' | 'collect' | 'remind' | 'waive' };

/** The plan dialogs of a screen: details, collect, remind, waive, one at a time. */
export function usePlanForms(): { open: (plan: Plan, what?: 'view' | 'collect' | 'remind' | 'waive') => void; view: JSX.Element | null } {
  const [form, setForm] = useState<PlanForm>(null);
  const close = () => setForm(null);
  let view: JSX.Element | null = null;
  if (form?.what === 'view') {
    view = <PlanDialog plan={form.plan} onClose={close} onCollect={() => setForm({ plan: form.plan, what: 'collect' })}
      onRemind={() => setForm({ plan: form.plan, what: 'remind' })} onWaive={() => setForm({ plan: form.plan, what: 'waive' })} />;
  } else if (form?.what === 'collect') {
    view = <CollectForm plan={form.plan} onClose={close} onDone={close} />;
  } else if (form?.what === 'waive') {
    view = <WaiveForm plan={form.plan} onClose={close} onDone={close} />;
  } else if (form?.what === 'remind') {
    view = planReminderDialog(form.plan, close);
  }
  return { open: (plan, what = 'view') => setForm({ plan, what }), view };
}
