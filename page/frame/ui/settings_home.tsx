/*
 * The settings hub: one card per settings area this user may open.
 */
import { routeHidden } from '../gate';
import { t } from '../../kit/text';
import { navigate } from '../nav';
import { ROUTES } from '../routes';
import { canOpenRoute, effectiveUser } from '../../records/staff';
import { Icon, iconFor } from './icons';

export function SettingsHome() {
  const user = effectiveUser();
  const areas = ROUTES.filter((r) => r.parent === 'settings' && !routeHidden(r.id) && canOpenRoute(user, r))
    .sort((a, b) => a.order - b.order);
  return (
    <>
      <div class="page-head">
        <div class="grow">
          <h1>{t('nav.settings')}</h1>
          <p>{t('desc.settings')}</p>
        </div>
      </div>
      <div class="settings-grid" data-testid="settings-areas">
        {areas.map((r) => (
          <button type="button" class="tile" key={r.id} data-route={r.id} onClick={() => navigate(r.id)}>
            <span class="ic"><Icon name={iconFor(r.id)} size={24} /></span>
            <span class="t">{t(r.labelKey)}</span>
            <span class="d">{t(r.descKey)}</span>
          </button>
        ))}
      </div>
    </>
  );
}
