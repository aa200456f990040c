import { describe, expect, it } from 'vitest';
import { hooks } from '../data/hooks';
import { journal } from '../data/journal';
import { installModules } from './registry';

describe('hooks are installed by boot, not by importing', () => {
  it('importing every module leaves the data layer refusing all; installing hands over the real hooks', async () => {
    // This file imports the whole registry, so every module's files have run.
    const owner = { id: 'o', name: 'Owner', role: 'owner' };
    const before = hooks();
    expect(before.can(owner as never, 'credit')).toBe(false);
    expect(before.can(owner as never, 'page:sale')).toBe(false);
    expect(await before.append({ type: 'x', stamp: { userId: 'o' } as never })).toBeNull();

    installModules();
    const after = hooks();
    expect(after.can(owner as never, 'credit')).toBe(true);
    expect(after.can({ id: 'c', name: 'C', role: 'staff', pages: ['sale'], perms: {} } as never, 'credit')).toBe(false);
    expect(after.append).not.toBe(before.append);
    expect(after.startShifts).not.toBe(before.startShifts);
    expect(typeof journal.append).toBe('function');
  });
});
