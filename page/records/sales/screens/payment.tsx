/*
 * The payment sheet. In a cash sale the cash part is whatever the other
 * tenders leave, so the cashier only types what was handed over (or takes a
 * quick amount) and reads the change; card and wallet payments, dollars at
 * the day's rate and a trade-in are added as tenders of their own. Credit
 * and instalment send what is left to the customer's debt or a plan.
 *
 * The sheet only collects; the service prices, checks and writes, and its
 * refusals are shown here in words. Enter confirms from any field.
 */
import { useMemo, useState } from 'preact/hooks';
import { AmountInput, DateInput, Dialog, ErrorLine, Field, Figure, Seg, amount, iso, money, t, useAction, errorText } from '../../../kit';
import { now } from '../../../data/clock';
import { DAY, readNumber, readWhole } from '../../../data/record';
import { planSchedule, planTerms } from '../../customers';
import { shopSettings } from '../../shifts';
import { REF_METHODS } from '..';
import type { Cart, CommitResult, Payment, SaleMode, TenderInput, TradeinForm } from '../types';
import { CustomerPicker } from './customer';
import { TradeinDialog } from './tradein';
import {
  Kbd, ManagerApproval, can, currentContext, effectiveUser, svc, tenderLabel, tx, txOr, withApproval, type ApprovedNow,
} from './shared';

const METHODS = ['cash', 'card', 'fib', 'fastpay', 'zaincash', 'qicard'] as const;

function dateValue(ms: number): string {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

function fromDateValue(v: string): number {
  const [y, m, d] = v.split('-').map(Number);
  return y && m && d ? new Date(y, m - 1, d, 12).getTime() : 0;
}

/**
 * Whether Enter on `target` confirms the sheet: on any button of the sheet
 * (a quick amount, a method, the mode) rather than pressing it again; a
 * field's Enter submits the form as it is.
 */
export function enterConfirms(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && el.tagName === 'BUTTON' && (el as HTMLButtonElement).type !== 'submit';
}

/** Dinars of a tender as the sheet shows it: a dollar tender keeps the dinars typed. */
function valueOf(t: TenderInput): number {
  if (typeof t.dinars === 'number') return t.dinars;
  return Math.round((t.amount ?? 0) * (t.rate ?? 1));
}

export function PaymentSheet(props: { cart: Cart; setCart: (c: Cart) => void; onClose: () => void; onDone: (r: CommitResult) => void }) {
  const user = effectiveUser();
  const cart = props.cart;
  const [mode, setMode] = useState<SaleMode>(cart.mode === 'cash' || !cart.customer ? 'cash' : cart.mode);
  const [tenders, setTenders] = useState<TenderInput[]>([]);
  const [handed, setHanded] = useState<number | null>(null);
  const [adding, setAdding] = useState<string | null>(null);
  const [tradein, setTradein] = useState<TradeinForm | null>(null);
  const [tradeinOpen, setTradeinOpen] = useState(false);
  const [picking, setPicking] = useState(false);
  const [months, setMonths] = useState('6');
  const [firstDue, setFirstDue] = useState(dateValue(now() + 30 * DAY));
  const [markupKind, setMarkupKind] = useState<'none' | 'percent' | 'amount'>('none');
  const [markup, setMarkup] = useState('');
  const run = useAction();
  const ctx = currentContext();

  const creditOk = can(user, 'credit');
  const instalOk = can(user, 'instalmentOpen');

  // Figures with the explicit tenders only: what the cash part has to cover.
  const base = useMemo(() => svc().preview({ ...cart, mode }, mode, tenders, 0, ctx), [cart, mode, tenders]);
  const cashPart = mode === 'cash' ? base.remaining : 0;
  const finalTenders: TenderInput[] = cashPart > 0 ? [...tenders, { method: 'cash', amount: cashPart, currency: 'IQD', rate: 1 }] : tenders;
  const tendered = mode === 'cash' && cashPart > 0 ? (handed || cashPart) : 0;
  const monthsTyped = readWhole(months);
  const markupTyped = readNumber(markup);
  // Typed wrong is not "no markup": the plan's terms refuse it and the sheet says so.
  const markupValue = markupTyped === null ? 0 : markupTyped;
  const p = useMemo(() => svc().preview({ ...cart, mode }, mode, finalTenders, tendered, ctx),
    [cart, mode, tenders, cashPart, tendered]);
  const payable = p.cash.payable;
  const paidNow = tenders.reduce((s, t) => s + valueOf(t), 0);
  const change = mode === 'cash' && cashPart > 0 ? Math.max(0, tendered - cashPart) : 0;
  const short = mode === 'cash' && !!handed && handed < cashPart;
  const esc = p.priced.flags.creditEscalation;
  const [asking, setAsking] = useState<string | null>(null);
  /** A manager approved this limit on the spot for this cart (the service checks the token itself). */
  const approvedHere = (key: string) => (cart.approvedNow ?? []).some((a) => (a as ApprovedNow).key === key);

  const terms = useMemo(() => {
    if (mode !== 'instalment') return null;
    try {
      const mk = markupKind === 'none' ? null : { kind: markupKind, value: markupValue };
      const tm = planTerms({ total: payable, down: paidNow, markup: mk, firstDueAt: fromDateValue(firstDue), at: now(), step: (shopSettings() as { cashRounding?: number }).cashRounding ?? 250 });
      const schedule = planSchedule({ financed: tm.financed, payable: tm.payable, firstDueAt: tm.firstDueAt, months: monthsTyped || 1, startAt: now(), step: tm.step });
      return { tm, schedule, error: null as unknown };
    } catch (e) {
      return { tm: null, schedule: [], error: e };
    }
  }, [mode, payable, paidNow, markupKind, markup, firstDue, months]);

  const canConfirm = payable > 0 && !run.busy && !short && (
    mode === 'cash' ? finalTenders.length > 0 && p.remaining === 0
      : !!cart.customer && (mode === 'credit' || (!!terms?.tm && terms.schedule.length > 0 && !terms.error))
  ) && !(esc && esc.tier === 'block' && !approvedHere('customerDebtCeiling'));

  function addTender(t: TenderInput) {
    setTenders((l) => [...l, t]);
    setAdding(null);
  }

  async function confirm() {
    if (!canConfirm) return;
    await run.run(async () => {
      const m = monthsTyped || 6;
      const payment: Payment = {
        mode,
        tenders: finalTenders,
        tradein,
        tendered: mode === 'cash' ? tendered : undefined,
        paid: mode === 'credit' ? paidNow : undefined,
        down: mode === 'instalment' ? paidNow : undefined,
        months: mode === 'instalment' ? m : undefined,
        markup: mode === 'instalment' && markupKind !== 'none' ? { kind: markupKind, value: markupValue } : null,
        firstDueAt: mode === 'instalment' ? fromDateValue(firstDue) : undefined,
      };
      const c = { ...cart, mode };
      const priced = svc().priceCart(c, currentContext(), mode);
      const res = await svc().commit(c, priced, payment, currentContext());
      props.onDone(res);
    });
  }

  const modes: { value: SaleMode; label: string; testId: string }[] = [
    { value: 'cash', label: tx('sale.ui.mode.cash'), testId: 'mode-cash' },
  ];
  if (creditOk) modes.push({ value: 'credit', label: tx('sale.ui.mode.credit'), testId: 'mode-credit' });
  if (instalOk) modes.push({ value: 'instalment', label: tx('sale.ui.mode.instalment'), testId: 'mode-instalment' });

  return (
    <Dialog title={tx('sale.ui.payTitle')} onClose={props.onClose} testId="pay-sheet" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')} <Kbd k="Esc" /></button>
        <button type="submit" form="pay-form" class="btn primary lg" data-testid="pay-confirm" disabled={!canConfirm}>
          {run.busy ? tx('sale.ui.saving') : tx('sale.ui.confirm')} <Kbd k="Enter" />
        </button>
      </>}>
      <form id="pay-form" class="sl-pay-form" onSubmit={(e) => { e.preventDefault(); void confirm(); }}
        onKeyDown={(e) => {
          if (e.key === 'F7') { e.preventDefault(); setPicking(true); }
          // Enter confirms whatever was tapped last: on a quick amount or a method button it would press that button again.
          else if (e.key === 'Enter' && enterConfirms(e.target)) { e.preventDefault(); void confirm(); }
        }}>
        <div class="sl-pay-top">
          <Figure label={tx('sale.ui.payable')} value={money(payable)} tone="big" testId="pay-payable" />
          {p.priced.surcharge ? <Figure label={tx('sale.ui.surcharge')} value={amount(p.priced.surcharge)} /> : null}
          {p.cash.rounding ? <Figure label={tx('sale.ui.rounding')} value={amount(p.cash.rounding)} testId="pay-rounding" /> : null}
          <Figure label={tx(mode === 'cash' ? 'sale.ui.remaining' : mode === 'credit' ? 'sale.ui.toDebt' : 'sale.ui.financed')} value={amount(p.remaining)}
            testId="pay-remaining" tone={mode !== 'cash' ? undefined : p.remaining > 0 ? 'bad' : 'good'} />
        </div>

        {modes.length > 1 ? (
          <Seg value={mode} options={modes} label={tx('sale.ui.mode')} onChange={(m) => { setMode(m); setHanded(null); }} />
        ) : null}

        <div class="sl-tenders">
          <div class="sl-methods" role="group" aria-label={tx('sale.ui.addTender')}>
            {METHODS.filter((m) => m !== 'cash' || mode !== 'cash').map((m) => (
              <button type="button" key={m} class="btn" data-testid={'tender-' + m} onClick={() => setAdding(m)}
                disabled={base.remaining <= 0}>
                {tenderLabel(m)}
              </button>
            ))}
            <button type="button" class="btn" data-testid="tender-usd" onClick={() => setAdding('usd')}>{tx('sale.ui.usd')}</button>
            {can(user, 'tradeIn') && !tradein ? (
              <button type="button" class="btn" data-testid="tender-tradein" onClick={() => setTradeinOpen(true)}>{tenderLabel('tradein')}</button>
            ) : null}
          </div>
          {tenders.length ? (
            <ul class="sl-tender-list" data-testid="tender-list">
              {tenders.map((t, i) => (
                <li key={i}>
                  <b>{tenderLabel(String(t.method))}</b>
                  {t.currency === 'USD' ? <span class="muted">{iso('$' + (t.amount ?? 0).toFixed(2))} × {iso(String(t.rate))}</span> : null}
                  {t.ref ? <span class="muted" dir="ltr">{t.ref}</span> : null}
                  <span class="grow" />
                  <b>{money(valueOf(t))}</b>
                  <button type="button" class="btn icon ghost" aria-label={tx('sale.ui.remove')} onClick={() => {
                    setTenders((l) => l.filter((_, j) => j !== i));
                    if (t.method === 'tradein') setTradein(null);
                  }}>✕</button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>

        {mode === 'cash' && cashPart > 0 ? (
          <div class="sl-cash">
            <Field label={tx('sale.ui.handed')} hint={short ? tx('sale.ui.short') : undefined}>
              <AmountInput value={handed} onChange={setHanded} testId="pay-handed" autoFocus class="big" placeholder={cashPart.toLocaleString('en-US')} />
            </Field>
            <div class="sl-quick" role="group" aria-label={tx('sale.ui.quick')}>
              {p.quickCash.slice(0, 4).map((q) => (
                <button type="button" key={q} class="btn" data-testid={'quick-' + q} onClick={() => setHanded(q)}>{amount(q)}</button>
              ))}
            </div>
            <Figure label={tx('sale.ui.change')} value={money(change)} tone={change > 0 ? 'good' : undefined} testId="pay-change" />
          </div>
        ) : null}

        {mode !== 'cash' ? (
          <div class="sl-credit">
            {cart.customer ? (
              <p>
                <b>{cart.customer.name}</b> · {tx('sale.ui.debtNow')}: {money(Number(cart.customer.debt) || 0)} ·{' '}
                {tx('sale.ui.debtAfter')}: <b data-testid="debt-after">{money((Number(cart.customer.debt) || 0) + Math.max(0, payable - paidNow))}</b>
              </p>
            ) : (
              <p class="sl-note warn" data-testid="need-customer">
                {txOr('sale.needCustomer', 'sale.ui.needCustomer')}{' '}
                <button type="button" class="btn" data-testid="pay-pick-customer" onClick={() => setPicking(true)}>{tx('sale.ui.pickCustomer')} <Kbd k="F7" /></button>
              </p>
            )}
            {esc ? (
              approvedHere(esc.tier === 'block' ? 'customerDebtCeiling' : 'creditMax') ? (
                <p class="sl-note ok" data-testid="credit-approved">{tx('sale.ui.approvalManager')}</p>
              ) : (
                <p class={'sl-note row ' + (esc.tier === 'block' ? 'bad' : 'warn')} data-testid="credit-escalation">
                  <span class="grow">{tx(esc.tier === 'block' ? 'sale.ui.creditBlocked' : 'sale.ui.creditApproval', { over: esc.over, ceiling: esc.ceiling })}</span>
                  <button type="button" class="btn" data-testid="credit-ask"
                    onClick={() => setAsking(esc.tier === 'block' ? 'customerDebtCeiling' : 'creditMax')}>{t('approveNow.ask')}</button>
                </p>
              )
            ) : null}
            {mode === 'instalment' ? (
              <div class="sl-instal">
                <Field label={tx('sale.ui.months')}>
                  <input class="input sl-amount" inputMode="numeric" dir="ltr" value={months} data-testid="instal-months"
                    onInput={(e) => setMonths((e.target as HTMLInputElement).value)} />
                </Field>
                <Field label={tx('sale.ui.firstDue')}>
                  <DateInput value={firstDue} onChange={setFirstDue} min={dateValue(now())} max={dateValue(now() + 92 * DAY)}
                    testId="instal-first" label={tx('sale.ui.firstDue')} />
                </Field>
                <Field label={tx('sale.ui.markup')}>
                  <div class="row">
                    <Seg value={markupKind} onChange={setMarkupKind} options={[
                      { value: 'none', label: tx('sale.ui.markupNone') },
                      { value: 'percent', label: '%', testId: 'markup-percent' },
                      { value: 'amount', label: tx('sale.ui.markupAmount'), testId: 'markup-amount' },
                    ]} />
                    {markupKind !== 'none' ? (
                      <input class="input sl-amount grow" inputMode="decimal" dir="ltr" value={markup} data-testid="instal-markup"
                        onInput={(e) => setMarkup((e.target as HTMLInputElement).value)} />
                    ) : null}
                  </div>
                </Field>
                {terms?.tm ? (
                  <p data-testid="instal-preview">
                    {tx('sale.ui.financed')}: <b>{amount(terms.tm.financed)}</b> · {tx('sale.ui.markup')}: <b>{amount(terms.tm.markup)}</b> ·{' '}
                    {tx('sale.ui.planTotal')}: <b>{amount(terms.tm.payable)}</b> · {tx('sale.ui.monthly')}: <b>{amount(terms.schedule[0]?.amount ?? 0)}</b>
                  </p>
                ) : terms?.error ? <p class="sl-note warn">{errorText(terms.error)}</p> : null}
              </div>
            ) : null}
          </div>
        ) : null}

        <ErrorLine error={run.error} text={errorText} />
        <button type="submit" hidden />
      </form>

      {adding ? (
        <TenderDialog method={adding} remaining={mode === 'cash' ? base.remaining : p.remaining} onClose={() => setAdding(null)} onAdd={addTender} />
      ) : null}
      {tradeinOpen ? (
        <TradeinDialog remaining={base.remaining} onClose={() => setTradeinOpen(false)} onTake={(form, value) => {
          setTradein(form);
          setTenders((l) => [...l, { method: 'tradein', amount: value, currency: 'IQD', rate: 1, ref: null }]);
          setTradeinOpen(false);
        }} />
      ) : null}
      {asking ? (
        <ManagerApproval approvalKey={asking} requester={{ id: String(ctx.stamp.userId ?? '') }} onClose={() => setAsking(null)}
          onApproved={(a) => { props.setCart(withApproval(cart, a)); setAsking(null); }}>
          {esc ? <p>{tx(esc.tier === 'block' ? 'sale.ui.creditBlocked' : 'sale.ui.creditApproval', { over: esc.over, ceiling: esc.ceiling })}</p> : null}
        </ManagerApproval>
      ) : null}
      {picking ? (
        <CustomerPicker onClose={() => setPicking(false)} onPick={(c) => { props.setCart(svc().setCustomer(cart, c)); setPicking(false); }} />
      ) : null}
    </Dialog>
  );
}

/** One tender: card, wallet or cash in dinars, or dollars at a rate (typed in dinars, kept in dollars beside them). */
function TenderDialog(props: { method: string; remaining: number; onClose: () => void; onAdd: (t: TenderInput) => void }) {
  const usd = props.method === 'usd';
  const method = usd ? 'cash' : props.method;
  const [typed, setValue] = useState<number | null>(props.remaining);
  const [typedRate, setRate] = useState<number | null>(shopSettings().usdRate);
  const value = typed ?? 0;
  const rate = typedRate ?? 0;
  const [ref, setRef] = useState('');
  const needsRef = REF_METHODS.has(method);
  const capped = Math.min(value, props.remaining);
  const dollars = rate > 0 ? Math.round((capped / rate) * 100) / 100 : 0;
  const ok = capped > 0 && (!needsRef || ref.trim() !== '') && (!usd || rate > 0);
  const add = () => {
    if (!ok) return;
    props.onAdd(usd
      ? { method, currency: 'USD', rate, amount: dollars, dinars: capped, ref: null }
      : { method, currency: 'IQD', rate: 1, amount: capped, ref: needsRef ? ref.trim() : null });
  };
  return (
    <Dialog title={usd ? tx('sale.ui.usd') : tenderLabel(method)} onClose={props.onClose} testId="tender-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="button" class="btn primary" data-testid="tender-add" disabled={!ok} onClick={add}>{tx('sale.ui.addTender')}</button>
      </>}>
      <div class="sl-form" onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); add(); } }}>
        <Field label={tx('sale.ui.amountIqd')} hint={value > props.remaining ? tx('sale.ui.capped', { max: props.remaining }) : undefined}>
          <AmountInput value={typed} onChange={setValue} testId="tender-amount" autoFocus />
        </Field>
        {usd ? (
          <>
            <Field label={tx('sale.ui.rate')}>
              <AmountInput value={typedRate} onChange={setRate} testId="tender-rate" />
            </Field>
            <p data-testid="tender-dollars">{tx('sale.ui.dollars')}: <b>{iso('$' + dollars.toFixed(2))}</b></p>
          </>
        ) : null}
        {needsRef ? (
          <Field label={tx('sale.ui.ref')}>
            <input class="input" dir="ltr" value={ref} data-testid="tender-ref" onInput={(e) => setRef((e.target as HTMLInputElement).value)} />
          </Field>
        ) : null}
      </div>
    </Dialog>
  );
}
