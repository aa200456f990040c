import { describe, expect, it, vi } from 'vitest';
import { emit, subscribe } from './bus';

describe('event bus', () => {
  it('delivers to topic, list and "*" listeners until they unsubscribe', () => {
    const got: string[] = [];
    const offA = subscribe('units', (p) => got.push('units:' + p.op));
    const offB = subscribe(['units', 'items'], (_p, t) => got.push('list:' + t));
    const offC = subscribe('*', (_p, t) => got.push('all:' + t));
    emit('units', { op: 'create' });
    emit('items', { op: 'void' });
    offA();
    offB();
    emit('units', { op: 'update' });
    offC();
    emit('units', {});
    expect(got).toEqual(['units:create', 'list:units', 'all:units', 'list:items', 'all:items', 'all:units']);
  });

  it('keeps calling the others when a listener throws', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: number[] = [];
    const boom = new Error('boom');
    const offs = [subscribe('journal', () => { throw boom; }), subscribe('journal', (p) => seen.push(p))];
    emit('journal', 1);
    expect(seen).toEqual([1]);
    expect(err).toHaveBeenCalledWith('[bus] listener failed for', 'journal', boom);
    err.mockRestore();
    offs.forEach((off) => off());
  });
});
