/*
 * What the main area shows for the current route: home, a screen of this
 * frame, a module's screen from the registry, or the coming-soon card. A route the
 * shop has switched off or the user may not open shows a refusal, never the
 * screen.
 */
import type { ComponentType } from 'preact';
import { BUILD_ADAPTER } from '../../data/io';
import { routeHidden } from '../gate';
import { t } from '../../kit/text';
import { navigate, route } from '../nav';
import { groupOf, routeById, type Route } from '../routes';
import { canOpenRoute, effectiveUser } from '../../records/staff';
import { moduleScreen } from '../registry';
import { Home } from './home';
import { Icon } from './icons';
import { lazyScreen } from '../lazy_screen';
import { ComingSoon } from './soon';

/**
 * The frame's own screens (settings of the shop itself); business screens
 * come from the registry. None is needed for the first screen, so each is
 * fetched when first opened (or preloaded once the till is up).
 */
export const OWN_SCREENS: Readonly<Record<string, ComponentType>> = {
  settings: lazyScreen(() => import('./settings_home'), 'SettingsHome'),
  'settings/shop': lazyScreen(() => import('./settings_shop'), 'SettingsShop'),
  'settings/modules': lazyScreen(() => import('./settings_modules'), 'SettingsModules'),
  'settings/about': lazyScreen(() => import('./settings_about'), 'SettingsAbout'),
  'settings/data': lazyScreen(() => import('./settings_data'), 'SettingsData'),
  notifications: lazyScreen(() => import('./notifications'), 'Notifications'),
};


function Tabs(props: { route: Route }) {
  const user = effectiveUser();
  const tabs = groupOf(props.route.id).filter((r) => !routeHidden(r.id) && canOpenRoute(user, r) && r.id !== 'stock');
  if (tabs.length < 2) return null;
  return (
    <nav class="tabs" aria-label={t(props.route.labelKey)}>
      {tabs.map((r) => (
        <a key={r.id} href={'#/' + r.id} aria-current={r.id === props.route.id ? 'page' : undefined}
          onClick={(e) => { e.preventDefault(); navigate(r.id, {}, true); }}>
          {t(r.labelKey)}
        </a>
      ))}
    </nav>
  );
}

function Refused(props: { route: Route; hidden: boolean }) {
  return (
    <div class="card soon" data-testid="refused">
      <span class="big"><Icon name="lock" size={40} /></span>
      <h2>{t(props.route.labelKey)}</h2>
      <p>{t(props.hidden ? 'deny.moduleOff' : 'deny.route')}</p>
      <button type="button" class="btn" onClick={() => navigate('home')}>
        <Icon name="home" size={18} /> {t('crash.home')}
      </button>
    </div>
  );
}

export function RouteView() {
  const state = route.value;
  if (state.id === 'home') return <Home />;
  const r = routeById(state.id);
  if (!r) {
    // "dev/…" paths: development aids of the plain-browser build, never the till's.
    if (state.id === 'dev/crash' && BUILD_ADAPTER !== 'bridge') throw new Error('DEV_CRASH');
    return <Home />;
  }
  const hidden = routeHidden(r.id);
  const user = effectiveUser();
  const allowed = !hidden && canOpenRoute(user, r);
  const Own = OWN_SCREENS[r.id];
  const Screen = moduleScreen(r.id);
  return (
    <div class="page" data-route={r.id}>
      {state.alias ? (
        <div class="notice" role="status" data-testid="alias-notice">
          <Icon name="info" size={20} />
          <span>{t('alias.moved', { old: state.alias, name: t(r.labelKey) })}</span>
        </div>
      ) : null}
      {Own && allowed ? <Own /> : (
        <>
          <div class="page-head">
            <div class="grow">
              <h1>{t(r.labelKey)}</h1>
            </div>
          </div>
          {allowed ? <Tabs route={r} /> : null}
          {!allowed ? <Refused route={r} hidden={hidden} /> : Screen ? <Screen /> : <ComingSoon route={r} />}
        </>
      )}
    </div>
  );
}
