/*
 * The catalogue's parts of the demo shop: the models, the units received
 * (new, used and refurbished) and the accessories and parts with their
 * opening stock. Other modules' parts run between them in the shared
 * sequence (see the frame's demo order), so each is a part of its own.
 */
import type { Rec } from '../../data/adapter';
import { demoId, demoImei, SCALE, type SeedStep } from '../../data/seed';

interface Family { brand: string; kind: 'phone' | 'tablet' | 'watch'; names: string[]; band: [number, number]; storages: string[] }

const FAMILIES: Family[] = [
  { brand: 'Apple', kind: 'phone', names: ['iPhone 17 Pro Max', 'iPhone 17 Pro', 'iPhone 17', 'iPhone 16 Pro Max', 'iPhone 16', 'iPhone 15', 'iPhone 14', 'iPhone 13'], band: [650_000, 2_100_000], storages: ['128GB', '256GB', '512GB'] },
  { brand: 'Samsung', kind: 'phone', names: ['Galaxy S25 Ultra', 'Galaxy S25', 'Galaxy S24 FE', 'Galaxy A56', 'Galaxy A36', 'Galaxy A26', 'Galaxy A16', 'Galaxy Z Flip7'], band: [180_000, 1_850_000], storages: ['128GB', '256GB'] },
  { brand: 'Xiaomi', kind: 'phone', names: ['Xiaomi 15', 'Redmi Note 14 Pro', 'Redmi Note 14', 'Redmi 15C', 'Poco X7'], band: [150_000, 950_000], storages: ['128GB', '256GB'] },
  { brand: 'Honor', kind: 'phone', names: ['Honor 400', 'Honor X9c', 'Honor X7c'], band: [200_000, 700_000], storages: ['256GB'] },
  { brand: 'Oppo', kind: 'phone', names: ['Reno 14', 'A5 Pro', 'A60'], band: [190_000, 650_000], storages: ['128GB', '256GB'] },
  { brand: 'Realme', kind: 'phone', names: ['Realme 15', 'C75', 'Note 60'], band: [130_000, 450_000], storages: ['128GB'] },
  { brand: 'Tecno', kind: 'phone', names: ['Camon 40', 'Spark 40', 'Pova 7'], band: [120_000, 380_000], storages: ['128GB', '256GB'] },
  { brand: 'Infinix', kind: 'phone', names: ['Note 50', 'Hot 60', 'Smart 10'], band: [100_000, 330_000], storages: ['128GB'] },
  { brand: 'Google', kind: 'phone', names: ['Pixel 10', 'Pixel 9a'], band: [650_000, 1_200_000], storages: ['128GB', '256GB'] },
  { brand: 'Apple', kind: 'tablet', names: ['iPad Air', 'iPad', 'iPad mini'], band: [500_000, 1_300_000], storages: ['128GB', '256GB'] },
  { brand: 'Samsung', kind: 'tablet', names: ['Galaxy Tab S10', 'Galaxy Tab A9+'], band: [250_000, 1_100_000], storages: ['128GB'] },
  { brand: 'Xiaomi', kind: 'tablet', names: ['Redmi Pad 2'], band: [220_000, 350_000], storages: ['128GB'] },
  { brand: 'Apple', kind: 'watch', names: ['Watch Series 11', 'Watch SE'], band: [350_000, 750_000], storages: [] },
  { brand: 'Samsung', kind: 'watch', names: ['Galaxy Watch8', 'Galaxy Fit3'], band: [90_000, 500_000], storages: [] },
  { brand: 'Huawei', kind: 'watch', names: ['Watch GT 5', 'Band 10'], band: [80_000, 400_000], storages: [] },
];

const COLOURS = ['ڕەش', 'سپی', 'شین', 'زیوی', 'زێڕین', 'سەوز', 'مۆر', 'خۆڵەمێشی'];
const ACCESSORIES: Array<[string, string, number]> = [
  ['case', 'بەرگی مۆبایل', 5_000], ['glass', 'شووشەی پارێزەر', 3_000], ['charger', 'شەحنکەری خێرا', 15_000],
  ['adapter', 'ئەداپتەر', 8_000], ['cable', 'وایەری شەحن', 4_000], ['audio', 'گوێگری بێ‌وایەر', 25_000],
  ['power', 'پاوەربانک', 30_000], ['other', 'هەڵگری ئۆتۆمبێل', 7_000],
];
const PARTS: Array<[string, string, number]> = [
  ['screen', 'شاشە', 60_000], ['battery', 'پاتری', 20_000], ['port', 'دەرگای شەحن', 8_000],
  ['camera', 'کامێرا', 30_000], ['board', 'بۆرد', 90_000], ['other', 'دوگمەی دەنگ', 5_000],
];
const QUALITIES = ['original', 'good', 'copy'];

/** Models: families walked round-robin until the catalogue is full. */
export const seedModels: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf, past } = ctx;
  const models: Rec[] = [];
  for (let n = 1; models.length < SCALE.models; n += 1) {
    const fam = FAMILIES[(n - 1) % FAMILIES.length];
    const name = fam.names[Math.floor((n - 1) / FAMILIES.length) % fam.names.length];
    const storage = fam.storages.length ? pick(fam.storages) : '';
    const price = round(int(fam.band[0], fam.band[1]), 5_000);
    const at = past(400);
    models.push({
      id: demoId('models', n), ...stampOf(staff.owner, at),
      kind: fam.kind, brand: fam.brand, name, storage, colour: pick(COLOURS), tac: '',
      cost: round(price * 0.86, 1_000), price, floor: round(price * 0.93, 1_000),
      warrantyMonths: fam.kind === 'watch' ? 6 : 12, proposedPrice: 0, photo: '',
    });
  }
  set.models = models;
};

/** Units: received from suppliers; a later part marks some used ones as trade-ins. */
export const seedUnits: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.units; n += 1) {
    const model = pick(set.models);
    const condition = rnd() < 0.78 ? 'new' : rnd() < 0.7 ? 'used' : 'refurb';
    const receivedAt = past(180);
    const price = condition === 'new' ? model.price : round(model.price * (0.6 + rnd() * 0.2), 5_000);
    set.units.push({
      id: demoId('units', n), ...stampOf(staff.stock, receivedAt),
      imei: demoImei(`35${String(int(100000, 999999))}${String(n).padStart(6, '0')}`),
      imei2: model.kind === 'phone' ? demoImei(`35${String(int(100000, 999999))}${String(n + 500000).padStart(6, '0')}`) : null,
      serial: '', modelId: model.id, modelName: `${model.brand} ${model.name}`, storage: model.storage, colour: model.colour,
      condition, grade: condition === 'new' ? 'A' : pick(['A', 'B', 'C']),
      batteryHealth: condition === 'new' ? null : int(78, 99),
      cost: round(price * 0.85, 1_000), price,
      status: 'stock', statusAt: receivedAt, statusRefId: null, statusRefNo: null, statusNote: '',
      receivedAt, receivedDay: day(receivedAt),
      soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
      source: 'supplier', sourceName: '', returnedCount: 0, imeiCheck: true, ownership: 'own', note: '', photo: '',
    });
  }
};

/** Items (accessories and parts) and their opening stock moves. */
export const seedItems: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.items; n += 1) {
    const part = rnd() < 0.35;
    const [category, word, base] = part ? pick(PARTS) : pick(ACCESSORIES);
    const forModel = part ? pick(set.models).name : '';
    const quality = pick(QUALITIES);
    const price = round(base * (quality === 'original' ? 1.6 : quality === 'good' ? 1.1 : 0.7) * (0.8 + rnd() * 0.5), 250);
    const cost = round(price * 0.6, 250);
    // A handful run low (the notifications a trainee reads); the rest sit above their reorder level.
    const reorder = part ? 3 : 10;
    const qty = n % 127 === 0 ? int(0, reorder) : int(reorder + 1, part ? 12 : 40);
    const at = past(200);
    const id = demoId('items', n);
    const name = part ? `${word} ${forModel}` : `${word} ${n}`;
    set.items.push({
      id, ...stampOf(staff.stock, at), kind: part ? 'part' : 'accessory', name, category,
      brand: part ? '' : pick(['', 'Anker', 'Baseus', 'Samsung', 'Apple']), quality,
      sku: part ? '' : `62${String(int(10_000_000, 99_999_999))}${String(n).padStart(3, '0')}`,
      forModel, qty, cost, costAt: at, price, floor: round(price * 0.85, 250), reorderAt: reorder, photo: '',
    });
    if (qty > 0) {
      set.stockMoves.push({
        id: demoId('stockMoves', set.stockMoves.length + 1), ...stampOf(staff.stock, at),
        itemId: id, name, qty, cost, reason: 'receive', refId: null, refNo: null, note: '',
      });
    }
  }
};
