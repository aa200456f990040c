/*
 * The alerts screen: what needs attention, most urgent first, reckoned at the
 * shop's latest activity (shown at the top). Opening it marks the alerts as
 * read for the signed-in user; the ones that were new until now stay marked
 * "new" while the screen is open. A row opens the screen it is about.
 */
import { useEffect, useState } from 'preact/hooks';
import type { Alert } from '../../data/journal_alerts';
import { NOTIF_CURSOR_PREFIX } from '../../data/journal_alerts';
import { localStore } from '../../data/storage';
import { dateTimeText } from '../../kit/format';
import { errorText, t } from '../../kit/text';
import { currentUser } from '../../records/staff';
import { markShown, screenAlerts } from '../alerts_view';
import { navigate } from '../nav';

interface Shown { alerts: Alert[]; at: number; seenUntil: number }

export function Notifications() {
  const [shown, setShown] = useState<Shown | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    const user = currentUser();
    void screenAlerts().then(({ alerts, at }) => {
      if (!live) return;
      const seenUntil = user ? Number(localStore().getItem(NOTIF_CURSOR_PREFIX + user.id)) || 0 : 0;
      setShown({ alerts, at, seenUntil });
      if (user) markShown(user.id, alerts, at);
    }, (e) => live && setError(errorText(e)));
    return () => { live = false; };
  }, []);

  return (
    <>
      <div class="page-head">
        <div class="grow"><h1>{t('nav.notifications')}</h1><p>{t('desc.notifications')}</p></div>
        {shown ? <span class="pill" data-testid="alerts-reference">{t('notif.reference', { at: dateTimeText(shown.at) })}</span> : null}
      </div>
      {error ? <div class="notice warn" role="alert">{error}</div> : null}
      {!shown && !error ? <p class="muted">{t('states.loading')}</p> : null}
      {shown && shown.alerts.length === 0 ? <div class="card section" data-testid="alerts-none"><p>{t('notif.none')}</p></div> : null}
      {shown && shown.alerts.length > 0 ? (
        <ul class="alerts" data-testid="alerts-list">
          {shown.alerts.map((a) => {
            const fresh = a.at > shown.seenUntil;
            return (
              <li key={a.id}>
                <button type="button" class={'alert-row sev-' + a.severity + (fresh ? ' fresh' : '')} data-testid={'alert-' + a.id}
                  onClick={() => navigate(a.ref.route, a.ref.id ? { id: a.ref.id } : {})}>
                  <span class={'alert-sev sev-' + a.severity}>{t('notif.severity.' + a.severity)}</span>
                  <span class="alert-body">
                    <b>{t('notif.kind.' + a.kind)}{fresh ? <span class="pill alert-new">{t('notif.new')}</span> : null}</b>
                    <span>{a.title}</span>
                    {a.meta ? <small class="muted">{a.meta}</small> : null}
                  </span>
                  <span class="muted alert-at">{dateTimeText(a.at)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
    </>
  );
}
