import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activeAdapter } from '../../data/io';
import { currentContext, endViewAs, signOut, startSession, startViewAs } from './session';
import { freshEnv, seedUsers } from './testkit';
import type { User } from './types';

let u: Record<string, User>;

beforeEach(async () => {
  const env = freshEnv();
  u = await seedUsers([
    { key: 'owner', name: 'Owner', role: 'owner', pin: '111111' },
    { key: 'cashier', name: 'Cashier', role: 'staff', preset: 'cashier', pin: '2222' },
    { key: 'trainee', name: 'Trainee', role: 'staff', preset: 'trainee', pin: '3333' },
  ], env.clock.t);
});
afterEach(() => signOut());

describe('the session', () => {
  it('views as another user with their rights, writes refused, stamps naming the owner', () => {
    startSession(u.owner!);
    expect(() => startViewAs('nobody')).toThrow('NOT_FOUND:users:nobody');
    startViewAs(u.cashier!.id);
    const ctx = currentContext();
    expect(ctx.user?.id).toBe(u.cashier!.id);
    expect(ctx.stamp.userId).toBe(u.owner!.id);
    expect(ctx.readOnly).toBe(true);
    endViewAs();
    expect(currentContext()).toMatchObject({ readOnly: false, user: { id: u.owner!.id } });
  });

  it('lets only owners view as someone else', () => {
    startSession(u.cashier!);
    expect(() => startViewAs(u.owner!.id)).toThrow('FORBIDDEN:viewAs');
  });

  it('puts a trainee on a practice adapter and gives the real one back at sign-out', () => {
    const real = activeAdapter();
    startSession(u.trainee!);
    expect(activeAdapter().training).toBe(true);
    signOut();
    expect(activeAdapter()).toBe(real);
    startSession(u.cashier!);
    expect(activeAdapter()).toBe(real);
  });
});
