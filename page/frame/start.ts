/*
 * Where a person starts after signing in. A till opens on selling: a
 * cashier's first screen is the sale, a technician's the bench; everyone
 * else starts on home. A start screen counts only when it is built, the
 * shop has its module on and the person may open it, so a missing piece
 * falls back to home rather than to a card saying "not for you".
 */
import { effect } from '@preact/signals';
import { canOpenRoute, keepsScreen, resumeHint, setStartLanding, signedInId, type User } from '../records/staff';
import { routeHidden } from './gate';
import { restartAt } from './nav';
import { moduleScreen } from './registry';
import { routeById } from './routes';

/** The start screen of each preset job, in the order they are tried. */
export const START_BY_PRESET: Readonly<Record<string, readonly string[]>> = {
  cashier: ['sale'],
  relief: ['sale'],
  trainee: ['sale'],
  technician: ['repairs'],
  stock: ['stock'],
};

/** The route id `user` starts on: the first of their job's start screens they can use, else home. */
export function startRoute(user: User | null, built: (id: string) => boolean = (id) => !!moduleScreen(id)): string {
  if (!user) return 'home';
  for (const id of START_BY_PRESET[user.preset ?? ''] ?? []) {
    const r = routeById(id);
    if (r && built(id) && !routeHidden(id) && canOpenRoute(user, r)) return id;
  }
  return 'home';
}

/**
 * Sends each newly signed-in person to their own start screen. The person
 * whose screen the address already shows (the one who reloaded the page or
 * unlocked it) keeps it; anyone else never sees the last person's screen,
 * except where the screen signed them in itself and has something to show
 * them first: the receiver of a handover reads the count of the shift they
 * take over on the shift screen, then goes on to their start screen.
 */
export function watchSessions(userOf: (id: string) => User | null): () => void {
  let onScreen: string | null = resumeHint();
  setStartLanding(() => {
    const id = signedInId.peek();
    if (id) restartAt(startRoute(userOf(id)));
  });
  return effect(() => {
    const id = signedInId.value;
    if (!id) return;
    if (id !== onScreen && !keepsScreen(id)) restartAt(startRoute(userOf(id)));
    onScreen = id;
  });
}
