/*
 * The returns screen: find the invoice (its number typed or scanned, or one
 * of the day's sales), pick the lines that come back and how many, and
 * settle: from the customer's debt first, or all in cash. The amount offered
 * is the service's (pro rata to the invoice's discount, capped at what is
 * left to return); the cashier may lower it, never raise it.
 */
import { useEffect, useState } from 'preact/hooks';
import { AmountInput, ErrorLine, Field, Figure, Seg, Switch, amount, dateTimeText, iso, money, useAction, useLoaded, errorText } from '../../../kit';
import { businessDay, now } from '../../../data/clock';
import { DAY } from '../../../data/record';
import { shopSettings } from '../../shifts';
import { DEFAULT_CASH_STEP, refundCash } from '../rules';
import type { Invoice, RefundOffer, RefundResult, RefundSettlement, ReturnPick } from '../types';
import {
  Kbd, can, currentContext, effectiveUser, svc, tx, txOr,
} from './shared';

/** The invoice id a link to this screen carries ("#/returns?id=…"). */
function linkedId(): string | null {
  const q = location.hash.split('?')[1] ?? '';
  return new URLSearchParams(q).get('id');
}

export function ReturnsScreen() {
  const [inv, setInv] = useState<Invoice | null>(null);
  const [no, setNo] = useState('');
  const [notFound, setNotFound] = useState(false);
  const [done, setDone] = useState<RefundResult | null>(null);
  const recent = useLoaded(['invoices', 'returns'], () => svc().invoices({ from: businessDay(now() - 2 * DAY), limit: 40 }));

  useEffect(() => {
    const id = linkedId();
    if (id) void svc().invoice(id).then((v) => v && setInv(v));
  }, []);

  async function find() {
    const text = no.trim();
    if (!text) return;
    const byNo = await svc().invoiceByNo(text.toUpperCase()).catch(() => null)
      ?? await svc().invoiceByNo(/^\d+$/.test(text) ? 'S' + text : text).catch(() => null);
    const found = byNo ?? (await svc().invoices({ text, includeVoided: false, limit: 2 }).catch(() => []))[0] ?? null;
    setNotFound(!found);
    if (found) {
      setInv(found);
      setDone(null);
    }
  }

  if (inv) {
    return (
      <div class="section sl-list-screen" data-testid="returns-screen">
        <ReturnForm key={inv.id} invoice={inv} onBack={() => { setInv(null); setDone(null); }} onDone={(r) => { setDone(r); setInv(null); }} />
      </div>
    );
  }
  return (
    <div class="section sl-list-screen" data-testid="returns-screen">
      {done ? (
        <p class="sl-note ok" role="status" data-testid="return-done">
          {tx('sale.ui.returnDone', { no: iso(done.ret.no) })} · {tx('sale.ui.cashOut')}: {money(done.cashAmount)} · {tx('sale.ui.debtDown')}: {money(done.debtAmount)}
          {done.ret.approval === 'pending' ? <> · {tx('sale.ui.approvalPending')}</> : null}
        </p>
      ) : null}
      <form class="row sl-list-head" onSubmit={(e) => { e.preventDefault(); void find(); }}>
        <input class="input grow" value={no} dir="auto" placeholder={tx('sale.ui.returnFind')} aria-label={tx('sale.ui.returnFind')}
          data-testid="return-find" autoFocus onInput={(e) => setNo((e.target as HTMLInputElement).value)} />
        <button type="submit" class="btn primary" data-testid="return-find-go">{tx('sale.ui.find')} <Kbd k="Enter" /></button>
      </form>
      {notFound ? <p class="sl-note warn" data-testid="return-notfound">{tx('sale.ui.noInvoices')}</p> : null}
      <h2 class="sl-h2">{tx('sale.ui.recent')}</h2>
      <ul class="kit-list card sl-recent">
        {(recent.value ?? []).filter((r) => !r.voidedAt).slice(0, 30).map((r) => (
          <li key={r.id}>
            <button type="button" data-testid={'pick-inv-' + r.no} onClick={() => { setInv(r); setDone(null); }}>
              <b>{iso(r.no)}</b>
              <span class="grow">{r.customerId ? r.customerName : tx('sale.walkIn')}</span>
              <span class="muted">{dateTimeText(r.at)}</span>
              <b>{amount(r.total)}</b>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function ReturnForm(props: { invoice: Invoice; onBack: () => void; onDone: (r: RefundResult) => void }) {
  const inv = props.invoice;
  const user = effectiveUser();
  const [back, setBack] = useState<number[]>(() => inv.lines.map(() => 0));
  const [offer, setOffer] = useState<RefundOffer | null>(null);
  const [amt, setAmt] = useState(0);
  const [reason, setReason] = useState('');
  const [settlement, setSettlement] = useState<RefundSettlement>('auto');
  const [restock, setRestock] = useState(true);
  const run = useAction();
  // What earlier returns already took back: a line offers only what is left of it.
  const left = useLoaded(['returns'], () => svc().refundOffer(inv, []).then((o) => o.left), [inv.id]).value ?? inv.lines.map((l) => l.qty);
  const picks: ReturnPick[] = back.map((qty, index) => ({ index, qty })).filter((p) => p.qty > 0);

  useEffect(() => {
    let alive = true;
    if (picks.length === 0) {
      setOffer(null);
      setAmt(0);
      return;
    }
    svc().refundOffer(inv, picks).then((o) => { if (alive) { setOffer(o); setAmt(o.offered); } }, (e) => run.setError(e));
    return () => { alive = false; };
  }, [back.join(',')]);

  const max = offer?.offered ?? 0;
  const amount_ = Math.min(amt, max);
  const unpaid = Math.max(0, inv.total - inv.paid);
  const debtPart = settlement === 'cash' ? 0 : Math.min(amount_, unpaid);
  // Paid out as the service pays it: rounded to the shop's cash step.
  const cashPart = amount_ - debtPart > 0
    ? refundCash(amount_ - debtPart, (shopSettings() as { cashRounding?: number }).cashRounding ?? DEFAULT_CASH_STEP) : 0;
  const ok = picks.length > 0 && amount_ > 0 && reason.trim() !== '' && (cashPart === 0 || can(user, 'refundIssue'));

  const submit = () => run.run(async () => {
    if (!ok) return;
    const r = await svc().refund({ invoice: inv, amount: amount_, reason: reason.trim(), lines: picks, restock, settlement }, currentContext());
    props.onDone(r);
  });

  const setQty = (i: number, q: number) => setBack((b) => b.map((x, j) => (j === i ? Math.max(0, Math.min(left[i] ?? 0, q)) : x)));

  return (
    <form class="sl-return" onSubmit={(e) => { e.preventDefault(); void submit(); }} data-testid="return-form">
      <div class="row sl-list-head">
        <button type="button" class="btn" onClick={props.onBack} data-testid="return-back">{tx('sale.ui.otherInvoice')}</button>
        <b class="sl-h2">{tx('sale.ui.invoiceNo', { no: iso(inv.no) })}</b>
        <span class="muted grow">{dateTimeText(inv.at)} · {inv.customerId ? inv.customerName : tx('sale.walkIn')}</span>
        <Figure label={tx('sale.ui.total')} value={amount(inv.total)} />
        {offer ? <Figure label={tx('sale.ui.returnable')} value={amount(offer.remaining)} /> : null}
      </div>
      <div class="sl-return-body">
        <div class="card kit-scroll sl-return-lines">
          <table class="kit-table">
            <tbody>
              {inv.lines.map((l, i) => (
                <tr key={i} class={back[i] ? 'sel' : undefined}>
                  <td>
                    <label class="sl-pickline">
                      <input type="checkbox" checked={back[i]! > 0} data-testid={'ret-line-' + i} disabled={(left[i] ?? 0) === 0}
                        onChange={(e) => setQty(i, (e.target as HTMLInputElement).checked ? left[i] ?? 0 : 0)} />
                      <span><span class="sl-namecell"><span>{l.name}</span>{l.imei ? <small class="muted" dir="ltr">IMEI {l.imei}</small> : null}
                        {(left[i] ?? l.qty) < l.qty ? <small class="muted" data-testid={'ret-before-' + i}>{tx('sale.ui.returnedBefore', { n: iso(String(l.qty - (left[i] ?? 0))) })}</small> : null}</span></span>
                    </label>
                  </td>
                  <td class="num">
                    {(left[i] ?? 0) > 1 ? (
                      <span class="sl-step">
                        <button type="button" class="btn icon" onClick={() => setQty(i, back[i]! - 1)}>−</button>
                        <b dir="ltr" data-testid={'ret-qty-' + i}>{iso(`${back[i]}/${left[i]}`)}</b>
                        <button type="button" class="btn icon" onClick={() => setQty(i, back[i]! + 1)}>+</button>
                      </span>
                    ) : <span dir="ltr">{iso('× ' + l.qty)}</span>}
                  </td>
                  <td class="num">{amount(l.total)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <div class="sl-return-side card">
          <Field label={tx('sale.ui.refundAmount')} hint={offer?.proRata ? txOr('returns.proRata', 'sale.ui.proRata') : offer?.capped ? txOr('returns.cappedAtRemaining', 'sale.ui.capped', { max }) : undefined}>
            <AmountInput value={amount_} onChange={(n) => setAmt(n ?? 0)} testId="return-amount" />
          </Field>
          <Field label={tx('sale.ui.reason')}>
            <input class="input" value={reason} data-testid="return-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
          </Field>
          <Seg value={settlement} onChange={setSettlement} label={tx('sale.ui.settlement')} options={[
            { value: 'auto', label: txOr('returns.settle.debt', 'sale.ui.settleDebt'), testId: 'settle-auto' },
            { value: 'cash', label: tx('sale.ui.settleCash'), testId: 'settle-cash' },
          ]} />
          <Switch checked={restock} onChange={setRestock} label={tx('sale.ui.restock')} />
          <p data-testid="return-split">{tx('sale.ui.cashOut')}: <b>{money(cashPart)}</b> · {tx('sale.ui.debtDown')}: <b>{money(debtPart)}</b></p>
          <ErrorLine error={run.error} text={errorText} />
          <button type="submit" class="btn primary lg" data-testid="return-confirm" disabled={!ok || run.busy}>{tx('sale.ui.returnConfirm')}</button>
        </div>
      </div>
    </form>
  );
}
