/*
 * The first-run form, all on one page: a new till becomes a shop here.
 */
import { useState } from 'preact/hooks';
import { enterShop } from '../boot';
import {
  checkForm, finishFirstRun, initialForm, pickProfile, pinInput, toggleModule, type DataMode, type FirstRunForm, type Recovery,
} from '../first_run';
import { errorText, lang, setLanguage, t, type Lang } from '../../kit/text';
import { PROFILES, DEFAULT_PROFILE, SWITCHABLE } from '../modules';
import { navigate } from '../nav';
import { Field, Seg, Switch } from '../../kit/controls';
import { Mark } from './common';

function Step(props: { n: number; title: string; desc?: string; children: preact.ComponentChildren }) {
  return (
    <section class="card step">
      <span class="num" aria-hidden="true">{props.n}</span>
      <div class="section">
        <div>
          <h2>{props.title}</h2>
          {props.desc ? <p class="muted" style={{ margin: 0 }}>{props.desc}</p> : null}
        </div>
        {props.children}
      </div>
    </section>
  );
}

export function FirstRunScreen() {
  const [form, setForm] = useState<FirstRunForm>(() => initialForm());
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const problem = checkForm(form);
  // Updates build on the latest form, not the one of the last render: several
  // fields can change before the next render (autofill, a scanner, paste).
  const put = (patch: Partial<FirstRunForm>) => setForm((f) => ({ ...f, ...patch }));
  const text = (k: keyof FirstRunForm) => (e: Event) => put({ [k]: (e.target as HTMLInputElement).value } as Partial<FirstRunForm>);
  const pin = (k: 'pin' | 'pin2') => (e: Event) => {
    const el = e.target as HTMLInputElement;
    const v = pinInput(el.value);
    el.value = v;
    put({ [k]: v } as Partial<FirstRunForm>);
  };

  const finish = async () => {
    setTried(true);
    setFailure(null);
    if (problem || busy) return;
    setBusy(true);
    try {
      const done = await finishFirstRun(form);
      await enterShop(done.owner, done.users, done.mode);
      navigate(done.route, {}, true);
    } catch (e) {
      setFailure(errorText(e));
      setBusy(false);
    }
  };

  const message = failure ?? (tried && problem ? t(problem) : t('firstRun.cannotSkip'));
  return (
    <div class="fr-wrap" data-testid="first-run">
      <form class="fr" onSubmit={(e) => { e.preventDefault(); void finish(); }}>
        <header class="fr-head">
          <Mark class="mark" />
          <div class="grow">
            <h1>{t('firstRun.title')}</h1>
            <p>{t('firstRun.desc')}</p>
          </div>
          <Seg<Lang> value={lang.value} label={t('shop.language')} onChange={(v) => setLanguage(v)}
            options={[{ value: 'ku', label: 'کوردی', testId: 'lang-ku' }, { value: 'ar', label: 'العربية', testId: 'lang-ar' }]} />
        </header>

        <Step n={1} title={t('firstRun.shopTitle')}>
          <div class="form-grid">
            <Field label={t('firstRun.shopName')}>
              <input class="input" name="shopName" value={form.shopName} onInput={text('shopName')} autoComplete="off" />
            </Field>
            <Field label={t('firstRun.phone')} hint={t('firstRun.optional')}>
              <input class="input" name="phone" dir="ltr" inputMode="tel" value={form.phone} onInput={text('phone')} autoComplete="off" />
            </Field>
            <Field label={t('firstRun.address')} hint={t('firstRun.optional')}>
              <input class="input" name="address" value={form.address} onInput={text('address')} autoComplete="off" />
            </Field>
          </div>
        </Step>

        <Step n={2} title={t('firstRun.ownerTitle')} desc={t('firstRun.ownerDesc')}>
          <div class="form-grid">
            <Field label={t('firstRun.ownerNameLabel')}>
              <input class="input" name="ownerName" value={form.ownerName} onInput={text('ownerName')} autoComplete="off" />
            </Field>
            <Field label={t('firstRun.pin')} hint={t('firstRun.pinHint')}>
              <input class="input pin" name="pin" type="password" inputMode="numeric" autoComplete="new-password" value={form.pin} onInput={pin('pin')} />
            </Field>
            <Field label={t('firstRun.pinAgain')}>
              <input class="input pin" name="pin2" type="password" inputMode="numeric" autoComplete="new-password" value={form.pin2} onInput={pin('pin2')} />
            </Field>
          </div>
        </Step>

        <Step n={3} title={t('firstRun.recoveryTitle')} desc={t('firstRun.recoveryDesc')}>
          <div class="choice-cards">
            {(['secondOwner', 'phrase'] as Recovery[]).map((r) => (
              <button type="button" class="choice" key={r} aria-pressed={form.recovery === r ? 'true' : 'false'}
                data-testid={'recovery-' + r} onClick={() => put({ recovery: r })}>
                <b>{t(r === 'secondOwner' ? 'firstRun.recoverySecondOwner' : 'firstRun.recoveryPhrase')}</b>
                <small>{t(r === 'secondOwner' ? 'firstRun.recoverySecondOwner.hint' : 'firstRun.recoveryPhrase.hint')}</small>
              </button>
            ))}
          </div>
        </Step>

        <Step n={4} title={t('firstRun.profileTitle')} desc={t('firstRun.profileDesc')}>
          <div class="choice-cards">
            {PROFILES.map((p) => (
              <button type="button" class="choice" key={p.id} aria-pressed={form.profile === p.id ? 'true' : 'false'}
                data-testid={'profile-' + p.id} onClick={() => setForm((f) => pickProfile(f, p.id))}>
                {p.id === DEFAULT_PROFILE ? <span class="rec">{t('profile.recommended')}</span> : null}
                <b>{t(p.labelKey)}</b>
                <small>{t(p.labelKey + '.desc')}</small>
              </button>
            ))}
          </div>
          <div class="fr-modules">
            {SWITCHABLE.map((m) => (
              <Switch key={m.id} checked={form.modules[m.id] === true} label={t(m.labelKey)} hint={t(m.askKey)}
                testId={'module-' + m.id} onChange={(on) => setForm((f) => toggleModule(f, m.id, on))} />
            ))}
          </div>
        </Step>

        <Step n={5} title={t('firstRun.dataTitle')}>
          <div class="choice-cards">
            {(['demo', 'empty'] as DataMode[]).map((d) => (
              <button type="button" class="choice" key={d} aria-pressed={form.data === d ? 'true' : 'false'}
                data-testid={'data-' + d} onClick={() => put({ data: d })}>
                <b>{t('firstRun.data.' + d)}</b>
                <small>{t('firstRun.data.' + d + '.hint')}</small>
              </button>
            ))}
          </div>
          {form.data === 'demo' ? <p class="notice warn" role="note" data-testid="demo-pins-public">{t('firstRun.demoPinsPublic')}</p> : null}
          <Switch checked={form.drawer} label={t('firstRun.drawerQuestion')} hint={t('firstRun.drawerHint')}
            testId="drawer-question" onChange={(on) => put({ drawer: on })} />
        </Step>

        <div class="fr-finish">
          <span class={'msg ' + (failure || (tried && problem) ? 'error-text' : 'muted')} role="status" data-testid="first-run-msg">{message}</span>
          <button type="submit" class="btn primary lg" disabled={busy} data-testid="finish">{t('firstRun.finish')}</button>
        </div>
      </form>
    </div>
  );
}
