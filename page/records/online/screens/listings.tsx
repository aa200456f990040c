/*
 * The listings tab: what the storefront offers, searched and filtered,
 * shown or hidden, pinned (six at most) and removed after a question that
 * says the shop's stock is untouched. New listings are entered freely or
 * picked from stock; the editor lives in listing_editor.tsx.
 */
import { useMemo, useState } from 'preact/hooks';
import { Dialog, matchesQuery, money, Seg, t } from '../../../kit';
import { market, marketPicture, online } from '../live';
import { defaultListing, type Listing, normaliseProfile } from '../rules';
import { readListings } from '../service';
import { ListingEditor } from './listing_editor';
import { Failed, useMarket } from './parts';
import { StockPicker } from './stock_picker';

type Shown = 'all' | 'published' | 'hidden';
export type ServiceListing = Listing & { id: string; photoUrls?: string[]; photo?: string; views?: number; hiddenByAdmin?: boolean };

export function ListingsTab() {
  const list = useMarket<{ items: unknown[] }>(() => market.listings(), []);
  const profile = useMarket<Record<string, unknown>>(() => market.profile(), []);
  const [query, setQuery] = useState('');
  const [shown, setShown] = useState<Shown>('all');
  const [editing, setEditing] = useState<ServiceListing | Listing | null>(null);
  const [picking, setPicking] = useState(false);
  const [removing, setRemoving] = useState<ServiceListing | null>(null);
  const [error, setError] = useState<string | null>(null);
  const rows = useMemo(() => readListings(list.value).filter((l) => l.status !== 'removed') as ServiceListing[], [list.value]);
  const pinned = profile.value ? normaliseProfile(profile.value).pinned : [];
  const visible = rows.filter((l) => (shown === 'all' || l.status === shown) && matchesQuery([l.title, l.brand, l.model].join(' '), query));

  const reload = () => {
    list.reload();
    profile.reload();
  };
  async function flip(l: ServiceListing) {
    const a = await market.saveListing(l.id, { ...l, status: l.status === 'hidden' ? 'published' : 'hidden' });
    setError(a.ok ? null : t('online.err.generic'));
    reload();
  }
  async function pin(l: ServiceListing) {
    const on = pinned.includes(l.id);
    if (!on && pinned.length >= 6) {
      setError(t('online.err.pinned'));
      return;
    }
    const p = normaliseProfile(profile.value);
    p.pinned = on ? pinned.filter((x) => x !== l.id) : [...pinned, l.id];
    const a = await market.saveProfile(p);
    setError(a.ok ? null : t('online.err.generic'));
    reload();
  }
  async function remove(l: ServiceListing) {
    const a = await market.removeListing(l.id);
    setRemoving(null);
    setError(a.ok ? null : t('online.err.generic'));
    reload();
  }

  return (
    <div class="on-listings" data-testid="online-listings">
      <div class="row">
        <input class="input grow" type="search" value={query} placeholder={t('online.listings.search')} aria-label={t('online.listings.search')}
          data-testid="listings-search" onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
        <Seg<Shown> value={shown} onChange={setShown} label={t('online.tab.listings')} options={[
          { value: 'all', label: t('online.listings.all') },
          { value: 'published', label: t('online.listings.published') },
          { value: 'hidden', label: t('online.listings.hidden') },
        ]} />
        <button type="button" class="btn" data-testid="listings-from-stock" onClick={() => setPicking(true)}>{t('online.listings.fromStock')}</button>
        <button type="button" class="btn primary" data-testid="listings-new" onClick={() => setEditing(defaultListing())}>{t('online.listings.new')}</button>
      </div>
      {error ? <p class="on-error" role="alert" data-testid="listings-error">{error}</p> : null}
      {list.error ? <Failed error={list.error} onRetry={list.reload} /> : visible.length === 0 && !list.loading ? <p class="muted">{t('online.listings.none')}</p> : (
        <ul class="on-cards" data-testid="listings-list">
          {visible.map((l) => {
            const isPinned = pinned.includes(l.id);
            const pic = marketPicture(l.photo ?? l.photoUrls?.[0]);
            return (
              <li key={l.id} class="card on-listing" data-testid={'listing-' + l.id} data-status={l.status}>
                {pic ? <img class="on-thumb" src={pic} alt="" /> : <span class="on-thumb" />}
                <div class="on-listing-text">
                  <strong>{l.title}</strong>
                  <span class="on-num">{money(l.price ?? 0)}</span>
                  <span class="muted">
                    {l.qty !== null && l.qty !== undefined ? t('online.listing.qty', { n: l.qty }) + ' · ' : ''}
                    {t('online.listing.views', { n: l.views ?? 0 })}
                  </span>
                  {l.hiddenByAdmin ? <span class="pill warn">{t('online.listing.adminHidden')}</span> : null}
                  {l.status === 'hidden' ? <span class="pill">{t('online.listings.hidden')}</span> : null}
                </div>
                <div class="on-listing-acts">
                  <button type="button" class="btn" data-testid={'listing-edit-' + l.id} onClick={() => setEditing(l)}>{t('online.listings.edit')}</button>
                  <button type="button" class="btn" data-testid={'listing-flip-' + l.id} onClick={() => void flip(l)}>
                    {t(l.status === 'hidden' ? 'online.listings.show' : 'online.listings.hide')}
                  </button>
                  {l.status === 'published' || isPinned ? (
                    <button type="button" class={'btn' + (isPinned ? ' primary' : '')} aria-pressed={isPinned} data-testid={'listing-pin-' + l.id}
                      onClick={() => void pin(l)}>{t(isPinned ? 'online.listings.unpin' : 'online.listings.pin')}</button>
                  ) : null}
                  <button type="button" class="btn danger" data-testid={'listing-remove-' + l.id} onClick={() => setRemoving(l)}>{t('online.listings.remove')}</button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {picking ? (
        <StockPicker listed={new Set(rows.filter((l) => l.source).map((l) => l.source!.coll + ':' + l.source!.id))}
          onClose={() => setPicking(false)} onPick={(l) => { setPicking(false); setEditing(l); }} />
      ) : null}
      {editing ? <ListingEditor listing={editing} onClose={() => setEditing(null)} onSaved={() => {
        setEditing(null);
        reload();
        void online.pushStock().catch(() => {});
      }} /> : null}
      {removing ? (
        <Dialog title={t('online.listings.removeTitle')} onClose={() => setRemoving(null)} testId="listing-remove" actions={<>
          <button type="button" class="btn" onClick={() => setRemoving(null)}>{t('online.cancel')}</button>
          <button type="button" class="btn danger" data-testid="listing-remove-yes" onClick={() => void remove(removing)}>{t('online.listings.remove')}</button>
        </>}>
          <p>{t('online.listings.removeMsg', { title: removing.title })}</p>
          <p class="muted">{t('online.listings.removeNote')}</p>
        </Dialog>
      ) : null}
    </div>
  );
}
