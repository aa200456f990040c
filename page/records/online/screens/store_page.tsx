/*
 * The store page: every field of the public profile with its check, the logo
 * and cover, the accent, where the shop is (a pasted map link or
 * coordinates), its numbers, social handles, opening hours, and publishing.
 * Saving is offered only when something changed; publishing saves first.
 */
import { useEffect, useMemo, useState } from 'preact/hooks';
import { Dialog, Field, Seg, t } from '../../../kit';
import { market, marketPicture } from '../live';
import {
  ACCENTS, cleanProfile, DAYS, type DayName, handleInput, normaliseProfile, openNow, parseMapLink, type ProfileErrors,
  type StoreProfile, suggestHandle, validateProfile,
} from '../rules';
import { readListings } from '../service';
import { errText, Failed, useMarket } from './parts';
import { MapPicker, StorePreview } from './store_preview';

interface ProfileAnswer { public?: boolean; reason?: string; shareUrl?: string; profile?: Record<string, unknown>; logoUrl?: string; coverUrl?: string }

/** A picture chosen here and not yet uploaded, or null for "removed". */
type PicChange = { data: string } | null | undefined;

function readFile(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error);
    r.readAsDataURL(file);
  });
}

export function StorePageTab() {
  const read = useMarket<ProfileAnswer>(() => market.profile(), []);
  if (read.error) return <Failed error={read.error} onRetry={read.reload} />;
  if (!read.value) return <p class="muted">{t('online.loading')}</p>;
  return <StoreForm answer={read.value} onSaved={read.reload} />;
}

function StoreForm(props: { answer: ProfileAnswer; onSaved: () => void }) {
  const a = props.answer;
  const start = useMemo(() => normaliseProfile(a.profile ?? a), [a]);
  const [p, setP] = useState<StoreProfile>(start);
  const [logo, setLogo] = useState<PicChange>(undefined);
  const [cover, setCover] = useState<PicChange>(undefined);
  const [errors, setErrors] = useState<ProfileErrors & { logo?: string; cover?: string }>({});
  const [mapText, setMapText] = useState('');
  const [mapErr, setMapErr] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ text: string; bad?: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [picking, setPicking] = useState(false);
  const listings = useMarket<{ items: unknown[] }>(() => market.listings(), []);
  useEffect(() => setP(start), [start]);
  const set = <K extends keyof StoreProfile>(k: K, v: StoreProfile[K]) => setP((old) => ({ ...old, [k]: v }));
  const changed = JSON.stringify(p) !== JSON.stringify(start) || logo !== undefined || cover !== undefined;

  /** Saves the page; false when something stopped it (already shown). */
  async function save(): Promise<boolean> {
    const found = validateProfile(p);
    setErrors(found);
    if (Object.keys(found).length) return false;
    const body = cleanProfile(p);
    for (const [which, change] of [['logo', logo], ['cover', cover]] as const) {
      if (change === undefined) continue;
      if (change === null) {
        body[which] = null;
        continue;
      }
      const up = await market.upload(change.data);
      if (!up.ok || !up.data?.id) {
        setErrors((e) => ({ ...e, [which]: up.error === 'too_large' ? 'photoLarge' : 'photo' }));
        return false;
      }
      body[which] = up.data.id;
    }
    const r = await market.saveProfile(body);
    if (!r.ok) {
      const field = (r.data as { field?: unknown } | null)?.field;
      if (r.error === 'handle_taken') setErrors({ handle: 'handleTaken' });
      else if (r.status === 400 && typeof field === 'string') setErrors({ [field]: 'server' } as ProfileErrors);
      else setNotice({ text: t('online.err.generic'), bad: true });
      return false;
    }
    setLogo(undefined);
    setCover(undefined);
    return true;
  }

  async function run(fn: () => Promise<void>) {
    if (busy) return;
    setBusy(true);
    setNotice(null);
    try {
      await fn();
    } finally {
      setBusy(false);
    }
  }
  const onSave = () => run(async () => {
    if (await save()) {
      setNotice({ text: t('online.saved') });
      props.onSaved();
    }
  });
  const onPublish = (published: boolean) => run(async () => {
    if ((published || changed) && !(await save())) return;
    const r = await market.publish(published);
    if (!r.ok) {
      const missing = (r.data as { missing?: unknown } | null)?.missing;
      if (r.error === 'store_not_ready' && Array.isArray(missing)) {
        setNotice({ text: t('online.missing.lead') + ' ' + missing.map((m) => t('online.missing.' + String(m))).join('، '), bad: true });
      } else setNotice({ text: t('online.err.generic'), bad: true });
      return;
    }
    setNotice({ text: t(published ? 'online.publish.done' : 'online.hide.done') });
    props.onSaved();
  });

  const setMap = () => {
    const m = parseMapLink(mapText);
    if (!m.ok) {
      setMapErr(t('online.map.err.' + m.error));
      return;
    }
    setMapErr(null);
    setP((old) => ({ ...old, lat: m.lat, lng: m.lng }));
    setMapText('');
  };
  const text = (k: 'name' | 'city' | 'address' | 'phone' | 'whatsapp' | 'instagram' | 'tiktok' | 'facebook' | 'delivery', max: number, ltr = false) => (
    <input class="input" value={p[k]} maxLength={max} dir={ltr ? 'ltr' : undefined} data-testid={'sp-' + k}
      onInput={(e) => set(k, (e.target as HTMLInputElement).value)} />
  );
  const pic = (which: 'logo' | 'cover', change: PicChange, setChange: (c: PicChange) => void) => {
    const current = change ? change.data : change === null ? '' : marketPicture(which === 'logo' ? a.logoUrl : a.coverUrl);
    return (
      <Field label={t('online.p.' + which)} error={errText(errors[which])}>
        <div class="row on-pic-field">
          {current ? <img class={'on-' + which} src={current} alt="" /> : null}
          <label class="btn">
            {t('online.p.choose')}
            <input type="file" accept="image/*" hidden data-testid={'sp-' + which}
              onChange={(e) => { const f = (e.target as HTMLInputElement).files?.[0]; if (f) void readFile(f).then((data) => setChange({ data })); }} />
          </label>
          {current ? <button type="button" class="btn" onClick={() => setChange(null)}>{t('online.p.remove')}</button> : null}
        </div>
      </Field>
    );
  };
  const isOpen = openNow(p.hours, Date.now());
  const firstOpen = DAYS.map((d) => p.hours[d]).find((h) => h);

  return (
    <form class="on-store" data-testid="online-store" onSubmit={(e) => { e.preventDefault(); void onSave(); }}>
      <div class="card row on-store-head">
        <strong class={a.public ? 'on-good' : 'on-warn'}>{t(a.public ? 'online.public.yes' : 'online.public.no')}</strong>
        {a.shareUrl ? (
          <span class="row">
            <span class="muted">{t('online.share')}:</span>
            <bdi dir="ltr" data-testid="sp-share">{a.shareUrl}</bdi>
            <button type="button" class="btn" onClick={() => void navigator.clipboard?.writeText(a.shareUrl!)}>{t('online.copy')}</button>
            {a.public ? <a class="btn" href={a.shareUrl} target="_blank" rel="noopener noreferrer">{t('online.open')}</a> : null}
          </span>
        ) : null}
        <span class="grow" />
        {isOpen !== null ? <span class="pill">{t(isOpen ? 'online.openNow.yes' : 'online.openNow.no')}</span> : null}
        <button type="button" class="btn" data-testid="sp-preview" onClick={() => setPreviewing(true)}>{t('online.preview')}</button>
        <button type="submit" class="btn" disabled={!changed || busy} data-testid="sp-save">{t('online.save')}</button>
        {p.published
          ? <button type="button" class="btn" disabled={busy} data-testid="sp-hide" onClick={() => void onPublish(false)}>{t('online.hide')}</button>
          : <button type="button" class="btn primary" disabled={busy} data-testid="sp-publish" onClick={() => void onPublish(true)}>{t('online.publish')}</button>}
      </div>
      {notice ? <p class={notice.bad ? 'on-error' : 'on-good'} role="status" data-testid="sp-notice">{notice.text}</p> : null}
      <div class="on-form">
        <Field label={t('online.p.name')} error={errText(errors.name)}>{text('name', 80)}</Field>
        <Field label={t('online.p.handle')} error={errText(errors.handle)}>
          <div class="row">
            <input class="input grow" dir="ltr" value={p.handle} maxLength={30} data-testid="sp-handle"
              onInput={(e) => set('handle', handleInput((e.target as HTMLInputElement).value))} />
            <button type="button" class="btn" data-testid="sp-suggest" onClick={() => set('handle', suggestHandle(p.name))}>{t('online.p.suggest')}</button>
          </div>
        </Field>
        {pic('logo', logo, setLogo)}
        {pic('cover', cover, setCover)}
        <div class="on-wide">
          <Field label={t('online.p.about')} error={errText(errors.about)}>
            <textarea class="input" rows={2} value={p.about} data-testid="sp-about" onInput={(e) => set('about', (e.target as HTMLTextAreaElement).value)} />
          </Field>
        </div>
        <Field label={t('online.p.accent')} error={errText(errors.accent)}>
          <div class="on-accents" role="radiogroup" aria-label={t('online.p.accent')}>
            {Object.entries(ACCENTS).map(([name, colour]) => (
              <button key={name} type="button" role="radio" aria-checked={p.accent === name} title={t('online.accent.' + name)}
                aria-label={t('online.accent.' + name)} class="on-accent" style={{ background: colour }} onClick={() => set('accent', name)} />
            ))}
          </div>
        </Field>
        <Field label={t('online.p.layout')}>
          <Seg<'grid' | 'list'> value={p.layout} onChange={(v) => set('layout', v)} label={t('online.p.layout')} options={[
            { value: 'grid', label: t('online.layout.grid') }, { value: 'list', label: t('online.layout.list') },
          ]} />
        </Field>
        <Field label={t('online.p.city')}>{text('city', 60)}</Field>
        <Field label={t('online.p.address')} error={errText(errors.address)}>{text('address', 200)}</Field>
        <div class="on-wide">
          <Field label={t('online.p.location')} error={errText(errors.lat)}>
            <div class="row">
              {p.lat !== null && p.lng !== null ? (
                <>
                  <bdi dir="ltr" data-testid="sp-position">{p.lat}, {p.lng}</bdi>
                  <a class="btn" target="_blank" rel="noopener noreferrer"
                    href={`https://www.openstreetmap.org/?mlat=${p.lat}&mlon=${p.lng}#map=17/${p.lat}/${p.lng}`}>{t('online.p.mapOpen')}</a>
                  <button type="button" class="btn" onClick={() => setP((o) => ({ ...o, lat: null, lng: null }))}>{t('online.p.mapClear')}</button>
                </>
              ) : null}
              <input class="input grow" dir="ltr" value={mapText} placeholder={t('online.p.mapPaste')} aria-label={t('online.p.mapPaste')}
                data-testid="sp-map" onInput={(e) => setMapText((e.target as HTMLInputElement).value)}
                onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); setMap(); } }} />
              <button type="button" class="btn" data-testid="sp-map-set" onClick={setMap}>{t('online.p.mapSet')}</button>
              <button type="button" class="btn" data-testid="sp-map-pick" onClick={() => setPicking(true)}>{t('online.p.mapPick')}</button>
            </div>
            {mapErr ? <span class="error-text" role="alert" data-testid="sp-map-error">{mapErr}</span> : null}
          </Field>
        </div>
        <Field label={t('online.p.phone')} error={errText(errors.phone)}>{text('phone', 30, true)}</Field>
        <Field label={t('online.p.whatsapp')} error={errText(errors.whatsapp)}>{text('whatsapp', 30, true)}</Field>
        <Field label={t('online.p.instagram')} error={errText(errors.instagram)}>{text('instagram', 200, true)}</Field>
        <Field label={t('online.p.tiktok')} error={errText(errors.tiktok)}>{text('tiktok', 200, true)}</Field>
        <Field label={t('online.p.facebook')} error={errText(errors.facebook)}>{text('facebook', 200, true)}</Field>
        <Field label={t('online.p.delivery')} error={errText(errors.delivery)}>{text('delivery', 200)}</Field>
        <fieldset class="on-wide on-hours" data-testid="sp-hours">
          <legend>{t('online.p.hours')}</legend>
          {errors.hours ? <span class="error-text" role="alert">{errText(errors.hours)}</span> : null}
          {DAYS.map((d: DayName) => {
            const h = p.hours[d];
            const setDay = (v: StoreProfile['hours'][DayName]) => setP((o) => ({ ...o, hours: { ...o.hours, [d]: v } }));
            return (
              <div key={d} class="row on-day" data-testid={'sp-day-' + d}>
                <span class="on-day-name">{t('online.day.' + d)}</span>
                <Seg<'open' | 'closed'> value={h ? 'open' : 'closed'} label={t('online.day.' + d)}
                  onChange={(v) => setDay(v === 'open' ? { open: '09:00', close: '22:00' } : null)} options={[
                    { value: 'open', label: t('online.hours.open') }, { value: 'closed', label: t('online.hours.closed') },
                  ]} />
                {h ? <>
                  <input class="input on-time" type="time" dir="ltr" value={h.open} aria-label={t('online.day.' + d)}
                    onInput={(e) => setDay({ ...h, open: (e.target as HTMLInputElement).value })} />
                  <span>–</span>
                  <input class="input on-time" type="time" dir="ltr" value={h.close} aria-label={t('online.day.' + d)}
                    onInput={(e) => setDay({ ...h, close: (e.target as HTMLInputElement).value })} />
                </> : null}
              </div>
            );
          })}
          {firstOpen ? (
            <button type="button" class="btn" data-testid="sp-hours-copy"
              onClick={() => setP((o) => ({ ...o, hours: Object.fromEntries(DAYS.map((d) => [d, { ...firstOpen }])) as StoreProfile['hours'] }))}>
              {t('online.hours.copy')}
            </button>
          ) : null}
        </fieldset>
      </div>
      {previewing ? (
        <StorePreview profile={p} listings={readListings(listings.value)} picture={marketPicture}
          logo={logo ? logo.data : logo === null ? '' : marketPicture(a.logoUrl)}
          cover={cover ? cover.data : cover === null ? '' : marketPicture(a.coverUrl)} onClose={() => setPreviewing(false)} />
      ) : null}
      {picking ? (
        <Dialog title={t('online.p.mapPick')} onClose={() => setPicking(false)} testId="map-picker" actions={
          <button type="button" class="btn primary" data-testid="map-picker-done" onClick={() => setPicking(false)}>{t('online.close')}</button>
        }>
          <MapPicker lat={p.lat} lng={p.lng} onPick={(lat, lng) => setP((o) => ({ ...o, lat, lng }))} />
          {p.lat !== null ? <bdi dir="ltr">{p.lat}, {p.lng}</bdi> : null}
        </Dialog>
      ) : null}
    </form>
  );
}
