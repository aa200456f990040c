/*
 * The card a screen shows until its own issue delivers it: the title, what
 * the screen is for and its actions, with navigation in place, so the tile
 * map of the shop is complete from the first build.
 */
import { t } from '../../kit/text';
import { navigate } from '../nav';
import type { Route } from '../routes';
import { Icon, iconFor } from './icons';

export function ComingSoon(props: { route: Route }) {
  const r = props.route;
  return (
    <div class="card soon" data-testid="soon">
      <span class="big"><Icon name={iconFor(r.id)} size={40} /></span>
      <span class="badge"><Icon name="clock" size={16} /> {t('states.soon')}</span>
      <h2>{t(r.labelKey)}</h2>
      <p>{t(r.descKey)}</p>
      {r.actions.length ? (
        <div class="actions-list">
          {r.actions.map((a) => (
            <span key={a.id}>{t(a.labelKey)}{a.key ? <kbd>{a.key}</kbd> : null}</span>
          ))}
        </div>
      ) : null}
      <button type="button" class="btn" onClick={() => navigate('home')}>
        <Icon name="home" size={18} /> {t('crash.home')}
      </button>
    </div>
  );
}
