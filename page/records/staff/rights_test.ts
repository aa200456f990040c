import { afterEach, describe, expect, it } from 'vitest';
import { hooks, resetHooks } from '../../data/hooks';
import { FLAG_KEYS, LIMIT_KEYS, PERM_KEYS } from './keys';
import { PRESETS, presetById, presetRights } from './presets';
import { allowed, approvalTier, can, canOpenRoute, installRights, isMasked, limit, needsApproval, setRightsGate } from './rights';
import type { RightsUser } from './rights';

const staff = (preset: string, extra: Partial<RightsUser> = {}): RightsUser => ({
  id: preset, role: 'staff', ...presetRights(presetById(preset)!), ...extra,
});
const owner: RightsUser = { id: 'o', role: 'owner', pages: [], perms: {}, limits: {} };
const manager: RightsUser = { id: 'm', role: 'manager', pages: [], perms: { approve: true }, limits: {} };
const system: RightsUser = { id: 's', role: 'system', pages: ['sale'], perms: { credit: true } };

afterEach(() => setRightsGate(null));

describe('the key table', () => {
  it('holds each key once, and every preset grants only known keys', () => {
    const names = PERM_KEYS.map((k) => k.key);
    expect(new Set(names).size).toBe(names.length);
    for (const p of PRESETS) {
      for (const k of p.perms) expect(FLAG_KEYS, `${p.id}: ${k}`).toContain(k);
      for (const k of Object.keys(p.limits)) expect(LIMIT_KEYS, `${p.id}: ${k}`).toContain(k);
    }
  });
});

describe('can', () => {
  const cases: Array<[string, RightsUser | null, string, boolean]> = [
    ['no user', null, 'page:sale', false],
    ['system role, even with grants', system, 'credit', false],
    ['owner, any flag', owner, 'priceOverride', true],
    ['owner, owner-only key', owner, 'userManage', true],
    ['owner, settings page', owner, 'page:settings', true],
    ['manager has approve', manager, 'approve', true],
    ['manager has nothing else by role', manager, 'credit', false],
    ['manager never gets owner-only keys', { ...manager, perms: { approve: true, userManage: true } }, 'userManage', false],
    ['cashier opens the sale page', staff('cashier'), 'page:sale', true],
    ['cashier cannot open money', staff('cashier'), 'page:money', false],
    ['cashier may sell on credit', staff('cashier'), 'credit', true],
    ['cashier may not override price', staff('cashier'), 'priceOverride', false],
    ['sale page without returnsAllow cannot return', staff('relief', { pages: ['sale'] }), 'returnsAllow', false],
    ['a page key is not a flag', staff('relief', { perms: { 'page:money': true } }), 'page:money', false],
    ['a flag set to a truthy non-true value is not granted', staff('relief', { perms: { credit: 1 as unknown as boolean } }), 'credit', false],
    ['staff with a granted owner-only flag still lacks it', staff('cashier', { perms: { journalExport: true } }), 'journalExport', false],
  ];
  it.each(cases)('%s', (_name, user, key, want) => {
    expect(can(user, key)).toBe(want);
  });

  it('refuses keys of switched-off modules, even to owners', () => {
    setRightsGate({ capAllowed: (k) => k !== 'repairOpen' });
    expect(can(owner, 'repairOpen')).toBe(false);
    expect(can(staff('cashier'), 'repairOpen')).toBe(false);
    expect(can(staff('cashier'), 'credit')).toBe(true);
  });

  it('is the check the data layer uses once installed; before that the data layer refuses everything', () => {
    resetHooks();
    for (const user of [staff('cashier'), { id: 'o', name: 'O', role: 'owner' }]) {
      for (const key of ['credit', 'page:sale', 'userManage']) expect(hooks().can(user as never, key), key).toBe(false);
    }
    installRights();
    expect(hooks().can({ id: 'o', name: 'O', role: 'owner' } as never, 'credit')).toBe(true);
    expect(hooks().can(staff('cashier') as never, 'priceOverride')).toBe(false);
    expect(hooks().can(staff('cashier') as never, 'credit')).toBe(true);
  });
});

describe('limits and approval', () => {
  const cashier = staff('cashier');
  const cases: Array<[string, RightsUser | null, string, number, number, boolean]> = [
    // name, user, key, amount, limit(), needsApproval()
    ['cashier within 3 %', cashier, 'discountMaxPct', 3, 3, false],
    ['cashier above 3 %', cashier, 'discountMaxPct', 3.5, 3, true],
    ['unset limit is 0: any amount needs approval', cashier, 'sendMax', 1, 0, true],
    ['amount 0 under limit 0 needs none', cashier, 'sendMax', 0, 0, false],
    ['manager holding approve never needs approval', manager, 'discountMaxPct', 99, 0, false],
    ['owner is unlimited', owner, 'creditMax', 1e12, Infinity, false],
    ['no user: limit 0, nothing to approve', null, 'creditMax', 10, 0, false],
    ['system: limit 0', system, 'creditMax', 10, 0, false],
    ['non-finite stored limit falls back to 0', staff('cashier', { limits: { creditMax: NaN } }), 'creditMax', 1, 0, true],
  ];
  it.each(cases)('%s', (_n, user, key, amount, lim, needs) => {
    expect(limit(user, key)).toBe(lim);
    expect(needsApproval(user, key, amount)).toBe(needs);
  });

  it('knows which limits block and which defer', () => {
    expect(approvalTier('discountMaxPct')).toBe('deferred');
    expect(approvalTier('customerDebtCeiling')).toBe('block');
    expect(approvalTier('noSuchKey')).toBe('block');
  });
});

describe('allowed, routes and masks', () => {
  const cashier = staff('cashier');
  it.each([
    [null, true],
    [[], true],
    ['page:sale', true],
    ['page:money', false],
    [['page:money', 'credit'], true],
    [['page:money', 'priceOverride'], false],
  ] as const)('allowed(%j) = %s', (req, want) => {
    expect(allowed(cashier, req as never)).toBe(want);
  });

  it('opens a route by its requirement unless its module is off', () => {
    const routes: Record<string, { id: string; module: string; requires: string | string[] | null }> = {
      returns: { id: 'returns', module: 'returns', requires: 'page:returns' },
      imei: { id: 'imei', module: 'core', requires: null },
      repairs: { id: 'repairs', module: 'bench', requires: 'page:repairs' },
    };
    setRightsGate({ route: (id) => routes[id], moduleActive: (m) => m !== 'bench' });
    const returnsOnlyPage = staff('relief', { pages: ['sale', 'returns'] });
    expect(canOpenRoute(returnsOnlyPage, 'returns')).toBe(true);
    expect(canOpenRoute(staff('relief'), 'returns')).toBe(false);
    expect(canOpenRoute(staff('relief'), 'imei')).toBe(true);
    expect(canOpenRoute(owner, 'repairs')).toBe(false);
    expect(canOpenRoute(owner, 'unknownRoute')).toBe(true);
    expect(canOpenRoute(cashier, 'unknownRoute')).toBe(false);
  });

  it('masks a column only when it masks and the right is missing', () => {
    const cost = { requires: 'unitCost', masks: true };
    expect(isMasked(cashier, cost)).toBe(true);
    expect(isMasked(owner, cost)).toBe(false);
    expect(isMasked(cashier, { requires: 'unitCost' })).toBe(false);
    expect(isMasked(cashier, {})).toBe(false);
  });
});
