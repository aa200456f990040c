import { describe, expect, it } from 'vitest';
import { numericFields } from '../data/collections';
import { amount, errorText, t } from '../kit/text';
import { MODULES } from './modules';
import { makeSeed } from '../data/seed';
import type { ModuleEntry } from '../kit/module';
import { DEMO_ORDER, demoSteps, installModules, MODULE_ENTRIES, moduleScreen, NOT_YET_MODULES, NOT_YET_ROUTES } from './registry';
import { ROUTES, routeById } from './routes';
import { OWN_SCREENS } from './ui/route_view';
import { KNOWN_PAGE_ROUTES, PAGE_ROUTES, PERM_KEYS, permKey } from '../records/staff/keys';

const placeholders = (s: string) => [...s.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort().join();

describe('the registry agrees with the route and module tables', () => {
  it('every route has a screen or is listed as not yet built, never both', () => {
    const wrong: string[] = [];
    for (const r of ROUTES) {
      const built = Boolean(OWN_SCREENS[r.id] || moduleScreen(r.id));
      const listed = NOT_YET_ROUTES.includes(r.id);
      if (built && listed) wrong.push(r.id + ': has a screen but is still listed as not yet built');
      if (!built && !listed) wrong.push(r.id + ': no screen and not listed as not yet built');
    }
    for (const id of NOT_YET_ROUTES) if (!routeById(id)) wrong.push(id + ': listed but not in the route table');
    expect(wrong).toEqual([]);
  });

  it('every module of the table has an entry or is listed as not yet built, never both', () => {
    const wrong: string[] = [];
    for (const m of MODULES) {
      const has = MODULE_ENTRIES.some((e) => e.module === m.id);
      const listed = NOT_YET_MODULES.includes(m.id);
      if (has && listed) wrong.push(m.id + ': has an entry but is still listed as not yet built');
      if (!has && !listed) wrong.push(m.id + ': no entry and not listed as not yet built');
    }
    for (const id of NOT_YET_MODULES) if (!MODULES.some((m) => m.id === id)) wrong.push(id + ': listed but not in the module table');
    expect(wrong).toEqual([]);
  });

  it('each entry is named once, belongs to a row of the module table and draws only that row\'s routes', () => {
    const ids = MODULE_ENTRIES.map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
    const claimed = new Map<string, string>(Object.keys(OWN_SCREENS).map((r) => [r, 'frame']));
    const wrong: string[] = [];
    for (const e of MODULE_ENTRIES) {
      if (!MODULES.some((m) => m.id === e.module)) wrong.push(`${e.id}: module "${e.module}" is not in the module table`);
      for (const routeId of Object.keys(e.screens ?? {})) {
        const r = routeById(routeId);
        if (!r) wrong.push(`${e.id}: screen for unknown route "${routeId}"`);
        else if (r.module !== e.module) wrong.push(`${e.id}: route "${routeId}" belongs to "${r.module}", not "${e.module}"`);
        if (claimed.has(routeId)) wrong.push(`${e.id}: route "${routeId}" is drawn by ${claimed.get(routeId)} too`);
        claimed.set(routeId, e.id);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('numbers a module reads are fields the store converts', () => {
    const wrong: string[] = [];
    for (const e of MODULE_ENTRIES) {
      for (const [coll, fields] of Object.entries(e.numericFields ?? {})) {
        for (const f of fields ?? []) if (!numericFields(coll).has(f)) wrong.push(`${e.id}: ${coll}.${f}`);
      }
    }
    expect(wrong).toEqual([]);
  });
});

describe('the permission table agrees with the route table', () => {
  it('every right a route or action asks for is a key of the table, and every key names a real route', () => {
    const wrong: string[] = [];
    const asked = (r: { requires?: unknown }) => (r.requires === null || r.requires === undefined ? [] : ([] as string[]).concat(r.requires as string | string[]));
    for (const r of ROUTES) {
      for (const k of asked(r)) if (!permKey(k)) wrong.push(`${r.id} asks for unknown right "${k}"`);
      for (const a of r.actions) for (const k of asked(a)) if (!permKey(k)) wrong.push(`${r.id}/${a.id} asks for unknown right "${k}"`);
    }
    for (const id of PAGE_ROUTES) if (!routeById(id)) wrong.push(`page key "page:${id}" names no route`);
    for (const id of KNOWN_PAGE_ROUTES) if (!routeById(id)) wrong.push(`"${id}" may be listed in pages but is no route`);
    for (const k of PERM_KEYS) if (k.route !== null && !routeById(k.route)) wrong.push(`${k.key} belongs to unknown route "${k.route}"`);
    expect(wrong).toEqual([]);
  });

  it('a route guarded by its own page key has that key in the table', () => {
    const missing = ROUTES.filter((r) => r.requires === 'page:' + r.id && !PAGE_ROUTES.includes(r.id as never)).map((r) => r.id);
    expect(missing).toEqual([]);
  });
});

describe('module texts', () => {
  it('a key is written by one module only, in both languages, with the same placeholders', () => {
    const owner = new Map<string, string>();
    const wrong: string[] = [];
    for (const e of MODULE_ENTRIES) {
      for (const [key, ku, ar] of e.texts ?? []) {
        if (owner.has(key)) wrong.push(`${key}: in ${owner.get(key)} and ${e.id}`);
        owner.set(key, e.id);
        if (!ku.trim() || !ar.trim()) wrong.push(`${key}: empty text`);
        if (placeholders(ku) !== placeholders(ar)) wrong.push(`${key}: placeholders differ`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('installing hands the texts and error tables to the shared lookup', () => {
    installModules();
    installModules(); // a second start adds nothing twice
    expect(t('users.pinUnique')).not.toBe('users.pinUnique');
    expect(t('approvals.selfApproval', null, 'ar')).toBe('ما تگدر تقرر على طلبك');
    // Codes from two modules' tables, one with parameters read off the error.
    expect(errorText(new Error('SELF_APPROVAL'))).toBe(t('approvals.selfApproval'));
    // The count's texts ride on the stocktake entry, not the catalogue's.
    expect(errorText(new Error('COUNT_OPEN'))).toBe(t('count.open'));
    expect(t('count.open', null, 'ar')).toBe('أكو جرد بعده مفتوح');
    expect(errorText(Object.assign(new Error('PIN_LOCKED'), { remainingMs: 29_001 }))).toBe(t('users.pinLocked', { s: 30 }));
    expect(errorText(Object.assign(new Error('PIN_WRONG_OLD'), { remainingMs: 0 }))).toBe(t('users.pinWrongOld'));
    expect(errorText(Object.assign(new Error('PIN_WRONG_OLD'), { remainingMs: 5000 }))).toBe(t('users.pinLocked', { s: 5 }));
  });

  it('says a code thrown by several modules one way, whichever module threw it', () => {
    installModules();
    const err = (message: string, fields: Record<string, unknown> = {}) => Object.assign(new Error(message), fields);
    // [what throws it, the error, the text every screen shows]
    const cases: Array<[string, Error, string]> = [
      ['a sale payment', err('BAD_AMOUNT'), t('error.BAD_AMOUNT')],
      ['an expense', err('BAD_AMOUNT'), t('error.BAD_AMOUNT')],
      ['a shift screen', err('FORBIDDEN:costAdd'), t('error.FORBIDDEN')],
      ['a unit price', err('FORBIDDEN:sellPrice'), t('error.FORBIDDEN')],
      ['a sale scan', err('IMEI_INVALID:imei.blank', { reason: 'imei.blank' }), t('imei.blank')],
      ['a catalogue intake', err('IMEI_INVALID:imei.blank', { reading: { count: 0, reason: 'imei.blank' } }), t('imei.blank')],
      ['goods received', err('IMEI_INVALID:unit.imeiInvalid', { reading: { digits: '1234', count: 4, reason: 'unit.imeiInvalid' } }), t('unit.imeiInvalid', { n: 4 })],
      ['a sale', err('IMEI_TAKEN', { unit: { soldNo: 'S-12', imei: '356938035643809' } }), t('unit.imeiTaken', { who: 'S-12' })],
      ['a supplier payment', err('OVER_LIMIT', { limit: 50_000 }), t('deny.overLimit', { limit: amount(50_000) })],
      ['a customer payment', err('OVER_LIMIT', { limit: 50_000 }), t('deny.overLimit', { limit: amount(50_000) })],
      ['a sale on instalments', err('INSTAL_CEILING', { ceiling: 900_000 }), t('instal.ceiling', { ceiling: amount(900_000) })],
      ['a purchase line', err('AMOUNT_TOO_LARGE'), t('error.AMOUNT_TOO_LARGE')],
    ];
    for (const [who, e, text] of cases) {
      expect(text, who).not.toMatch(/^[a-z]+\.[A-Za-z.]+$/); // a text, not a key that found none
      expect(errorText(e), who).toBe(text);
    }
  });
});

describe('the demo order', () => {
  const partsOf = (entries: readonly ModuleEntry[]) =>
    entries.flatMap((e) => Object.keys(e.seed ?? {}).map((part) => `${e.id}/${part}`));

  it('names every part an entry gives exactly once, and nothing else', () => {
    const listed = DEMO_ORDER.map(([id, part]) => `${id}/${part}`);
    const counts = new Map<string, number>();
    for (const k of listed) counts.set(k, (counts.get(k) ?? 0) + 1);
    expect([...counts].filter(([, n]) => n > 1).map(([k]) => k), 'listed twice').toEqual([]);
    expect([...partsOf(MODULE_ENTRIES)].sort()).toEqual([...listed].sort());
  });

  it('resolves to the entries\' own steps in its order, and refuses a part no entry gives', () => {
    const steps = demoSteps();
    expect(steps).toHaveLength(DEMO_ORDER.length);
    DEMO_ORDER.forEach(([id, part], i) => expect(steps[i], `${id}/${part}`).toBe(MODULE_ENTRIES.find((e) => e.id === id)!.seed![part]));
    const withoutReturns = MODULE_ENTRIES.map((e) => (e.id === 'sales.returns' ? { ...e, seed: undefined } : e));
    expect(() => demoSteps(withoutReturns)).toThrow('DEMO_PART_MISSING:sales.returns/returns');
  });

  it('is handed to the data layer at install, so every adapter seeds the same shop', () => {
    installModules();
    expect(JSON.stringify(makeSeed('demo'))).toBe(JSON.stringify(makeSeed('demo', undefined, demoSteps())));
  });
});
