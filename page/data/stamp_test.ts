import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createClock, useClock, type Clock } from './clock';
import { deviceId, deviceTag, movementId, shopId, DEVICE_ID_KEY, SHOP_ID_KEY } from './ids';
import { actionContext, makeStamp } from './stamp';
import { memoryStorage, setLocalStore, type KeyStore } from './storage';

const AT = 1_790_000_000_000;
let storage: KeyStore;
let prevClock: Clock;

beforeEach(() => {
  storage = memoryStorage();
  setLocalStore(storage);
  prevClock = useClock(createClock({ wall: () => AT, storage: () => storage }));
});
afterEach(() => {
  setLocalStore(null);
  useClock(prevClock);
});

describe('ids', () => {
  it('makes the device and shop ids once and keeps them', () => {
    const d = deviceId();
    expect(d).toMatch(/^[0-9a-f-]{36}$/);
    expect(deviceId()).toBe(d);
    expect(storage.getItem(DEVICE_ID_KEY)).toBe(d);
    const s = shopId();
    expect(s).toMatch(/^shop-/);
    expect(shopId()).toBe(s);
    expect(storage.getItem(SHOP_ID_KEY)).toBe(s);
  });

  it.each([
    ['3f2a9c1e-7b44-4d1a', 'm-3f2a9c1e-5-2'],
    ['ab-cd', 'm-abcd-5-2'],
    ['', 'm-local-5-2'],
    [null, 'm-local-5-2'],
  ])('ledger movement id for device %s', (device, want) => {
    expect(movementId(device, 5, 2)).toBe(want);
    expect(deviceTag(device)).toBe(want.split('-')[1]);
  });
});

describe('stamp and action context', () => {
  const owner = { id: 'u-own', name: 'Owner', role: 'owner' };
  const clerk = { id: 'u-clerk', name: 'Clerk', role: 'staff' };

  it('stamps the signed-in user with the till and shift', () => {
    expect(makeStamp(owner, 'sh-1')).toEqual({
      userId: 'u-own', userName: 'Owner', shiftId: 'sh-1', siteId: 'site-1', shopId: shopId(), deviceId: deviceId(), at: AT,
    });
  });

  it.each([
    ['signed in alone', { signedIn: clerk }, 'u-clerk', 'u-clerk', false],
    ['owner viewing as a clerk', { signedIn: owner, viewAs: clerk }, 'u-clerk', 'u-own', true],
    ['owner "viewing" as themself', { signedIn: owner, viewAs: owner }, 'u-own', 'u-own', false],
    ['a read-only preset', { signedIn: clerk, readOnlyPreset: true }, 'u-clerk', 'u-clerk', true],
  ])('%s', (_label, input, rightsOf, stampOf, readOnly) => {
    const ctx = actionContext(input);
    expect(ctx.user?.id).toBe(rightsOf);
    expect(ctx.stamp.userId).toBe(stampOf);
    expect(ctx.readOnly).toBe(readOnly);
  });
});
