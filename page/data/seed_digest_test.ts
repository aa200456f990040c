import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { demoSteps } from '../frame/registry';
import { makeSeed } from './seed';

describe('the demo shop', () => {
  // Its parts run one per module over one shared random sequence: moving a
  // part, or a part drawing one number more, changes every record after it.
  // Built as the till builds it: the modules' parts in the frame's order.
  it('is byte for byte the shop it has always been', () => {
    const text = JSON.stringify(makeSeed('demo', undefined, demoSteps()));
    const got = createHash('sha256').update(text).digest('hex');
    expect(got).toBe(DIGEST);
  });
});

// SHA-256 of the demo shop's JSON (TZ Asia/Baghdad, as every page test runs).
const DIGEST = 'a6c1810d51a07411b901cc0554046d155f193bfd98a8c2f67e1e13c5c733d781';
