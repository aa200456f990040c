/*
 * The shop's own settings: identity, language, colours, login look,
 * display preset and scale, and the debt alert days. Each part is shown only
 * to users holding its right.
 */
import { useState } from 'preact/hooks';
import { subscribe } from '../../data/bus';
import { useEffect } from 'preact/hooks';
import { lang, setLanguage, t, type Lang } from '../../kit/text';
import { readSettings, writeSettings } from '../../data/settings';
import { can, effectiveUser } from '../../records/staff';
import { PrinterSettings } from '../../records/printing/screens/printers';
import {
  clampScale, displayPreset, glareOn, LOGIN_LOOKS, loginLook, SCALE_STEP, setChosen, setDisplayPreset, setGlare,
  setLoginLook, setScale, themePref, themeSignal, type DisplayPreset, type LoginLook, type ThemeChoice,
} from '../theme';
import { Field, Seg, Switch } from '../../kit/controls';
import { Icon } from './icons';
import { LOOK_PICTURES } from './looks';

function clampDays(v: string, max: number, fallback: number): number {
  const n = Math.trunc(Number(v));
  return Number.isFinite(n) && n >= 1 ? Math.min(max, n) : fallback;
}

function Identity() {
  const s = readSettings();
  const [form, setForm] = useState({ shopName: s.shopName, phone: s.phone, address: s.address, taxNo: s.taxNo });
  const [msg, setMsg] = useState<string | null>(null);
  const edit = (k: keyof typeof form) => (e: Event) => {
    const v = (e.target as HTMLInputElement).value;
    setForm((f) => ({ ...f, [k]: v }));
    setMsg(null);
  };
  const save = () => {
    if (!form.shopName.trim()) {
      setMsg('firstRun.shopNameRequired');
      return;
    }
    writeSettings({ shopName: form.shopName.trim(), phone: form.phone.trim(), address: form.address.trim(), taxNo: form.taxNo.trim() });
    setMsg('shop.saved');
  };
  return (
    <section class="card section">
      <h2>{t('shop.identity')}</h2>
      <div class="form-grid">
        <Field label={t('firstRun.shopName')}><input class="input" value={form.shopName} onInput={edit('shopName')} data-testid="shop-name" /></Field>
        <Field label={t('firstRun.phone')}><input class="input" dir="ltr" value={form.phone} onInput={edit('phone')} inputMode="tel" /></Field>
        <Field label={t('firstRun.address')}><input class="input" value={form.address} onInput={edit('address')} /></Field>
        <Field label={t('shop.taxNo')}><input class="input" dir="ltr" value={form.taxNo} onInput={edit('taxNo')} /></Field>
      </div>
      <div class="row">
        <button type="button" class="btn primary" onClick={save} data-testid="shop-save">{t('shop.save')}</button>
        {msg ? <span class={msg === 'shop.saved' ? 'muted' : 'error-text'} role="status">{t(msg)}</span> : null}
      </div>
    </section>
  );
}

function Language() {
  const l = lang.value;
  return (
    <section class="card section">
      <h2>{t('shop.language')}</h2>
      <Seg<Lang>
        value={l} label={t('shop.language')} onChange={(v) => setLanguage(v)}
        options={[
          { value: 'ku', label: 'کوردی', testId: 'lang-ku' },
          { value: 'ar', label: 'العربية', testId: 'lang-ar' },
        ]}
      />
      {l === 'ar' ? <p class="muted" data-testid="lang-fallback">{t('shop.languageFallback')}</p> : null}
    </section>
  );
}

function Colours() {
  void themeSignal.value;
  const pref = themePref();
  const glare = glareOn();
  return (
    <section class="card section">
      <h2>{t('shop.theme')}</h2>
      <Seg<ThemeChoice>
        value={pref} label={t('shop.theme')} onChange={(v) => setChosen(v)}
        options={(['light', 'dark', 'warm', 'system'] as ThemeChoice[]).map((v) => ({ value: v, label: t('theme.' + v), testId: 'theme-' + v }))}
      />
      <Switch checked={glare} onChange={(on) => setGlare(on)} label={t('theme.glare')} hint={t('theme.glareHint')} testId="glare" />
    </section>
  );
}

function Looks() {
  const [look, setLook] = useState<LoginLook>(loginLook());
  const [applied, setApplied] = useState(false);
  return (
    <section class="card section">
      <h2>{t('shop.loginLook')}</h2>
      <div class="looks">
        {LOGIN_LOOKS.map((l) => (
          <button type="button" class="look" key={l} aria-pressed={l === look ? 'true' : 'false'} data-testid={'look-' + l}
            onClick={() => { setLook(setLoginLook(l)); setApplied(true); }}>
            <img src={LOOK_PICTURES[l]} alt="" />
            <span>{t('loginLook.' + l)}</span>
          </button>
        ))}
      </div>
      {applied ? <p class="muted" role="status">{t('loginLook.applied')}</p> : null}
    </section>
  );
}

function Display() {
  const [, redraw] = useState(0);
  useEffect(() => subscribe('settings', () => redraw((n) => n + 1)), []);
  const preset = displayPreset();
  const scale = clampScale(readSettings().uiScale);
  return (
    <section class="card section">
      <h2>{t('shop.display')}</h2>
      <Seg<DisplayPreset>
        value={preset} label={t('shop.display')} onChange={(p) => setDisplayPreset(p)}
        options={(['till', 'office', 'glare'] as DisplayPreset[]).map((p) => ({ value: p, label: t('display.' + p), testId: 'display-' + p }))}
      />
      <p class="muted">{t('display.' + preset + '.desc')}</p>
      <div class="row">
        <span class="label"><b>{t('shop.scale')}</b></span>
        <div class="scale">
          <button type="button" class="btn icon" aria-label={t('shop.scaleDown')} onClick={() => setScale(scale - SCALE_STEP)}><Icon name="minus" size={18} /></button>
          <output data-testid="scale"><bdi>{Math.round(scale * 100)}%</bdi></output>
          <button type="button" class="btn icon" aria-label={t('shop.scaleUp')} onClick={() => setScale(scale + SCALE_STEP)}><Icon name="plus" size={18} /></button>
          <button type="button" class="btn ghost" onClick={() => setScale(1)}>{t('shop.scaleReset')}</button>
        </div>
      </div>
    </section>
  );
}

function AlertDays() {
  const s = readSettings();
  const [soon, setSoon] = useState(String(s.dueSoonDays));
  const [late, setLate] = useState(String(s.lateHighDays));
  return (
    <section class="card section">
      <h2>{t('shop.alertDays')}</h2>
      <div class="form-grid">
        <Field label={t('shop.dueSoonDays')} hint={t('shop.dueSoonDays.hint')}>
          <input class="input" type="number" min={1} max={90} dir="ltr" value={soon}
            onInput={(e) => setSoon((e.target as HTMLInputElement).value)}
            onBlur={() => { const v = clampDays(soon, 90, 7); setSoon(String(v)); writeSettings({ dueSoonDays: v }); }} />
        </Field>
        <Field label={t('shop.lateHighDays')} hint={t('shop.lateHighDays.hint')}>
          <input class="input" type="number" min={1} max={365} dir="ltr" value={late}
            onInput={(e) => setLate((e.target as HTMLInputElement).value)}
            onBlur={() => { const v = clampDays(late, 365, 30); setLate(String(v)); writeSettings({ lateHighDays: v }); }} />
        </Field>
      </div>
    </section>
  );
}

export function SettingsShop() {
  const user = effectiveUser();
  return (
    <>
      <div class="page-head"><div class="grow"><h1>{t('nav.settings/shop')}</h1><p>{t('desc.settings/shop')}</p></div></div>
      <Identity />
      {can(user, 'shopPrinter') ? <PrinterSettings /> : null}
      <Language />
      <Colours />
      {can(user, 'shopDisplay') ? <Display /> : null}
      {can(user, 'shopLoginLook') ? <Looks /> : null}
      <AlertDays />
    </>
  );
}
