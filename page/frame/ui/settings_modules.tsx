/*
 * Module settings: the trade profiles, and one switch per module. Every
 * switch first shows what it would touch (screens, records kept, open work,
 * modules that need it), because switching a module off changes what every
 * account at the till can see.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../data/bus';
import { errorText, money, t } from '../../kit/text';
import { preview, read, set, setProfile, type Preview } from '../module_service';
import { moduleById, PROFILES, SWITCHABLE } from '../modules';
import { currentContext, listUsers } from '../../records/staff';
import { Switch } from '../../kit/controls';
import { Dialog } from '../../kit/dialog';

const deps = { users: () => listUsers() };

interface Pending { id: string; on: boolean; preview: Preview | null }

function PreviewBody(props: { p: Preview; on: boolean }) {
  const { p, on } = props;
  const counts = Object.entries(p.counts).filter(([, n]) => n > 0);
  return (
    <div class="section" data-testid="module-preview">
      <p>{t(on ? 'module.preview.on' : 'module.preview.off', { screens: p.routes.length, tiles: p.tiles })}</p>
      {counts.length ? (
        <p class="muted">{t('module.preview.kept')} {counts.map(([c, n]) => t('module.preview.count', { name: t('coll.' + c), n })).join('، ')}</p>
      ) : null}
      {p.obligations.map((o) => (
        <div class="notice warn" key={o.code}>
          <span>{t(o.labelKey, { n: o.count, amount: o.amount === undefined ? '' : money(o.amount) })}</span>
        </div>
      ))}
      {p.windingDown && !on ? <p class="muted">{t('module.preview.windingDown')}</p> : null}
      {p.holders.length && !on ? <p class="muted">{t('module.preview.holders', { names: p.holders.map((h) => h.name).join('، ') })}</p> : null}
      {p.requiredBy.length && !on ? (
        <p class="error-text">{t('module.preview.requiredBy', { names: p.requiredBy.map((m) => t(moduleById(m)!.labelKey)).join('، ') })}</p>
      ) : null}
    </div>
  );
}

export function SettingsModules() {
  const [state, setState] = useState(read());
  const [pending, setPending] = useState<Pending | null>(null);
  const [profileAsk, setProfileAsk] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => subscribe('modules', () => setState(read())), []);

  const ask = async (id: string, on: boolean) => {
    setError(null);
    setPending({ id, on, preview: null });
    try {
      setPending({ id, on, preview: await preview(id, deps) });
    } catch (e) {
      setPending(null);
      setError(errorText(e));
    }
  };
  const confirm = async () => {
    if (!pending) return;
    try {
      await set({ id: pending.id, on: pending.on, preview: pending.preview }, currentContext(), deps);
      setPending(null);
    } catch (e) {
      setPending(null);
      setError(errorText(e));
    }
  };
  const confirmProfile = async () => {
    if (!profileAsk) return;
    try {
      await setProfile({ profileId: profileAsk }, currentContext());
    } catch (e) {
      setError(errorText(e));
    }
    setProfileAsk(null);
  };

  return (
    <>
      <div class="page-head"><div class="grow"><h1>{t('nav.settings/modules')}</h1><p>{t('desc.settings/modules')}</p></div></div>
      {state.state !== 'live' ? <div class="notice warn">{t('module.gate.' + state.state)}</div> : null}
      {error ? <div class="notice warn" role="alert">{error}</div> : null}
      <section class="card section">
        <h2>{t('firstRun.profileTitle')}</h2>
        <div class="choice-cards">
          {PROFILES.map((p) => (
            <button type="button" class="choice" key={p.id} aria-pressed={state.profile === p.id ? 'true' : 'false'}
              data-testid={'profile-' + p.id} onClick={() => setProfileAsk(p.id)}>
              <b>{t(p.labelKey)}</b>
              <small>{t(p.labelKey + '.desc')}</small>
            </button>
          ))}
        </div>
      </section>
      <section class="card section">
        <h2>{t('module.switches')}</h2>
        <div>
          {SWITCHABLE.map((m) => (
            <div class="module-row" key={m.id}>
              <Switch checked={state.switches[m.id] === true} label={t(m.labelKey)} hint={t(m.descKey)}
                testId={'module-' + m.id} onChange={(on) => void ask(m.id, on)} />
            </div>
          ))}
        </div>
      </section>
      {pending ? (
        <Dialog title={t(pending.on ? 'module.turnOn' : 'module.turnOff', { name: t(moduleById(pending.id)!.labelKey) })}
          onClose={() => setPending(null)} testId="module-dialog" actions={<>
            <button type="button" class="btn primary" disabled={!pending.preview} onClick={confirm} data-testid="module-confirm">
              {t(pending.on ? 'module.confirmOn' : 'module.confirmOff')}
            </button>
            <button type="button" class="btn" onClick={() => setPending(null)}>{t('states.cancel')}</button>
          </>}>
          {pending.preview ? <PreviewBody p={pending.preview} on={pending.on} /> : <p class="muted">{t('states.loading')}</p>}
        </Dialog>
      ) : null}
      {profileAsk ? (
        <Dialog title={t('module.profileAsk', { name: t('profile.' + profileAsk) })} onClose={() => setProfileAsk(null)} testId="profile-dialog"
          actions={<>
            <button type="button" class="btn primary" onClick={confirmProfile} data-testid="profile-confirm">{t('module.profileApply')}</button>
            <button type="button" class="btn" onClick={() => setProfileAsk(null)}>{t('states.cancel')}</button>
          </>}>
          <p class="muted">{t('module.profileHint')}</p>
        </Dialog>
      ) : null}
    </>
  );
}
