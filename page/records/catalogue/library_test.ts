import { describe, expect, it } from 'vitest';
import { LIBRARY, LIBRARY_BRANDS, LIBRARY_PICTURES, pictureKey } from './library';
import { devicePicture, pictureUrl } from './pictures';

describe('starter library', () => {
  it('holds the promised spread of models', () => {
    const kinds = (k: string) => LIBRARY.filter((e) => e.kind === k);
    expect(LIBRARY.length).toBe(171);
    expect(kinds('phone').length).toBe(141);
    expect(kinds('tablet').length).toBe(16);
    expect(kinds('watch').length).toBe(14);
    expect(new Set(kinds('phone').map((e) => e.brand)).size).toBe(19);
    expect(LIBRARY.filter((e) => e.photo).length).toBe(158);
    expect(LIBRARY_BRANDS).toContain('Nothing');
    for (const w of kinds('watch')) expect(w.storages).toEqual([]);
    const keys = LIBRARY.map((e) => `${e.brand}|${e.name}`);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('keys pictures by brand and model in lower case with hyphens', () => {
    expect(pictureKey('Apple', 'iPhone 16 Pro Max')).toBe('apple-iphone-16-pro-max');
    expect(pictureKey('Nothing', 'Phone (3a) Pro')).toBe('nothing-phone-3a-pro');
    expect(pictureKey('Samsung', 'Galaxy S25+')).toBe('samsung-galaxy-s25-plus');
    expect(LIBRARY_PICTURES.has('apple-iphone-16-pro-max')).toBe(true);
  });

  it('draws every shipped picture, the same each time, and nothing for unknown keys', () => {
    for (const key of LIBRARY_PICTURES) {
      const svg = devicePicture(key)!;
      expect(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg"'), key).toBe(true);
      expect(svg.length).toBeLessThan(2000);
      expect(devicePicture(key)).toBe(svg);
    }
    expect(devicePicture('nokia-105')).toBeNull();
    expect(pictureUrl('apple-iphone-16')).toMatch(/^data:image\/svg\+xml/);
    expect(pictureUrl('data:image/png;base64,AAA')).toBe('data:image/png;base64,AAA');
    expect(pictureUrl('')).toBeNull();
    expect(pictureUrl('javascript:alert(1)')).toBeNull();
  });
});
