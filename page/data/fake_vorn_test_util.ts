/*
 * A stand-in bridge object for tests that need the shell's key-value side
 * without the real store: answers like the shell (JSON values, the error
 * envelope) and records every call.
 */
export function fakeKvVorn(initial: Record<string, unknown> = {}) {
  const kv = new Map<string, string>(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  const calls: Array<[string, unknown[]]> = [];
  const vorn = {
    async dataRead(key: string) {
      calls.push(['dataRead', [key]]);
      return kv.has(key) ? JSON.parse(kv.get(key)!) : null;
    },
    async dataWrite(key: string, value: unknown, at?: number) {
      calls.push(['dataWrite', [key, value, at]]);
      if (value === undefined) return { error: 'NOT NULL constraint failed: kv.value' };
      kv.set(key, JSON.stringify(value));
      return true;
    },
    async dataKeys() {
      calls.push(['dataKeys', []]);
      return [...kv.keys()];
    },
    async dataDel(key: string) {
      calls.push(['dataDel', [key]]);
      kv.delete(key);
      return true;
    },
  };
  return { vorn, kv, calls };
}
