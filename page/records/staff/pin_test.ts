import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { setSubtle, weakPinHash } from '../../data/journal_digest';
import { digitOf, hashPin, lockState, lockWaitMs, normaliseDigits, pinLength, pinMatches, pinUnique, setPin } from './pin';
import type { User } from './types';

afterEach(() => setSubtle(undefined));

describe('digits', () => {
  it.each([
    ['1234', '1234'],
    ['١٢٣٤', '1234'], // Arabic-Indic
    ['۱۲۳۴', '1234'], // Extended Arabic-Indic (Persian)
    ['۰٩8۷', '0987'], // mixed scripts
    [' 12-34 ', '1234'],
    ['abc', ''],
  ])('normaliseDigits(%j) = %j', (input, want) => {
    expect(normaliseDigits(input)).toBe(want);
  });

  it('reads one typed key', () => {
    expect(digitOf('٥')).toBe('5');
    expect(digitOf('۵')).toBe('5');
    expect(digitOf('x')).toBeNull();
    expect(digitOf('12')).toBeNull();
  });
});

describe('hashing', () => {
  it('is SHA-256 of "vorn:" + salt + ":" + pin, lowercase hex', async () => {
    const want = createHash('sha256').update('vorn:salt-1:1234', 'utf8').digest('hex');
    expect(await hashPin('1234', 'salt-1')).toBe(want);
  });

  it('keeps a salt, makes one when missing, and checks the PIN against it', async () => {
    const u = await setPin({ id: 'a' } as Partial<User>, '2468', 1000);
    expect(u.pinSalt).toBeTruthy();
    expect(u.pinSetAt).toBe(1000);
    const again = await setPin(u, '1357', 2000);
    expect(again.pinSalt).toBe(u.pinSalt);
    expect(await pinMatches(again, '1357')).toBe(true);
    expect(await pinMatches(again, '2468')).toBe(false);
  });

  it('recognises a stored legacy weak hash and replaces its salt on the next set', async () => {
    const legacy = { id: 'w', pinSalt: 'old', pinHash: weakPinHash('vorn:old:4321') } as Partial<User>;
    expect(legacy.pinHash).toMatch(/^weak-[0-9a-f]{1,8}$/);
    expect(await pinMatches(legacy, '4321')).toBe(true);
    expect(await pinMatches(legacy, '4322')).toBe(false);
    const strong = await setPin(legacy, '4321', 5);
    expect(strong.pinSalt).not.toBe('old');
    expect(strong.pinHash).toMatch(/^[0-9a-f]{64}$/);
  });

  it('refuses to hash or check anything without Web Crypto (no weak fallback)', async () => {
    setSubtle(null);
    await expect(hashPin('1234', 's')).rejects.toThrow('CRYPTO_UNAVAILABLE');
    await expect(setPin({ id: 'a' } as Partial<User>, '1234', 1)).rejects.toThrow('CRYPTO_UNAVAILABLE');
    await expect(pinMatches({ pinSalt: 'old', pinHash: weakPinHash('vorn:old:1') }, '1')).rejects.toThrow('CRYPTO_UNAVAILABLE');
  });

  it('finds a PIN held by another user under their own salt, not the user\'s own', async () => {
    const a = await setPin({ id: 'a' } as Partial<User>, '1111', 1);
    const b = await setPin({ id: 'b' } as Partial<User>, '2222', 1);
    const users = [a, b, { id: 'c' }];
    expect(await pinUnique(users, '2222', 'a')).toBe(false);
    expect(await pinUnique(users, '2222', 'b')).toBe(true);
    expect(await pinUnique(users, '3333', 'a')).toBe(true);
  });
});

describe('PIN length', () => {
  it.each([
    ['owner', { role: 'owner' }, 6],
    ['manager with approve', { role: 'manager', perms: { approve: true } }, 6],
    ['staff holding approve', { role: 'staff', perms: { approve: true } }, 6],
    ['staff', { role: 'staff', perms: { credit: true } }, 4],
    ['manager whose approve was taken away', { role: 'manager', perms: {} }, 4],
  ] as const)('%s: %d digits', (_n, user, want) => {
    expect(pinLength(user as never)).toBe(want);
  });
});

describe('lock-out', () => {
  const MIN = 60_000;
  it.each([
    [0, 0], [4, 0], [5, MIN], [9, MIN], [10, 2 * MIN], [14, 2 * MIN], [15, 4 * MIN],
    [20, 8 * MIN], [24, 8 * MIN], [25, 16 * MIN], [40, 16 * MIN], [500, 16 * MIN],
  ])('%d wrong PINs wait %d ms', (fails, wait) => {
    expect(lockWaitMs(fails)).toBe(wait);
  });

  it('counts the wait from the last wrong PIN and reports what is left', () => {
    const rec = { pinFails: 10, pinLastFailAt: 1_000_000 };
    expect(lockState(rec, 1_000_000)).toEqual({ locked: true, remainingMs: 2 * MIN, until: 1_000_000 + 2 * MIN });
    expect(lockState(rec, 1_000_000 + 2 * MIN - 1).remainingMs).toBe(1);
    expect(lockState(rec, 1_000_000 + 2 * MIN).locked).toBe(false);
    expect(lockState({ pinFails: 4, pinLastFailAt: 1_000_000 }, 1_000_000).locked).toBe(false);
    expect(lockState(null, 0).locked).toBe(false);
  });
});
