/*
 * Placing an order against a price list: the list's items with search,
 * each with its price, its minimum when above 1 and a quantity; the
 * exchange rate, fixed once placed; the note. Placing signs the order,
 * saves its file and, when the company can take it, queues it sealed for
 * the relay.
 */
import { useMemo, useState } from 'preact/hooks';
import { readSettings } from '../../../data/settings';
import { services } from '../../../data/services';
import { ErrorLine, Field, matchesQuery, money, safeFileName, saveTextFile, useAction, useLoaded } from '../../../kit';
import { docFileText, network, supplierOrders } from '../index';
import { minimumOf } from '../rules';
import type { CompanyKeys } from '../orders';
import type { SupplierList } from '../types';
import { poError } from '../tx';
import { NoticeLine, currentContext, tx, type Notice } from './shared';

function listIdOfHash(): string {
  return new URLSearchParams(location.hash.split('?')[1] ?? '').get('list') ?? '';
}

export function OrderScreen() {
  const listId = listIdOfHash();
  const list = useLoaded(['supplierLists'], () => (listId ? services.supplierLists.get(listId) : Promise.resolve(null)), [listId]).value as SupplierList | null;
  const company = useLoaded(['companies'], () => (list ? services.companies.get(list.companyId) : Promise.resolve(null)), [list?.companyId]).value as CompanyKeys | null;
  const [query, setQuery] = useState('');
  const [qty, setQty] = useState<Record<string, number>>({});
  const [fx, setFx] = useState('1');
  const [note, setNote] = useState('');
  const [notice, setNotice] = useState<Notice>(null);
  const act = useAction();
  const items = list?.items ?? [];
  const shown = useMemo(() => items.filter((i) => matchesQuery(i.name + ' ' + i.sku, query)), [items, query]);
  const picked = items.filter((i) => (qty[i.sku] ?? 0) > 0);
  const under = picked.find((i) => (qty[i.sku] ?? 0) < minimumOf(i));
  const total = Math.round(picked.reduce((s, i) => s + (qty[i.sku] ?? 0) * Number(i.price || 0), 0));

  const place = act.submit(async () => {
    if (!list) return;
    const rate = Math.max(0, Math.round(Number(fx.replace(',', '.')) * 100) / 100);
    const s = readSettings();
    const { record, doc } = await supplierOrders().placeOrder({
      list, company, fxRate: Number.isFinite(rate) ? rate : 1, note, shop: { name: s.shopName ?? '', phone: s.phone ?? '' },
      lines: picked.map((i) => ({ sku: i.sku, name: i.name, price: i.price, qty: qty[i.sku] })),
    }, currentContext());
    saveTextFile(safeFileName(`${record.no}-${company?.name ?? ''}.json`), docFileText(doc));
    let queued = false;
    if (company?.publicKey && company.boxKey) {
      const address = await network().addressOfKey(company.publicKey);
      if (address) queued = (await network().queueForRelay({ doc, to: { address, boxKey: company.boxKey }, kind: 'order', ref: record.no })).ok;
    }
    setQty({});
    setNote('');
    setNotice({ tone: 'good', text: tx('po.placed', { no: record.no }) + (queued ? ' — ' + tx('po.queued') : '') });
  });

  return (
    <div class="section po-screen" data-testid="order-screen">
      <div class="row">
        <a class="btn" href="#/buying/orders" data-testid="po-back-orders">{tx('po.tab')}</a>
        <h2 class="grow">{tx('po.newOrder', { name: company?.name ?? list?.companyName ?? '' })}</h2>
      </div>
      <NoticeLine notice={notice} testId="po-notice" />
      {!list ? <p class="muted">{tx('po.noLists')}</p> : (
        <form onSubmit={place} class="po-screen">
          <input class="input" type="search" value={query} placeholder={tx('po.search')} aria-label={tx('po.search')} data-testid="po-search"
            onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
          <div class="card po-lines">
            {shown.map((i) => {
              const q = qty[i.sku] ?? 0;
              const min = minimumOf(i);
              return (
                <div class={'po-line' + (q > 0 && q < min ? ' under' : '')} key={i.sku} data-testid={'po-item-' + i.sku}>
                  <span>{i.name} <span class="muted po-num">{i.sku}</span>{min > 1 ? <span class="muted"> · {tx('po.moq', { n: min })}</span> : null}</span>
                  <span class="po-num">{money(Number(i.price) || 0)}</span>
                  <input class="input po-num" inputMode="numeric" aria-label={tx('po.qty') + ' ' + i.name} data-testid={'po-qty-' + i.sku} value={q || ''}
                    onInput={(e) => setQty({ ...qty, [i.sku]: Math.max(0, Math.floor(Number((e.target as HTMLInputElement).value) || 0)) })} />
                </div>
              );
            })}
          </div>
          <div class="row">
            <Field label={tx('po.fxRate')} hint={tx('po.fxRateHint')}>
              <input class="input po-num" inputMode="decimal" data-testid="po-fx" value={fx} onInput={(e) => setFx((e.target as HTMLInputElement).value)} />
            </Field>
            <span class="grow">
              <Field label={tx('po.note')}><input class="input" maxLength={200} data-testid="po-note" value={note} onInput={(e) => setNote((e.target as HTMLInputElement).value)} /></Field>
            </span>
          </div>
          <div class="row">
            <span class="grow" data-testid="po-picked">{tx('po.picked', { n: picked.length, total: money(total) })}</span>
            {under ? <span class="net-bad" data-testid="po-under">{tx('po.underMoq', { name: under.name, n: minimumOf(under) })}</span> : null}
            <button type="submit" class="btn primary" data-testid="po-place" disabled={act.busy || !!under || picked.length === 0}>{tx('po.place')}</button>
          </div>
          <ErrorLine error={act.error} text={poError} />
        </form>
      )}
    </div>
  );
}
