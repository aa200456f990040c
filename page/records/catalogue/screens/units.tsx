/*
 * The units list: search as you type, filters, sort, and a virtual list, so
 * 50,000 units open and search at once. The list is read from the store
 * once and then follows the bus; intake, the count and brands open here.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { now } from '../../../data/clock';
import { iso, t as kt } from '../../../kit';
import { LabelDialog } from '../../printing';
import { can } from '../../staff';
import { readImei, UNIT_STATUSES, unitAgeDays } from '../rules';
import type { UnitStatus } from '../types';
import type { UnitSort } from '../unit_index';
import { unitList } from '../unit_list';
import { BrandsPanel } from './brands';
import { CountPanel } from './count';
import { IntakePanel } from './intake';
import { TracePanel } from './trace';
import { currentContext, money, StatusBadge, tx, VirtualList } from './ui';

type Mode = 'list' | 'intake' | 'count' | 'brands' | 'trace';

const SORTS: UnitSort[] = ['newest', 'oldest', 'priceHigh', 'priceLow', 'model'];

export function UnitsScreen() {
  const [mode, setMode] = useState<Mode>('list');
  const [traceOf, setTraceOf] = useState('');
  const list = unitList();
  const index = list.index;
  const version = list.version.value;
  const busy = list.loading.value > 0;
  const [q, setQ] = useState('');
  const [brand, setBrand] = useState('');
  const [status, setStatus] = useState<UnitStatus | ''>('stock');
  const [site, setSite] = useState('');
  const [sort, setSort] = useState<UnitSort>('newest');
  const [labels, setLabels] = useState(false);
  const user = currentContext().user as never;
  useEffect(() => void list.ensure(status ? [status] : []), [status]);
  const shown = useMemo(() => index.filter({ q, brand, status, siteId: site, sort }), [version, q, brand, status, site, sort]);
  const sites = useMemo(() => [...new Set(index.filter({}).map((u) => u.siteId ?? 'site-1'))], [version]);
  const brands = list.brands();
  const loaded = list.has(status ? [status] : []) || index.size > 0;
  const t = now();

  if (mode === 'intake') return <IntakePanel onClose={() => setMode('list')} />;
  if (mode === 'count') return <CountPanel onClose={() => setMode('list')} />;
  if (mode === 'brands') return <BrandsPanel onClose={() => setMode('list')} />;
  if (mode === 'trace') {
    return (
      <div class="cat-stack">
        <button type="button" class="btn cat-back" onClick={() => setMode('list')} data-testid="trace-back">{tx('cat.close')}</button>
        <TracePanel initial={traceOf} />
      </div>
    );
  }
  return (
    <div class="cat-stack" data-testid="units">
      <div class="cat-toolbar">
        <input class="input cat-search" type="search" value={q} placeholder={tx('cat.searchUnits')} aria-label={tx('cat.search')}
          data-testid="units-search" onInput={(e) => setQ((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => {
            // Enter on a whole IMEI opens its trace.
            const r = readImei((e.target as HTMLInputElement).value);
            if (e.key === 'Enter' && r.accepted) {
              setTraceOf(r.digits);
              setMode('trace');
            }
          }} />
        <select class="input cat-select" value={brand} aria-label={tx('cat.brand')} data-testid="units-brand" onChange={(e) => setBrand((e.target as HTMLSelectElement).value)}>
          <option value="">{tx('cat.brand')}: {tx('cat.all')}</option>
          {brands.map((b) => <option key={b} value={b}>{b}</option>)}
        </select>
        <select class="input cat-select" value={status} aria-label={tx('cat.status')} data-testid="units-status" onChange={(e) => setStatus((e.target as HTMLSelectElement).value as UnitStatus | '')}>
          <option value="">{tx('cat.status')}: {tx('cat.all')}</option>
          {UNIT_STATUSES.map((s) => <option key={s} value={s}>{tx('unit.state.' + s)}</option>)}
        </select>
        {sites.length > 1 ? (
          <select class="input cat-select" value={site} aria-label={tx('cat.branch')} onChange={(e) => setSite((e.target as HTMLSelectElement).value)}>
            <option value="">{tx('cat.branch')}: {tx('cat.all')}</option>
            {sites.map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
        ) : null}
        <select class="input cat-select" value={sort} aria-label={tx('cat.sort')} data-testid="units-sort" onChange={(e) => setSort((e.target as HTMLSelectElement).value as UnitSort)}>
          {SORTS.map((s) => <option key={s} value={s}>{tx('cat.sort.' + s)}</option>)}
        </select>
      </div>
      <div class="cat-toolbar">
        <span class="muted grow" data-testid="units-shown" data-busy={busy ? 'yes' : 'no'}>{tx('cat.shown', { n: shown.length })}{busy ? ' · ' + tx('cat.loading') : ''}</span>
        {can(user, 'unitAdd') ? <button type="button" class="btn primary" data-testid="units-intake" onClick={() => setMode('intake')}>{tx('cat.tab.intake')}</button> : null}
        {can(user, 'stockCount') ? <button type="button" class="btn" data-testid="units-count" onClick={() => setMode('count')}>{tx('cat.tab.count')}</button> : null}
        {can(user, 'modelEdit') || can(user, 'itemEdit') ? <button type="button" class="btn" data-testid="units-brands" onClick={() => setMode('brands')}>{tx('cat.tab.brands')}</button> : null}
        {can(user, 'unitPrint') ? (
          <button type="button" class="btn" data-testid="units-label" disabled={shown.length === 0} onClick={() => setLabels(true)}>{kt('act.printLabel')}</button>
        ) : null}
      </div>
      {labels ? (
        // The labels of the rows shown: the filters pick what goes on the sheets.
        <LabelDialog onClose={() => setLabels(false)}
          rows={shown.map((u) => ({ modelName: u.modelName, storage: u.storage, colour: u.colour, grade: u.grade, price: Number(u.price), imei: u.imei }))} />
      ) : null}
      {!loaded ? <p class="muted">{tx('cat.loading')}</p> : (
        <VirtualList items={shown} rowHeight={52} itemKey={(u) => u.id} testId="units-list" label={tx('cat.tab.units')}
          empty={index.size === 0 ? tx('cat.empty') : tx('cat.noMatch')}
          render={(u) => (
            <button type="button" class="cat-unit-row" data-imei={u.imei} onClick={() => { setTraceOf(u.imei); setMode('trace'); }}>
              <span class="cat-u-name"><b>{u.modelName}</b> <span class="muted">{u.storage} {u.colour}</span></span>
              <span class="cat-mono cat-u-imei">{iso(readImei(u.imei).display)}</span>
              <StatusBadge status={u.status} />
              <span class="cat-u-price">{money(Number(u.price))}</span>
              <span class="muted cat-u-age">{u.status === 'stock' ? tx('unit.age', { n: unitAgeDays(u, t) }) : ''}</span>
            </button>
          )} />
      )}
    </div>
  );
}
