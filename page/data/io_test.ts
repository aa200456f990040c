import { afterEach, describe, expect, it } from 'vitest';
import { activeAdapter, BUILD_ADAPTER, io, isTraining, setActiveAdapter } from './io';
import { createMemoryAdapter } from './memory';

const original = activeAdapter();
afterEach(() => { setActiveAdapter(original); });

describe('io', () => {
  it('is the mock adapter in a build that does not name the bridge', () => {
    expect(BUILD_ADAPTER).not.toBe('bridge');
    expect(activeAdapter().name).toBe('mock');
    expect(io.durable).toBe(false);
  });

  it('forwards every read to whichever adapter is active', async () => {
    const a = createMemoryAdapter('mock');
    const t = createMemoryAdapter('training');
    setActiveAdapter(a);
    await io.create('sites', { id: 'st-1' });
    const { count } = io; // a method taken off io still works on its adapter
    expect(await count('sites')).toBe(1);
    setActiveAdapter(t);
    expect(activeAdapter()).toBe(t);
    expect(isTraining()).toBe(true);
    expect(await io.count('sites')).toBe(0);
    expect('guard' in io).toBe(true);
  });
});
