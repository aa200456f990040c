/*
 * The home screen of a till: selling first and largest, then the rest in
 * the groups a shopkeeper thinks in (selling, stock, money, records,
 * settings). Each tile is a screen this user may open in this shop; hidden
 * modules and missing rights leave no tile. Modules may put a live figure on
 * their tiles (the drawer's cash, parked sales).
 */
import { useEffect, useState } from 'preact/hooks';
import { routeHidden } from '../gate';
import { dateText, t } from '../../kit/text';
import { navigate } from '../nav';
import { tileFigure } from '../registry';
import { frameFigure } from '../alerts_view';
import { ROUTES, type Route } from '../routes';
import { readSettings } from '../../data/settings';
import { canOpenRoute, effectiveUser } from '../../records/staff';
import { now } from '../../data/clock';
import { Icon, iconFor } from './icons';

/** The tiles a user sees, in table order. */
export function homeTiles(user: Parameters<typeof canOpenRoute>[0]): Route[] {
  return ROUTES.filter((r) => r.tile && !routeHidden(r.id) && canOpenRoute(user, r)).sort((a, b) => a.order - b.order);
}

export type HomeGroup = 'sell' | 'stock' | 'money' | 'records' | 'settings';
export const HOME_GROUPS: readonly HomeGroup[] = ['sell', 'stock', 'money', 'records', 'settings'];

/** Which group each tile sits in; a route not listed goes by its family, else to records. */
const GROUP_OF: Readonly<Record<string, HomeGroup>> = {
  sale: 'sell', invoices: 'sell', returns: 'sell', customers: 'sell', repairs: 'sell', warranty: 'sell', online: 'sell',
  stock: 'stock', imei: 'stock', buying: 'stock', companies: 'stock', transfers: 'stock',
  money: 'money', debt: 'money', instalments: 'money', cost: 'money', bank: 'money', shift: 'money',
  report: 'records', journal: 'records', notifications: 'records',
  settings: 'settings', 'settings/users': 'settings',
};
const GROUP_OF_FAMILY: Readonly<Record<string, HomeGroup>> = {
  sell: 'sell', back: 'sell', people: 'sell', bench: 'sell', goods: 'stock', trace: 'stock', owed: 'money', credit: 'money', cash: 'money', system: 'settings',
};

export function groupOfTile(r: Route): HomeGroup {
  return GROUP_OF[r.id] ?? GROUP_OF_FAMILY[r.family ?? ''] ?? 'records';
}

/**
 * Tiles that head their group whatever their place in the table: the drawer
 * is the first thing a cashier checks, and the money group is the longest,
 * so at the bottom of it the drawer's figure could fall below a 768-pixel
 * screen once the tiles above it carry figures of their own.
 */
const HEADS: Readonly<Partial<Record<HomeGroup, string>>> = { money: 'shift' };

/** The tiles in their groups, empty groups left out; the sale tile is taken out to lead the screen. */
export function groupTiles(tiles: readonly Route[]): { lead: Route | null; groups: { id: HomeGroup; tiles: Route[] }[] } {
  const lead = tiles.find((r) => r.id === 'sale') ?? null;
  const groups = HOME_GROUPS.map((id) => {
    const list = tiles.filter((r) => r !== lead && groupOfTile(r) === id);
    const head = list.find((r) => r.id === HEADS[id]);
    return { id, tiles: head ? [head, ...list.filter((r) => r !== head)] : list };
  }).filter((g) => g.tiles.length > 0);
  return { lead, groups };
}

type Figure = { text: string; warn?: boolean } | null;

function useFigure(routeId: string): Figure {
  const [fig, setFig] = useState<Figure>(null);
  useEffect(() => {
    const f = tileFigure(routeId) ?? frameFigure(routeId);
    if (!f) return;
    let live = true;
    f().then((v) => { if (live) setFig(v); }, () => {});
    return () => { live = false; };
  }, [routeId]);
  return fig;
}

const PART = ' · ';

/**
 * A figure of several parts ("owing: 12 · 3,000,000 IQD") moves to a second
 * line a whole part at a time, and an amount never parts from its unit.
 */
function FigureLine(props: { fig: Figure }) {
  if (!props.fig) return null;
  const parts = props.fig.text.replace(/\u2069 /g, '\u2069\u00a0').split(PART);
  return (
    <span class={'fig' + (props.fig.warn ? ' warn' : '')} data-testid="tile-figure">
      {parts.map((p, i) => <span key={i} class="fig-part">{p}{i < parts.length - 1 ? PART : ''}</span>)}
    </span>
  );
}

function Tile(props: { r: Route }) {
  const { r } = props;
  const fig = useFigure(r.id);
  return (
    <button type="button" class="tile" data-route={r.id} data-family={r.family ?? ''} onClick={() => navigate(r.id)}>
      <span class="ic"><Icon name={iconFor(r.id)} size={24} /></span>
      <span class="t">{t(r.labelKey)}</span>
      <FigureLine fig={fig} />
    </button>
  );
}

function SellTile(props: { r: Route }) {
  const fig = useFigure(props.r.id);
  return (
    <button type="button" class="tile sell-lead" data-route="sale" data-family="sell" data-testid="sell" onClick={() => navigate('sale')}>
      <span class="ic"><Icon name={iconFor('sale')} size={40} /></span>
      <span class="lead-text">
        <span class="t">{t('home.sell')}</span>
        <span class="d">{t('desc.sale')}</span>
        <FigureLine fig={fig} />
      </span>
    </button>
  );
}

export function Home() {
  const user = effectiveUser();
  const { lead, groups } = groupTiles(homeTiles(user));
  const settings = readSettings();
  return (
    <div class="page home" data-testid="home">
      <div class="hello">
        <div class="grow">
          <h1>{t('home.hello', { name: user?.name ?? '' })}</h1>
          <div class="date">{settings.shopName} · {dateText(now())}</div>
        </div>
      </div>
      {lead ? <SellTile r={lead} /> : null}
      <div class="home-groups" data-testid="tiles">
        {groups.map((g) => (
          <section class="home-group" key={g.id} data-group={g.id} aria-labelledby={'hg-' + g.id}>
            <h2 class="family-title" id={'hg-' + g.id}>{t('home.group.' + g.id)}</h2>
            <div class="tiles">
              {g.tiles.map((r) => <Tile key={r.id} r={r} />)}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}
