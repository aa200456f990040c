/*
 * The seed set. "demo" builds a believable phone shop from a fixed
 * pseudo-random sequence around a fixed "now", so every demo shop is the
 * same shop (the business days follow the till's local time zone). Any
 * other mode gives empty collections.
 *
 * Demo ids are fixed-width (prefix, hyphen, zero-padded counter) and demo
 * document numbers start low, so numbers handed out later by nextSeq simply
 * continue after them.
 */
import type { Rec, SeedUser } from './adapter';
import { createClock } from './clock';
import { ID_PREFIX, type CollectionName } from './collections';
import { memoryStorage } from './storage';

export const SEED_COLLECTIONS = [
  'models', 'units', 'items', 'services', 'customers', 'companies', 'invoices', 'returns',
  'purchases', 'tradeins', 'repairs', 'warranties', 'instalments', 'instalmentPays', 'costs',
  'money', 'bank', 'drawerCloses', 'shifts', 'stockMoves',
] as const;

export type SeedCollection = (typeof SEED_COLLECTIONS)[number];
export type SeedSet = { schemaVersion: 1; mode: string; generatedAt: number } & Record<SeedCollection, Rec[]>;

/**
 * What one module's part of the demo shop works with: the set being filled,
 * the one pseudo-random sequence every step shares (in order), and the
 * helpers every step uses for dates, stamps and amounts.
 */
export interface SeedContext {
  set: SeedSet;
  /** The shared sequence: a step that draws more or fewer numbers changes every later step's records. */
  rnd: () => number;
  int: (lo: number, hi: number) => number;
  pick: <T>(list: readonly T[]) => T;
  /** Rounds an amount to a step of whole dinars (250 unless given). */
  round: (v: number, step?: number) => number;
  /** The business day of a time, in the till's zone. */
  day: (t: number) => string;
  staff: Record<'owner' | 'cashier' | 'technician' | 'stock', { id: string; name: string }>;
  stampOf: (who: { id: string; name: string }, at: number) => Rec;
  /** A time up to `maxDays` before the seed's "now", to the minute. */
  past: (maxDays: number) => number;
  /** Working lists one step leaves for a later one (units taken in used, units sold). */
  scratch: Map<string, unknown>;
}

/** One module's part of the demo shop. */
export type SeedStep = (ctx: SeedContext) => void;

/** 17 September 2026, 10:00 UTC. */
export const SEED_NOW = Date.UTC(2026, 8, 17, 10, 0, 0);
export const SEED_NUMBER = 20260917;

export const SCALE = {
  models: 140, units: 900, items: 380, customers: 450, companies: 18, repairs: 260,
  purchases: 90, costs: 220, returns: 45, money: 160, tradeins: 70, services: 6,
} as const;

/** Mulberry32: a small, fast 32-bit generator; the same seed gives the same sequence. */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DAY = 86_400_000;
const WALK_IN = 'فرۆشتنی ڕاستەوخۆ';

const WIDTH5 = new Set<CollectionName>(['units', 'invoices', 'repairs', 'warranties']);
const WIDTH3 = new Set<CollectionName>(['companies', 'services']);

const categoryOf = ([category, categoryName]: readonly [string, string]) => ({ category, categoryName });

export function demoId(collection: CollectionName, n: number): string {
  const width = WIDTH5.has(collection) ? 5 : WIDTH3.has(collection) ? 3 : 4;
  return `${ID_PREFIX[collection]}-${String(n).padStart(width, '0')}`;
}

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
const FIRST = ['ئارام', 'ئاسۆ', 'بەختیار', 'دلێر', 'هێمن', 'کاروان', 'ڕێبوار', 'سەردار', 'شاخەوان', 'زانا', 'ژیلا', 'ئاوات', 'شیلان', 'نازدار', 'ڤیان', 'هاوژین', 'سۆزان', 'گۆران', 'لاوین', 'بڕیار', 'پەخشان', 'دیلان', 'چنار', 'هەڵمەت'];
const LAST = ['ئەحمەد', 'محەمەد', 'عومەر', 'کەریم', 'حەسەن', 'عەلی', 'ڕەشید', 'قادر', 'جەلال', 'سەعید', 'مەحموود', 'فەرەج'];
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
const SERVICES: Array<[string, number]> = [
  ['گواستنەوەی زانیاری', 5_000], ['دابەزاندنی بەرنامە', 3_000], ['ڕێکخستنی مۆبایل', 5_000],
  ['نوێکردنەوەی سیستەم', 10_000], ['پاککردنەوەی مۆبایل', 4_000], ['لکاندنی شووشە', 2_000],
];
/** Expense categories of the demo: the category key and the name written on the record. */
const COST_CATEGORIES: ReadonlyArray<readonly [string, string]> = [
  ['rent', 'کرێ'], ['power', 'کارەبا'], ['other', 'ئینتەرنێت'], ['salary', 'مووچە'], ['other', 'پاککردنەوە'],
  ['transport', 'گواستنەوە'], ['tools', 'چاک‌کردنەوەی دوکان'],
];
const FAULTS = ['شاشە شکاوە', 'شەحن ناکات', 'پاتری زوو تەواو دەبێت', 'ئاو چووەتە ناوی', 'دەنگ نییە', 'کامێرا کار ناکات', 'خۆی دەکوژێتەوە'];
const RETURN_REASONS = ['کاڵای خراپ', 'گۆڕینی بیروڕا', 'ڕەنگی هەڵە', 'کێشەی پاتری'];
const COMPANY_WORDS = ['کۆمپانیای', 'نووسینگەی', 'بازرگانی'];
const COMPANY_NAMES = ['ئاسیا', 'کوردستان', 'هەولێر', 'نەورۆز', 'زاگرۆس', 'دیجلە', 'سلێمانی', 'ئامێدی', 'ڕۆژ'];

const DEMO_STAFF: Record<'owner' | 'cashier' | 'technician' | 'stock', { id: string; name: string }> = {
  owner: { id: 'user-owner', name: 'خاوەنی دوکان' },
  cashier: { id: 'user-cashier', name: 'کاشێر' },
  technician: { id: 'user-tech', name: 'تەکنیکار' },
  stock: { id: 'user-stock', name: 'کۆگادار' },
};

/** Picks the demo user for a role from the users given, else the built-in one. */
function staffFor(users: SeedUser[] | undefined) {
  const find = (...keys: string[]) => users?.find((u) => keys.includes(u.preset ?? '') || keys.includes(u.role ?? ''));
  const pick = (role: keyof typeof DEMO_STAFF, ...keys: string[]) => {
    const u = find(...keys) ?? (role === 'owner' ? undefined : find('owner'));
    return u ? { id: u.id, name: u.name } : DEMO_STAFF[role];
  };
  return {
    owner: pick('owner', 'owner'),
    cashier: pick('cashier', 'cashier', 'manager'),
    technician: pick('technician', 'technician'),
    stock: pick('stock', 'stock', 'stockClerk'),
  };
}

function imeiWithCheck(body14: string): string {
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    let d = body14.charCodeAt(i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return body14 + String((10 - (sum % 10)) % 10);
}

function emptySet(mode: string): SeedSet {
  const set = { schemaVersion: 1, mode, generatedAt: SEED_NOW } as SeedSet;
  for (const c of SEED_COLLECTIONS) set[c] = [];
  return set;
}

/** The companies the shop buys from. */
const supplyCompanies: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.companies; n += 1) {
    const at = past(400);
    set.companies.push({
      id: demoId('companies', n), ...stampOf(staff.owner, at),
      name: `${pick(COMPANY_WORDS)} ${COMPANY_NAMES[(n - 1) % COMPANY_NAMES.length]} ${n}`,
      phone: `0750${String(int(1_000_000, 9_999_999))}`, owing: 0, owed: 0, note: '',
    });
  }
};

/** Models: families walked round-robin until the catalogue is full. */
const catalogueModels: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf, past, scratch } = ctx;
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
  scratch.set('models', models);
};

/** Customers. */
const customersPeople: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.customers; n += 1) {
    const at = past(360);
    set.customers.push({
      id: demoId('customers', n), ...stampOf(staff.cashier, at),
      name: `${pick(FIRST)} ${pick(LAST)}`, phone: `07${pick(['50', '51', '70', '71', '72'])}${String(int(1_000_000, 9_999_999))}`,
      debt: 0, invoices: 0, lastAt: at, note: '',
    });
  }
};

/** Units: received from suppliers or (used ones) through trade-ins. */
const catalogueUnits: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf, past, scratch } = ctx;
  const models = scratch.get('models') as Rec[];
  const usedUnits: Rec[] = [];
  for (let n = 1; n <= SCALE.units; n += 1) {
    const model = pick(models);
    const condition = rnd() < 0.78 ? 'new' : rnd() < 0.7 ? 'used' : 'refurb';
    const receivedAt = past(180);
    const price = condition === 'new' ? model.price : round(model.price * (0.6 + rnd() * 0.2), 5_000);
    const unit: Rec = {
      id: demoId('units', n), ...stampOf(staff.stock, receivedAt),
      imei: imeiWithCheck(`35${String(int(100000, 999999))}${String(n).padStart(6, '0')}`),
      imei2: model.kind === 'phone' ? imeiWithCheck(`35${String(int(100000, 999999))}${String(n + 500000).padStart(6, '0')}`) : null,
      serial: '', modelId: model.id, modelName: `${model.brand} ${model.name}`, storage: model.storage, colour: model.colour,
      condition, grade: condition === 'new' ? 'A' : pick(['A', 'B', 'C']),
      batteryHealth: condition === 'new' ? null : int(78, 99),
      cost: round(price * 0.85, 1_000), price,
      status: 'stock', statusAt: receivedAt, statusRefId: null, statusRefNo: null, statusNote: '',
      receivedAt, receivedDay: day(receivedAt),
      soldInvoiceId: null, soldNo: null, soldAt: null, soldDay: null, customerId: null,
      source: 'supplier', sourceName: '', returnedCount: 0, imeiCheck: true, ownership: 'own', note: '', photo: '',
    };
    if (condition !== 'new') usedUnits.push(unit);
    set.units.push(unit);
  }
  scratch.set('usedUnits', usedUnits);
};

/** Trade-ins: used units bought from customers. */
const buyingTradeIns: SeedStep = (ctx) => {
  const { set, pick, round, staff, stampOf, scratch } = ctx;
  const usedUnits = scratch.get('usedUnits') as Rec[];
  const tradeCount = Math.min(SCALE.tradeins, usedUnits.length);
  for (let n = 1; n <= tradeCount; n += 1) {
    const unit = usedUnits[n - 1];
    const seller = pick(set.customers);
    const paid = round(Number(unit.cost), 5_000);
    unit.source = 'tradein';
    unit.sourceName = seller.name;
    set.tradeins.push({
      id: demoId('tradeins', n), ...stampOf(staff.cashier, unit.receivedAt), no: `X-${200 + n}`,
      customerId: seller.id, customerName: seller.name, customerPhone: seller.phone,
      unitId: unit.id, imei: unit.imei, deviceName: unit.modelName, batteryHealth: unit.batteryHealth,
      paid, resale: unit.price, method: 'cash', note: '',
    });
  }
};

/** Services. */
const repairServices: SeedStep = (ctx) => {
  const { set, staff, stampOf } = ctx;
  SERVICES.forEach(([name, price], i) => {
    set.services.push({ id: demoId('services', i + 1), ...stampOf(staff.owner, SEED_NOW - 400 * DAY), name, price, cost: 0 });
  });
};

/** Items and their opening stock moves. */
const catalogueItems: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past, scratch } = ctx;
  const models = scratch.get('models') as Rec[];
  for (let n = 1; n <= SCALE.items; n += 1) {
    const part = rnd() < 0.35;
    const [category, word, base] = part ? pick(PARTS) : pick(ACCESSORIES);
    const forModel = part ? pick(models).name : '';
    const quality = pick(QUALITIES);
    const price = round(base * (quality === 'original' ? 1.6 : quality === 'good' ? 1.1 : 0.7) * (0.8 + rnd() * 0.5), 250);
    const cost = round(price * 0.6, 250);
    const qty = int(0, part ? 8 : 40);
    const at = past(200);
    const id = demoId('items', n);
    const name = part ? `${word} ${forModel}` : `${word} ${n}`;
    set.items.push({
      id, ...stampOf(staff.stock, at), kind: part ? 'part' : 'accessory', name, category,
      brand: part ? '' : pick(['', 'Anker', 'Baseus', 'Samsung', 'Apple']), quality,
      sku: part ? '' : `62${String(int(10_000_000, 99_999_999))}${String(n).padStart(3, '0')}`,
      forModel, qty, cost, costAt: at, price, floor: round(price * 0.85, 250), reorderAt: part ? 3 : 10, photo: '',
    });
    if (qty > 0) {
      set.stockMoves.push({
        id: demoId('stockMoves', set.stockMoves.length + 1), ...stampOf(staff.stock, at),
        itemId: id, name, qty, cost, reason: 'receive', refId: null, refNo: null, note: '',
      });
    }
  }
};

/** Sales: about half of the units are sold, one invoice per unit, with warranties and instalment plans. */
const sales: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf, scratch } = ctx;
  const models = scratch.get('models') as Rec[];
  const customersById = new Map(set.customers.map((c) => [c.id, c]));
  let invoiceNo = 1000;
  const sold: Rec[] = [];
  for (const unit of set.units) {
    if (rnd() >= 0.5) continue;
    const at = Math.min(SEED_NOW - 60_000, Number(unit.receivedAt) + int(1, 40) * DAY + int(0, 600) * 60_000);
    if (at <= Number(unit.receivedAt)) continue;
    invoiceNo += 1;
    const walkIn = rnd() < 0.35;
    const customer = walkIn ? null : pick(set.customers);
    const mode = walkIn || rnd() < 0.85 ? 'cash' : rnd() < 0.6 ? 'credit' : 'instalment';
    const total = Number(unit.price);
    const paid = mode === 'cash' ? total : round(total * (mode === 'credit' ? 0.5 : 0.3), 250);
    const id = demoId('invoices', set.invoices.length + 1);
    const model = models.find((m) => m.id === unit.modelId)!;
    const invoice: Rec = {
      id, ...stampOf(staff.cashier, at), no: `S${invoiceNo}`,
      customerId: customer?.id ?? null, customerName: customer?.name ?? WALK_IN, customerPhone: customer?.phone ?? '',
      items: 1,
      lines: [{
        kind: 'unit', refId: unit.id, name: `${unit.modelName}${unit.storage ? ' ' + unit.storage : ''}`, qty: 1,
        price: total, surcharge: 0, total, cost: unit.cost, imei: unit.imei, quality: null,
        warrantyMonths: unit.condition === 'new' ? model.warrantyMonths : 0,
      }],
      subtotal: total, surcharge: 0, rounding: 0, discount: { pct: 0, amount: 0, applied: 0 },
      total, paid, tendered: mode === 'cash' ? total : paid, change: 0,
      mode, state: mode === 'cash' ? 'paid' : mode, note: '', tabId: null, openedBy: staff.cashier.id, openedShiftId: null,
      approval: null, approvals: [], flags: [],
      currency: 'IQD', rate: 1, rateAt: 0,
      tenders: paid > 0 ? [{ method: 'cash', amount: paid, currency: 'IQD', rate: 1, ref: null }] : [],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    };
    set.invoices.push(invoice);
    Object.assign(unit, {
      status: 'sold', statusAt: at, statusRefId: id, statusRefNo: invoice.no,
      soldInvoiceId: id, soldNo: invoice.no, soldAt: at, soldDay: day(at), customerId: customer?.id ?? null,
    });
    sold.push(unit);
    if (customer) {
      const c = customersById.get(customer.id)!;
      c.invoices = Number(c.invoices) + 1;
      c.lastAt = Math.max(Number(c.lastAt), at);
      c.debt = Number(c.debt) + (total - paid);
    }
    if (unit.condition === 'new' && model.warrantyMonths > 0) {
      const endsAt = at + model.warrantyMonths * 30 * DAY;
      set.warranties.push({
        id: demoId('warranties', set.warranties.length + 1), ...stampOf(staff.cashier, at),
        kind: 'sale', invoiceId: id, invoiceNo: invoice.no, unitId: unit.id, imei: unit.imei, deviceName: unit.modelName,
        customerId: invoice.customerId, customerName: invoice.customerName, customerPhone: invoice.customerPhone,
        months: model.warrantyMonths, startAt: at, endsAt, state: 'active', claims: [],
      });
    }
    if (mode === 'instalment' && customer) {
      const months = pick([3, 6, 10, 12]);
      const financed = total - paid;
      const plan = {
        id: demoId('instalments', set.instalments.length + 1), ...stampOf(staff.cashier, at),
        no: `Q-${100 + set.instalments.length + 1}`, invoiceId: id, invoiceNo: invoice.no,
        customerId: customer.id, customerName: customer.name, customerPhone: customer.phone,
        unitId: unit.id, imei: unit.imei, deviceName: unit.modelName,
        total, down: paid, financed, markup: 0, markupKind: '', markupValue: 0, months,
        firstDueAt: at + 30 * DAY,
        schedule: Array.from({ length: months }, (_, i) => ({
          n: i + 1, dueAt: at + (i + 1) * 30 * DAY,
          amount: i < months - 1 ? Math.floor(financed / months) : financed - Math.floor(financed / months) * (months - 1),
        })),
      };
      set.instalments.push(plan);
      for (const due of plan.schedule) {
        if (due.dueAt > SEED_NOW || rnd() < 0.2) break;
        const payAt = due.dueAt + int(0, 5) * DAY;
        if (payAt > SEED_NOW) break;
        set.instalmentPays.push({
          id: demoId('instalmentPays', set.instalmentPays.length + 1), ...stampOf(staff.cashier, payAt),
          planId: plan.id, customerId: customer.id, customerName: customer.name, amount: due.amount, method: 'cash', note: '',
        });
        const c = customersById.get(customer.id)!;
        c.debt = Number(c.debt) - due.amount;
      }
    }
  }
  scratch.set('sold', sold);
};

/** Returns of sold units, back to stock. */
const returns: SeedStep = (ctx) => {
  const { set, int, pick, staff, stampOf, scratch } = ctx;
  const sold = scratch.get('sold') as Rec[];
  const invoicesById = new Map(set.invoices.map((i) => [i.id, i]));
  const returnable = sold.filter(
    (u) => Number(u.soldAt) < SEED_NOW - 2 * DAY && invoicesById.get(u.soldInvoiceId)?.mode === 'cash',
  );
  for (let n = 1; n <= Math.min(SCALE.returns, returnable.length); n += 1) {
    const unit = returnable[Math.floor((n - 1) * (returnable.length / SCALE.returns))];
    const invoice = invoicesById.get(unit.soldInvoiceId)!;
    const at = Math.min(SEED_NOW - 60_000, Number(unit.soldAt) + int(1, 5) * DAY);
    const amount = Number(invoice.total);
    set.returns.push({
      id: demoId('returns', set.returns.length + 1), ...stampOf(staff.cashier, at), no: `R-${100 + set.returns.length + 1}`,
      invoiceId: invoice.id, invoiceNo: invoice.no, customerId: invoice.customerId, customerName: invoice.customerName,
      lines: [{ kind: 'unit', refId: unit.id, name: invoice.lines[0].name, qty: 1, price: amount, total: amount }],
      amount, cashAmount: amount, debtAmount: 0, reason: pick(RETURN_REASONS), restock: true,
      currency: 'IQD', rate: 1, rateAt: 0, tenders: [{ method: 'cash', amount, currency: 'IQD', rate: 1, ref: null }],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    });
    Object.assign(unit, { status: 'stock', statusAt: at, statusRefId: invoice.id, returnedCount: 1 });
  }
};

/** Repair jobs. */
const repairs: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf, past, scratch } = ctx;
  const models = scratch.get('models') as Rec[];
  const STATES = ['received', 'diagnosed', 'waitingParts', 'working', 'ready', 'collected', 'collected', 'collected', 'refused', 'unrepairable'];
  for (let n = 1; n <= SCALE.repairs; n += 1) {
    const at = past(150);
    const customer = pick(set.customers);
    const model = pick(models);
    const state = at < SEED_NOW - 20 * DAY ? (rnd() < 0.85 ? 'collected' : pick(STATES)) : pick(STATES);
    const estimate = round(int(10_000, 150_000), 1_000);
    const labour = round(estimate * 0.4, 1_000);
    const done = state === 'collected';
    const stateAt = Math.min(SEED_NOW - 60_000, at + int(0, 6) * DAY);
    set.repairs.push({
      id: demoId('repairs', n), ...stampOf(staff.technician, at), no: `J-${500 + n}`,
      state, stateAt, stateNote: '', readyAt: state === 'ready' || done ? stateAt : null,
      imei: imeiWithCheck(`35${String(int(10_000_000, 99_999_999))}${String(n).padStart(4, '0')}`), unitId: null, modelId: model.id,
      deviceName: `${model.brand} ${model.name}`,
      customerId: customer.id, customerName: customer.name, customerPhone: customer.phone,
      fault: pick(FAULTS), diagnosis: '',
      checks: { powers: rnd() < 0.8, screen: rnd() < 0.6, back: rnd() < 0.8, water: rnd() < 0.1, opened: rnd() < 0.2, sim: rnd() < 0.5, case: rnd() < 0.4 },
      passcode: '', estimate, labour, final: done ? estimate : null, discount: 0, parts: [],
      technicianId: staff.technician.id, technicianName: staff.technician.name,
      promisedAt: at + 2 * DAY, warrantyDays: 30, reopenedFrom: null,
      collectedAt: done ? stateAt : null, collectedDay: done ? day(stateAt) : null, approvalId: null,
    });
  }
};

/** Purchases from the companies. */
const buyingPurchases: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past, scratch } = ctx;
  const models = scratch.get('models') as Rec[];
  for (let n = 1; n <= SCALE.purchases; n += 1) {
    const at = past(180);
    const company = pick(set.companies);
    const count = int(1, 12);
    const unitCost = round(int(80_000, 900_000), 1_000);
    const total = unitCost * count;
    const paid = rnd() < 0.7 ? total : round(total * 0.5, 1_000);
    set.purchases.push({
      id: demoId('purchases', n), ...stampOf(staff.stock, at), no: `B${300 + n}`,
      companyId: company.id, companyName: company.name, items: count,
      lines: [{ kind: 'unit', name: pick(models).name, qty: count, cost: unitCost, total }],
      total, paid, remaining: total - paid, note: '',
      currency: 'IQD', rate: 1, rateAt: 0,
      tenders: paid > 0 ? [{ method: 'cash', amount: paid, currency: 'IQD', rate: 1, ref: null }] : [],
      tax: { class: 'none', rate: 0, amount: 0, inclusive: true },
    });
    company.owing = Number(company.owing) + (total - paid);
  }
};

/** Expenses, money movements and cash-box transfers. */
const money: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.costs; n += 1) {
    const at = past(180);
    set.costs.push({
      id: demoId('costs', n), ...stampOf(staff.owner, at), ...categoryOf(pick(COST_CATEGORIES)),
      amount: round(int(5_000, 400_000), 1_000), note: '', fromDrawer: true, currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
  const debtors = set.customers.filter((c) => Number(c.debt) > 0);
  for (let n = 1; n <= SCALE.money; n += 1) {
    const at = past(180);
    const fromDebtor = debtors.length > 0 && rnd() < 0.6;
    const c = fromDebtor ? pick(debtors) : null;
    const amount = round(int(10_000, 250_000), 1_000);
    set.money.push({
      id: demoId('money', n), ...stampOf(staff.cashier, at), dir: c ? 'in' : pick(['in', 'out']), amount,
      customerId: c?.id ?? null, customerName: c?.name ?? '', note: '', currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
  for (let n = 1; n <= 40; n += 1) {
    const at = past(180);
    set.bank.push({
      id: demoId('bank', n), ...stampOf(staff.owner, at), dir: pick(['in', 'out']),
      amount: round(int(100_000, 3_000_000), 50_000), note: '', currency: 'IQD', rate: 1, rateAt: 0,
    });
  }
};

/** Closed shifts for the last 60 business days, each with its drawer close. */
const drawer: SeedStep = (ctx) => {
  const { set, int, pick, round, staff, stampOf } = ctx;
  for (let n = 1; n <= 60; n += 1) {
    const openedAt = SEED_NOW - (61 - n) * DAY - 2 * 3_600_000;
    const closedAt = openedAt + 11 * 3_600_000;
    const float = 250_000;
    const expected = float + round(int(200_000, 4_000_000), 250);
    const variance = pick([0, 0, 0, 0, -250, 250, -1_000]);
    const shiftId = demoId('shifts', n);
    set.shifts.push({
      id: shiftId, ...stampOf(staff.cashier, openedAt), shiftId, state: 'closed', openedAt, closedAt,
      openedBy: staff.cashier.id, openedByName: staff.cashier.name, float, expected, counted: expected + variance, variance,
    });
    set.drawerCloses.push({
      id: demoId('drawerCloses', n), ...stampOf(staff.cashier, closedAt), shiftId, openedAt, closedAt, float,
      expected, counted: expected + variance, diff: variance, variance, opens: int(0, 3), movements: int(10, 80),
      unreconciled: 0, note: '',
    });
  }
};

/** Customers' running figures are whole dinars, never below zero. */
const customersFigures: SeedStep = (ctx) => {
  const { set } = ctx;
  for (const c of set.customers) c.debt = Math.max(0, Math.round(Number(c.debt)));
};

/**
 * The demo shop's parts, one per module that owns the records, in the order
 * they have always run: every part draws from the one shared sequence, so
 * this order is part of what the demo shop is (a test holds its digest).
 */
export const DEMO_STEPS: ReadonlyArray<readonly [string, SeedStep]> = [
  ['supplyCompanies', supplyCompanies],
  ['catalogueModels', catalogueModels],
  ['customersPeople', customersPeople],
  ['catalogueUnits', catalogueUnits],
  ['buyingTradeIns', buyingTradeIns],
  ['repairServices', repairServices],
  ['catalogueItems', catalogueItems],
  ['sales', sales],
  ['returns', returns],
  ['repairs', repairs],
  ['buyingPurchases', buyingPurchases],
  ['money', money],
  ['drawer', drawer],
  ['customersFigures', customersFigures],
];

export function makeSeed(mode: string, users?: SeedUser[]): SeedSet {
  const set = emptySet(mode);
  if (mode !== 'demo') return set;

  const rnd = mulberry32(SEED_NUMBER);
  const int = (lo: number, hi: number) => lo + Math.floor(rnd() * (hi - lo + 1));
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(rnd() * list.length)];
  const round = (v: number, step = 250) => Math.round(v / step) * step;
  // The business day in the till's own time zone, with the default start hour.
  const day = createClock({ wall: () => SEED_NOW, storage: memoryStorage }).businessDay;
  const staff = staffFor(users);
  const stampOf = (who: { id: string; name: string }, at: number) => ({
    userId: who.id, userName: who.name, shiftId: null, siteId: 'site-1', at, createdAt: at, day: day(at),
  });
  const past = (maxDays: number) => SEED_NOW - int(0, maxDays * 24 * 60) * 60_000;
  const ctx: SeedContext = { set, rnd, int, pick, round, day, staff, stampOf, past, scratch: new Map() };
  for (const [, step] of DEMO_STEPS) step(ctx);
  return set;
}
