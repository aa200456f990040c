/*
 * The purchases screen: the list with its tabs, search and counts, each
 * purchase's sheet (print, pay, void, receive), and the two working views
 * that replace the list while they are open: entering a purchase and
 * receiving one.
 */
import { useState } from 'preact/hooks';
import { Dialog, ErrorLine, Field, Figure, Table, Tabs, dateText, money, useAction, useLoaded, type Column } from '../../../kit';
import { printDocument } from '../../printing';
import { moduleOn } from '../../staff';
import { filterPurchases, owingOf, purchaseCounts, PURCHASE_TABS, type PurchaseTab } from '../rules';
import type { Purchase } from '../types';
import { PurchaseEntry } from './entry';
import { ReceiveView } from './receive';
import { MASK, PayDialog, can, currentContext, effectiveUser, owed, seesMoney, svc, tx } from './shared';

type View = { kind: 'list' } | { kind: 'new' } | { kind: 'receive'; id: string };

export function BuyingScreen() {
  const [view, setView] = useState<View>({ kind: 'list' });
  if (view.kind === 'new') return <PurchaseEntry onClose={() => setView({ kind: 'list' })} />;
  if (view.kind === 'receive') return <ReceiveView id={view.id} onClose={() => setView({ kind: 'list' })} />;
  return <PurchasesList onNew={() => setView({ kind: 'new' })} onReceive={(id) => setView({ kind: 'receive', id })} />;
}

/** A purchase's state as the list says it. */
export function stateText(p: Purchase): string {
  if (p.received !== true) return tx('buy.state.pending');
  const r = p.receipt;
  const failed = r?.failed?.length ?? 0;
  const parts = [r && !r.complete ? tx('buy.state.short', { n: r.received, of: r.ordered }) : tx('buy.state.received')];
  if (failed) parts.push(tx('buy.state.failed', { n: failed }));
  return parts.join(' · ');
}

function PurchasesList(props: { onNew: () => void; onReceive: (id: string) => void }) {
  const [tab, setTab] = useState<PurchaseTab>('all');
  const [query, setQuery] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);
  const user = effectiveUser();
  const see = seesMoney();
  const all = useLoaded(['purchases'], () => svc().list()).value ?? [];
  const counts = purchaseCounts(all);
  const rows = filterPurchases(all, tab, query);
  const open = openId ? all.find((p) => p.id === openId) ?? null : null;
  const columns: Column<Purchase>[] = [
    { id: 'no', label: tx('buy.col.no'), cell: (p) => (
      <button type="button" class="by-link" data-testid={'open-' + p.no} onClick={() => setOpenId(p.id)}>{p.no}</button>
    ) },
    { id: 'date', label: tx('buy.col.date'), num: true, cell: (p) => dateText(p.at) },
    { id: 'company', label: tx('buy.col.company'), cell: (p) => <span class="by-clip">{p.companyName}</span> },
    { id: 'items', label: tx('buy.col.items'), num: true, cell: (p) => String(p.items ?? p.lines?.reduce((s, l) => s + Number(l.qty), 0) ?? 0) },
    { id: 'total', label: tx('buy.col.total'), num: true, cell: (p) => owed(p.total, see) },
    { id: 'owing', label: tx('buy.col.owing'), num: true, cell: (p) => owed(owingOf(p), see) },
    { id: 'state', label: tx('buy.col.state'), cell: (p) => <span class={p.receipt && (!p.receipt.complete || p.receipt.failed.length) ? 'by-warn' : ''}>{stateText(p)}</span> },
  ];
  const label = (t: PurchaseTab) => tx('buy.tab.' + t) + ' (' + counts[t] + ')';
  return (
    <div class="section by-screen" data-testid="buying-screen">
      <div class="row by-head">
        <Figure label={tx('buy.tab.pending')} value={String(counts.pending)} testId="buy-pending" />
        {see ? <Figure label={tx('buy.owedTotal')} value={money(counts.owed)} testId="buy-owed" /> : null}
        <span class="grow" />
        {can(user, 'buyAdd') ? <button type="button" class="btn primary" data-testid="buy-new" onClick={props.onNew}>{tx('buy.new')}</button> : null}
      </div>
      <div class="row">
        <Tabs value={tab} onChange={setTab} tabs={PURCHASE_TABS.map((t) => [t, label(t)] as const)} />
        {/* Supplier orders are the network module's own screen, one route away. */}
        {moduleOn('network') ? <a class="btn" href="#/buying/orders" data-testid="tab-orders">{tx('buy.tab.orders')}</a> : null}
        <input class="input grow by-search" type="search" value={query} placeholder={tx('buy.search')} aria-label={tx('buy.search')}
          data-testid="buy-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      </div>
      <Table rows={rows} rowKey={(p) => p.id} columns={columns} empty={tx('buy.none')} testId="purchases-table" rowTestId={(p) => 'row-' + p.no} />
      {open ? <PurchaseSheet p={open} onClose={() => setOpenId(null)} onReceive={() => props.onReceive(open.id)} /> : null}
    </div>
  );
}

function PurchaseSheet(props: { p: Purchase; onClose: () => void; onReceive: () => void }) {
  const { p } = props;
  const user = effectiveUser();
  const see = seesMoney();
  const [paying, setPaying] = useState(false);
  const [voiding, setVoiding] = useState(false);
  const [reason, setReason] = useState('');
  const act = useAction();
  const owing = owingOf(p);
  const print = () => act.run(async () => {
    const out = await printDocument({ kind: 'purchaseA4', purchase: {
      id: p.id, no: p.no, day: p.day, supplierName: p.companyName, total: p.total, paid: p.paid,
      lines: p.lines.map((l) => ({ name: l.name, quality: l.quality ?? '', qty: l.qty, cost: l.cost, total: l.total })),
    } });
    if (out.state === 'failed') throw new Error(out.error ?? 'PRINT_FAILED');
  });
  const doVoid = () => act.run(async () => {
    await svc().voidPurchase(p.id, reason.trim(), currentContext());
    props.onClose();
  });
  const failed = p.receipt?.failed ?? [];
  return (
    <Dialog title={tx('buy.sheet', { no: p.no })} onClose={props.onClose} testId="purchase-sheet" size="wide"
      actions={<>
        {can(user, 'buyEdit') && !p.received && p.paid === 0 ? <button type="button" class="btn danger" data-testid="buy-void" onClick={() => setVoiding(true)}>{tx('buy.void')}</button> : null}
        {can(user, 'buyPrint') ? <button type="button" class="btn" data-testid="buy-print" disabled={act.busy} onClick={() => void print()}>{tx('buy.print')}</button> : null}
        {can(user, 'supplierPay') && owing > 0 ? <button type="button" class="btn" data-testid="buy-pay" onClick={() => setPaying(true)}>{tx('buy.pay')}</button> : null}
        {can(user, 'buyReceive') && !p.received ? <button type="button" class="btn primary" data-testid="buy-receive" onClick={props.onReceive}>{tx('buy.receive')}</button> : null}
        <button type="button" class="btn" onClick={props.onClose}>{tx('buy.close')}</button>
      </>}>
      <div class="row by-head">
        <Figure label={tx('buy.company')} value={p.companyName} />
        <Figure label={tx('buy.col.date')} value={dateText(p.at)} />
        <Figure label={tx('buy.total')} value={owed(p.total, see)} />
        <Figure label={tx('buy.paid')} value={owed(p.paid, see)} />
        <Figure label={tx('buy.owing')} value={owed(owing, see)} testId="sheet-owing" tone={owing > 0 && see ? 'warn' : undefined} />
        <Figure label={tx('buy.col.state')} value={stateText(p)} />
      </div>
      <Table rows={p.lines.map((l, i) => ({ ...l, i }))} rowKey={(l) => l.i} empty={tx('buy.entry.empty')} columns={[
        { id: 'name', label: tx('buy.entry.lines'), cell: (l) => l.name + (l.quality ? ' · ' + tx('item.quality.' + l.quality) : '') },
        { id: 'qty', label: tx('buy.entry.qty'), num: true, cell: (l) => String(l.qty) },
        { id: 'cost', label: tx('buy.entry.cost'), num: true, cell: (l) => (see ? money(l.cost) : MASK) },
        { id: 'total', label: tx('buy.col.total'), num: true, cell: (l) => (see ? money(l.total) : MASK) },
      ]} />
      {failed.length ? <p class="by-warn" data-testid="sheet-failed">{tx('buy.failedList', { list: failed.map((f) => f.imei).join('، ') })}</p> : null}
      {p.note ? <p class="muted">{p.note}</p> : null}
      {voiding ? (
        <div class="row">
          <Field label={tx('buy.voidReason')}>
            <input class="input" value={reason} data-testid="void-reason" onInput={(e) => setReason((e.target as HTMLInputElement).value)} />
          </Field>
          <button type="button" class="btn danger" data-testid="void-confirm" disabled={!reason.trim() || act.busy} onClick={() => void doVoid()}>{tx('buy.void')}</button>
        </div>
      ) : null}
      <ErrorLine error={act.error} />
      {paying ? <PayDialog companyId={p.companyId} name={p.companyName} owing={owing} purchaseId={p.id} onClose={() => setPaying(false)} /> : null}
    </Dialog>
  );
}
