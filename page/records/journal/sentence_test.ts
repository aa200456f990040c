import { afterEach, describe, expect, it } from 'vitest';
import { lang, t } from '../../kit/text';
import { entrySentence, SAID_TYPES } from './sentence';

// One entry of each type the page journals, with the subject its sentence must name
// ("@key": the subject is that text, in the language of the moment).
const CASES: readonly { type: string; payload: Record<string, unknown>; subject: string }[] = [
  { type: 'user.create', payload: { userId: 'u1', name: 'ژیلا مەحمود', role: 'staff' }, subject: 'ژیلا مەحمود' },
  { type: 'user.edit', payload: { userId: 'u1', name: 'دیار حەسەن', fields: ['created'] }, subject: 'دیار حەسەن' },
  { type: 'user.edit', payload: { userId: 'u1', name: 'دیار حەسەن', fields: ['disabled'] }, subject: 'دیار حەسەن' },
  { type: 'user.edit', payload: { userId: 'u1', name: 'دیار حەسەن', fields: ['name'] }, subject: 'دیار حەسەن' },
  { type: 'user.pinChange', payload: { userId: 'u1', name: 'هێمن' }, subject: 'هێمن' },
  { type: 'user.pinReset', payload: { userId: 'u1', name: 'هێمن', by: 'u0' }, subject: 'هێمن' },
  { type: 'user.pages', payload: { userId: 'u1', name: 'هێمن', added: ['sale'], removed: [] }, subject: 'هێمن' },
  { type: 'user.type', payload: { userId: 'u1', name: 'هێمن', from: 'cashier', to: 't1', typeName: 'فرۆشیار' }, subject: 'فرۆشیار' },
  { type: 'accountType.save', payload: { typeId: 't1', name: 'فرۆشیار' }, subject: 'فرۆشیار' },
  { type: 'accountType.remove', payload: { typeId: 't1', name: 'فرۆشیار' }, subject: 'فرۆشیار' },
  { type: 'approval.request', payload: { key: 'discountMaxPct', amount: 25000 }, subject: '25,000' },
  { type: 'approval.decide', payload: { key: 'refundMax', state: 'approved', userName: 'دیار' }, subject: 'دیار' },
  { type: 'approval.decide', payload: { key: 'refundMax', state: 'reversed', userName: 'دیار' }, subject: 'دیار' },
  { type: 'sale.priceOverride', payload: { refNo: 'S-1042' }, subject: 'S-1042' },
  { type: 'drawer.noSale', payload: { reason: 'گۆڕینەوەی پارە' }, subject: 'گۆڕینەوەی پارە' },
  { type: 'shift.open', payload: { float: 150000 }, subject: '150,000' },
  { type: 'shift.close', payload: { counted: 1250000, variance: -250 }, subject: '1,250,000' },
  { type: 'shift.handover', payload: { toUserName: 'ژیلا' }, subject: 'ژیلا' },
  { type: 'ledger.reconcile', payload: {}, subject: '' },
  { type: 'module.change', payload: { module: 'bench', on: false }, subject: '@module.bench' },
  { type: 'module.profile', payload: { profile: 'repair' }, subject: '@profile.repair' },
  { type: 'unit.intake', payload: { imei: '356789012345678' }, subject: '356789012345678' },
  { type: 'unit.reintake', payload: { imei: '356789012345678' }, subject: '356789012345678' },
  { type: 'unit.edit', payload: { imei: '356789012345678' }, subject: '356789012345678' },
  { type: 'unit.lost', payload: { imei: '356789012345678' }, subject: '356789012345678' },
  { type: 'stock.count', payload: {}, subject: '' },
  { type: 'stock.wastage', payload: {}, subject: '' },
  { type: 'brands.add', payload: { name: 'Nokora' }, subject: 'Nokora' },
  { type: 'brands.rename', payload: { from: 'Nokora', to: 'Nokora Mobile' }, subject: 'Nokora Mobile' },
  { type: 'models.import', payload: {}, subject: '' },
  { type: 'serverEdit', payload: { coll: 'customers', id: 'c-0042', commandId: 'cmd-1' }, subject: 'c-0042' },
  { type: 'serverEdit', payload: { coll: 'kv', id: 'ls:vorn-settings', commandId: 'cmd-2' }, subject: 'vorn-settings' },
  { type: 'invoices.create', payload: { id: 'inv-000123', no: 'S1042', amount: 125000 }, subject: 'S1042' },
  { type: 'warranties.void', payload: { id: 'w-00004', imei: '356789012345678' }, subject: '356789012345678' },
  { type: 'customers.void', payload: { id: 'c-0007' }, subject: '@nav.customers' },
];

afterEach(() => { lang.value = 'ku'; });

describe('journal sentences', () => {
  it('covers every type with a sentence of its own', () => {
    const tested = new Set(CASES.map((c) => c.type));
    expect(SAID_TYPES.filter((t) => !tested.has(t))).toEqual([]);
  });

  for (const l of ['ku', 'ar'] as const) {
    it.each(CASES.map((c) => [c.type, c] as const))(`${l}: %s names its subject in a whole sentence`, (_t, c) => {
      lang.value = l;
      const s = entrySentence(c);
      expect(s).not.toMatch(/[{}]|journal\.say/);
      // Names and numbers sit inside direction isolates; compare without them.
      expect(s.replace(/[\u2066-\u2069]/g, '')).toContain(c.subject.startsWith('@') ? t(c.subject.slice(1)) : c.subject);
      expect(s).not.toBe(c.type);
    });
  }

  it.each([
    ['a sale by its number', { type: 'invoices.void', payload: { id: 's-00005', no: 'S5', reason: 'x' } }],
    ['a warranty by its device', { type: 'warranties.void', payload: { id: 'w-00004', imei: '356789012345678' } }],
    ['an older entry with its id only', { type: 'invoices.create', payload: { id: 's-00005', amount: 1 } }],
    ['a record of a collection the menu does not name', { type: 'stockMoves.create', payload: { id: 'sm-00001' } }],
  ])('never shows a record\'s internal id or its collection\'s code: %s', (_l, e) => {
    for (const l of ['ku', 'ar'] as const) {
      lang.value = l;
      const s = entrySentence(e);
      expect(s).not.toMatch(/[a-z]{1,2}-0/);
      expect(s).not.toMatch(/[A-Za-z]{3,}/);
    }
  });

  it('reads an account creation as a creation, not an edit', () => {
    const made = entrySentence({ type: 'user.create', payload: { name: 'ژیلا' } });
    const edited = entrySentence({ type: 'user.edit', payload: { name: 'ژیلا', fields: ['name'] } });
    expect(made).not.toBe(edited);
    expect(entrySentence({ type: 'user.edit', payload: { name: 'ژیلا', fields: ['created'] } })).toBe(made);
  });
});
