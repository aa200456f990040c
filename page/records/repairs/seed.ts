/*
 * The bench's parts of the demo shop: the fixed-price services (early in the
 * shared sequence) and the repair jobs (later), in every state a job goes
 * through.
 */
import { DAY, demoId, demoImei, SCALE, SEED_NOW, type SeedStep } from '../../data/seed';

const SERVICES: Array<[string, number]> = [
  ['گواستنەوەی زانیاری', 5_000], ['دابەزاندنی بەرنامە', 3_000], ['ڕێکخستنی مۆبایل', 5_000],
  ['نوێکردنەوەی سیستەم', 10_000], ['پاککردنەوەی مۆبایل', 4_000], ['لکاندنی شووشە', 2_000],
];
const FAULTS = ['شاشە شکاوە', 'شەحن ناکات', 'پاتری زوو تەواو دەبێت', 'ئاو چووەتە ناوی', 'دەنگ نییە', 'کامێرا کار ناکات', 'خۆی دەکوژێتەوە'];
const STATES = ['received', 'diagnosed', 'waitingParts', 'working', 'ready', 'collected', 'collected', 'collected', 'refused', 'unrepairable'];

/** Services. */
export const seedServices: SeedStep = (ctx) => {
  const { set, staff, stampOf } = ctx;
  SERVICES.forEach(([name, price], i) => {
    set.services.push({ id: demoId('services', i + 1), ...stampOf(staff.owner, SEED_NOW - 400 * DAY), name, price, cost: 0 });
  });
};

/** Repair jobs: older ones mostly collected. */
export const seedRepairs: SeedStep = (ctx) => {
  const { set, rnd, int, pick, round, day, staff, stampOf, past } = ctx;
  for (let n = 1; n <= SCALE.repairs; n += 1) {
    const at = past(150);
    const customer = pick(set.customers);
    const model = pick(set.models);
    const state = at < SEED_NOW - 20 * DAY ? (rnd() < 0.85 ? 'collected' : pick(STATES)) : pick(STATES);
    const estimate = round(int(10_000, 150_000), 1_000);
    const labour = round(estimate * 0.4, 1_000);
    const done = state === 'collected';
    const stateAt = Math.min(SEED_NOW - 60_000, at + int(0, 6) * DAY);
    set.repairs.push({
      id: demoId('repairs', n), ...stampOf(staff.technician, at), no: `J-${500 + n}`,
      state, stateAt, stateNote: '', readyAt: state === 'ready' || done ? stateAt : null,
      imei: demoImei(`35${String(int(10_000_000, 99_999_999))}${String(n).padStart(4, '0')}`), unitId: null, modelId: model.id,
      deviceName: `${model.brand} ${model.name}`,
      customerId: customer.id, customerName: customer.name, customerPhone: customer.phone,
      fault: pick(FAULTS), diagnosis: '',
      checks: { powers: rnd() < 0.8, screen: rnd() < 0.6, back: rnd() < 0.8, water: rnd() < 0.1, opened: rnd() < 0.2, sim: rnd() < 0.5, case: rnd() < 0.4 },
      passcode: '', estimate, labour, final: done ? estimate : null, discount: 0, parts: [],
      technicianId: staff.technician.id, technicianName: staff.technician.name,
      // An open job's promise was moved on when it slipped; a few have slipped past it again.
      promisedAt: state !== 'collected' && at + 2 * DAY < SEED_NOW && n % 20 !== 0 ? Math.max(at + 2 * DAY, SEED_NOW + int(1, 4) * DAY) : at + 2 * DAY,
      warrantyDays: 30, reopenedFrom: null,
      collectedAt: done ? stateAt : null, collectedDay: done ? day(stateAt) : null, approvalId: null,
    });
  }
};
