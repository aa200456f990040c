/*
 * What a visitor sees, drawn from the page as it stands (saved or not): the
 * cover, logo and name in the store's accent, whether it is open now, and
 * the pinned listings (else the first three published), in two columns for
 * "grid" or one for "list". Also the map picker: a drawing of Iraq's box
 * with its main cities, where a tap or a drag sets the shop's position, for
 * an owner who has no map link to paste.
 */
import { useRef } from 'preact/hooks';
import { Dialog, money, t } from '../../../kit';
import { ACCENTS, insideIraq, type Listing, openNow, type StoreProfile } from '../rules';

const MAX_SHOWN = 6;

/** The listings the preview shows, in order. */
type Shown = Listing & { id?: string; photo?: string };

export function previewListings<T extends Shown>(p: Pick<StoreProfile, 'pinned'>, listings: readonly T[]): T[] {
  const published = listings.filter((l) => l.status === 'published');
  const pinned = p.pinned.map((id) => published.find((l) => l.id === id)).filter((l): l is T => !!l);
  return (pinned.length ? pinned : published.slice(0, 3)).slice(0, MAX_SHOWN);
}

export function StorePreview(props: {
  profile: StoreProfile; logo: string; cover: string; listings: readonly Shown[];
  picture: (path: unknown) => string; onClose: () => void;
}) {
  const p = props.profile;
  const accent = ACCENTS[p.accent] ?? ACCENTS.blue;
  const open = openNow(p.hours, Date.now());
  const shown = previewListings(p, props.listings);
  return (
    <Dialog title={t('online.preview')} onClose={props.onClose} testId="store-preview" actions={
      <button type="button" class="btn" onClick={props.onClose}>{t('online.close')}</button>
    }>
      <div class="on-preview" style={{ '--accent': accent }}>
        <div class="on-preview-cover" style={props.cover ? { backgroundImage: `url("${props.cover.replace(/"/g, '%22')}")` } : undefined} />
        <div class="row on-preview-head">
          {props.logo ? <img class="on-logo" src={props.logo} alt="" /> : <span class="on-logo on-logo-empty" />}
          <div>
            <strong class="on-preview-name">{p.name}</strong>
            {open !== null ? <div class="muted">{t(open ? 'online.openNow.yes' : 'online.openNow.no')}</div> : null}
          </div>
        </div>
        {p.about ? <p>{p.about}</p> : null}
        <ul class={'on-preview-list ' + p.layout} data-testid="preview-listings" data-layout={p.layout}>
          {shown.map((l, i) => (
            <li key={l.id ?? i}>
              {l.photo ? <img src={props.picture(l.photo)} alt="" /> : <span class="on-thumb" />}
              <span>{l.title}</span>
              <strong class="on-num">{money(l.price ?? 0)}</strong>
            </li>
          ))}
        </ul>
      </div>
    </Dialog>
  );
}

// Iraq's box as the rules check it, and the cities an owner finds a place by.
const BOX = { latMin: 28, latMax: 38, lngMin: 38, lngMax: 50 };
const CITIES: readonly [string, number, number][] = [
  ['online.city.baghdad', 33.31, 44.36], ['online.city.erbil', 36.19, 44.01], ['online.city.sulaymaniyah', 35.56, 45.44],
  ['online.city.duhok', 36.87, 42.99], ['online.city.kirkuk', 35.47, 44.39], ['online.city.mosul', 36.34, 43.13],
  ['online.city.najaf', 32.0, 44.33], ['online.city.basra', 30.51, 47.78],
];
const W = 360;
const H = 300;
const x = (lng: number) => ((lng - BOX.lngMin) / (BOX.lngMax - BOX.lngMin)) * W;
const y = (lat: number) => ((BOX.latMax - lat) / (BOX.latMax - BOX.latMin)) * H;
const round6 = (n: number) => Math.round(n * 1e6) / 1e6;

/** A tap or drag on the drawing sets the position; the drawing is always west to east. */
export function MapPicker(props: { lat: number | null; lng: number | null; onPick: (lat: number, lng: number) => void }) {
  const svg = useRef<SVGSVGElement>(null);
  const dragging = useRef(false);
  const pick = (e: PointerEvent) => {
    const box = svg.current?.getBoundingClientRect();
    if (!box) return;
    const lng = BOX.lngMin + ((e.clientX - box.left) / box.width) * (BOX.lngMax - BOX.lngMin);
    const lat = BOX.latMax - ((e.clientY - box.top) / box.height) * (BOX.latMax - BOX.latMin);
    if (insideIraq(lat, lng)) props.onPick(round6(lat), round6(lng));
  };
  return (
    <svg ref={svg} class="on-map" dir="ltr" viewBox={`0 0 ${W} ${H}`} role="img" aria-label={t('online.p.location')} data-testid="sp-map-picker"
      onPointerDown={(e) => { dragging.current = true; (e.currentTarget as Element).setPointerCapture?.(e.pointerId); pick(e); }}
      onPointerMove={(e) => { if (dragging.current) pick(e); }}
      onPointerUp={() => { dragging.current = false; }}>
      <rect x="0" y="0" width={W} height={H} class="on-map-bg" />
      {[30, 32, 34, 36].map((lat) => <line key={'a' + lat} x1="0" x2={W} y1={y(lat)} y2={y(lat)} class="on-map-grid" />)}
      {[40, 42, 44, 46, 48].map((lng) => <line key={'o' + lng} y1="0" y2={H} x1={x(lng)} x2={x(lng)} class="on-map-grid" />)}
      {CITIES.map(([key, lat, lng]) => (
        <g key={key}>
          <circle cx={x(lng)} cy={y(lat)} r="3" class="on-map-city" />
          {/* Mosul sits just west of Erbil: its name goes on its west side. */}
          <text x={key.endsWith('mosul') ? x(lng) - 5 : x(lng) + 5} y={y(lat) + 4} class="on-map-label"
            text-anchor={key.endsWith('mosul') ? 'end' : 'start'}>{t(key)}</text>
        </g>
      ))}
      {props.lat !== null && props.lng !== null ? <circle cx={x(props.lng)} cy={y(props.lat)} r="7" class="on-map-pin" data-testid="sp-map-pin" /> : null}
    </svg>
  );
}
