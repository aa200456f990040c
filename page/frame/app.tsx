/*
 * The application root: boot state, the working frame, keyboard shortcuts
 * that hold everywhere, and the page's conversation with the window.
 */
import { render } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { subscribe } from '../data/bus';
import { bootFailure, bootFrame, bootState, phase } from './boot';
import { lang, t } from '../kit/text';
import { appRouter, back, route } from './nav';
import { ROUTES, routeById } from './routes';
import { BUILD_ADAPTER } from '../data/io';
import { shellChannel, hasShell } from './shell';
import { dialogIsOpen } from '../kit/dialog';
import { getUser, lock } from '../records/staff';
import { frameSlot, installModules, moduleScreen } from './registry';
import { watchSessions } from './start';
import { applyLook, themeSignal, watchSystemTheme } from './theme';
import { CrashBoundary } from './ui/crash';
import { FirstRunScreen } from './ui/first_run_screen';
import { preloadScreens } from './lazy_screen';
import { playOpening } from './ui/opening';
import { OWN_SCREENS, RouteView } from './ui/route_view';
import { LockStage, SignInStage } from './ui/signin_stage';
import { TopBar } from './ui/topbar';
import { WindowControls } from './ui/window_controls';
import './frame.css';

export const WINDOW_READY_DELAY_MS = 150;

function isTyping(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (el as HTMLElement).isContentEditable;
}


function Working() {
  const ViewAsBanner = frameSlot('banner');
  const main = useRef<HTMLElement>(null);
  const here = route.value;
  const title = here.id === 'home' ? t('nav.home') : t(routeById(here.id)?.labelKey ?? 'nav.home');
  useEffect(() => {
    if (!dialogIsOpen()) main.current?.focus({ preventScroll: false });
    window.scrollTo(0, 0);
  }, [here.id, here.alias, JSON.stringify(here.params)]);
  return (
    <>
      <TopBar />
      {ViewAsBanner ? <ViewAsBanner /> : null}
      <main class="shell-main" id="main" tabIndex={-1} ref={main} aria-label={title}>
        <div class="sr-only" aria-live="polite" data-testid="announce">{title}</div>
        <CrashBoundary key={here.id}>
          <RouteView />
        </CrashBoundary>
      </main>
    </>
  );
}

/**
 * The window's drag strip on screens without the top bar (first run,
 * sign-in, lock): the till is frameless, so the page provides the handle.
 */
function DragStrip() {
  if (!hasShell()) return null;
  return (
    <div class="drag-strip" data-drag onDblClick={(e) => {
      if (!(e.target as HTMLElement).closest('[data-nodrag], button')) void shellChannel('windowToggleMaximise');
    }}>
      <WindowControls />
    </div>
  );
}

/**
 * The shell answers every store call with STORE_OPEN:<reason> when the data
 * folder cannot be made or opened; the shop owner needs to hear that nothing
 * will be saved, not that a screen crashed.
 */
export function storeOpenFailed(message: string | null): boolean {
  return !!message && message.includes('STORE_OPEN:');
}

/**
 * Marks (once per page load) when the first screen after boot has been
 * painted: two animation frames after it was committed. The till's
 * start-up benchmark reads it; it costs nothing otherwise.
 */
let firstScreenMarked = false;
function markFirstScreen(state: string): void {
  if (firstScreenMarked || state === 'hydrating' || typeof requestAnimationFrame !== 'function') return;
  firstScreenMarked = true;
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('kestrova:first-screen')));
}

export function App() {
  // Reading these makes every screen redraw on a language or theme change.
  const l = lang.value;
  void themeSignal.value;
  const state = bootState.value;
  useEffect(() => markFirstScreen(state), [state]);
  if (phase.value === 'failed') {
    return (
      <div class="page">
        <div class="card crash section" role="alert">
          <h2>{t(storeOpenFailed(bootFailure.value) ? 'boot.storeOpen.title' : 'crash.title')}</h2>
          <p class="muted">{t(storeOpenFailed(bootFailure.value) ? 'boot.storeOpen.hint' : 'crash.hint')}</p>
          <pre>{bootFailure.value}</pre>
        </div>
      </div>
    );
  }
  const Overlay = frameSlot('overlay');
  return (
    <div key={l} data-state={state} data-testid="app">
      {Overlay ? <Overlay /> : null}
      {state !== 'ready' && state !== 'hydrating' ? <DragStrip /> : null}
      {state === 'hydrating' ? null
        : state === 'firstRun' ? <FirstRunScreen />
          : state === 'signIn' ? <SignInStage />
            : state === 'locked' ? <LockStage />
              : <Working />}
    </div>
  );
}

function onKey(e: KeyboardEvent): void {
  if (e.key === 'F11') {
    e.preventDefault();
    void shellChannel('windowToggleMaximise');
    return;
  }
  if (bootState.value !== 'ready') return;
  if ((e.ctrlKey || e.metaKey) && (e.key === 'l' || e.key === 'L')) {
    e.preventDefault();
    lock();
    return;
  }
  if (e.key === 'Backspace' && !e.altKey && !e.ctrlKey && !isTyping(document.activeElement) && !dialogIsOpen()) {
    e.preventDefault();
    back();
  }
}

/** In a plain-browser build, the screens that exist, for the layout test to visit every one. */
function exposeFrame(): void {
  if (BUILD_ADAPTER === 'bridge') return;
  (window as unknown as { kestrovaFrame?: unknown }).kestrovaFrame = {
    builtRoutes: () => ROUTES.filter((r) => OWN_SCREENS[r.id] || moduleScreen(r.id)).map((r) => r.id),
  };
}

/** Mounts the application into `host` and boots it. */
export async function startApp(host: HTMLElement): Promise<void> {
  installModules();
  if (hasShell()) document.documentElement.dataset.webapp = 'yes';
  applyLook();
  appRouter();
  watchSessions(getUser);
  exposeFrame();
  const opening = playOpening();
  render(<App />, host);
  setTimeout(() => {
    performance.mark('kestrova:window-ready');
    void shellChannel('windowReady');
  }, WINDOW_READY_DELAY_MS);
  window.addEventListener('keydown', onKey);
  watchSystemTheme();
  subscribe(['settings', 'modules'], () => {
    applyLook();
    // Redraw screens that read settings or switches without a signal of their own.
    themeSignal.value = themeSignal.peek();
    route.value = { ...route.peek() };
  });
  await bootFrame();
  await opening;
  // The first screen is up: fetch the other screens now, so opening one
  // later never waits.
  void preloadScreens();
}
