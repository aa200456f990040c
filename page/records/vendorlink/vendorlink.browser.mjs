// The vendor link as the shop sees it, with a fake till program: a message
// over the sign-in screen read and acknowledged, the notice and the update
// offer pinned above the top bar without covering it, the top bar's word
// through each state, its details dialog, and nothing at all without the
// program. Screenshots go to $ARTIFACTS/vendorlink (default artifacts/vendorlink).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR, testAccount } from '../../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'vendorlink');
const START = Date.UTC(2026, 11, 16, 8, 0);
const PIN = '135790';

function owner(id = 'u-owner', over = {}, pin = PIN) {
  return testAccount({ id, name: 'هێمن عومەر', role: 'owner', pin, at: START, ...over });
}

const TRAINEE = owner('u-trainee', { name: 'ئاری', role: 'staff', preset: 'trainee', adapter: 'training', pages: ['sale'] }, '2468');

/** A status as the till program sends it; `sync` and the rest laid over an enrolled, idle link. */
function status(over = {}) {
  const { sync = {}, ...rest } = over;
  return {
    bridge: true, off: false, enrolled: true, configError: '', server: 'https://vendor.example', appVersion: '1.0.3',
    deviceName: 'KASA-1', store: { id: 's-1', name: 'مۆبایلی زانا' }, title: '', message: '', notice: null, update: null,
    contact: { phone: '+964 750 123 4567', whatsapp: '+964 750 123 4567', text: '' }, serverTime: START, checking: false,
    commands: [], wipedAt: 0,
    sync: { pending: 0, offline: false, stopped: false, lastPushAt: START - 120_000, dropped: 0, ...sync },
    ...rest,
  };
}

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/**
 * Opens the till with a fake program whose link answers `first`. The page
 * sees `window.__push(status)` as the program's status event; every call
 * to a link channel is kept in `window.__link`.
 */
async function openTill(ctx, { lang = 'ku', size = [1024, 768], first = status(), shell = true, users = [owner()] } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width: size[0], height: size[1] });
  await page.addInitScript(([u, l, s, withShell]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
    }
    if (!withShell) return;
    const kv = new Map();
    const calls = [];
    // The program's state outlives a reload of the page, as the real one does.
    let held = JSON.parse(sessionStorage.getItem('fake-link') || s);
    let listener = null;
    window.__link = calls;
    window.__push = (next) => { held = next; sessionStorage.setItem('fake-link', JSON.stringify(next)); if (listener) listener(next); };
    const ok = (v) => Promise.resolve(v);
    window.vorn = {
      dataRead: (k) => ok(kv.has(k) ? JSON.parse(kv.get(k)) : null),
      dataWrite: (k, v) => { kv.set(k, JSON.stringify(v)); return ok(true); },
      dataKeys: () => ok([...kv.keys()]),
      dataDel: (k) => ok(kv.delete(k)),
      controlStatus: () => { calls.push(['controlStatus']); return ok(held); },
      controlCheckNow: () => {
        calls.push(['controlCheckNow']);
        return new Promise((r) => setTimeout(() => r({ ...held, sync: { ...held.sync, pending: 0, offline: false } }), 400));
      },
      controlAck: (id, done, err) => {
        calls.push(['controlAck', id, done, err]);
        // The program drops an acknowledged command and says so.
        setTimeout(() => window.__push({ ...held, commands: held.commands.filter((c) => c.id !== id) }), 50);
        return ok({ ok: true });
      },
      openExternal: (url) => { calls.push(['openExternal', url]); return ok({ ok: true }); },
      controlOn: (fn) => { listener = fn; return () => { listener = null; }; },
    };
  }, [JSON.stringify(users), lang, JSON.stringify(first), shell]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  return page;
}

async function signIn(page) {
  await page.click('[data-testid="user-u-owner"]');
  await page.waitForSelector('[data-testid="signin-pad"]');
  await page.keyboard.type(PIN);
  await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
}

const box = (page, sel) => page.$eval(sel, (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, height: r.height }; });
const calls = (page) => page.evaluate(() => window.__link);
const state = (page) => page.getAttribute('[data-testid="sync"]', 'data-state');
const push = (page, s) => page.evaluate((x) => window.__push(x), s);

async function waitState(page, want) {
  await page.waitForFunction((w) => document.querySelector('[data-testid="sync"]')?.getAttribute('data-state') === w, want, { timeout: 5000 })
    .catch(async () => { throw new Error(`indicator says ${await state(page)}, not ${want}`); });
}

const NOTICE = 'سبەینێ لە کاتژمێر ١٠ تا ١١ خزمەتگوزاری ڕادەگیرێت.\nفرۆشتن وەک خۆی بەردەوام دەبێت.';
const MESSAGE = 'سڵاو، وەشانی نوێ ئامادەیە.\nتکایە پاش داخستنی شەفت نوێی بکەرەوە.\n' + 'هێڵی زیاتر\n'.repeat(30);

function busyShop() {
  return status({
    notice: { kind: 'warning', text: NOTICE },
    update: { latest: '1.0.10', minimum: '', url: 'https://dl.example/kestrova-1.0.10.exe', notes: '', available: true, required: false },
    commands: [{ id: 'cmd-1', kind: 'message', text: MESSAGE }],
    sync: { pending: 3 },
  });
}

/** The banner, the top bar and the screen sit one under the other, none covering the next. */
async function stacked(page) {
  const banners = await box(page, '[data-testid="link-banners"]');
  const bar = await box(page, '[data-testid="topbar"]');
  const main = await box(page, '#main');
  check(banners.top === 0, `the banners start at ${banners.top}`);
  check(bar.top >= banners.bottom - 1, `the top bar (${bar.top}) is under the banners (${banners.bottom})`);
  check(main.top >= bar.bottom - 1, `the screen (${main.top}) starts under the top bar (${bar.bottom})`);
  return { banners, bar };
}

async function walk(ctx, lang, size) {
  const tag = `${lang}-${size[0]}x${size[1]}`;
  const page = await openTill(ctx, { lang, size, first: busyShop() });
  // A message waiting shows over the sign-in screen, long text scrolling inside it.
  await page.waitForSelector('[data-testid="link-message"]');
  const text = await page.textContent('[data-testid="link-message-text"]');
  check(text.includes('\n'), 'the message lost its line breaks');
  const msg = await box(page, '[data-testid="link-message-text"]');
  check(msg.height <= size[1] / 2 + 1, `the message is ${msg.height}px high, more than half the window`);
  const okBtn = await box(page, '[data-testid="link-message-ok"]');
  check(okBtn.bottom <= size[1], 'the message\'s button is below the window');
  await shot(page, `message-${tag}`);
  await page.click('[data-testid="link-message-ok"]');
  await page.waitForSelector('[data-testid="link-message"]', { state: 'detached' });
  const acks = (await calls(page)).filter((c) => c[0] === 'controlAck');
  check(JSON.stringify(acks) === JSON.stringify([['controlAck', 'cmd-1', true, '']]), `acks ${JSON.stringify(acks)}`);

  // The sign-in screen starts below the banners, its keypad still in the window.
  await page.click('[data-testid="user-u-owner"]');
  await page.waitForSelector('[data-testid="signin-pad"]');
  await shot(page, `signin-${tag}`);
  const pad = await box(page, '[data-testid="signin-pad"]');
  check(pad.bottom <= size[1], `the keypad ends at ${pad.bottom}, below the window`);
  await page.keyboard.type(PIN);
  await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
  await waitState(page, 'sending');
  const before = await stacked(page);
  const notice = await page.textContent('[data-testid="link-notice"] .text');
  check(notice.includes('\n'), 'the notice lost its line breaks');
  check(await page.getAttribute('[data-testid="link-notice"] .text', 'dir') === 'auto', 'the notice is not in its own direction');
  await shot(page, `banners-${tag}`);

  // The offer closed: remembered, and the top bar moves up with the banner gone.
  await page.click('[data-testid="link-offer-dismiss"]');
  await page.waitForSelector('[data-testid="link-offer"]', { state: 'detached' });
  check(await page.evaluate(() => localStorage.getItem('vorn-update-offered')) === '1.0.10', 'the dismissed version was not kept');
  await page.waitForFunction((h) => document.querySelector('[data-testid="topbar"]').getBoundingClientRect().top < h - 1, before.bar.top);
  await stacked(page);

  // The top bar's word through the link's states.
  const base = busyShop();
  base.commands = [];
  base.update = null;
  for (const [over, want] of [
    [{ sync: { pending: 5, offline: true } }, 'offline'],
    [{ sync: { pending: 2, stopped: true } }, 'stopped'],
    [{ checking: true }, 'checking'],
    [{ sync: { pending: 0 } }, 'synced'],
    [{ enrolled: false }, 'local'],
  ]) {
    await push(page, { ...base, ...over, sync: { ...base.sync, ...(over.sync || {}) } });
    await waitState(page, want);
    if (want === 'offline') await shot(page, `offline-${tag}`);
  }
  await push(page, { ...base, sync: { ...base.sync, pending: 7, offline: true, dropped: 1 } });
  await waitState(page, 'offline');
  check((await page.textContent('[data-testid="sync"]')).includes('7'), 'the waiting count is not on the bar');

  // Its details, and a check run from them.
  await page.click('[data-testid="sync"]');
  await page.waitForSelector('[data-testid="link-dialog"]');
  const facts = await page.textContent('[data-testid="link-facts"]');
  check(facts.includes('مۆبایلی زانا') && facts.includes('+964 750 123 4567') && facts.includes('KASA-1'), `facts ${facts}`);
  check(await page.isVisible('[data-testid="link-dropped"]'), 'the dropped count is not shown');
  await page.click('[data-testid="link-check"]');
  await page.waitForSelector('[data-testid="link-check"][aria-busy="true"]');
  await shot(page, `details-${tag}`);
  await page.waitForSelector('[data-testid="link-check"][aria-busy="false"]');
  check((await calls(page)).some((c) => c[0] === 'controlCheckNow'), 'check now did not ask the program');
  await waitState(page, 'synced');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="link-dialog"]', { state: 'detached' });

  // The about screen shows the same facts and the page's own check, off in this build.
  await page.evaluate(() => { location.hash = '#/settings/about'; });
  await page.waitForSelector('[data-testid="about-link"]');
  check(await page.getAttribute('[data-testid="update-state"]', 'data-state') === 'off', 'the update check is not off without a feed');
  await shot(page, `about-${tag}`);
  return page;
}

export const tests = [
  {
    name: 'ku at 1024x768: message read and acknowledged, banners above the bar, every state of the bar, details',
    async run(ctx) {
      const page = await walk(ctx, 'ku', [1024, 768]);
      // After a reload the acknowledged message stays gone and the dismissed offer stays dismissed.
      await page.evaluate(() => window.__push({ ...JSON.parse(sessionStorage.getItem('fake-link')), update: {
        latest: '1.0.10', minimum: '', url: 'https://dl.example/k.exe', notes: '', available: true, required: false } }));
      await page.reload();
      await page.waitForSelector('[data-testid="signin-card"]');
      await page.waitForSelector('[data-testid="link-notice"]');
      await page.waitForTimeout(500);
      check(await page.$('[data-testid="link-offer"]') === null, 'the dismissed offer came back');
      check(await page.$('[data-testid="link-message"]') === null, 'the acknowledged message came back');
    },
  },
  {
    name: 'ar at 1366x768: the same walk in Arabic',
    async run(ctx) {
      await walk(ctx, 'ar', [1366, 768]);
    },
  },
  {
    name: 'the other two pairs: ar at 1024x768 and ku at 1366x768',
    async run(ctx) {
      await walk(ctx, 'ar', [1024, 768]);
      await walk(ctx, 'ku', [1366, 768]);
    },
  },
  {
    name: 'a message closed but never acknowledged shows again after a reload',
    async run(ctx) {
      const first = status({ commands: [{ id: 'cmd-9', kind: 'message', text: 'یەک\nدوو' }] });
      const page = await openTill(ctx, { first });
      await page.waitForSelector('[data-testid="link-message"]');
      // The program loses the acknowledgement: the command stays.
      await page.evaluate(() => { window.vorn.controlAck = () => Promise.reject(new Error('lost')); });
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="link-message"]', { state: 'detached' });
      await page.reload();
      await page.waitForSelector('[data-testid="link-message"]');
    },
  },
  {
    name: 'in training no message, notice or offer shows; they come back when the trainee signs out',
    async run(ctx) {
      const page = await openTill(ctx, { users: [owner(), TRAINEE] });
      await page.click('[data-testid="user-u-trainee"]');
      await page.waitForSelector('[data-testid="signin-pad"]');
      await page.keyboard.type('2468');
      await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
      check(await page.evaluate(() => window.kestrovaData.activeAdapter().training === true), 'the trainee is not in the practice shop');
      await push(page, busyShop());
      await waitState(page, 'sending');
      await page.waitForTimeout(300);
      for (const sel of ['link-banners', 'link-notice', 'link-offer', 'link-message']) {
        check(await page.$(`[data-testid="${sel}"]`) === null, `${sel} shows in training`);
      }
      await page.click('[data-testid="account"]');
      await page.click('[data-testid="switch-user"]');
      await page.waitForSelector('[data-testid="link-message"]');
      check(await page.isVisible('[data-testid="link-notice"]'), 'the notice did not come back after training');
    },
  },
  {
    name: 'without the till program the bar says so and nothing else shows',
    async run(ctx) {
      const page = await openTill(ctx, { shell: false });
      await signIn(page);
      check(await state(page) === 'unbound', `indicator ${await state(page)}`);
      check(await page.$('[data-testid="link-banners"]') === null, 'banners without the program');
      check(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--top-banner-h').trim()) === '0px', 'space kept for banners');
    },
  },
];
