/*
 * The starter model library: device models a new shop can add to its
 * catalogue in one step. Data only. Pictures are keyed by brand and model in
 * lower case with hyphens (apple-iphone-16-pro-max) and drawn by pictures.ts.
 */
import type { LibraryEntry, ModelKind } from './types';

type Group = [brand: string, kind: ModelKind, storages: string, names: string];

// Storage lists: a = 128/256/512GB, b = 128/256GB, c = 256/512GB, d = 64/128GB,
// e = 256/512GB/1TB, f = 4/8GB (basic phones), w = none (watches).
const STORAGE: Readonly<Record<string, string[]>> = {
  a: ['128GB', '256GB', '512GB'], b: ['128GB', '256GB'], c: ['256GB', '512GB'], d: ['64GB', '128GB'],
  e: ['256GB', '512GB', '1TB'], f: ['4GB', '8GB'], w: [],
};

const GROUPS: readonly Group[] = [
  ['Apple', 'phone', 'e', 'iPhone 17 Pro Max|iPhone 17 Pro|iPhone Air|iPhone 16 Pro Max|iPhone 16 Pro'],
  ['Apple', 'phone', 'a', 'iPhone 17|iPhone 16 Plus|iPhone 16|iPhone 16e|iPhone 15 Pro Max|iPhone 15 Pro|iPhone 15|iPhone 14 Pro Max|iPhone 14|iPhone 13'],
  ['Apple', 'phone', 'd', 'iPhone SE'],
  ['Samsung', 'phone', 'e', 'Galaxy S25 Ultra|Galaxy Z Fold7|Galaxy S24 Ultra'],
  ['Samsung', 'phone', 'c', 'Galaxy S25+|Galaxy S25 Edge|Galaxy Z Flip7'],
  ['Samsung', 'phone', 'b', 'Galaxy S25|Galaxy S24 FE|Galaxy S24|Galaxy A56|Galaxy A55|Galaxy A36|Galaxy A26|Galaxy M35'],
  ['Samsung', 'phone', 'd', 'Galaxy A16|Galaxy A06'],
  ['Xiaomi', 'phone', 'c', 'Xiaomi 15 Ultra|Xiaomi 15|Xiaomi 14T Pro|Poco F7'],
  ['Xiaomi', 'phone', 'b', 'Xiaomi 14T|Redmi Note 14 Pro+|Redmi Note 14 Pro|Redmi Note 14|Poco X7 Pro'],
  ['Xiaomi', 'phone', 'd', 'Redmi 15C|Redmi 14C|Redmi A5'],
  ['Huawei', 'phone', 'c', 'Pura 80 Pro|Pura 70|Mate X6|Mate 70 Pro'],
  ['Huawei', 'phone', 'b', 'Nova 13 Pro|Nova 13|Nova 12i|Nova Y72'],
  ['Honor', 'phone', 'c', 'Magic7 Pro|Magic V5|Honor 400 Pro'],
  ['Honor', 'phone', 'b', 'Honor 400|Honor X9c|Honor X8c|Honor X7c|Honor X6c'],
  ['Oppo', 'phone', 'c', 'Find X8 Pro|Find X8|Reno 14 Pro'],
  ['Oppo', 'phone', 'b', 'Reno 14|Reno 13|A5 Pro|A60|A3x'],
  ['Vivo', 'phone', 'c', 'X200 Pro|X200'],
  ['Vivo', 'phone', 'b', 'V50|V40|Y39|Y29|Y19s'],
  ['Realme', 'phone', 'c', 'GT 7 Pro|Realme 15 Pro'],
  ['Realme', 'phone', 'b', 'Realme 15|Realme 14|C75|C71|Note 60'],
  ['OnePlus', 'phone', 'c', 'OnePlus 13|OnePlus 12'],
  ['OnePlus', 'phone', 'b', 'OnePlus 13R|Nord 5|Nord CE5|Nord CE4 Lite'],
  ['Google', 'phone', 'a', 'Pixel 10 Pro XL|Pixel 10 Pro|Pixel 10|Pixel 9 Pro|Pixel 9|Pixel 9a'],
  ['Tecno', 'phone', 'c', 'Phantom V Fold2|Camon 40 Pro'],
  ['Tecno', 'phone', 'b', 'Camon 40|Spark 40 Pro|Spark 40|Pova 7 Pro|Pova 7'],
  ['Infinix', 'phone', 'c', 'Zero 40|GT 30 Pro|Note 50 Pro'],
  ['Infinix', 'phone', 'b', 'Note 50|Hot 60 Pro|Hot 60|Smart 10'],
  ['Itel', 'phone', 'd', 'S25 Ultra|S25|A80|P55|A70'],
  ['Nokia', 'phone', 'd', 'G42|G22|C32|C22'],
  ['Nokia', 'phone', 'f', '105|3210'],
  ['Motorola', 'phone', 'c', 'Edge 60 Pro|Razr 60'],
  ['Motorola', 'phone', 'b', 'Edge 60|Moto G85|Moto G75|Moto G55'],
  ['Sony', 'phone', 'c', 'Xperia 1 VII|Xperia 5 V'],
  ['Sony', 'phone', 'b', 'Xperia 10 VII|Xperia 10 VI'],
  ['Asus', 'phone', 'c', 'ROG Phone 9 Pro|ROG Phone 9|Zenfone 12 Ultra'],
  ['Nothing', 'phone', 'b', 'Phone (3)|Phone (3a) Pro|Phone (3a)|CMF Phone 2 Pro'],
  ['Lenovo', 'phone', 'b', 'Legion Y70|Legion 2 Pro|K14 Plus|K14|Lenovo A10'],
  ['Apple', 'tablet', 'c', 'iPad Pro 13|iPad Pro 11|iPad Air 13|iPad Air 11'],
  ['Apple', 'tablet', 'b', 'iPad|iPad mini'],
  ['Samsung', 'tablet', 'c', 'Galaxy Tab S10 Ultra|Galaxy Tab S10+'],
  ['Samsung', 'tablet', 'b', 'Galaxy Tab S10 FE|Galaxy Tab A9+'],
  ['Xiaomi', 'tablet', 'b', 'Xiaomi Pad 7|Redmi Pad 2'],
  ['Huawei', 'tablet', 'b', 'MatePad 11.5'],
  ['Honor', 'tablet', 'b', 'Honor Pad 10'],
  ['Lenovo', 'tablet', 'b', 'Tab P12|Tab M11'],
  ['Apple', 'watch', 'w', 'Watch Series 11|Watch Ultra 3|Watch SE 3'],
  ['Samsung', 'watch', 'w', 'Galaxy Watch8|Galaxy Watch8 Classic|Galaxy Watch Ultra|Galaxy Fit3'],
  ['Huawei', 'watch', 'w', 'Watch GT 5|Watch Fit 4|Band 10'],
  ['Xiaomi', 'watch', 'w', 'Watch S4|Smart Band 10'],
  ['Honor', 'watch', 'w', 'Honor Watch 5'],
  ['Google', 'watch', 'w', 'Pixel Watch 4'],
];

/** Basic and older models we have no picture of. */
const NO_PICTURE: ReadonlySet<string> = new Set([
  'nokia-105', 'nokia-3210', 'nokia-c22', 'itel-a70', 'itel-p55', 'itel-a80', 'lenovo-lenovo-a10', 'lenovo-k14',
  'lenovo-k14-plus', 'lenovo-legion-2-pro', 'sony-xperia-5-v', 'asus-zenfone-12-ultra', 'huawei-nova-y72',
]);

/** brand-model in lower case with hyphens. */
export function pictureKey(brand: string, name: string): string {
  return `${brand} ${name}`.toLowerCase().replace(/\+/g, ' plus').replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
}

function build(): LibraryEntry[] {
  const out: LibraryEntry[] = [];
  for (const [brand, kind, storages, names] of GROUPS) {
    for (const name of names.split('|')) {
      const key = pictureKey(brand, name);
      out.push({ brand, name, kind, storages: [...STORAGE[storages]!], ...(NO_PICTURE.has(key) ? {} : { photo: key }) });
    }
  }
  return out;
}

export const LIBRARY: readonly LibraryEntry[] = Object.freeze(build());

export const LIBRARY_BRANDS: readonly string[] = Object.freeze([...new Set(LIBRARY.map((e) => e.brand))]);

/** Picture keys the library ships. */
export const LIBRARY_PICTURES: ReadonlySet<string> = new Set(LIBRARY.flatMap((e) => (e.photo ? [e.photo] : [])));
