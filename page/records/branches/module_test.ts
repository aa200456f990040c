import { describe, expect, it } from 'vitest';
import type { Rec } from '../../data/adapter';
import { transfersOpen } from './module';

describe('open transfers before the switch goes off', () => {
  it('counts live documents still on the road, not received, cancelled or voided ones', () => {
    const transfers: Rec[] = [
      { id: 'tr-1', state: 'open', voidedAt: null }, { id: 'tr-2', state: 'open' }, { id: 'tr-3', state: 'received' },
      { id: 'tr-4', state: 'cancelled' }, { id: 'tr-5', state: 'open', voidedAt: 17 },
    ];
    const got = transfersOpen.count((c) => (c === 'transfers' ? transfers : []), 0);
    expect(got).toEqual({ code: 'TRANSFERS_OPEN', count: 2, labelKey: 'module.ob.TRANSFERS_OPEN' });
    expect(transfersOpen.reads).toEqual(['transfers']);
  });
});
