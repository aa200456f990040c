/*
 * The listing editor: the fields its category needs, pictures (the first is
 * the main one; any can be moved first), and for a phone the shared
 * specification, looked up half a second after brand and model stop
 * changing. Saving checks every field first (nothing is sent while one is
 * wrong), uploads new pictures in order, then saves the listing and, for a
 * phone with any specification filled, the specification.
 */
import { useEffect, useRef, useState } from 'preact/hooks';
import { AmountInput, Dialog, Field, Seg, t } from '../../../kit';
import { readWhole } from '../../../data/record';
import { market, marketPicture } from '../live';
import { CATEGORIES, type Category, type Condition, type Listing, listingPayload, validateListing } from '../rules';
import { errText } from './parts';
import type { ServiceListing } from './listings';

const SPEC_TEXT = ['screen', 'chip', 'ram', 'storage', 'mainCamera', 'frontCamera', 'charging', 'os', 'network', 'sim'] as const;
const SPEC_WHOLE = ['battery', 'weight', 'year'] as const;
const SPEC_FIELDS = [...SPEC_TEXT, ...SPEC_WHOLE] as const;
type Spec = Record<(typeof SPEC_FIELDS)[number], string>;
const emptySpec = (): Spec => Object.fromEntries(SPEC_FIELDS.map((k) => [k, ''])) as Spec;

/** A picture in the editor: one the market holds (`id`), or one still to upload. */
interface Pic { id?: string; src: string }

export const SPEC_DELAY_MS = 500;

/** A picture as a base64 data URL, the one form the market takes (a library drawing is URL-encoded text). */
async function asDataUrl(src: string): Promise<string> {
  if (/^data:[^,]*;base64,/.test(src)) return src;
  const blob = await (await fetch(src)).blob();
  return await new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error);
    r.readAsDataURL(blob);
  });
}

function picsOf(l: Listing | ServiceListing): Pic[] {
  const urls = (l as ServiceListing).photoUrls ?? [];
  if (!('id' in l) || !l.id) return l.photos.map((src) => ({ src }));
  return l.photos.map((id, i) => ({ id, src: marketPicture(urls[i] ?? '') }));
}

function WholeInput(props: { value: number | null; onChange: (n: number | null) => void; testId: string; disabled?: boolean }) {
  // The typed text is kept as typed ("۱۲" stays "۱۲"); the listing holds its reading, NaN when it is not a whole number.
  const [raw, setRaw] = useState(props.value === null ? '' : String(props.value));
  useEffect(() => {
    if (props.disabled) setRaw(props.value === null ? '' : String(props.value));
  }, [props.value, props.disabled]);
  return (
    <input class="input amount" inputMode="numeric" dir="ltr" disabled={props.disabled} data-testid={props.testId} value={raw}
      onInput={(e) => {
        const text = (e.target as HTMLInputElement).value;
        setRaw(text);
        props.onChange(text.trim() === '' ? null : readWhole(text) ?? NaN);
      }} />
  );
}

export function ListingEditor(props: { listing: Listing | ServiceListing; onClose: () => void; onSaved: () => void }) {
  const [l, setL] = useState<Listing>({ ...props.listing });
  const [pics, setPics] = useState<Pic[]>(() => picsOf(props.listing));
  const [spec, setSpec] = useState<Spec>(emptySpec);
  const [specNote, setSpecNote] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const specAsked = useRef(0);
  const set = <K extends keyof Listing>(k: K, v: Listing[K]) => setL((old) => ({ ...old, [k]: v }));
  const linked = l.source !== null && l.source.coll !== 'services';
  const isPhone = l.category === 'phone';

  // The shared specification, once brand and model have settled.
  useEffect(() => {
    if (!isPhone || !l.brand.trim() || !l.model.trim()) return;
    const mine = ++specAsked.current;
    const timer = setTimeout(() => {
      void market.spec(l.brand.trim(), l.model.trim()).then((a) => {
        if (mine !== specAsked.current) return;
        if (a.ok && a.data && typeof a.data === 'object') {
          const d = a.data as Record<string, unknown>;
          setSpec((old) => {
            const next = { ...old };
            for (const k of SPEC_FIELDS) if (!next[k] && d[k] !== undefined && d[k] !== null) next[k] = String(d[k]).slice(0, 80);
            return next;
          });
          setSpecNote(t(d.locked ? 'online.spec.locked' : 'online.spec.found'));
        } else if (a.status === 404) {
          setSpecNote(t('online.spec.none'));
        }
      });
    }, SPEC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isPhone, l.brand, l.model]);

  async function save(e?: Event) {
    e?.preventDefault();
    const payload = listingPayload({ ...l, photos: pics.map((p) => p.id ?? p.src) });
    const found = validateListing(payload) as Record<string, string>;
    setErrors(found);
    setFailure(null);
    if (Object.keys(found).length) return;
    setBusy(true);
    try {
      const ids: string[] = [];
      for (const p of pics) {
        if (p.id) {
          ids.push(p.id);
          continue;
        }
        let data: string;
        try {
          data = await asDataUrl(p.src);
        } catch {
          setFailure(t('online.err.photo'));
          return;
        }
        const up = await market.upload(data);
        if (!up.ok || !up.data?.id) {
          setFailure(t(up.error === 'too_large' ? 'online.err.photoLarge' : 'online.err.photo'));
          return;
        }
        ids.push(up.data.id);
      }
      payload.photos = ids;
      const id = (props.listing as ServiceListing).id;
      const a = id ? await market.saveListing(id, payload) : await market.addListing(payload);
      if (!a.ok) {
        const field = (a.data as { field?: unknown } | null)?.field;
        if (a.status === 400 && typeof field === 'string') setErrors({ [field]: 'server' });
        else setFailure(t(a.error === 'bad_request' ? 'online.err.check' : 'online.err.generic'));
        return;
      }
      if (isPhone && payload.brand && payload.model && SPEC_FIELDS.some((k) => spec[k].trim())) {
        const body: Record<string, unknown> = { brand: payload.brand, model: payload.model };
        for (const k of SPEC_TEXT) body[k] = spec[k].trim().slice(0, 80);
        for (const k of SPEC_WHOLE) body[k] = spec[k].trim() ? readWhole(spec[k]) : null;
        const s = await market.saveSpec(body);
        if (!s.ok) {
          setFailure(t('online.err.spec'));
          setPics(ids.map((x, i) => ({ id: x, src: pics[i].src })));
          return;
        }
      }
      props.onSaved();
    } finally {
      setBusy(false);
    }
  }

  const addPicture = (file: File | undefined) => {
    if (!file) return;
    const r = new FileReader();
    r.onload = () => setPics((p) => (p.length >= 8 ? p : [...p, { src: String(r.result) }]));
    r.readAsDataURL(file);
  };
  const text = (k: 'title' | 'brand' | 'model' | 'colour', max: number) => (
    <input class="input" value={l[k]} maxLength={max} data-testid={'lf-' + k} onInput={(e) => set(k, (e.target as HTMLInputElement).value)} />
  );
  const used = l.condition === 'used' || l.condition === 'refurbished';

  return (
    <Dialog title={t('online.edit.title')} onClose={props.onClose} testId="listing-editor" size="wide" actions={<>
      <button type="button" class="btn" onClick={props.onClose}>{t('online.cancel')}</button>
      <button type="submit" form="listing-form" class="btn primary" disabled={busy} data-testid="listing-save">{t('online.save')}</button>
    </>}>
      <form id="listing-form" class="on-form" onSubmit={save}>
        <Field label={t('online.f.category')} error={errText(errors.category)}>
          <select class="input" value={l.category} disabled={linked} data-testid="lf-category"
            onChange={(e) => set('category', (e.target as HTMLSelectElement).value as Category)}>
            {CATEGORIES.map((c) => <option key={c} value={c}>{t('online.cat.' + c)}</option>)}
          </select>
        </Field>
        <Field label={t('online.f.title')} error={errText(errors.title)}>{text('title', 120)}</Field>
        <Field label={t('online.f.brand')}>{text('brand', 60)}</Field>
        <Field label={t('online.f.model')}>{text('model', 60)}</Field>
        <Field label={t('online.f.colour')}>{text('colour', 60)}</Field>
        <Field label={t('online.f.price')} error={errText(errors.price)}>
          <AmountInput value={l.price} onChange={(n) => set('price', n)} testId="lf-price" />
        </Field>
        <Field label={t('online.f.oldPrice')} error={errText(errors.oldPrice)}>
          <AmountInput value={l.oldPrice} onChange={(n) => set('oldPrice', n)} testId="lf-oldPrice" />
        </Field>
        {l.category !== 'service' ? (
          <Field label={t('online.f.qty')} hint={linked ? t('online.f.qtyTill') : t('online.f.qtyAny')} error={errText(errors.qty)}>
            <WholeInput value={l.qty} onChange={(n) => set('qty', n)} testId="lf-qty" disabled={linked} />
          </Field>
        ) : null}
        {l.category !== 'service' ? (
          <Field label={t('online.f.condition')} error={errText(errors.condition)}>
            <Seg<Condition> value={l.condition ?? 'new'} onChange={(c) => set('condition', c)} label={t('online.f.condition')} options={[
              { value: 'new', label: t('online.cond.new') }, { value: 'used', label: t('online.cond.used') },
              { value: 'refurbished', label: t('online.cond.refurbished') },
            ]} />
          </Field>
        ) : null}
        {used ? (
          <Field label={t('online.f.battery')} error={errText(errors.batteryHealth)}>
            <WholeInput value={l.batteryHealth} onChange={(n) => set('batteryHealth', n)} testId="lf-battery" />
          </Field>
        ) : null}
        {isPhone ? <>
          <Field label={t('online.f.storage')} error={errText(errors.storage)}><WholeInput value={l.storage} onChange={(n) => set('storage', n)} testId="lf-storage" /></Field>
          <Field label={t('online.f.ram')} error={errText(errors.ram)}><WholeInput value={l.ram} onChange={(n) => set('ram', n)} testId="lf-ram" /></Field>
        </> : null}
        <Field label={t('online.f.warranty')} error={errText(errors.warrantyMonths)}>
          <WholeInput value={l.warrantyMonths} onChange={(n) => set('warrantyMonths', n)} testId="lf-warranty" />
        </Field>
        <label class="on-check">
          <input type="checkbox" checked={l.status === 'hidden'} onChange={(e) => set('status', (e.target as HTMLInputElement).checked ? 'hidden' : 'published')} />
          <span>{t('online.f.hidden')}</span>
        </label>
        <div class="on-wide">
          <Field label={t('online.f.description')} error={errText(errors.description)}>
            <textarea class="input" rows={3} maxLength={2000} value={l.description} data-testid="lf-description"
              onInput={(e) => set('description', (e.target as HTMLTextAreaElement).value)} />
          </Field>
        </div>
        <div class="on-wide">
          <span class="label">{t('online.f.photos')}</span>
          {errors.photos ? <span class="error-text">{errText(errors.photos)}</span> : null}
          <div class="on-pics" data-testid="lf-photos">
            {pics.map((p, i) => (
              <div key={i} class={'on-pic' + (i === 0 ? ' main' : '')}>
                <img src={p.src} alt="" />
                {i > 0 ? <button type="button" class="btn" onClick={() => setPics((all) => [all[i], ...all.filter((_, k) => k !== i)])}>{t('online.f.mainPhoto')}</button> : null}
                <button type="button" class="btn" aria-label={t('online.f.removePhoto')} onClick={() => setPics((all) => all.filter((_, k) => k !== i))}>×</button>
              </div>
            ))}
            {pics.length < 8 ? (
              <label class="btn on-add-pic">
                {t('online.f.addPhoto')}
                <input type="file" accept="image/*" hidden data-testid="lf-add-photo" onChange={(e) => addPicture((e.target as HTMLInputElement).files?.[0])} />
              </label>
            ) : null}
          </div>
        </div>
        {isPhone ? (
          <fieldset class="on-wide on-spec" data-testid="lf-spec">
            <legend>{t('online.spec.title')}</legend>
            {specNote ? <p class="muted" data-testid="lf-spec-note">{specNote}</p> : null}
            <div class="on-spec-grid">
              {SPEC_FIELDS.map((k) => (
                <Field key={k} label={t('online.spec.' + k)}>
                  <input class="input" maxLength={80} value={spec[k]} data-testid={'spec-' + k}
                    dir={(SPEC_WHOLE as readonly string[]).includes(k) ? 'ltr' : undefined}
                    onInput={(e) => { const v = (e.target as HTMLInputElement).value; setSpec((s) => ({ ...s, [k]: v })); }} />
                </Field>
              ))}
            </div>
          </fieldset>
        ) : null}
        {failure ? <p class="on-error on-wide" role="alert" data-testid="listing-failure">{failure}</p> : null}
        {Object.values(errors).includes('server') ? <p class="on-error on-wide" role="alert">{t('online.err.server')}</p> : null}
      </form>
    </Dialog>
  );
}
