/*
 * The stock overview: every accessory, part and device on the shelf, searched
 * as you type, with what needs reordering first (out, then low). A row opens
 * the item (its sheet on the items screen) or the device (its IMEI trace);
 * the figures of the devices on the shelf sit above.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { io } from '../../../data/io';
import { iso } from '../../../kit';
import { can } from '../../staff';
import { stockOverview, type OverviewRow } from '../overview';
import { isStale } from '../rules';
import type { Item, Unit } from '../types';
import { currentContext, money, tx, useBus, VirtualList } from './ui';

/** Where a row leads: the device's trace by IMEI, or the item's sheet. */
export function rowHash(r: OverviewRow): string {
  return r.kind === 'unit' ? '#/imei?imei=' + encodeURIComponent(r.open) : '#/items?item=' + encodeURIComponent(r.open);
}

export function StockScreen() {
  const [items, setItems] = useState<Item[] | null>(null);
  const [units, setUnits] = useState<Unit[]>([]);
  const [q, setQ] = useState('');
  const load = async () => {
    const [i, u] = await Promise.all([io.list<Item>('items'), io.list<Unit>('units', { eq: { status: 'stock' } })]);
    setItems(i);
    setUnits(u);
  };
  useEffect(() => void load(), []);
  useBus(['items', 'units'], () => void load());
  const rows = useMemo(() => (items ? stockOverview(items, units, q) : []), [items, units, q]);
  const t = now();
  const capital = units.reduce((s, u) => s + (Number(u.cost) || 0), 0);
  const stale = units.filter((u) => isStale(u, t)).length;
  const needs = items ? stockOverview(items, [], '').filter((r) => r.level).length : 0;
  const user = currentContext().user as never;
  return (
    <div class="cat-stack" data-testid="stock">
      <div class="cat-kv card cat-panel">
        <span>{tx('cat.tab.units')}: <b data-testid="stock-units">{units.length}</b></span>
        {can(user, 'unitCost') ? <span>{tx('unit.cost')}: <b>{money(capital)}</b></span> : null}
        <span>{tx('unit.age', { n: 60 })}+: <b>{stale}</b></span>
        <span>{tx('stock.attention')}: <b data-testid="stock-attention">{needs}</b></span>
      </div>
      <div class="cat-toolbar">
        <input class="input cat-search" type="search" value={q} autoFocus data-testid="stock-search" placeholder={tx('stock.search')}
          aria-label={tx('cat.search')} onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <span class="muted" data-testid="stock-shown">{tx('cat.shown', { n: rows.length })}</span>
      </div>
      {items === null ? <p class="muted">{tx('cat.loading')}</p> : (
        <VirtualList items={rows} rowHeight={52} itemKey={(r) => r.kind + r.id} testId="stock-list" label={tx('stock.title')} empty={tx('cat.noMatch')}
          render={(r) => (
            <a class="cat-item-row" href={rowHash(r)} data-kind={r.kind} data-level={r.level ?? ''} data-testid={'stock-row-' + r.id}>
              <span class="grow"><b>{r.name}</b> <span class="muted cat-mono">{r.sub ? iso(r.sub) : ''}</span></span>
              <span class="cat-qty">{r.qty ?? ''}</span>
              {r.level ? <span class={'pill' + (r.level === 'out' ? ' warn' : '')}>{tx('item.' + r.level)}</span> : <span />}
              <span class="cat-u-price">{money(r.price)}</span>
            </a>
          )} />
      )}
    </div>
  );
}
