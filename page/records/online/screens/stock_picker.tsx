/*
 * Picking a listing's source from the shop's stock: device models with their
 * units in stock, accessories and parts with their quantity, and services,
 * searched, sorted by name and cut at 200 rows. A record already listed is
 * shown but cannot be picked twice.
 */
import { useEffect, useState } from 'preact/hooks';
import { Dialog, matchesQuery, money, t, Tabs } from '../../../kit';
import type { Rec } from '../../../data/adapter';
import { io } from '../../../data/io';
import { isLive } from '../../../data/record';
import { pictureKey, pictureUrl } from '../../catalogue';
import { type Listing, listingFromStock, type ListingSource } from '../rules';

type Coll = ListingSource['coll'];
interface Row { coll: Coll; rec: Rec; name: string; detail: string; inStock?: number }

const MAX_ROWS = 200;

async function readRows(): Promise<Record<Coll, Row[]>> {
  const [models, units, items, services] = await Promise.all([
    io.list('models'), io.list('units', { eq: { status: 'stock' } }), io.list('items'), io.list('services'),
  ]);
  const inStock = new Map<string, number>();
  for (const u of units) if (isLive(u)) inStock.set(String(u.modelId), (inStock.get(String(u.modelId)) ?? 0) + 1);
  const byName = (a: Row, b: Row) => a.name.localeCompare(b.name);
  return {
    models: models.filter(isLive).map((m): Row => ({
      coll: 'models', rec: m, name: [m.brand, m.name].filter(Boolean).join(' '),
      detail: [m.storage, m.colour && m.colour !== '—' ? m.colour : ''].filter(Boolean).join(' · '),
      inStock: inStock.get(String(m.id)) ?? 0,
    })).sort(byName),
    items: items.filter(isLive).map((i): Row => ({
      coll: 'items', rec: i, name: String(i.name ?? ''), detail: String(i.brand ?? ''), inStock: Math.max(0, Math.trunc(Number(i.qty) || 0)),
    })).sort(byName),
    services: services.filter(isLive).map((s): Row => ({ coll: 'services', rec: s, name: String(s.name ?? ''), detail: '' })).sort(byName),
  };
}

export function StockPicker(props: { listed: ReadonlySet<string>; onClose: () => void; onPick: (l: Listing) => void }) {
  const [tab, setTab] = useState<Coll>('models');
  const [query, setQuery] = useState('');
  const [rows, setRows] = useState<Record<Coll, Row[]> | null>(null);
  useEffect(() => { void readRows().then(setRows); }, []);
  const shown = (rows?.[tab] ?? []).filter((r) => matchesQuery(r.name + ' ' + r.detail, query)).slice(0, MAX_ROWS);
  // A model's own picture, else the library's drawing of it; an item's or service's own picture.
  const photoOf = (r: Row) => pictureUrl(r.rec.photo)
    ?? (r.coll === 'models' ? pictureUrl(pictureKey(String(r.rec.brand ?? ''), String(r.rec.name ?? ''))) : null);
  const pick = (r: Row) => props.onPick(listingFromStock({ coll: r.coll, rec: r.rec, inStock: r.inStock, photo: photoOf(r) }));
  return (
    <Dialog title={t('online.pick.title')} onClose={props.onClose} testId="stock-picker" size="wide" actions={
      <button type="button" class="btn" onClick={props.onClose}>{t('online.cancel')}</button>
    }>
      <Tabs<Coll> value={tab} onChange={setTab} tabs={[
        ['models', t('online.pick.models')], ['items', t('online.pick.items')], ['services', t('online.pick.services')],
      ]} />
      <input class="input" type="search" value={query} placeholder={t('online.listings.search')} aria-label={t('online.listings.search')}
        data-testid="picker-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
      {rows && shown.length === 0 ? <p class="muted">{t('online.pick.none')}</p> : null}
      <ul class="on-list on-pick">
        {shown.map((r) => {
          const listed = props.listed.has(r.coll + ':' + String(r.rec.id));
          return (
            <li key={String(r.rec.id)}>
              <button type="button" class="on-rowbtn" disabled={listed} data-testid={'pick-' + String(r.rec.id)} onClick={() => pick(r)}>
                <span>{r.name}</span>
                <span class="muted">{r.detail}</span>
                {r.inStock !== undefined ? <span class="muted">{t('online.pick.inStock', { n: r.inStock })}</span> : <span />}
                <span class="on-num">{listed ? t('online.pick.listed') : money(Math.round(Number(r.rec.price) || 0))}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </Dialog>
  );
}
