/*
 * The shell's window channels as the frame uses them. Calls go through the
 * data layer's one way to the shell (`shellChannel`, which answers
 * {ok, value} or {ok: false, error} and never throws); in a plain browser
 * (the mock build, tests) there is no shell and each call simply answers
 * that.
 */
import { shellChannel, shellHas } from '../data/bridge';

export { shellChannel };

export const WINDOW_CHANNELS = [
  'windowMinimise', 'windowToggleMaximise', 'windowIsMaximised', 'windowClose', 'windowOpaque', 'windowReady',
] as const;

export function hasShell(): boolean {
  return shellHas();
}

/** Window controls are drawn only when the shell offers all six window channels. */
export function windowControlsAvailable(): boolean {
  return WINDOW_CHANNELS.every((c) => shellHas(c));
}

export async function isMaximised(): Promise<boolean> {
  const a = await shellChannel('windowIsMaximised');
  return a.ok && a.value === true;
}
