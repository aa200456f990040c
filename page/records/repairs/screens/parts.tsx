/*
 * The bench's parts: repair parts in stock with what each fits, its grade
 * and how many are on hand; out-of-stock parts stay listed (greyed) so the
 * technician sees what to order.
 */
import { useMemo, useState } from 'preact/hooks';
import { io } from '../../../data/io';
import { Table, foldForSearch, money, type Column, useLoaded } from '../../../kit';
import type { Item } from '../../catalogue';
import { isLive, num } from '../rules';
import { MASK, can, effectiveUser, tx } from './shared';
import './repairs.css';

export function PartsScreen() {
  const [query, setQuery] = useState('');
  const items = useLoaded(['items'], () => io.list<Item>('items', { eq: { kind: 'part' } }));
  const seePrice = can(effectiveUser(), 'repairPrice');
  const rows = useMemo(() => {
    const q = foldForSearch(query.trim());
    return (items.value ?? []).filter(isLive)
      .filter((i) => !q || foldForSearch([i.name, i.forModel, i.category].join(' ')).includes(q))
      .sort((a, b) => Number(num(b.qty) > 0) - Number(num(a.qty) > 0) || String(a.name).localeCompare(String(b.name)));
  }, [items.value, query]);
  const columns: Column<Item>[] = [
    { id: 'name', label: tx('repair.col.part'), cell: (i) => <b class="rp-clip">{i.name}</b> },
    { id: 'fits', label: tx('repair.col.fits'), cell: (i) => <span class="rp-clip muted">{i.forModel ?? ''}</span> },
    { id: 'quality', label: tx('item.quality'), cell: (i) => (i.quality ? tx('item.quality.' + i.quality) : '') },
    { id: 'qty', label: tx('repair.qty'), num: true, cell: (i) => String(num(i.qty)) },
    { id: 'price', label: tx('repair.col.price'), num: true, cell: (i) => (seePrice ? money(num(i.price)) : MASK) },
  ];
  return (
    <div class="section rp-screen" data-testid="parts-screen">
      <div class="row">
        <input class="input grow rp-search" type="search" value={query} placeholder={tx('repair.partSearch')} aria-label={tx('repair.partSearch')}
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      </div>
      <Table rows={rows} rowKey={(i) => i.id} columns={columns} empty={tx('repair.partsEmpty')} testId="parts-table"
        rowClass={(i) => (num(i.qty) > 0 ? undefined : 'rp-out')} />
    </div>
  );
}
