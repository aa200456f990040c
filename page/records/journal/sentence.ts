/*
 * What a journal entry says happened, as one sentence that names its
 * subject: whose account, which device, which module. The owner reads the
 * journal to find out what went on at the till, so "account edited" is not
 * enough where an account was created, and a bare collection name is not
 * enough where a record can be named.
 */
import { isCollection } from '../../data/collections';
import { formatNumber, iso } from '../../kit/format';
import { tt } from './tt';

export interface EntryLike {
  type: string;
  payload?: Record<string, unknown> | null;
}

type Said = { key: string; params?: Record<string, unknown> };

const text = (v: unknown): string => (typeof v === 'string' && v.trim() ? v : '');
const num = (v: unknown): string => {
  const n = Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(n) ? '' : iso(formatNumber(n));
};
/** The label of a key when it has one, else the key itself, kept left to right. */
const label = (prefix: string, key: unknown): string => {
  const k = text(key);
  if (!k) return '';
  const found = tt(prefix + k);
  return found === prefix + k ? iso(k) : found;
};
const rightLabel = (key: unknown): string => {
  const k = text(key);
  const asLimit = tt('limit.' + k);
  return asLimit !== 'limit.' + k ? asLimit : label('perm.', k);
};

/** One rule per entry type; each returns the text key and its parameters. */
const SAYINGS: Readonly<Record<string, (p: Record<string, unknown>) => Said>> = {
  'user.create': (p) => ({ key: 'journal.say.user.create', params: { name: text(p.name) } }),
  'user.edit': (p) => {
    const fields = Array.isArray(p.fields) ? p.fields : [];
    // Accounts made before creation had an entry type of its own were journaled as an edit of "created".
    if (fields.includes('created')) return { key: 'journal.say.user.create', params: { name: text(p.name) } };
    if (fields.includes('disabled')) return { key: 'journal.say.user.disable', params: { name: text(p.name) } };
    return { key: 'journal.say.user.edit', params: { name: text(p.name) } };
  },
  'user.pinChange': (p) => ({ key: 'journal.say.user.pinChange', params: { name: text(p.name) } }),
  'user.pinReset': (p) => ({ key: 'journal.say.user.pinReset', params: { name: text(p.name) } }),
  'user.pages': (p) => ({ key: 'journal.say.user.pages', params: { name: text(p.name) } }),
  'user.type': (p) => ({ key: 'journal.say.user.type', params: { name: text(p.name), job: text(p.typeName) || label('preset.', p.to) } }),
  'accountType.save': (p) => ({ key: 'journal.say.accountType.save', params: { name: text(p.name) } }),
  'accountType.remove': (p) => ({ key: 'journal.say.accountType.remove', params: { name: text(p.name) } }),
  'approval.request': (p) => ({ key: 'journal.say.approval.request', params: { what: rightLabel(p.key), amount: num(p.amount) || '—' } }),
  'approval.decide': (p) => ({
    key: p.state === 'reversed' ? 'journal.say.approval.reversed' : 'journal.say.approval.approved',
    params: { what: rightLabel(p.key), name: text(p.userName) || '—' },
  }),
  'sale.priceOverride': (p) => ({ key: 'journal.say.sale.priceOverride', params: { no: text(p.refNo) || text(p.invoiceNo) || iso(text(p.id)) || '—' } }),
  'drawer.noSale': (p) => ({ key: 'journal.say.drawer.noSale', params: { reason: text(p.reason) || '—' } }),
  'shift.open': (p) => ({ key: 'journal.say.shift.open', params: { amount: num(p.float) || '0' } }),
  'shift.close': (p) => ({ key: 'journal.say.shift.close', params: { amount: num(p.counted) || '0', diff: num(p.variance) || '0' } }),
  'shift.handover': (p) => ({ key: 'journal.say.shift.handover', params: { name: text(p.toUserName) || '—' } }),
  'ledger.reconcile': () => ({ key: 'journal.say.ledger.reconcile' }),
  'module.change': (p) => ({ key: p.on ? 'journal.say.module.on' : 'journal.say.module.off', params: { module: label('module.', p.module) } }),
  'module.profile': (p) => ({ key: 'journal.say.module.profile', params: { profile: label('profile.', p.profile) } }),
  'unit.intake': (p) => ({ key: 'journal.say.unit.intake', params: { imei: iso(text(p.imei)) } }),
  'unit.reintake': (p) => ({ key: 'journal.say.unit.reintake', params: { imei: iso(text(p.imei)) } }),
  'unit.edit': (p) => ({ key: 'journal.say.unit.edit', params: { imei: iso(text(p.imei)) } }),
  'unit.lost': (p) => ({ key: 'journal.say.unit.lost', params: { imei: iso(text(p.imei)) } }),
  'stock.count': () => ({ key: 'journal.say.stock.count' }),
  'stock.wastage': () => ({ key: 'journal.say.stock.wastage' }),
  'brands.add': (p) => ({ key: 'journal.say.brands.add', params: { name: text(p.name) } }),
  'brands.rename': (p) => ({ key: 'journal.say.brands.rename', params: { from: text(p.from), to: text(p.to) } }),
  'models.import': () => ({ key: 'journal.say.models.import' }),
  // The vendor's edit of a record names the record; of a kept setting, the setting.
  serverEdit: (p) => ({
    key: 'journal.say.serverEdit',
    params: { coll: p.coll === 'kv' ? tt('nav.settings') : collName(p.coll), id: iso(text(p.id).replace(/^ls:/, '')) || '—' },
  }),
};

/** The types with a sentence of their own (a test checks each names its subject). */
export const SAID_TYPES: readonly string[] = Object.keys(SAYINGS);

/** A collection's name in words: the journal's own, else as the menu shows it, else as stored. */
export function collName(name: unknown): string {
  const n = text(name);
  if (!n) return '—';
  for (const key of ['journal.coll.' + n, 'nav.' + n]) {
    const shown = tt(key);
    if (shown !== key) return shown;
  }
  return iso(n);
}

/** The sentence of an entry; records of a collection are named by their id, unknown types by their label. */
export function entrySentence(e: EntryLike): string {
  const p = e.payload ?? {};
  const rule = SAYINGS[e.type];
  if (rule) {
    const s = rule(p);
    return tt(s.key, s.params);
  }
  const m = /^([A-Za-z]+)\.(create|update|void)$/.exec(e.type);
  if (m && isCollection(m[1])) {
    // A record is named as the shop names it (its number, a device's IMEI); its
    // internal id means nothing to a person, so a record without either is named by its kind only.
    const name = text(p.no) || text(p.imei);
    return name
      ? tt('journal.say.' + m[2], { coll: collName(m[1]), id: iso(name) })
      : tt('journal.say.' + m[2] + 'Anon', { coll: collName(m[1]) });
  }
  const own = tt('journal.type.' + e.type);
  return own !== 'journal.type.' + e.type ? own : iso(e.type);
}
