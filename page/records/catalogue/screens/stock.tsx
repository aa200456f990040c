/*
 * The stock overview: what needs reordering (out first), and the figures of
 * the devices on the shelf.
 */
import { useEffect, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { io } from '../../../data/io';
import { can } from '../../staff';
import { isStale } from '../rules';
import { catalogue } from '../service';
import type { Item, Unit } from '../types';
import { currentContext, money, tx, useBus } from './ui';

export function StockScreen() {
  const [low, setLow] = useState<Array<{ item: Item; level: 'out' | 'low'; severity: string }> | null>(null);
  const [units, setUnits] = useState<Unit[]>([]);
  const load = async () => {
    setLow(await catalogue().stock.lowStock());
    setUnits(await io.list<Unit>('units', { eq: { status: 'stock' } }));
  };
  useEffect(() => void load(), []);
  useBus(['items', 'units'], () => void load());
  const t = now();
  const capital = units.reduce((s, u) => s + (Number(u.cost) || 0), 0);
  const stale = units.filter((u) => isStale(u, t)).length;
  const user = currentContext().user as never;
  return (
    <div class="cat-stack" data-testid="stock">
      <div class="cat-kv card cat-panel">
        <span>{tx('cat.tab.units')}: <b data-testid="stock-units">{units.length}</b></span>
        {can(user, 'unitCost') ? <span>{tx('unit.cost')}: <b>{money(capital)}</b></span> : null}
        <span>{tx('unit.age', { n: 60 })}+: <b>{stale}</b></span>
      </div>
      {low === null ? <p class="muted">{tx('cat.loading')}</p> : (
        <ul class="card kit-list cat-low" data-testid="stock-low">
          {low.length === 0 ? <li class="muted">{tx('count.noDiff')}</li> : low.slice(0, 200).map((l) => (
            <li key={l.item.id} data-level={l.level}>
              <span class="grow"><b>{l.item.name}</b> <span class="muted">{tx('item.kind.' + l.item.kind)}</span></span>
              <span class="cat-qty">{l.item.qty}</span>
              <span class={'pill' + (l.level === 'out' ? ' warn' : '')}>{tx('item.' + l.level)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
