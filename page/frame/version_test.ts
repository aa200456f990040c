import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { APP_VERSION } from './version';

describe('the page version', () => {
  it('is the repository VERSION file, as the till reports it', () => {
    const file = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
    expect(file).toMatch(/^\d+\.\d+\.\d+$/);
    expect(APP_VERSION).toBe(file);
  });
});
