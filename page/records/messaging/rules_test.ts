import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import type { Plan } from '../customers';
import type { Cover, RepairJob } from '../repairs';
import { instalmentRows, readyRows, warrantyRows } from './rules';
import { messageLink, messageText } from './service';
import type { MessageRow } from './types';

const DAY = 86_400_000;
const local = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h).getTime();
const NOW = local(2026, 9, 17);
const customers = new Map<string, Rec>([['c-1', { id: 'c-1', name: 'ئارام', phone: '0750 123 4567' }]]);

const job = (id: string, over: Partial<RepairJob>): RepairJob =>
  ({ id, no: 'J-' + id, state: 'ready', readyAt: NOW - DAY, deviceName: 'Galaxy A56', customerName: 'Shvan', customerPhone: '0770 111 2222', estimate: 90_000, voidedAt: null, ...over }) as RepairJob;
const plan = (id: string, dueAt: number[], over: Partial<Plan> = {}): Plan =>
  ({ id, no: 'P-' + id, customerId: 'c-1', customerName: '', customerPhone: '', voidedAt: null, closedAt: null,
    schedule: dueAt.map((d, i) => ({ n: i + 1, dueAt: d, amount: 100_000, paid: 0, paidAt: null, waived: 0, waivedAt: null })), ...over }) as Plan;
const cover = (id: string, startAt: number, days: number, over: Partial<Cover> = {}): Cover =>
  ({ id, imei: '1', source: 'shop', months: 0, days, startAt, customerId: 'c-1', customerName: '', deviceName: 'iPhone 13', claims: [], voidedAt: null, ...over }) as Cover;

describe('who the reminder tabs list', () => {
  it('lists ready repairs, longest waiting first, with their own name and number', () => {
    const rows = readyRows([job('a', { readyAt: NOW - DAY }), job('b', { readyAt: NOW - 3 * DAY }), job('c', { state: 'working' }),
      job('d', { voidedAt: NOW })], customers);
    expect(rows.map((r) => [r.id, r.name, r.number])).toEqual([['b', 'Shvan', '9647701112222'], ['a', 'Shvan', '9647701112222']]);
  });

  it.each([
    ['late: what is overdue, latest first', [plan('1', [NOW - 5 * DAY, NOW + 25 * DAY]), plan('2', [NOW - 20 * DAY, NOW - DAY])],
      [['2', 'msg.instalmentLate', 200_000, 20], ['1', 'msg.instalmentLate', 100_000, 5]]],
    ['due within the week: the next instalment only', [plan('3', [NOW + 6 * DAY, NOW + 36 * DAY])], [['3', 'msg.instalmentDue', 100_000, 0]]],
    ['due later than the week: nobody', [plan('4', [NOW + 8 * DAY])], []],
    ['a voided or closed plan: nobody', [plan('5', [NOW - DAY], { voidedAt: NOW }), plan('6', [NOW - DAY], { closedAt: NOW })], []],
  ] as const)('instalments %s', (_l, plans, want) => {
    expect(instalmentRows([...plans], customers, NOW).map((r) => [r.id, r.key, r.amount, r.days])).toEqual(want);
  });

  it('names a plan\'s customer from the file when the plan carries none', () => {
    expect(instalmentRows([plan('1', [NOW - DAY])], customers, NOW)[0]).toMatchObject({ name: 'ئارام', number: '9647501234567' });
  });

  it('lists warranties ending within the month, soonest first, and none already over', () => {
    const rows = warrantyRows([cover('far', NOW - 10 * DAY, 90), cover('b', NOW - 20 * DAY, 45), cover('a', NOW - 20 * DAY, 25),
      cover('over', NOW - 40 * DAY, 30), cover('void', NOW, 10, { voidedAt: NOW })], customers, NOW);
    expect(rows.map((r) => [r.id, r.days])).toEqual([['a', 5], ['b', 25]]);
  });
});

describe('what a reminder says', () => {
  const words = (key: string, p: Record<string, unknown> = {}) => (key === 'money.unit' ? 'IQD' : key === 'msg.noName' ? '—' : `${key}|${p.name}|${p.shop}|${p.device}|${p.amount}|${p.date}|${p.days}`);
  it('fills the person, the shop, the device or amount and the local day; no number, no link', () => {
    const [r] = instalmentRows([plan('1', [local(2026, 9, 10, 0)])], customers, NOW) as [MessageRow];
    const text = messageText(r, 'Asô', words);
    expect(text).toBe('msg.instalmentLate|ئارام|Asô|P-1|100,000 IQD|2026-09-10|7');
    expect(messageLink(r, text)).toBe('https://wa.me/9647501234567?text=' + encodeURIComponent(text));
    expect(messageLink({ ...r, number: null }, text)).toBeNull();
    expect(messageText({ ...r, name: '' }, 'Asô', words)).toContain('msg.instalmentLate|—|');
  });
});
