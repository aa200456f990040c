/*
 * The shell's window and information channels as the frame uses them. In a
 * plain browser (the mock build, tests) `window.vorn` does not exist; every
 * call here then does nothing and answers a neutral value.
 */
import { pageVorn } from '../data/bridge';

export const WINDOW_CHANNELS = [
  'windowMinimise', 'windowToggleMaximise', 'windowIsMaximised', 'windowClose', 'windowOpaque', 'windowReady',
] as const;

export function hasShell(): boolean {
  return pageVorn() !== undefined;
}

/** Window controls are drawn only when the shell offers all six window channels. */
export function windowControlsAvailable(): boolean {
  const v = pageVorn();
  return !!v && WINDOW_CHANNELS.every((c) => typeof v[c] === 'function');
}

/** Calls a shell channel if it exists; failures and a missing shell answer undefined. */
export async function callShell(channel: string, ...args: unknown[]): Promise<unknown> {
  const v = pageVorn();
  const fn = v?.[channel];
  if (typeof fn !== 'function') return undefined;
  try {
    return await fn.apply(v, args);
  } catch {
    return undefined;
  }
}

export async function isMaximised(): Promise<boolean> {
  return (await callShell('windowIsMaximised')) === true;
}
