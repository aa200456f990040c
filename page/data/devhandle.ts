/*
 * In a plain-browser build (never the till's), the data layer is reachable
 * from the browser's console and from browser tests as
 * `window.kestrovaData`, so the mock shop can be inspected without a screen.
 */
import { lastBoot } from './boot';
import { activeAdapter, BUILD_ADAPTER, io } from './io';
import { persist } from './persist';

export function exposeForDevelopment(): void {
  if (BUILD_ADAPTER === 'bridge' || typeof window === 'undefined') return;
  (window as unknown as { kestrovaData?: unknown }).kestrovaData = { io, persist, lastBoot, activeAdapter };
}
