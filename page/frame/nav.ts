/*
 * The page's one router and the route as a signal, so every screen that
 * reads it redraws on a move. Tests install a router over a memory location.
 */
import { signal } from '@preact/signals';
import { browserLocation, createRouter, memoryLocation, type Params, type Router, type RouteState } from './router';

let router: Router | null = null;
export const route = signal<RouteState>({ id: 'home', params: {}, alias: null, unknown: null });

export function useRouter(r: Router): Router {
  router?.dispose();
  router = r;
  route.value = r.current;
  r.subscribe((s) => {
    route.value = s;
  });
  return r;
}

export function appRouter(): Router {
  if (!router) {
    const loc = typeof window !== 'undefined' && window.location ? browserLocation() : memoryLocation();
    useRouter(createRouter(loc));
  }
  return router!;
}

export function navigate(id: string, params: Params = {}, replace = false): void {
  appRouter().navigate(id, params, replace);
}

export function back(): void {
  appRouter().back();
}

export function canGoBack(): boolean {
  return appRouter().canGoBack();
}

/** Opens `id` as the first screen of a new session: the back list starts empty. */
export function restartAt(id: string, params: Params = {}): void {
  appRouter().restart(id, params);
}
