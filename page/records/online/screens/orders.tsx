/*
 * Orders placed on the storefront: filtered by status (open by default),
 * pages appended with "more", and each order's detail with the customer's
 * number to call, message or copy, its items and history, and the actions
 * its status allows. Rejecting asks the reason the customer will read.
 * Everything the customer typed is shown as text.
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, Field, money, t } from '../../../kit';
import { waNumber } from '../../customers';
import { market, online } from '../live';
import { ORDER_ACTIONS, rejectReason } from '../rules';
import { ageText, errText, Failed, StatusPill } from './parts';

interface OrderItem { listingId: string; title: string; photo?: string; qty: number; price: number }
interface Order {
  id: string; no: string | number; status: string;
  customer?: { name?: string; phone?: string };
  items?: OrderItem[]; total?: number; note?: string; message?: string; createdAt?: unknown;
  history?: { at: unknown; status: string; by: string }[];
}

const FILTERS = ['open', 'all', 'pending', 'accepted', 'ready', 'completed', 'rejected', 'cancelled'] as const;
type Filter = (typeof FILTERS)[number];

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function OrdersTab() {
  const [filter, setFilter] = useState<Filter>('open');
  const [rows, setRows] = useState<Order[]>([]);
  const [page, setPage] = useState(1);
  const [more, setMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<Order | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  async function load(p: number, f: Filter = filter) {
    const a = await market.orders(f, p);
    if (!a.ok) {
      setError(a.error ?? 'offline');
      return;
    }
    setError(null);
    const items = Array.isArray(a.data?.items) ? (a.data!.items as Order[]) : [];
    setRows((old) => (p === 1 ? items : [...old, ...items]));
    setMore(a.data?.more === true);
    setPage(p);
    const pending = Number(a.data?.counts?.pending);
    if (Number.isFinite(pending)) online.pending.value = Math.max(0, Math.trunc(pending));
  }
  useEffect(() => { void load(1, filter); }, [filter]);

  return (
    <div class="on-orders" data-testid="online-orders">
      <div class="on-filters" role="group" aria-label={t('online.tab.orders')}>
        {FILTERS.map((f) => (
          <button key={f} type="button" class={'btn' + (f === filter ? ' primary' : '')} aria-pressed={f === filter}
            data-testid={'orders-filter-' + f} onClick={() => setFilter(f)}>
            {f === 'open' || f === 'all' ? t('online.orders.filter.' + f) : t('online.status.' + f)}
          </button>
        ))}
      </div>
      {notice ? <p class="on-error" role="alert" data-testid="orders-notice">{notice}</p> : null}
      {error ? <Failed error={error} onRetry={() => void load(1)} /> : rows.length === 0 ? <p class="muted">{t('online.orders.none')}</p> : (
        <ul class="on-list" data-testid="orders-list">
          {rows.map((o) => (
            <li key={o.id}>
              <button type="button" class="on-rowbtn" data-testid={'order-' + o.id} onClick={() => setOpen(o)}>
                <span>{t('online.order.no', { no: o.no })}</span>
                <span>{o.customer?.name ?? ''}</span>
                <span class="muted">{ageText(o.createdAt)}</span>
                <span class="on-num">{money(num(o.total))}</span>
                <StatusPill status={o.status} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {more ? <button type="button" class="btn" data-testid="orders-more" onClick={() => void load(page + 1)}>{t('online.more')}</button> : null}
      {open ? (
        <OrderDetail order={open} onClose={() => setOpen(null)} onDone={(msg) => {
          setOpen(null);
          setNotice(msg);
          void load(1);
        }} />
      ) : null}
    </div>
  );
}

function OrderDetail(props: { order: Order; onClose: () => void; onDone: (notice: string | null) => void }) {
  const o = props.order;
  const [rejecting, setRejecting] = useState(false);
  const [busy, setBusy] = useState(false);
  const phone = o.customer?.phone ?? '';
  const wa = waNumber(phone);
  async function move(status: string, message = '') {
    setBusy(true);
    const a = await market.setOrderStatus(o.id, status, message);
    setBusy(false);
    props.onDone(a.ok ? null : a.error === 'bad_status' ? t('online.err.badStatus') : t('online.err.generic'));
  }
  const actions = ORDER_ACTIONS[o.status] ?? [];
  return (
    <Dialog title={t('online.order.no', { no: o.no })} onClose={props.onClose} testId="order-detail" actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{t('online.close')}</button>
      {actions.map((s) => (
        <button key={s} type="button" class={'btn' + (s === 'rejected' ? ' danger' : ' primary')} disabled={busy}
          data-testid={'order-act-' + s} onClick={() => (s === 'rejected' ? setRejecting(true) : void move(s))}>
          {t('online.act.' + s)}
        </button>
      ))}
    </>}>
      <div class="on-detail">
        <div class="row">
          <strong>{o.customer?.name ?? ''}</strong>
          <span dir="ltr">{phone}</span>
          <span class="grow" />
          <StatusPill status={o.status} />
        </div>
        {phone ? (
          <div class="row">
            <a class="btn" href={'tel:' + phone.replace(/[^\d+]/g, '')}>{t('online.order.call')}</a>
            {wa ? <a class="btn" href={'https://wa.me/' + wa} target="_blank" rel="noopener noreferrer">{t('online.order.whatsapp')}</a> : null}
            <button type="button" class="btn" onClick={() => void navigator.clipboard?.writeText(phone)}>{t('online.copy')}</button>
          </div>
        ) : null}
        <table class="on-items">
          <tbody>
            {(o.items ?? []).map((i, k) => (
              <tr key={k}><td>{i.title}</td><td class="on-num">× {num(i.qty)}</td><td class="on-num">{money(num(i.price) * num(i.qty))}</td></tr>
            ))}
            <tr class="on-total"><td>{t('online.order.total')}</td><td /><td class="on-num">{money(num(o.total))}</td></tr>
          </tbody>
        </table>
        {o.note ? <p><strong>{t('online.order.note')}: </strong>{o.note}</p> : null}
        {o.message ? <p><strong>{t('online.order.message')}: </strong>{o.message}</p> : null}
        {o.history?.length ? (
          <ol class="on-history">
            {o.history.map((h, k) => (
              <li key={k}>
                <StatusPill status={h.status} /> <span class="muted">{ageText(h.at)}</span>{' '}
                <span>{t(h.by === 'customer' ? 'online.order.byCustomer' : 'online.order.byShop')}</span>
              </li>
            ))}
          </ol>
        ) : null}
      </div>
      {rejecting ? <RejectDialog onClose={() => setRejecting(false)} onReject={(why) => move('rejected', why)} /> : null}
    </Dialog>
  );
}

function RejectDialog(props: { onClose: () => void; onReject: (reason: string) => Promise<void> }) {
  const [text, setText] = useState('');
  const [err, setErr] = useState<string | null>(null);
  const send = async (e?: Event) => {
    e?.preventDefault();
    const r = rejectReason(text);
    if (!r.ok) {
      setErr(r.error);
      return;
    }
    await props.onReject(r.text);
  };
  return (
    <Dialog title={t('online.reject.title')} onClose={props.onClose} testId="order-reject" actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{t('online.cancel')}</button>
      <button type="submit" form="order-reject-form" class="btn danger" data-testid="order-reject-send">{t('online.act.rejected')}</button>
    </>}>
      <form id="order-reject-form" onSubmit={send}>
        <Field label={t('online.reject.reason')} error={errText(err)}>
          <textarea class="input" rows={3} maxLength={300} value={text} data-testid="order-reject-reason"
            onInput={(e) => setText((e.target as HTMLTextAreaElement).value)} />
        </Field>
      </form>
    </Dialog>
  );
}
