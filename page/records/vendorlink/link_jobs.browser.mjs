// An owner without a PIN claims one with the vendor's one-time code while the
// link is on. The shell is a fake bound as window.vorn: its first status is
// held back until the test releases it, so the claim card is seen switching
// from the offline path to the code path when the status arrives. The same
// page carries out the status's remote edits: a shop setting is replaced, a
// key of the till's own is refused. Screenshots of the code step in both
// languages at 1024x768.
import { createHash } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check } from '../../tests/browser/harness.mjs';

const SHOTS = process.env.KESTROVA_SHOTS || join(tmpdir(), 'kestrova-vendorlink-shots');
const START = Date.UTC(2026, 8, 17, 7, 0);
const GOOD_CODE = 'ABCD-1234';

function users() {
  const base = {
    role: 'owner', preset: null, typeId: null, pages: [], perms: {}, limits: {}, readOnly: false, adapter: null,
    expiresHours: null, expiresAt: null, disabled: false, pinFails: 0, pinLastFailAt: 0, createdAt: START,
    updatedAt: START, permsVersion: 1,
  };
  return [
    { ...base, id: 'u-o1', name: 'ئازاد', pinSalt: 's1', pinHash: createHash('sha256').update('vorn:s1:135790').digest('hex'), pinSetAt: START },
    { ...base, id: 'u-new', name: 'شیلان', pinSalt: null, pinHash: null },
  ];
}

/** The fake shell: an enrolled link whose first status waits for `window.__releaseStatus()` when asked to. */
function bindShell({ holdStatus, goodCode, commands = [] }) {
  const status = {
    bridge: true, off: false, enrolled: true, configError: '', server: 'https://vendor.test', appVersion: '1.0.3',
    deviceName: 'PC', store: { id: 's1', name: 'Shop' }, title: '', message: '', notice: null, update: null,
    contact: null, serverTime: 0, checking: false, commands, wipedAt: 0,
    sync: { pending: 0, offline: false, stopped: false, lastPushAt: 0, dropped: 0 },
  };
  let release = () => {};
  const first = holdStatus ? new Promise((r) => { release = () => r(status); }) : Promise.resolve(status);
  let reads = 0;
  const kv = new Map();
  window.__kv = kv;
  window.__codes = [];
  window.__acks = [];
  window.__releaseStatus = () => release();
  window.vorn = {
    controlStatus: () => (reads++ === 0 ? first : Promise.resolve(status)),
    controlOn: () => () => {},
    controlPinSetup: async (code) => {
      window.__codes.push(code);
      return code === goodCode ? { ok: true } : { ok: false, error: 'bad_code' };
    },
    // The shell's key-value store, which the page keeps its own data in when bound.
    dataRead: async (k) => (kv.has(k) ? JSON.parse(kv.get(k)) : null),
    dataWrite: async (k, v) => { kv.set(k, JSON.stringify(v)); return true; },
    dataKeys: async () => [...kv.keys()],
    dataDel: async (k) => { kv.delete(k); return true; },
    controlAck: async (id, ok, error) => { window.__acks.push([id, ok, error]); return { ok: true }; },
    controlEdit: async (id) => (commands.some((c) => c.id === id) ? { ok: true } : { ok: false, error: 'unknown' }),
    controlJournal: async () => ({ ok: true }),
  };
}

async function openClaim(ctx, lang, holdStatus, commands = []) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
    }
  }, [JSON.stringify(users()), lang]);
  await page.addInitScript(bindShell, { holdStatus, goodCode: GOOD_CODE, commands });
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-new"]', { timeout: 20000 });
  return page;
}

async function typeDigits(page, digits) {
  for (const d of digits) await page.keyboard.press(d);
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/** The code step fits the screen: nothing the owner must read or press is below the fold. */
async function checkFits(page) {
  const box = await page.evaluate(() => {
    const r = (s) => document.querySelector(s)?.getBoundingClientRect();
    const input = r('[data-testid="owner-code"]');
    const button = r('[data-testid="claim"] button[type="submit"]');
    return { input: input && { bottom: input.bottom, h: input.height }, button: button && { bottom: button.bottom, h: button.height }, vh: innerHeight };
  });
  check(box.input && box.button, 'code step not drawn');
  check(box.button.bottom <= box.vh && box.input.bottom <= box.vh, `code step below the fold: ${JSON.stringify(box)}`);
  check(box.button.h >= 44 && box.input.h >= 44, `controls under 44 px: ${JSON.stringify(box)}`);
}

export const tests = [
  {
    name: 'a claim opened before the first status switches to the owner code, refuses a bad one and takes a good one',
    async run(ctx) {
      const page = await openClaim(ctx, 'ku', true);
      // Offline as far as the page knows yet: another owner must approve.
      await page.waitForSelector('[data-testid="approver-pad"]', { timeout: 5000 });
      await page.evaluate(() => window.__releaseStatus());
      await page.waitForSelector('[data-testid="owner-code"]', { timeout: 5000 });
      await checkFits(page);
      // With the link on, the settings were copied to the shell once, PIN hashes left out.
      await page.waitForFunction(() => window.__kv.has('ls:vorn-users'), null, { timeout: 5000 });
      const copied = await page.evaluate(() => window.__kv.get('ls:vorn-users'));
      check(copied.includes('u-new') && !/pinHash|pinSalt/.test(copied), `settings copy ${copied}`);

      await page.fill('[data-testid="owner-code"]', 'abcd-9999');
      await page.click('[data-testid="claim"] button[type="submit"]');
      const bad = await page.textContent('[data-testid="claim"] [role="alert"]', { timeout: 5000 });
      check(/[\u0600-\u06FF]/.test(bad ?? ''), `no refusal shown: ${bad}`);
      await shot(page, 'owner-code-ku');

      // Pasted with a space before it, then typed on past its end: the field keeps the code.
      await page.fill('[data-testid="owner-code"]', ' ' + GOOD_CODE.toLowerCase());
      await page.press('[data-testid="owner-code"]', 'End');
      await page.keyboard.type('77');
      const shown = await page.inputValue('[data-testid="owner-code"]');
      check(shown === GOOD_CODE, `code field shows ${shown}`);
      await page.click('[data-testid="claim"] button[type="submit"]');
      await page.waitForSelector('[data-testid="new-pin-pad"]', { timeout: 5000 });
      await typeDigits(page, '246810');
      await page.waitForSelector('[data-testid="new-pin-again-pad"]');
      await typeDigits(page, '246810');
      await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 5000 });
      const after = await page.evaluate(() => ({
        codes: window.__codes,
        user: JSON.parse(localStorage.getItem('vorn-users')).find((u) => u.id === 'u-new'),
      }));
      check(JSON.stringify(after.codes) === JSON.stringify(['ABCD-9999', GOOD_CODE]), `codes sent ${JSON.stringify(after.codes)}`);
      check(/^[0-9a-f]{64}$/.test(after.user.pinHash), `claimed account ${JSON.stringify(after.user)}`);
    },
  },
  {
    name: 'the code step in Arabic, right to left, within 1024x768; remote edits of settings carried out meanwhile',
    async run(ctx) {
      const settings = { businessDayStartHour: 5, seedMode: 'empty' };
      const page = await openClaim(ctx, 'ar', false, [
        { id: 'e1', kind: 'edit', coll: 'kv', recordId: 'ls:vorn-settings', doc: settings },
        { id: 'e2', kind: 'edit', coll: 'kv', recordId: 'ls:vorn-device-id', doc: 'planted' },
      ]);
      await page.waitForFunction(() => window.__acks.length === 2, null, { timeout: 8000 });
      const edits = await page.evaluate(() => ({
        acks: window.__acks,
        settings: JSON.parse(localStorage.getItem('vorn-settings')),
        device: localStorage.getItem('vorn-device-id'),
      }));
      check(JSON.stringify(edits.acks) === JSON.stringify([['e1', true, ''], ['e2', false, 'refused']]), `acks ${JSON.stringify(edits.acks)}`);
      check(JSON.stringify(edits.settings) === JSON.stringify(settings), `settings ${JSON.stringify(edits.settings)}`);
      check(edits.device !== 'planted', 'the device id was replaced by a remote edit');

      await page.waitForSelector('[data-testid="owner-code"]', { timeout: 5000 });
      await checkFits(page);
      const dir = await page.evaluate(() => getComputedStyle(document.querySelector('[data-testid="claim"]')).direction);
      check(dir === 'rtl', `direction ${dir}`);
      await page.fill('[data-testid="owner-code"]', 'zzzz-0000');
      await page.click('[data-testid="claim"] button[type="submit"]');
      await page.waitForSelector('[data-testid="claim"] [role="alert"]', { timeout: 5000 });
      await shot(page, 'owner-code-ar');
    },
  },
];
