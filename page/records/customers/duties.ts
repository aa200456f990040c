/*
 * What the credit and instalment switches carry beyond their screens: the
 * open work shown before either is turned off (debts owed, plans still
 * running) and the instalment alerts. module.ts hangs them on its entries.
 */
import type { Rec } from '../../data/adapter';
import { DAY_MS, days, live as present, num as anyNum, type Alert, type AlertRule } from '../../data/journal_alerts';
import { isLive as live, num } from '../../data/record';
import type { ObligationRule } from '../../kit/module';
import { planRemaining } from './rules';
import type { Plan } from './types';


/** What a plan still expects: every open amount (partly paid or waived instalments counted right). */
export function planLeft(plan: Rec): number {
  if (!live(plan) || plan.closedAt) return 0;
  return planRemaining(plan as Plan);
}

export const debtOpen: ObligationRule = {
  reads: ['customers'],
  count: (records) => {
    const owing = records('customers').filter((c) => live(c) && num(c.debt) > 0);
    return {
      code: 'DEBT_OPEN', count: owing.length, amount: owing.reduce((s, c) => s + Math.round(num(c.debt)), 0),
      labelKey: 'module.ob.DEBT_OPEN',
    };
  },
};

export const plansLive: ObligationRule = {
  reads: ['instalments'],
  count: (records) => {
    const plans = records('instalments').map(planLeft).filter((left) => left > 0);
    return {
      code: 'PLANS_LIVE', count: plans.length, amount: plans.reduce((s, x) => s + x, 0),
      labelKey: 'module.ob.PLANS_LIVE',
    };
  },
};

interface Inst { dueAt: number; open: number }

function instalmentsOf(plan: Rec): Inst[] {
  const list = Array.isArray(plan.schedule) ? plan.schedule : [];
  return list.map((i: Rec) => ({ dueAt: anyNum(i?.dueAt), open: anyNum(i?.amount) - anyNum(i?.paid) - anyNum(i?.waived) }));
}

/** A plan's next open instalment: late (high once long late), or due within the shop's warning days. */
export const instalmentAlerts: AlertRule = ({ records, now, settings }) => {
  const out: Alert[] = [];
  for (const plan of (records.instalments ?? []).filter(present)) {
    const inst = instalmentsOf(plan);
    const remaining = inst.reduce((s, i) => s + (i.open > 0 ? i.open : 0), 0);
    if (!(remaining > 0)) continue;
    const next = inst.find((i) => i.open > 0);
    if (!next) continue;
    const who = String(plan.customerName ?? plan.customer?.name ?? '');
    if (next.dueAt < now) {
      const late = days(now - next.dueAt);
      if (late > 0) {
        out.push({
          id: 'instal:' + plan.id, kind: 'instalment', severity: late > settings.lateHighDays ? 'high' : 'medium', at: next.dueAt,
          title: `${who} · ${late}`, meta: `${remaining} · ${plan.deviceName ?? plan.imei ?? ''}`,
          ref: { route: 'instalments', id: plan.id }, sortKey: 0,
        });
        continue;
      }
    }
    const left = Math.ceil((next.dueAt - now) / DAY_MS);
    if (left <= settings.dueSoonDays) {
      out.push({
        id: 'instal:' + plan.id, kind: 'instalment', severity: 'low', at: next.dueAt,
        title: `${who} · ${Math.max(0, left)}`, meta: String(next.open),
        ref: { route: 'instalments', id: plan.id }, sortKey: 2,
      });
    }
  }
  return out;
};
