import { describe, expect, it } from 'vitest';
import { routeById, type Route } from '../routes';
import { groupTiles } from './home';

const routes = (...ids: string[]) => ids.map((id) => routeById(id)!) as Route[];

describe('home groups', () => {
  it('lead with selling, keep table order, and put the drawer at the head of the money group', () => {
    const cases: Array<[string, string[], Record<string, string[]>]> = [
      ['every money tile', ['sale', 'debt', 'money', 'cost', 'bank', 'instalments', 'shift', 'customers'],
        { sell: ['customers'], money: ['shift', 'debt', 'money', 'cost', 'bank', 'instalments'] }],
      ['no drawer tile', ['debt', 'instalments', 'invoices'], { sell: ['invoices'], money: ['debt', 'instalments'] }],
      ['the drawer alone', ['shift'], { money: ['shift'] }],
    ];
    for (const [name, ids, want] of cases) {
      const { lead, groups } = groupTiles(routes(...ids));
      expect(lead?.id ?? null, name).toBe(ids.includes('sale') ? 'sale' : null);
      expect(Object.fromEntries(groups.map((g) => [g.id, g.tiles.map((r) => r.id)])), name).toEqual(want);
    }
  });
});
