import { signal } from '@preact/signals';
import { afterEach, describe, expect, it } from 'vitest';
import { claimKind, verifyOwnerCode } from '../staff/signin';
import { vendorOnline } from '../staff/session';
import type { User } from '../staff/types';
import { settle } from './link_test_util';
import { startOnline } from './online';

const owner = { id: 'u-o', name: 'Owner', role: 'owner', disabled: false, expiresAt: null, pinHash: null } as unknown as User;

let stops: Array<() => void> = [];
afterEach(() => { for (const s of stops.splice(0)) s(); });

function fixture() {
  const on = signal(false);
  const copies: number[] = [];
  const codes: string[] = [];
  const answers: unknown[] = [];
  const stop = startOnline(() => on.value, async (c) => { codes.push(c); return answers.shift(); }, {
    syncAll: async () => { copies.push(copies.length); return []; },
  });
  stops.push(stop);
  return { on, copies, codes, answers, stop };
}

describe('the link being on, for the rest of the page', () => {
  it('copies the settings once, when the link first turns on', async () => {
    const f = fixture();
    await settle();
    expect(f.copies).toEqual([]);
    f.on.value = true;
    await settle();
    expect(f.copies).toHaveLength(1);
    f.on.value = false;
    f.on.value = true;
    await settle();
    expect(f.copies).toHaveLength(1);
  });

  it('copies at once when the link is already on, and never after stopping', async () => {
    const f = fixture();
    f.stop();
    f.on.value = true;
    await settle();
    expect(f.copies).toEqual([]);
    const g = fixture();
    g.on.value = true;
    await settle();
    expect(g.copies).toHaveLength(1);
  });

  it('lets an owner without a PIN claim with the vendor code only while the link is on', async () => {
    const f = fixture();
    expect(vendorOnline()).toBe(false);
    expect(claimKind(owner, [owner], vendorOnline())).toBe('direct');
    f.on.value = true;
    expect(vendorOnline()).toBe(true);
    expect(claimKind(owner, [owner], vendorOnline())).toBe('code');
    f.answers.push({ ok: true }, { ok: false, error: 'bad_code' });
    expect(await verifyOwnerCode(' abcd-1234', owner)).toMatchObject({ ok: true });
    expect(await verifyOwnerCode('ABCD-9999', owner)).toEqual({ ok: false, reason: 'bad' });
    expect(f.codes).toEqual(['ABCD-1234', 'ABCD-9999']);
    f.stop();
    expect(vendorOnline()).toBe(false);
  });
});
