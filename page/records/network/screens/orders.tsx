/*
 * The orders tab of the purchases screen: open orders (receive, cancel),
 * the suppliers' price lists (import from a file, order from one), and the
 * documents inbox the relay fills (record or dismiss).
 */
import { useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { services } from '../../../data/services';
import { Dialog, ErrorLine, Field, Table, Tabs, dateText, money, useAction, useLoaded, type Column } from '../../../kit';
import { moduleOn } from '../../staff';
import { supplierInbox, supplierOrders } from '../index';
import { daysOut, isExpired, openOrders, outstandingLines, readDocFile } from '../rules';
import type { InboxEntry, Order, SupplierList } from '../types';
import { poError } from '../tx';
import { FilePick, NoticeLine, can, currentContext, effectiveUser, tx, type Notice } from './shared';

type Tab = 'open' | 'lists' | 'inbox';
interface CompanyRow { id: string; name: string; publicKey?: string; voidedAt?: unknown }

const byNewest = <T extends { at?: number; issuedAt?: number },>(a: T, b: T) => Number(b.at ?? 0) - Number(a.at ?? 0);

export function OrdersScreen() {
  const [tab, setTab] = useState<Tab>('open');
  const [notice, setNotice] = useState<Notice>(null);
  const inboxCount = useLoaded(['inbox'], () => supplierInbox().count(), [tab]).value ?? 0;
  if (!moduleOn('network')) return <div class="section"><p class="card muted">{tx('net.state.off')}</p></div>;
  return (
    <div class="section po-screen" data-testid="orders-screen">
      <div class="row">
        <a class="btn" href="#/buying" data-testid="po-back">{tx('po.back')}</a>
        <Tabs value={tab} onChange={(v) => { setTab(v); setNotice(null); }} tabs={[
          ['open', tx('po.open')], ['lists', tx('po.lists')], ['inbox', tx('po.inbox') + (inboxCount ? ' (' + inboxCount + ')' : '')],
        ]} />
      </div>
      <NoticeLine notice={notice} testId="po-notice" />
      {tab === 'open' ? <OpenOrders onNotice={setNotice} /> : tab === 'lists' ? <Lists onNotice={setNotice} /> : <Inbox onNotice={setNotice} />}
    </div>
  );
}

function OpenOrders(props: { onNotice: (n: Notice) => void }) {
  const all = (useLoaded(['orders'], () => services.orders.list()).value ?? []) as Order[];
  const [receiving, setReceiving] = useState<Order | null>(null);
  const [cancelling, setCancelling] = useState<Order | null>(null);
  const user = effectiveUser();
  const t0 = now();
  const columns: Column<Order>[] = [
    { id: 'no', label: tx('po.col.no'), cell: (o) => <span class="po-num">{o.no}</span> },
    { id: 'company', label: tx('po.col.company'), cell: (o) => o.companyName },
    { id: 'state', label: tx('po.col.state'), cell: (o) => tx('po.state.' + o.state) },
    { id: 'days', label: tx('po.col.days'), num: true, cell: (o) => {
      const d = daysOut(o, t0);
      return <span class={d >= 7 ? 'net-warn' : ''}>{tx('po.outFor', { n: d })}</span>;
    } },
    { id: 'total', label: tx('po.col.total'), num: true, cell: (o) => money(o.total) },
    { id: 'act', label: '', cell: (o) => (
      <span class="row">
        {can(user, 'orderReceive') ? <button type="button" class="btn" data-testid={'po-receive-' + o.no} onClick={() => setReceiving(o)}>{tx('po.receive')}</button> : null}
        {can(user, 'orderPlace') ? <button type="button" class="btn ghost" data-testid={'po-cancel-' + o.no} onClick={() => setCancelling(o)}>{tx('po.cancel')}</button> : null}
      </span>
    ) },
  ];
  return (
    <>
      <Table rows={openOrders(all)} rowKey={(o) => o.id} columns={columns} empty={tx('po.noneOpen')} testId="po-open" rowTestId={(o) => 'po-row-' + o.no} />
      {receiving ? <ReceiveDialog order={receiving} onClose={() => setReceiving(null)} onDone={(n) => { setReceiving(null); props.onNotice(n); }} /> : null}
      {cancelling ? <CancelDialog order={cancelling} onClose={() => setCancelling(null)} /> : null}
    </>
  );
}

function ReceiveDialog(props: { order: Order; onClose: () => void; onDone: (n: Notice) => void }) {
  const lines = outstandingLines(props.order).filter((l) => l.outstanding > 0);
  const [qty, setQty] = useState<Record<string, number>>({});
  const [doc, setDoc] = useState<Record<string, unknown> | null>(null);
  const [fileError, setFileError] = useState('');
  const act = useAction();
  const short = lines.filter((l) => (qty[l.sku] ?? 0) < l.outstanding).length;
  const save = act.submit(async () => {
    // On the form the quantities are capped at what is still to come.
    const typed = lines.map((l) => ({ sku: l.sku, name: l.name, price: l.price, qty: Math.min(l.outstanding, Math.max(0, qty[l.sku] ?? 0)) }));
    await supplierOrders().receiveOrder({ orderId: props.order.id, doc, lines: typed }, currentContext());
    props.onDone({ tone: 'good', text: tx('po.received') + ' — ' + tx('po.thenStock') });
  });
  return (
    <Dialog title={tx('po.receiveTitle', { no: props.order.no })} onClose={props.onClose} testId="po-receive" size="wide"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('po.close')}</button>
        <button type="submit" form="po-receive-form" class="btn primary" data-testid="po-receive-save" disabled={act.busy}>{tx('po.receiveSave')}</button>
      </>}>
      <form id="po-receive-form" onSubmit={save} class="po-screen">
        <div class="row">
          <FilePick label={tx('po.importNote')} testId="po-note-file" onText={(text) => {
            const r = readDocFile(text);
            if (!r.ok) { setFileError(tx('po.err.' + r.reason)); return; }
            if (r.doc.kind !== 'vorn.delivery') { setFileError(tx('po.err.DELIVERY_WRONG_KIND')); return; }
            setFileError('');
            setDoc(r.doc);
            // A note only fills in its quantities, by sku.
            const filled: Record<string, number> = { ...qty };
            for (const l of Array.isArray(r.doc.lines) ? r.doc.lines as Array<{ sku?: unknown; qty?: unknown }> : []) {
              const sku = String(l?.sku ?? '').trim();
              if (lines.some((x) => x.sku === sku)) filled[sku] = Math.max(0, Math.floor(Number(l?.qty) || 0));
            }
            setQty(filled);
          }} />
          {fileError ? <span class="net-bad" role="alert" data-testid="po-note-error">{fileError}</span> : null}
        </div>
        <div class="po-lines">
          {lines.map((l) => (
            <div class="po-line" key={l.sku} data-testid={'po-rline-' + l.sku}>
              <span>{l.name || l.sku} <span class="muted">· {tx('po.delivered', { n: l.delivered })} · {tx('po.outstanding', { n: l.outstanding })}</span></span>
              <span class="muted po-num">{l.sku}</span>
              <input class="input po-num" inputMode="numeric" aria-label={tx('po.qty')} data-testid={'po-rqty-' + l.sku}
                value={qty[l.sku] ?? ''} onInput={(e) => {
                  const n = Math.max(0, Math.min(l.outstanding, Math.floor(Number((e.target as HTMLInputElement).value) || 0)));
                  setQty({ ...qty, [l.sku]: n });
                }} />
            </div>
          ))}
        </div>
        {short ? <p class="net-warn" data-testid="po-short">{tx('po.receiveShort', { n: short })}</p> : null}
        <ErrorLine error={act.error} text={poError} />
      </form>
    </Dialog>
  );
}

function CancelDialog(props: { order: Order; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const act = useAction();
  const save = act.submit(async () => {
    await supplierOrders().cancelOrder({ orderId: props.order.id, reason }, currentContext());
    props.onClose();
  });
  return (
    <Dialog title={tx('po.cancelTitle', { no: props.order.no })} onClose={props.onClose} testId="po-cancel"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('po.close')}</button>
        <button type="submit" form="po-cancel-form" class="btn danger" data-testid="po-cancel-yes" disabled={act.busy}>{tx('po.cancelYes')}</button>
      </>}>
      <form id="po-cancel-form" onSubmit={save}>
        <Field label={tx('po.cancelReason')}><input class="input" autoFocus data-testid="po-cancel-reason" value={reason} onInput={(e) => setReason((e.target as HTMLInputElement).value)} /></Field>
        <ErrorLine error={act.error} text={poError} />
      </form>
    </Dialog>
  );
}

function Lists(props: { onNotice: (n: Notice) => void }) {
  const lists = ((useLoaded(['supplierLists'], () => services.supplierLists.list()).value ?? []) as SupplierList[]).slice().sort(byNewest);
  const companies = ((useLoaded(['companies'], () => services.companies.list()).value ?? []) as CompanyRow[]).filter((c) => !c.voidedAt);
  const [picked, setPicked] = useState<Record<string, unknown> | null>(null);
  const [companyId, setCompanyId] = useState('');
  const user = effectiveUser();
  const t0 = now();
  const act = useAction();
  const company = companies.find((c) => c.id === companyId) ?? null;
  const doImport = act.submit(async () => {
    if (!picked) return;
    if (!company) throw new Error('ORDER_NO_SUPPLIER');
    const r = await supplierOrders().importPriceList(picked, company, currentContext());
    setPicked(null);
    props.onNotice({ tone: r.verified ? 'good' : 'warn', text: tx('po.imported', { name: String(picked.supplierName ?? company.name), n: r.record.count }) + (r.verified ? '' : ' — ' + tx('po.unverified')) });
  });
  return (
    <>
      {can(user, 'listImport') ? (
        <div class="card row">
          <FilePick label={tx('po.importList')} testId="po-list-file" onText={(text) => {
            const r = readDocFile(text);
            if (!r.ok) { props.onNotice({ tone: 'bad', text: tx('po.err.' + r.reason) }); return; }
            setPicked(r.doc);
            // The company whose key the list carries, when one holds it.
            const holder = companies.find((c) => c.publicKey && c.publicKey === r.doc.from);
            setCompanyId(holder?.id ?? '');
          }} />
        </div>
      ) : null}
      {lists.length === 0 ? <p class="muted">{tx('po.noLists')}</p> : (
        <div class="card">
          {lists.map((l) => {
            const expired = isExpired(l, t0);
            return (
              <div class="po-list-row" key={l.id} data-testid={'po-list-' + l.id}>
                <span class="grow"><b>{l.companyName}</b> · {dateText(l.issuedAt)} · {tx('po.items', { n: l.count })}</span>
                <span class={l.verified ? 'net-good' : 'net-warn'} data-testid="po-list-check">{tx(l.verified ? 'po.verified' : 'po.unverified')}</span>
                {expired ? <span class="net-bad">{tx('po.expired')}</span> : null}
                {!expired && can(user, 'orderPlace') ? <a class="btn primary" data-testid={'po-order-' + l.id} href={'#/buying/order?list=' + encodeURIComponent(l.id)}>{tx('po.order')}</a> : null}
              </div>
            );
          })}
          {lists.some((l) => !l.verified) ? <p class="muted">{tx('po.unverifiedHint')}</p> : null}
        </div>
      )}
      {picked ? (
        <Dialog title={tx('po.importList')} onClose={() => setPicked(null)} testId="po-import"
          actions={<>
            <button type="button" class="btn" onClick={() => setPicked(null)}>{tx('po.close')}</button>
            <button type="submit" form="po-import-form" class="btn primary" data-testid="po-import-yes" disabled={act.busy}>{tx('po.import')}</button>
          </>}>
          <form id="po-import-form" onSubmit={doImport}>
            <p class="muted">{String(picked.supplierName ?? '')} · {tx('po.items', { n: Array.isArray(picked.items) ? picked.items.length : 0 })}</p>
            <Field label={tx('net.pickCompany')}>
              <select class="input" data-testid="po-import-company" value={companyId} onChange={(e) => setCompanyId((e.target as HTMLSelectElement).value)}>
                <option value="">—</option>
                {companies.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
              </select>
            </Field>
            <ErrorLine error={act.error} text={poError} />
          </form>
        </Dialog>
      ) : null}
    </>
  );
}

function Inbox(props: { onNotice: (n: Notice) => void }) {
  const entries = useLoaded(['inbox', 'orders', 'companies'], () => supplierInbox().list()).value ?? [];
  const [dropping, setDropping] = useState<InboxEntry | null>(null);
  const [error, setError] = useState<unknown>(null);
  const user = effectiveUser();
  const mayRecord = (e: InboxEntry) => can(user, e.kind === 'vorn.pricelist' ? 'listImport' : 'orderReceive');
  const record = async (e: InboxEntry) => {
    setError(null);
    try {
      await supplierInbox().apply(e.id, currentContext());
      props.onNotice({ tone: 'good', text: tx('po.recorded') + (e.kind === 'vorn.delivery' ? ' — ' + tx('po.thenStock') : '') });
    } catch (err) { setError(err); }
  };
  if (entries.length === 0) return <p class="muted" data-testid="po-inbox-empty">{tx('po.inboxNone')}</p>;
  return (
    <div class="card" data-testid="po-inbox">
      <ErrorLine error={error} text={poError} />
      {entries.map((e) => (
        <div class="po-list-row" key={e.id} data-testid={'po-in-' + e.id}>
          <span class="grow"><b>{tx('po.kind.' + e.kind)}</b> · <span class="po-num">{e.title}</span>{e.orderNo ? <> · <span class="po-num">{e.orderNo}</span></> : null} · {dateText(e.at)}</span>
          {e.state === 'blocked' ? <span class="net-warn" data-testid="po-in-blocked">{tx('po.blocked.' + e.reason)}</span> : null}
          {e.state === 'held' && mayRecord(e) ? <button type="button" class="btn primary" data-testid="po-in-record" onClick={() => record(e)}>{tx('po.record')}</button> : null}
          <button type="button" class="btn ghost" data-testid="po-in-dismiss" onClick={() => setDropping(e)}>{tx('po.dismiss')}</button>
        </div>
      ))}
      {dropping ? (
        <Dialog title={tx('po.inboxDropTitle')} onClose={() => setDropping(null)} testId="po-drop"
          actions={<>
            <button type="button" class="btn" onClick={() => setDropping(null)}>{tx('po.close')}</button>
            <button type="button" class="btn danger" data-testid="po-drop-yes" onClick={async () => { const d = dropping; setDropping(null); await supplierInbox().dismiss(d.id); }}>{tx('po.dismiss')}</button>
          </>}>
          <p>{tx('po.inboxDropMsg')}</p>
        </Dialog>
      ) : null}
    </div>
  );
}
