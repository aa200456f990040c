/*
 * The invoices screen: the day's sales (or all of them) found by number,
 * customer, phone or IMEI as you type; one invoice's detail with its lines,
 * tenders and returns; a reprint; a return started from it; and a void
 * within the window, with its reason.
 */
import { useState } from 'preact/hooks';
import { Dialog, ErrorLine, Field, Figure, Seg, Table, amount, dateTimeText, iso, money, useAction, useLoaded, type Column, errorText } from '../../../kit';
import { businessDay, now } from '../../../data/clock';
import { DAY } from '../../../data/record';
import type { Invoice, InvoiceQuery, ReturnRecord } from '../types';
import { printA4, printInvoice } from './print';
import { can, currentContext, effectiveUser, svc, tenderLabel, tx } from './shared';

type Span = 'today' | 'week' | 'all';

export function stateLabel(inv: Invoice): string {
  if (inv.voidedAt) return tx('sale.ui.state.void');
  return tx('sale.ui.state.' + (inv.state || 'paid'));
}

export function InvoicesScreen() {
  const [span, setSpan] = useState<Span>('today');
  const [text, setText] = useState('');
  const [open, setOpen] = useState<Invoice | null>(null);
  const list = useLoaded(['invoices', 'returns'], () => {
    const q: InvoiceQuery = { text: text.trim() || undefined, includeVoided: true, limit: 300 };
    if (span === 'today') q.day = businessDay(now());
    if (span === 'week') q.from = businessDay(now() - 6 * DAY);
    return svc().invoices(q);
  }, [span, text]);
  const rows = list.value ?? [];
  const live = rows.filter((r) => !r.voidedAt);
  const columns: Column<Invoice>[] = [
    { id: 'no', label: tx('sale.ui.col.no'), cell: (r) => (
      <button type="button" class="sl-link" data-testid={'inv-' + r.no} onClick={() => setOpen(r)}>{iso(r.no)}</button>
    ) },
    { id: 'at', label: tx('sale.ui.col.time'), num: true, cell: (r) => dateTimeText(r.at) },
    { id: 'customer', label: tx('sale.ui.customer'), cell: (r) => r.customerId ? r.customerName : <span class="muted">{tx('sale.walkIn')}</span> },
    { id: 'items', label: tx('sale.ui.items'), num: true, cell: (r) => iso(String(r.items)) },
    { id: 'total', label: tx('sale.ui.total'), num: true, cell: (r) => amount(r.total) },
    { id: 'state', label: tx('sale.ui.col.state'), cell: (r) => <span class={'pill' + (r.voidedAt ? ' warn' : '')}>{stateLabel(r)}</span> },
  ];
  return (
    <div class="section sl-list-screen" data-testid="invoices-screen">
      <div class="row sl-list-head">
        <Seg value={span} onChange={setSpan} options={[
          { value: 'today', label: tx('sale.ui.span.today'), testId: 'span-today' },
          { value: 'week', label: tx('sale.ui.span.week'), testId: 'span-week' },
          { value: 'all', label: tx('sale.ui.span.all'), testId: 'span-all' },
        ]} />
        <input class="input grow" type="search" value={text} placeholder={tx('sale.ui.invoiceSearch')} aria-label={tx('sale.ui.invoiceSearch')}
          data-testid="invoice-search" onInput={(e) => setText((e.target as HTMLInputElement).value)} />
        <Figure label={tx('sale.ui.count')} value={iso(String(live.length))} />
        <Figure label={tx('sale.ui.total')} value={amount(live.reduce((s, r) => s + r.total, 0))} testId="invoices-total" />
      </div>
      <Table rows={rows} rowKey={(r) => r.id} columns={columns} empty={tx('sale.ui.noInvoices')} testId="invoices-table"
        rowClass={(r) => (r.voidedAt ? 'off' : undefined)} rowTestId={(r) => 'row-' + r.no} />
      {open ? <InvoiceDetail invoice={open} onClose={() => setOpen(null)} onChanged={(inv) => { setOpen(inv); list.reload(); }} /> : null}
    </div>
  );
}

export function InvoiceDetail(props: { invoice: Invoice; onClose: () => void; onChanged: (inv: Invoice) => void }) {
  const inv = props.invoice;
  const user = effectiveUser();
  const [voiding, setVoiding] = useState(false);
  const returns = useLoaded<ReturnRecord[]>(['returns'], () => svc().returnsOf(inv.id), [inv.id]);
  return (
    <Dialog title={tx('sale.ui.invoiceNo', { no: iso(inv.no) })} onClose={props.onClose} testId="invoice-detail" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.close')}</button>
        {can(user, 'saleReprint') ? <button type="button" class="btn" data-testid="inv-reprint" onClick={() => void printInvoice(inv, { reprint: true })}>{tx('sale.ui.reprint')}</button> : null}
        {can(user, 'saleReprint') ? <button type="button" class="btn" data-testid="inv-a4" onClick={() => void printA4(inv)}>{tx('sale.ui.a4')}</button> : null}
        {!inv.voidedAt && can(user, 'returnsAllow') ? (
          <a class="btn" href={'#/returns?id=' + encodeURIComponent(inv.id)} data-testid="inv-return">{tx('sale.ui.returnFrom')}</a>
        ) : null}
        {!inv.voidedAt && can(user, 'voidOwn') ? (
          <button type="button" class="btn danger" data-testid="inv-void" onClick={() => setVoiding(true)}>{tx('sale.ui.void')}</button>
        ) : null}
      </>}>
      <div class="sl-detail">
        <p class="muted">
          {dateTimeText(inv.at)} · {inv.customerId ? inv.customerName : tx('sale.walkIn')} · {stateLabel(inv)}
          {inv.voidedAt ? <> · <b data-testid="inv-voided">{tx('sale.ui.voidedBecause', { reason: inv.voidReason ?? '' })}</b></> : null}
        </p>
        <table class="kit-table sl-detail-lines">
          <tbody>
            {inv.lines.map((l, i) => (
              <tr key={i}>
                <td><span class="sl-namecell"><span>{l.name}</span>{l.imei ? <small class="muted" dir="ltr">IMEI {l.imei}</small> : null}</span></td>
                <td class="num">{iso('× ' + l.qty)}</td>
                <td class="num">{amount(l.total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div class="sl-pay-top">
          <Figure label={tx('sale.ui.subtotal')} value={amount(inv.subtotal)} />
          {inv.discount?.applied ? <Figure label={tx('sale.ui.discount')} value={amount(-inv.discount.applied)} /> : null}
          {inv.rounding ? <Figure label={tx('sale.ui.rounding')} value={amount(inv.rounding)} /> : null}
          <Figure label={tx('sale.ui.total')} value={money(inv.total)} tone="big" />
          <Figure label={tx('sale.ui.paid')} value={amount(inv.paid)} />
        </div>
        <p>{inv.tenders.map((t) => tenderLabel(String(t.method)) + ' ' + amount(t.value ?? t.amount)).join(' · ')}</p>
        {inv.approval === 'pending' ? <p class="sl-note warn">{tx('sale.ui.approvalPending')}</p> : null}
        {returns.value?.length ? (
          <p data-testid="inv-returns">{tx('sale.ui.returnsOf')}: {returns.value.map((r) => iso(r.no) + ' ' + amount(r.amount)).join(' · ')}</p>
        ) : null}
      </div>
      {voiding ? <VoidDialog invoice={inv} onClose={() => setVoiding(false)} onDone={(v) => { setVoiding(false); props.onChanged(v); }} /> : null}
    </Dialog>
  );
}

function VoidDialog(props: { invoice: Invoice; onClose: () => void; onDone: (inv: Invoice) => void }) {
  const [reason, setReason] = useState('');
  const run = useAction();
  const submit = () => run.run(async () => {
    const v = await svc().void(props.invoice, reason, currentContext());
    props.onDone(v);
  });
  return (
    <Dialog title={tx('sale.ui.voidQ', { no: iso(props.invoice.no) })} onClose={props.onClose} testId="void-dialog"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('sale.ui.cancel')}</button>
        <button type="submit" form="void-form" class="btn danger" data-testid="void-confirm" disabled={run.busy || !reason.trim()}>{tx('sale.ui.void')}</button>
      </>}>
      <form id="void-form" class="sl-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <p class="muted">{tx('sale.ui.voidHint')}</p>
        <Field label={tx('sale.ui.reason')}>
          <input class="input" value={reason} data-autofocus="" data-testid="void-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
        </Field>
        <ErrorLine error={run.error} text={errorText} />
      </form>
    </Dialog>
  );
}
