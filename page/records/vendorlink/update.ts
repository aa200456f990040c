/*
 * The page's own update check, shown on the about screen: the feed's text
 * read through the shell when it can fetch (the till's network settings
 * apply there), else by a plain request. The feed address is a build
 * setting; shipped builds leave it empty and the check stays off.
 */
import { failedFeed, readFeed, readStoredUpdate, type UpdateResult } from './rules';

export const UPDATE_KEY = 'vorn-update';

/** The build's feed address; empty turns the check off. */
export const UPDATE_FEED: string = String((import.meta.env?.VITE_UPDATE_FEED as string | undefined) ?? '').trim();

export interface UpdateDeps {
  feed: string;
  current: string;
  now: () => number;
  /** The shell's fetch, when the bridge has one: answers {text} or {error}. */
  fetchText?: (url: string) => Promise<unknown>;
  /** A plain GET without caching. */
  get: (url: string) => Promise<{ status: number; text: string }>;
  storage: { getItem(k: string): string | null; setItem(k: string, v: string): void };
}

/** The last stored result, or null. */
export function storedUpdate(storage: UpdateDeps['storage']): UpdateResult | null {
  try {
    return readStoredUpdate(storage.getItem(UPDATE_KEY));
  } catch {
    return null;
  }
}

async function fetchFeed(deps: UpdateDeps): Promise<string> {
  if (deps.fetchText) {
    const a = (await deps.fetchText(deps.feed)) as { text?: unknown; error?: unknown } | null;
    if (a && typeof a.error === 'string') throw new Error(a.error);
    if (!a || typeof a.text !== 'string') throw new Error('NO_TEXT');
    return a.text;
  }
  const r = await deps.get(deps.feed);
  if (r.status < 200 || r.status > 299) throw new Error('HTTP ' + r.status);
  return r.text;
}

/** Runs the check once, stores the result and answers it. */
export async function checkForUpdate(deps: UpdateDeps): Promise<UpdateResult> {
  const at = deps.now();
  let result: UpdateResult;
  if (!deps.feed) result = { state: 'off', current: deps.current, at };
  else {
    try {
      result = readFeed(await fetchFeed(deps), deps.current, at);
    } catch (e) {
      result = failedFeed(storedUpdate(deps.storage), deps.current, at, e instanceof Error ? e.message : String(e));
    }
  }
  try {
    deps.storage.setItem(UPDATE_KEY, JSON.stringify(result));
  } catch {
    // Storage that cannot be written is ignored.
  }
  return result;
}
