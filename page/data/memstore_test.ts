import { describe, expect, it } from 'vitest';
import { MemStore } from './memstore';

describe('ids the in-memory store makes', () => {
  it('stay unique after a reload while the clock holds every write at one time', () => {
    const at = 1_800_000_000_000;
    const before = new MemStore();
    const kept = [before.create('customers', { name: 'a' }, 'c', at), before.create('customers', { name: 'b' }, 'c', at)];
    // The page reloads: a new store holding what the old one had, its counter back at the start.
    const after = new MemStore();
    after.replaceAll({ customers: kept });
    const made = [after.create('customers', { name: 'c' }, 'c', at), after.create('customers', { name: 'd' }, 'c', at)];
    const ids = [...kept, ...made].map((d) => String(d.id));
    expect(new Set(ids).size).toBe(4);
    for (const id of ids) expect(id).toMatch(/^c-[0-9a-z]+-[0-9a-z]+$/); // the form is kept
    expect(after.list('customers').map((d) => d.name).sort()).toEqual(['a', 'b', 'c', 'd']);
  });
});
