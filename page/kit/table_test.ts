import { describe, expect, it } from 'vitest';
import { matchesQuery } from './table';

describe('search in lists', () => {
  it('finds text typed on either keyboard, in either digit set, ignoring case', () => {
    const cases: Array<[text: string, query: string, found: boolean]> = [
      ['کەریم', 'كەريم', true], // Arabic kaf and yeh typed for the Kurdish letters
      ['علي', 'علی', true],
      ['iPhone 15 Pro', 'iphone', true],
      ['0750 123 4567', '٠٧٥٠', true],
      ['0750 123 4567', '۰۷۵۰ ۱۲۳', true],
      ['هێمن', 'ەێمن', false], // Kurdish h and e are different letters
      ['ئاراس', '', true],
      ['ئاراس', '   ', true],
      ['ئاراس', 'شیلان', false],
    ];
    for (const [text, query, found] of cases) expect(matchesQuery(text, query), `${text} / ${query}`).toBe(found);
  });
});
