/*
 * Hash routing. The address holds the route ("#/units?model=m-0001"), so a
 * reload keeps the screen. `back` walks a list of the screens this session
 * came through; with none left it goes to the screen's parent, so a till
 * opened straight on a deep screen still has a way home.
 */
import { ALIASES, routeById, routeByPath } from './routes';

export type Params = Record<string, string>;

export interface RouteState {
  /** Route id; "home" for the home screen; a "dev/…" path as it stands. */
  id: string;
  params: Params;
  /** The old name the address used, when it was an alias. */
  alias: string | null;
  /** The path that matched nothing (the home screen is shown instead). */
  unknown: string | null;
}

export const HOME: RouteState = Object.freeze({ id: 'home', params: {}, alias: null, unknown: null }) as RouteState;

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function parseQuery(query: string): Params {
  const out: Params = {};
  if (!query) return out;
  for (const [k, v] of new URLSearchParams(query)) out[k] = v;
  return out;
}

/** Reads an address hash ("#/path?query") into a route. */
export function parseHash(hash: string): RouteState {
  let text = hash.startsWith('#') ? hash.slice(1) : hash;
  const q = text.indexOf('?');
  const query = q >= 0 ? text.slice(q + 1) : '';
  text = q >= 0 ? text.slice(0, q) : text;
  if (text === '' || text === '/') return { ...HOME, params: parseQuery(query) };
  let path = decode(text);
  if (!path.startsWith('/')) path = '/' + path;
  path = path.replace(/\/+$/, '');
  const id = path.slice(1);
  const params = parseQuery(query);
  if (id === '' || id === 'home') return { ...HOME, params };
  const route = routeByPath(path) ?? routeById(id);
  if (route) return { id: route.id, params, alias: null, unknown: null };
  const target = Object.prototype.hasOwnProperty.call(ALIASES, id) ? ALIASES[id] : undefined;
  if (target) return { id: target, params, alias: id, unknown: null };
  if (id.startsWith('dev/')) return { id, params, alias: null, unknown: null };
  return { ...HOME, unknown: id };
}

/** The hash of a route ("#/stock/all?x=1"); home is "#/". */
export function hashOf(id: string, params: Params = {}): string {
  const path = id === 'home' ? '/' : '/' + id.split('/').map(encodeURIComponent).join('/');
  const query = new URLSearchParams(params).toString();
  return '#' + path + (query ? '?' + query : '');
}

export interface Location {
  hash(): string;
  /** Writes the hash; `replace` leaves no browser history entry. */
  setHash(hash: string, replace: boolean): void;
  /** Calls back when the hash changes from outside; returns the unsubscribe function. */
  listen(cb: () => void): () => void;
}

export function browserLocation(): Location {
  return {
    hash: () => window.location.hash,
    setHash(hash, replace) {
      if (replace) {
        history.replaceState(history.state, '', hash);
        window.dispatchEvent(new HashChangeEvent('hashchange'));
      } else {
        window.location.hash = hash;
      }
    },
    listen(cb) {
      window.addEventListener('hashchange', cb);
      return () => window.removeEventListener('hashchange', cb);
    },
  };
}

/** A location in memory (tests, and pages with no address bar). */
export function memoryLocation(start = ''): Location {
  let current = start;
  const subs = new Set<() => void>();
  return {
    hash: () => current,
    setHash(hash) {
      current = hash;
      for (const cb of [...subs]) cb();
    },
    listen(cb) {
      subs.add(cb);
      return () => subs.delete(cb);
    },
  };
}

const sameRoute = (a: RouteState, b: { id: string; params: Params }) =>
  a.id === b.id && hashOf(a.id, a.params) === hashOf(b.id, b.params);

export function createRouter(loc: Location) {
  let current = parseHash(loc.hash());
  const backList: RouteState[] = [];
  const subs = new Set<(r: RouteState) => void>();

  const tell = () => {
    for (const cb of [...subs]) cb(current);
  };

  const stop = loc.listen(() => {
    const next = parseHash(loc.hash());
    if (hashOf(next.id, next.params) === hashOf(current.id, current.params) && next.alias === current.alias && next.unknown === current.unknown) return;
    current = next;
    tell();
  });

  function go(id: string, params: Params, replace: boolean, fromBack: boolean): void {
    if (!fromBack && !sameRoute(current, { id, params })) backList.push(current);
    current = { id, params: { ...params }, alias: null, unknown: null };
    loc.setHash(hashOf(id, params), replace);
    tell();
  }

  return {
    get current(): RouteState {
      return current;
    },
    get id(): string {
      return current.id;
    },
    get params(): Params {
      return current.params;
    },
    get alias(): string | null {
      return current.alias;
    },
    get unknown(): string | null {
      return current.unknown;
    },
    navigate(id: string, params: Params = {}, replace = false): void {
      go(id, params, replace, false);
    },
    /** A new person at the till: their screen, with nothing of the last person's to go back to. */
    restart(id: string, params: Params = {}): void {
      backList.length = 0;
      go(id, params, true, true);
    },
    back(): void {
      const prev = backList.pop();
      if (prev) {
        go(prev.id, prev.params, false, true);
        return;
      }
      const parent = routeById(current.id)?.parent ?? 'home';
      go(current.id === 'home' ? 'home' : parent, {}, false, true);
    },
    canGoBack(): boolean {
      return backList.length > 0 || routeById(current.id) !== undefined;
    },
    subscribe(cb: (r: RouteState) => void): () => void {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    dispose(): void {
      stop();
      subs.clear();
    },
  };
}

export type Router = ReturnType<typeof createRouter>;
