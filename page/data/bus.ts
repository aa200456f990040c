/*
 * The in-page event bus. Services emit a collection's topic after each write
 * so open screens reload; a failing listener must not keep the others (or the
 * write that emitted) from completing.
 */

export type Topic = string;
export type Listener = (payload: any, topic: Topic) => void;

const listeners = new Map<Topic, Set<Listener>>();

/** Subscribes to one topic, several, or "*" for all; returns the unsubscribe function. */
export function subscribe(topics: Topic | Topic[], cb: Listener): () => void {
  const list = Array.isArray(topics) ? topics : [topics];
  for (const t of list) {
    let set = listeners.get(t);
    if (!set) listeners.set(t, (set = new Set()));
    set.add(cb);
  }
  return () => {
    for (const t of list) listeners.get(t)?.delete(cb);
  };
}

/** Calls every listener of `topic` and every "*" listener, in turn. */
export function emit(topic: Topic, payload?: unknown): void {
  const targets = [...(listeners.get(topic) ?? []), ...(topic === '*' ? [] : listeners.get('*') ?? [])];
  for (const cb of targets) {
    try {
      cb(payload, topic);
    } catch (e) {
      console.error('[bus] listener failed for', topic, e);
    }
  }
}
