import { beforeEach, describe, expect, it } from 'vitest';
import { localStore } from '../../data/storage';
import { ACCOUNT_TYPES_KEY, createAccountTypeService } from './account_types';
import { ctxOf, freshEnv, seedUsers, type Env } from './testkit';
import { createUserService } from './user_service';
import { buildUser, getUser, listUsers, migrateUser, USERS_KEY } from './users';
import type { User } from './types';

let env: Env;
let svc: ReturnType<typeof createUserService>;
let types: ReturnType<typeof createAccountTypeService>;
let u: Record<string, User>;

beforeEach(async () => {
  env = freshEnv();
  svc = createUserService({ now: env.clock.now });
  types = createAccountTypeService({ now: env.clock.now });
  u = await seedUsers([
    { key: 'owner', name: 'Owner', role: 'owner', pin: '111111' },
    { key: 'owner2', name: 'Owner Two', role: 'owner', pin: '121212' },
    { key: 'manager', name: 'Manager', role: 'manager', pin: '333333' },
    { key: 'cashier', name: 'Cashier', role: 'staff', preset: 'cashier', pin: '2222' },
  ], env.clock.t);
});

const types$ = async () => (await env.journal.list()).map((e) => e.type);

describe('adding accounts', () => {
  it('creates a cashier with the preset\'s rights and a hashed PIN', async () => {
    const made = await svc.add({ name: '  New  ', role: 'staff', preset: 'cashier', pin: '4444' }, ctxOf(u.owner!));
    expect(made).toMatchObject({ name: 'New', role: 'staff', preset: 'cashier', permsVersion: 1, pinFails: 0, disabled: false });
    expect(made.perms.credit).toBe(true);
    expect(made.limits.discountMaxPct).toBe(3);
    expect(made.limits.sendMax).toBe(0);
    expect(JSON.stringify(made)).not.toContain('"4444"');
  });

  it('refuses a PIN another user holds, and counts that against whoever typed it', async () => {
    await expect(svc.add({ name: 'X', role: 'staff', preset: 'cashier', pin: '2222' }, ctxOf(u.owner!))).rejects.toThrow('PIN_TAKEN');
    expect(getUser(u.owner!.id)!.pinFails).toBe(1);
    for (let i = 0; i < 4; i++) await svc.add({ name: 'X', role: 'staff', preset: 'cashier', pin: '2222' }, ctxOf(u.owner!)).catch(() => {});
    // Locked out now: even a free PIN is refused, so PINs cannot be probed.
    await expect(svc.add({ name: 'X', role: 'staff', preset: 'cashier', pin: '9999' }, ctxOf(u.owner!))).rejects.toThrow('PIN_LOCKED');
    expect(listUsers()).toHaveLength(4);
  });

  it.each([
    ['no right', () => svc.add({ name: 'X', role: 'staff', preset: 'cashier', pin: '4444' }, ctxOf(u.manager!)), 'FORBIDDEN:userManage'],
    ['no name', () => svc.add({ name: ' ', role: 'staff', preset: 'cashier', pin: '4444' }, ctxOf(u.owner!)), 'NAME_REQUIRED'],
    ['manager PIN of 4', () => svc.add({ name: 'M', role: 'manager', pin: '4444' }, ctxOf(u.owner!)), 'PIN_LENGTH'],
    ['viewing as someone', () => svc.add({ name: 'X', role: 'staff', preset: 'cashier', pin: '4444' }, ctxOf(u.owner!, 0, u.cashier!)), 'VIEW_AS_READONLY'],
  ] as const)('refuses: %s', async (_n, run, code) => {
    await expect(run()).rejects.toThrow(code);
  });
});

describe('PIN change and reset', () => {
  it('changes one\'s own PIN after checking the old one', async () => {
    const c = ctxOf(u.cashier!);
    await expect(svc.changePin(u.cashier!.id, '0000', '5555', c)).rejects.toThrow('PIN_WRONG_OLD:wrongPin');
    expect(getUser(u.cashier!.id)!.pinFails).toBe(1);
    await expect(svc.changePin(u.cashier!.id, '2222', '2222', c)).rejects.toThrow('PIN_UNCHANGED');
    await expect(svc.changePin(u.cashier!.id, '2222', '55555', c)).rejects.toMatchObject({ message: 'PIN_LENGTH', need: 4 });
    await expect(svc.changePin(u.owner!.id, '111111', '999999', c)).rejects.toThrow('FORBIDDEN:notYours');
    await svc.changePin(u.cashier!.id, '2222', '5555', c);
    expect(await types$()).toEqual(['user.pinChange']);
    const { checkSignIn } = await import('./signin');
    expect((await checkSignIn(getUser(u.cashier!.id), '5555', env.clock.t)).ok).toBe(true);
  });

  it('lets an owner reset staff PINs and their own, not another owner\'s', async () => {
    const c = ctxOf(u.owner!);
    await expect(svc.resetPin(u.owner2!.id, '999999', c)).rejects.toThrow('FORBIDDEN:ownerOnly');
    const locked = { ...getUser(u.cashier!.id)!, pinFails: 12, pinLastFailAt: env.clock.t };
    const { upsertUser } = await import('./users');
    upsertUser(locked);
    const done = await svc.resetPin(u.cashier!.id, '7777', c);
    expect(done.pinFails).toBe(0);
    const [e] = await env.journal.list();
    expect(e).toMatchObject({ type: 'user.pinReset', severity: 'pinReset', payload: { userId: u.cashier!.id, name: 'Cashier', by: 'Owner' } });
  });
});

describe('editing and disabling', () => {
  it('keeps one enabled owner at all times', async () => {
    await svc.disable(u.owner2!.id, ctxOf(u.owner2!));
    await expect(svc.disable(u.owner!.id, ctxOf(u.owner!))).rejects.toThrow('LAST_OWNER');
    await expect(svc.edit(u.owner!.id, { expiresAt: env.clock.t + 1000 }, ctxOf(u.owner!))).rejects.toThrow('LAST_OWNER');
    await expect(svc.disable(u.owner!.id, ctxOf(u.owner2!))).rejects.toThrow();
    expect(getUser(u.owner!.id)!.disabled).toBe(false);
  });

  it('protects other owners, and records who disabled an account', async () => {
    await expect(svc.disable(u.owner2!.id, ctxOf(u.owner!))).rejects.toThrow('OWNER_PROTECTED');
    const d = await svc.disable(u.cashier!.id, ctxOf(u.owner!));
    expect(d).toMatchObject({ disabled: true, disabledAt: env.clock.t, disabledBy: u.owner!.id });
  });

  it('edits pages: no owners, known pages only, nothing written without a change', async () => {
    const c = ctxOf(u.owner!);
    await expect(svc.setPages(u.owner2!.id, ['sale'], ctxOf(u.owner2!))).rejects.toThrow('OWNER_ALL_PAGES');
    await expect(svc.setPages(u.cashier!.id, ['sale', 'settings', 'nope'], c)).rejects.toThrow('UNKNOWN_PAGE:settings|nope');
    await svc.setPages(u.cashier!.id, [...u.cashier!.pages], c);
    expect(await types$()).toEqual([]);
    await svc.setPages(u.cashier!.id, ['sale', 'money'], c);
    const [e] = await env.journal.list();
    expect(e!.payload).toMatchObject({ added: ['money'] });
    expect((e!.payload.removed as string[]).sort()).toEqual(['customers', 'imei', 'invoices', 'items', 'repairs', 'returns', 'shift', 'units', 'warranty']);
  });

  it('switches a staff job: a relief preset brings an expiry, a type brings its rights', async () => {
    const c = ctxOf(u.owner!);
    await expect(svc.setType(u.manager!.id, 'relief', c)).rejects.toThrow('NOT_STAFF');
    await expect(svc.setType(u.cashier!.id, 'type-nope', c)).rejects.toThrow('NOT_FOUND:accountTypes:type-nope');
    const r = await svc.setType(u.cashier!.id, 'relief', c);
    expect(r).toMatchObject({ preset: 'relief', typeId: null, pages: ['sale', 'imei'], expiresAt: env.clock.t + 24 * 3_600_000 });
    const t = await types.save({ name: 'Floor', pages: ['sale'], perms: { credit: true }, limits: { creditMax: '100000' } }, c);
    const typed = await svc.setType(u.cashier!.id, t.id, c);
    expect(typed).toMatchObject({ typeId: t.id, preset: null, pages: ['sale'], perms: { credit: true } });
    expect(typed.limits.creditMax).toBe(100_000);
  });
});

describe('the demo shop\'s accounts on a real shop', () => {
  async function withDemo() {
    // As the first run makes them: marked, with the fixed ids of the demo.
    const demoOwner = { ...(await buildUser({ name: 'Demo Owner', role: 'owner', pin: '135790' }, { now: env.clock.t })), id: 'demo-owner-1', demo: true };
    const demoCashier = { ...(await buildUser({ name: 'Demo Cashier', role: 'staff', preset: 'cashier', pin: '1357' }, { now: env.clock.t })), demo: true };
    localStore().setItem(USERS_KEY, JSON.stringify([...listUsers(), demoOwner, demoCashier]));
    return { demoOwner, demoCashier };
  }

  it('lets a real owner disable, reset, expire and remove a demo owner, and journals the removal', async () => {
    const { demoOwner } = await withDemo();
    const c = ctxOf(u.owner!);
    await svc.resetPin(demoOwner.id, '909090', c);
    await svc.edit(demoOwner.id, { expiresAt: env.clock.t + 1000 }, c);
    expect((await svc.disable(demoOwner.id, c)).disabled).toBe(true);
    await svc.remove(demoOwner.id, c);
    expect(getUser(demoOwner.id)).toBeNull();
    const [e] = await env.journal.list({ type: 'user.remove' });
    expect(e).toMatchObject({ userId: u.owner!.id, payload: { userId: demoOwner.id, name: 'Demo Owner', demo: true } });
  });

  it('keeps the old guards: real accounts are not removed, a demo owner gets no hold over real owners', async () => {
    const { demoOwner, demoCashier } = await withDemo();
    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ['removing a real account', () => svc.remove(u.cashier!.id, ctxOf(u.owner!)), 'NOT_DEMO'],
      ['a demo owner disabling a real owner', () => svc.disable(u.owner!.id, ctxOf(demoOwner)), 'OWNER_PROTECTED'],
      ['a demo owner resetting a real owner\'s PIN', () => svc.resetPin(u.owner!.id, '565656', ctxOf(demoOwner)), 'FORBIDDEN:ownerOnly'],
      ['a manager removing a demo account', () => svc.remove(demoCashier.id, ctxOf(u.manager!)), 'FORBIDDEN:userManage'],
      ['removing oneself', () => svc.remove(demoOwner.id, ctxOf(demoOwner)), 'FORBIDDEN:self'],
    ];
    for (const [name, run, code] of cases) await expect(run(), name).rejects.toThrow(code);
    expect(listUsers()).toHaveLength(6);
    // With every real owner gone, the last enabled owner stays even when it is a demo one.
    for (const o of [u.owner!, u.owner2!]) localStore().setItem(USERS_KEY, JSON.stringify(listUsers().map((x) => (x.id === o.id ? { ...x, disabled: true } : x))));
    await expect(svc.remove(demoOwner.id, ctxOf({ ...u.owner!, id: 'someone' } as User))).rejects.toThrow('LAST_OWNER');
    expect(getUser(demoOwner.id)).not.toBeNull();
  });
});

describe('a change of job leaves nothing of the old one behind', () => {
  const HOUR = 3_600_000;
  // [from preset, to ("type" = an account type), what the account must end as]
  const cases: Array<[string, string, Partial<User>]> = [
    ['trainee', 'type', { adapter: null, readOnly: false, preset: null, expiresAt: null }],
    ['viewer', 'type', { adapter: null, readOnly: false, preset: null, expiresAt: null }],
    ['trainee', 'cashier', { adapter: null, readOnly: false, preset: 'cashier', expiresAt: null }],
    ['viewer', 'cashier', { adapter: null, readOnly: false, preset: 'cashier', expiresAt: null }],
    // The relief's own 24 hours leave with the relief job.
    ['relief', 'type', { adapter: null, readOnly: false, preset: null, expiresAt: null, expiresHours: null }],
    ['relief', 'cashier', { preset: 'cashier', expiresAt: null, expiresHours: null }],
  ];
  it.each(cases)('from %s to %s', async (fromPreset, to, want) => {
    const c = ctxOf(u.owner!);
    const t = await types.save({ name: 'Floor', pages: ['sale'], perms: { credit: true }, limits: {} }, c);
    await svc.setType(u.cashier!.id, fromPreset, c);
    const moved = await svc.setType(u.cashier!.id, to === 'type' ? t.id : to, c);
    expect(moved).toMatchObject(want);
    expect(getUser(u.cashier!.id)).toMatchObject(want);
  });

  it('keeps an expiry the owner set by hand, and a type\'s save clears what an older page left', async () => {
    const c = ctxOf(u.owner!);
    await svc.setType(u.cashier!.id, 'relief', c);
    const until = env.clock.t + 72 * HOUR;
    await svc.edit(u.cashier!.id, { expiresAt: until }, c);
    expect((await svc.setType(u.cashier!.id, 'cashier', c)).expiresAt).toBe(until);

    const t = await types.save({ name: 'Floor', pages: ['sale'], perms: {}, limits: {} }, c);
    await svc.setType(u.cashier!.id, t.id, c);
    // An account an older page moved to the type without clearing its practice shop.
    const stale = { ...getUser(u.cashier!.id)!, adapter: 'training' as const, readOnly: true, preset: 'trainee' };
    localStore().setItem(USERS_KEY, JSON.stringify(listUsers().map((x) => (x.id === stale.id ? stale : x))));
    await types.save({ id: t.id, name: 'Floor', pages: ['sale', 'imei'], perms: {}, limits: {} }, c);
    expect(getUser(u.cashier!.id)).toMatchObject({ adapter: null, readOnly: false, preset: null, typeId: t.id });
  });
});

describe('account types', () => {
  it.each([
    ['owner-only flag', { name: 'T', perms: { userManage: true } }, 'FORBIDDEN:ownerOnly:userManage'],
    ['approve', { name: 'T', perms: { approve: true } }, 'NOT_ALLOWED:approve'],
    ['page key as a flag', { name: 'T', perms: { 'page:sale': true } }, 'NOT_ALLOWED:page:sale'],
    ['unknown limit', { name: 'T', limits: { nope: 1 } }, 'NOT_ALLOWED:nope'],
    ['percentage over 100', { name: 'T', limits: { discountMaxPct: 101 } }, 'BAD_LIMIT:discountMaxPct'],
    ['negative amount', { name: 'T', limits: { creditMax: -1 } }, 'BAD_LIMIT:creditMax'],
    ['amount past 2^53 - 1', { name: 'T', limits: { creditMax: 2 ** 53 } }, 'BAD_LIMIT:creditMax'],
    ['empty name', { name: '   ' }, 'NAME_REQUIRED'],
    ['long name', { name: 'x'.repeat(41) }, 'NAME_TOO_LONG'],
    ['unknown page', { name: 'T', pages: ['sale', 'settings'] }, 'UNKNOWN_PAGE:settings'],
    ['unknown id', { id: 'type-x', name: 'T' }, 'NOT_FOUND:accountTypes:type-x'],
  ])('refuses %s', async (_n, input, code) => {
    await expect(types.save(input as never, ctxOf(u.owner!))).rejects.toThrow(code);
    expect(localStore().getItem(ACCOUNT_TYPES_KEY)).toBeNull();
  });

  it('saves, passes changes on to its accounts, refuses a taken name, and removal leaves rights', async () => {
    const c = ctxOf(u.owner!);
    const t = await types.save({ name: '  Floor   staff ', pages: ['sale'], perms: { credit: true, voidOwn: false }, limits: { discountMaxPct: '2.9', creditMax: '' } }, c);
    expect(t).toMatchObject({ name: 'Floor staff', perms: { credit: true } });
    expect(t.limits).toMatchObject({ discountMaxPct: 2, creditMax: 0 });
    await expect(types.save({ name: 'FLOOR STAFF' }, c)).rejects.toThrow('NAME_TAKEN');
    await svc.setType(u.cashier!.id, t.id, c);
    await types.save({ id: t.id, name: 'Floor', pages: ['sale', 'returns'], perms: { returnsAllow: true }, limits: {} }, c);
    expect(getUser(u.cashier!.id)).toMatchObject({ pages: ['sale', 'returns'], perms: { returnsAllow: true } });
    const saved = (await env.journal.list({ type: 'accountType.save' }))[1]!;
    expect(saved.payload).toMatchObject({ renamedFrom: 'Floor staff', added: ['page:returns', 'returnsAllow'], removed: ['credit'], accounts: 1, created: false });
    expect(saved.payload.limits).toMatchObject({ discountMaxPct: { from: 2, to: 0 } });
    await types.remove(t.id, c);
    expect(getUser(u.cashier!.id)).toMatchObject({ typeId: null, pages: ['sale', 'returns'] });
    expect(types.list()).toEqual([]);
  });
});

describe('rights migration', () => {
  it('fills the limits of accounts of older pages once, and writes them back', () => {
    const old = { ...u.cashier!, permsVersion: 0, limits: { creditMax: 5 } };
    localStore().setItem(USERS_KEY, JSON.stringify([old]));
    expect(migrateUser(old)).toMatchObject({ permsVersion: 1, limits: { creditMax: 5, sendMax: 0, backdateDays: 0 } });
    const [read] = listUsers();
    expect(read!.limits.discountMaxPct).toBe(0);
    expect(JSON.parse(localStore().getItem(USERS_KEY)!)[0].permsVersion).toBe(1);
  });
});
