import { beforeEach, describe, expect, it } from 'vitest';
import { localStore } from '../../data/storage';
import {
  checkApproverPin, checkSignIn, CLAIM_GUARD_KEY, claimBlockReason, claimKind, claimPin, readGuard, verifyOwnerCode,
} from './signin';
import { freshEnv, seedUsers, type Env } from './testkit';
import { buildUser, getUser, resumeHint, setResumeHint } from './users';
import type { User } from './types';
import { currentUser, lock, locked, signIn, signOut, unlock } from './session';

const MIN = 60_000;
let env: Env;

beforeEach(() => {
  env = freshEnv();
});

async function shop() {
  return seedUsers([
    { key: 'owner', name: 'Owner', role: 'owner', pin: '111111' },
    { key: 'cashier', name: 'Cashier', role: 'staff', preset: 'cashier', pin: '2222' },
  ], env.clock.t);
}

describe('signing in', () => {
  it('locks after five wrong PINs for a minute, after ten for two, and a right PIN after the wait resets', async () => {
    const { cashier } = await shop();
    const tryPin = (pin: string) => checkSignIn(getUser(cashier!.id), pin, env.clock.t);

    for (let i = 1; i <= 4; i++) expect((await tryPin('0000')).ok).toBe(false);
    const fifth = await tryPin('0000');
    expect(fifth).toMatchObject({ ok: false, reason: 'wrongPin' });
    const fifthAt = env.clock.t;

    // Locked: even the right PIN is not looked at, and nothing more is counted.
    env.clock.advance(MIN - 1);
    expect(await tryPin('2222')).toMatchObject({ ok: false, reason: 'locked', remainingMs: 1 });
    expect(getUser(cashier!.id)!.pinFails).toBe(5);

    // Past five, every wrong PIN locks again from its own time.
    env.clock.t = fifthAt + MIN;
    for (let i = 6; i <= 10; i++) {
      expect(await tryPin('9999')).toMatchObject({ reason: 'wrongPin' });
      if (i < 10) {
        expect(await tryPin('2222')).toMatchObject({ reason: 'locked', remainingMs: MIN });
        env.clock.advance(MIN);
      }
    }
    const tenthAt = env.clock.t;
    expect(await tryPin('2222')).toMatchObject({ reason: 'locked', remainingMs: 2 * MIN });

    env.clock.t = tenthAt + 2 * MIN;
    const ok = await tryPin('2222');
    expect(ok.ok).toBe(true);
    const after = getUser(cashier!.id)!;
    expect(after).toMatchObject({ pinFails: 0, pinLastFailAt: 0, lastSignInAt: env.clock.t });
  });

  it('refuses in order: no user, disabled, expired, no PIN', async () => {
    const t = env.clock.t;
    const base = await buildUser({ name: 'X', role: 'staff', preset: 'cashier', pin: '1234' }, { now: t });
    const cases: Array<[string, User | null, string]> = [
      ['no user', null, 'noUser'],
      ['disabled beats expired', { ...base, disabled: true, expiresAt: t - 1 }, 'disabled'],
      ['expired', { ...base, expiresAt: t - 1 }, 'expired'],
      ['no PIN', { ...base, pinHash: null }, 'noPin'],
    ];
    for (const [name, user, reason] of cases) {
      const saved: User[] = [];
      const res = await checkSignIn(user, '1234', t, (u) => saved.push(u));
      expect(res, name).toMatchObject({ ok: false, reason });
    }
  });

  it('counts wrong PINs typed at once one after another, so none is lost and the lock-out still holds', async () => {
    const { cashier } = await shop();
    const stale = getUser(cashier!.id); // every try starts from the record as it was before any of them
    const four = await Promise.all(Array.from({ length: 4 }, () => checkSignIn(stale, '0000', env.clock.t)));
    expect(four.map((r) => r.ok === false && r.reason)).toEqual(Array(4).fill('wrongPin'));
    expect(getUser(cashier!.id)!.pinFails).toBe(4);

    const twenty = await Promise.all(Array.from({ length: 20 }, () => checkSignIn(stale, '0000', env.clock.t)));
    const reasons = twenty.map((r) => (r.ok ? 'ok' : r.reason));
    expect(reasons.filter((r) => r === 'wrongPin')).toHaveLength(1); // the fifth in a row
    expect(reasons.filter((r) => r === 'locked')).toHaveLength(19); // judged after it, against the lock
    expect(getUser(cashier!.id)!.pinFails).toBe(5);
    // Even the right PIN typed in the same burst waits for its turn and meets the lock.
    expect(await checkSignIn(stale, '2222', env.clock.t)).toMatchObject({ ok: false, reason: 'locked' });
  });

  it('lets a relief made at 09:00 in until 09:00 the next day, not a millisecond after', async () => {
    const nine = new Date(2026, 8, 17, 9, 0).getTime();
    const { relief } = await seedUsers([{ key: 'relief', name: 'Relief', role: 'staff', preset: 'relief', pin: '5555' }], nine);
    expect(relief!.expiresAt).toBe(nine + 24 * 3_600_000);
    expect((await checkSignIn(getUser(relief!.id), '5555', nine + 24 * 3_600_000)).ok).toBe(true);
    expect(await checkSignIn(getUser(relief!.id), '5555', nine + 24 * 3_600_000 + 1)).toMatchObject({ reason: 'expired' });
  });

  it('never signs in without the PIN: the last user is only a hint, and not for a locked account', async () => {
    const { cashier } = await shop();
    setResumeHint(cashier!.id);
    expect(resumeHint(env.clock.t)).toBe(cashier!.id);
    expect(currentUser()).toBeNull();
    for (let i = 0; i < 5; i++) await checkSignIn(getUser(cashier!.id), '0000', env.clock.t);
    expect(resumeHint(env.clock.t)).toBeNull();
    expect(resumeHint(env.clock.t + MIN)).toBe(cashier!.id);
  });

  it('unlocks the locked screen only with the signed-in user\'s PIN, counting wrong ones', async () => {
    const { cashier, owner } = await shop();
    expect((await signIn(cashier!.id, '2222', env.clock.t)).ok).toBe(true);
    lock();
    expect(locked.value).toBe(true);
    expect((await unlock('111111', env.clock.t)).ok).toBe(false); // the owner's PIN is not this user's
    expect(getUser(cashier!.id)!.pinFails).toBe(1);
    expect(locked.value).toBe(true);
    expect((await unlock('2222', env.clock.t)).ok).toBe(true);
    expect(locked.value).toBe(false);
    expect(getUser(owner!.id)!.pinFails).toBe(0);
    signOut();
  });
});

describe('claiming a first PIN', () => {
  it('decides the claim kind', async () => {
    const t = env.clock.t;
    const mk = (name: string, role: User['role'], extra: Partial<User> = {}) =>
      buildUser({ name, role, preset: role === 'staff' ? 'cashier' : null, pin: '123456' }, { now: t }).then((u) => ({ ...u, ...extra }) as User);
    const ownerPin = await mk('O', 'owner');
    const ownerNoPin = await mk('O2', 'owner', { pinHash: null });
    const managerPin = await mk('M', 'manager');
    const staffNoPin = await mk('S', 'staff', { pinHash: null });
    const cases: Array<[string, User, User[], boolean, string | null]> = [
      ['has a PIN', ownerPin, [ownerPin], false, null],
      ['disabled', { ...staffNoPin, disabled: true }, [ownerPin], false, null],
      ['expired', { ...staffNoPin, expiresAt: t - 1 }, [ownerPin], false, null],
      ['owner, link on', ownerNoPin, [ownerNoPin, ownerPin], true, 'code'],
      ['only owner, link off', ownerNoPin, [ownerNoPin, managerPin], false, 'direct'],
      ['second owner, link off: the first must approve', ownerNoPin, [ownerNoPin, ownerPin], false, 'approval'],
      ['second owner whose only peer is disabled', ownerNoPin, [ownerNoPin, { ...ownerPin, disabled: true }], false, 'direct'],
      ['staff with a manager around', staffNoPin, [staffNoPin, managerPin], false, 'approval'],
      ['staff with nobody to vouch', staffNoPin, [staffNoPin, ownerNoPin], false, null],
    ];
    for (const [name, user, users, online, want] of cases) expect(claimKind(user, users, online, t), name).toBe(want);
    expect(claimBlockReason(staffNoPin, [staffNoPin, ownerNoPin], t)).toBe('ownerFirst');
  });

  it('needs an approver PIN under the device guard, and then a unique PIN of the right length', async () => {
    const t = env.clock.t;
    const { cashier, newbie, owner } = await seedUsers([
      { key: 'owner', name: 'Owner', role: 'owner', pin: '111111' },
      { key: 'cashier', name: 'Cashier', role: 'staff', preset: 'cashier', pin: '2222' },
      { key: 'newbie', name: 'New', role: 'staff', preset: 'cashier', pin: '0000', noPin: true },
    ], t);

    // Without the approval step the claim does not go through.
    expect(await claimPin({ userId: newbie!.id, kind: 'approval', pin: '4444', pin2: '4444' }, { now: t, online: false }))
      .toMatchObject({ ok: false, reason: 'notClaimable' });
    // A cashier cannot vouch; a wrong PIN counts on the device guard.
    expect(await checkApproverPin('2222', newbie!, t)).toMatchObject({ ok: false, reason: 'wrongPin' });
    expect(readGuard().pinFails).toBe(1);

    const ok = await checkApproverPin('111111', newbie!, t);
    expect(ok.ok).toBe(true);
    expect(readGuard().pinFails).toBe(0);
    const proof = ok.ok ? ok.proof : null;

    const attempts: Array<[string, string, string, string, number?]> = [
      ['mismatch', '4444', '4445', 'mismatch'],
      ['length', '44444', '44444', 'length', 4],
      ['taken by the cashier', '2222', '2222', 'taken'],
    ];
    for (const [name, pin, pin2, reason, need] of attempts) {
      const res = await claimPin({ userId: newbie!.id, kind: 'approval', pin, pin2, proof }, { now: t, online: false });
      expect(res, name).toMatchObject({ ok: false, reason, ...(need ? { need } : {}) });
    }
    // "Taken" is a wrong attempt: otherwise the claim would tell which PINs exist.
    expect(readGuard().pinFails).toBe(1);

    const done = await claimPin({ userId: newbie!.id, kind: 'approval', pin: '4444', pin2: '4444', proof }, { now: t, online: false });
    expect(done.ok).toBe(true);
    expect(getUser(newbie!.id)).toMatchObject({ pinFails: 0, lastSignInAt: t });
    // The proof is spent.
    expect(await claimPin({ userId: newbie!.id, kind: 'approval', pin: '4444', pin2: '4444', proof }, { now: t, online: false }))
      .toMatchObject({ ok: false, reason: 'notClaimable' });
    expect(getUser(cashier!.id)!.pinFails).toBe(0);
    expect(getUser(owner!.id)!.pinFails).toBe(0);
  });

  it('stops "taken" probing once the device guard locks', async () => {
    const t = env.clock.t;
    const { owner } = await seedUsers([
      { key: 'owner', name: 'Owner', role: 'owner', pin: '000000', noPin: true },
      { key: 'manager', name: 'Manager', role: 'manager', pin: '222222' },
    ], t);
    const claim = (pin: string, now = t) => claimPin({ userId: owner!.id, kind: 'direct', pin, pin2: pin }, { now, online: false });
    for (let i = 0; i < 5; i++) expect(await claim('222222')).toMatchObject({ ok: false, reason: 'taken' });
    expect(localStore().getItem(CLAIM_GUARD_KEY)).toContain('"pinFails":5');
    expect(await claim('333333')).toMatchObject({ ok: false, reason: 'locked', remainingMs: MIN });
    expect((await claim('333333', t + MIN)).ok).toBe(true);
  });

  it('maps the owner-code answers, and treats a link that is off as no check at all', async () => {
    const { owner } = await shop();
    const cases: Array<[string, unknown, Record<string, unknown>]> = [
      ['accepted', { ok: true }, { ok: true }],
      ['link off', { ok: true, off: true }, { ok: false, reason: 'off' }],
      ['no shell', { ok: false, error: 'BRIDGE_UNBOUND' }, { ok: false, reason: 'off' }],
      ['network', { ok: false, error: 'network' }, { ok: false, reason: 'network' }],
      ['slow, with wait', { ok: false, error: 'slow_down', retryAfterSeconds: 30 }, { reason: 'slow', retryAfterSeconds: 30 }],
      ['slow, no wait given', { ok: false, error: 'slow_down' }, { reason: 'slow', retryAfterSeconds: 60 }],
      ['server', { ok: false, error: 'server' }, { reason: 'server' }],
      ['refused', { ok: false, error: 'denied' }, { reason: 'bad' }],
    ];
    for (const [name, answer, want] of cases) {
      let sent = '';
      const res = await verifyOwnerCode('abcd-efgh-XYZ', owner!, async (c) => { sent = c; return answer; });
      expect(res, name).toMatchObject(want);
      expect(sent).toBe('ABCD-EFGH');
    }
  });
});
