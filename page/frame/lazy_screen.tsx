/*
 * Screens fetched when first opened. The till's first screen is sign-in, so
 * the page's first script carries the frame, the module entries (routes,
 * texts, figures, alerts) and sign-in, while each business screen is a chunk
 * of its own: the build turns a module entry's screen imports into these
 * (build/lazy_screens.ts), and the frame's own settings screens use them
 * directly. Once the first screen is up, preloadScreens fetches the rest in
 * the background, so opening a screen later never waits.
 */
import type { ComponentType } from 'preact';
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';

type Loader = () => Promise<Record<string, unknown>>;

interface Slot {
  load: Loader;
  name: string;
  screen: ComponentType | null;
  pending: Promise<ComponentType> | null;
}

// One slot per screen the page has: bounded by the code, never by use.
const slots: Slot[] = [];

function fetchScreen(slot: Slot): Promise<ComponentType> {
  if (slot.screen) return Promise.resolve(slot.screen);
  slot.pending ??= slot.load().then(
    (m) => {
      const screen = m[slot.name];
      if (typeof screen !== 'function') throw new Error(`SCREEN_MISSING:${slot.name}`);
      slot.screen = screen as ComponentType;
      return slot.screen;
    },
    (e: unknown) => {
      // Tried again on the next visit rather than remembered as broken.
      slot.pending = null;
      throw e;
    },
  );
  return slot.pending;
}

/** A screen whose code is fetched by `load` (exporting it as `name`) when it is first drawn. */
export function lazyScreen<P extends object = object>(load: Loader, name: string): ComponentType<P> {
  const slot: Slot = { load, name, screen: null, pending: null };
  slots.push(slot);
  function LazyScreen(props: P) {
    const [state, setState] = useState<{ screen: ComponentType | null; error: unknown }>(
      () => ({ screen: slot.screen, error: null }),
    );
    useEffect(() => {
      if (state.screen) return undefined;
      let live = true;
      fetchScreen(slot).then(
        (screen) => { if (live) setState({ screen, error: null }); },
        (error: unknown) => { if (live) setState({ screen: null, error }); },
      );
      return () => { live = false; };
    }, []);
    // The route's crash card says what went wrong; nothing half-drawn.
    if (state.error) throw state.error;
    return state.screen ? h(state.screen as ComponentType<P>, props) : null;
  }
  LazyScreen.displayName = `Lazy(${name})`;
  return LazyScreen;
}

/**
 * Fetches every screen not yet fetched, one at a time so the page stays
 * responsive; failures are left for the visit to retry and report.
 */
export async function preloadScreens(): Promise<void> {
  for (const slot of slots) {
    if (slot.screen) continue;
    try {
      await fetchScreen(slot);
    } catch {
      // reported when the screen is opened
    }
  }
}
