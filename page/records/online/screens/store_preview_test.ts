import { describe, expect, it } from 'vitest';
import { defaultListing, type Listing } from '../rules';
import { previewListings } from './store_preview';

const l = (id: string, status: Listing['status'] = 'published'): Listing => ({ ...defaultListing(), id, title: id, price: 1, status });

describe('previewListings', () => {
  const all = [l('a'), l('b', 'hidden'), l('c'), l('d'), l('e'), l('f'), l('g'), l('h')];
  it.each<[string, string[], string[]]>([
    ['no pins: the first three published', [], ['a', 'c', 'd']],
    ['pins in their order, hidden ones left out', ['e', 'b', 'a'], ['e', 'a']],
    ['never more than six', ['a', 'c', 'd', 'e', 'f', 'g', 'h'], ['a', 'c', 'd', 'e', 'f', 'g']],
    ['a pin of a removed listing falls back', ['zz'], ['a', 'c', 'd']],
  ])('%s', (_, pinned, want) => expect(previewListings({ pinned }, all).map((x) => x.id)).toEqual(want));
});
