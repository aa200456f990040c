/*
 * The storefront screen: a notice where it cannot be used (training, a plain
 * browser, the link's status unknown, the link off), else its four tabs. The
 * orders tab's title carries the pending count the background poll keeps.
 */
import { useEffect, useState } from 'preact/hooks';
import { t, Tabs } from '../../../kit';
import { online, storefrontState } from '../live';
import { ListingsTab } from './listings';
import { OrdersTab } from './orders';
import { OverviewTab } from './overview';
import { StorePageTab } from './store_page';
import './online.css';

type Tab = 'overview' | 'orders' | 'listings' | 'store';

export function OnlineScreen() {
  const state = storefrontState();
  const [tab, setTab] = useState<Tab>('overview');
  // Opening the storefront brings the listed quantities in step first; the
  // tabs read again when something was pushed (a failure waits for the job).
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (state !== 'ok') return;
    let live = true;
    void online.pushStock().then((n) => { if (live && n > 0) setRound((r) => r + 1); }, () => {});
    return () => { live = false; };
  }, [state]);
  if (state !== 'ok') {
    const lines = state === 'training' ? ['online.connect.training']
      : state === 'browser' ? ['online.connect.browser']
      : state === 'unknown' ? ['online.connect.title']
      : ['online.connect.title', 'online.connect.where'];
    return (
      <div class="section on-screen" data-testid="online-notice" data-state={state}>
        <div class="card on-notice">
          {lines.map((k, i) => (i === 0 ? <h2 key={k}>{t(k)}</h2> : <p key={k} class="muted">{t(k)}</p>))}
        </div>
      </div>
    );
  }
  const pending = online.pending.value;
  return (
    <div class="section on-screen" data-testid="online-screen">
      <Tabs<Tab> value={tab} onChange={setTab} label={t('online.title')} tabs={[
        ['overview', t('online.tab.overview')],
        ['orders', pending > 0 ? t('online.tab.ordersCount', { n: pending }) : t('online.tab.orders')],
        ['listings', t('online.tab.listings')],
        ['store', t('online.tab.store')],
      ]} />
      {tab === 'overview' ? <OverviewTab key={round} go={setTab} />
        : tab === 'orders' ? <OrdersTab key={round} />
        : tab === 'listings' ? <ListingsTab key={round} />
        : <StorePageTab key={round} />}
    </div>
  );
}
