/*
 * The home screen: one tile per screen this user may open in this shop.
 * Tiles follow the route table's order; hidden modules and missing rights
 * simply leave no tile.
 */
import { routeHidden } from '../gate';
import { dateText, t } from '../../kit/text';
import { navigate } from '../nav';
import { ROUTES, type Route } from '../routes';
import { readSettings } from '../settings';
import { canOpenRoute, effectiveUser } from '../../records/staff';
import { now } from '../../data/clock';
import { Icon, iconFor } from './icons';

/** The tiles a user sees, in table order. */
export function homeTiles(user: Parameters<typeof canOpenRoute>[0]): Route[] {
  return ROUTES.filter((r) => r.tile && !routeHidden(r.id) && canOpenRoute(user, r)).sort((a, b) => a.order - b.order);
}

export function Home() {
  const user = effectiveUser();
  const tiles = homeTiles(user);
  const settings = readSettings();
  return (
    <div class="page" data-testid="home">
      <div class="hello">
        <div class="grow">
          <h1>{t('home.hello', { name: user?.name ?? '' })}</h1>
          <div class="date">{settings.shopName} · {dateText(now())}</div>
        </div>
      </div>
      <div class="tiles" data-testid="tiles">
        {tiles.map((r) => (
          <button type="button" class="tile" key={r.id} data-route={r.id} data-family={r.family ?? ''} onClick={() => navigate(r.id)}>
            <span class="ic"><Icon name={iconFor(r.id)} size={26} /></span>
            <span class="t">{t(r.labelKey)}</span>
            <span class="d">{t(r.descKey)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
