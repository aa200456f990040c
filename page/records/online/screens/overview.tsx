/*
 * The overview: whether the store is public (and why not), the first five
 * orders waiting for the shop, the last 7 or 30 days' figures, and the most
 * viewed listings as bars against the largest, each with its number.
 */
import { useState } from 'preact/hooks';
import { Figure, formatNumber, money, Seg, t } from '../../../kit';
import { market } from '../live';
import { ageText, Failed, useMarket } from './parts';

interface Stats {
  totals?: { storeViews?: number; listingViews?: number; calls?: number; whatsapp?: number; orders?: number };
  top?: { listingId: string; title: string; views: number }[];
}

interface Order { id: string; no: string | number; customer?: { name?: string }; total?: number; createdAt?: unknown }

const n = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function OverviewTab(props: { go: (tab: 'orders' | 'listings' | 'store') => void }) {
  const [days, setDays] = useState<'7' | '30'>('7');
  const profile = useMarket<{ public?: boolean; reason?: string }>(() => market.profile(), []);
  const pending = useMarket<{ items?: Order[] }>(() => market.orders('pending', 1), []);
  const listings = useMarket<{ items?: unknown[] }>(() => market.listings(), []);
  const stats = useMarket<Stats>(() => market.stats(Number(days)), [days]);
  const isPublic = profile.value?.public === true;
  const totals = stats.value?.totals ?? {};
  const top = (stats.value?.top ?? []).slice(0, 5);
  const most = Math.max(1, ...top.map((x) => n(x.views)));
  return (
    <div class="on-overview" data-testid="online-overview">
      <div class="card on-public" data-testid="online-public" data-public={String(isPublic)}>
        {profile.error ? <Failed error={profile.error} onRetry={profile.reload} /> : (
          <div class="row">
            <strong class={isPublic ? 'on-good' : 'on-warn'}>{t(isPublic ? 'online.public.yes' : 'online.public.no')}</strong>
            {!isPublic && profile.value ? <span class="muted">{t('online.reason.' + (profile.value.reason || 'not_published'))}</span> : null}
            <span class="grow" />
            <button type="button" class="btn" onClick={() => props.go('store')}>{t('online.toStore')}</button>
          </div>
        )}
      </div>
      {listings.value && !listings.value.items?.length ? (
        <div class="card on-prompt" data-testid="online-no-listings">
          <span>{t('online.noListings')}</span>
          <button type="button" class="btn primary" onClick={() => props.go('listings')}>{t('online.tab.listings')}</button>
        </div>
      ) : null}
      <div class="on-two">
        <div class="card">
          <h3>{t('online.pendingTitle')}</h3>
          {pending.error ? <Failed error={pending.error} onRetry={pending.reload} /> : (pending.value?.items ?? []).length === 0
            ? <p class="muted">{t('online.noPending')}</p>
            : (
              <ul class="on-list" data-testid="online-pending">
                {(pending.value?.items ?? []).slice(0, 5).map((o) => (
                  <li key={o.id}>
                    <button type="button" class="on-rowbtn" onClick={() => props.go('orders')}>
                      <span>{t('online.order.no', { no: o.no })}</span>
                      <span>{o.customer?.name ?? ''}</span>
                      <span class="muted">{ageText(o.createdAt)}</span>
                      <span class="on-num">{money(n(o.total))}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
        </div>
        <div class="card">
          <div class="row">
            <h3 class="grow">{t('online.stats.title')}</h3>
            <Seg<'7' | '30'> value={days} onChange={setDays} label={t('online.stats.title')} options={[
              { value: '7', label: t('online.stats.week') },
              { value: '30', label: t('online.stats.month') },
            ]} />
          </div>
          {stats.error ? <p class="on-error" data-testid="online-stats-failed">{t('online.stats.failed')}</p> : (
            <div class="on-figures" data-testid="online-stats">
              <Figure label={t('online.stats.views')} value={formatNumber(n(totals.storeViews) + n(totals.listingViews))} />
              <Figure label={t('online.stats.calls')} value={formatNumber(n(totals.calls))} />
              <Figure label={t('online.stats.whatsapp')} value={formatNumber(n(totals.whatsapp))} />
              <Figure label={t('online.stats.orders')} value={formatNumber(n(totals.orders))} />
            </div>
          )}
          {top.length ? (
            <div class="on-top">
              <h4>{t('online.stats.top')}</h4>
              {top.map((x) => (
                <div key={x.listingId} class="on-bar-row">
                  <span class="on-bar-label">{x.title}</span>
                  <span class="on-bar"><span style={{ inlineSize: `${Math.round((n(x.views) / most) * 100)}%` }} /></span>
                  <span class="on-num">{formatNumber(n(x.views))}</span>
                </div>
              ))}
            </div>
          ) : null}
        </div>
      </div>
    </div>
  );
}
