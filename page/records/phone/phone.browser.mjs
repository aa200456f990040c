// The phone view's settings screen with a fake till program, in both
// languages: the owner switches the module on, starts the view, reads the
// code, the password and one QR code per address (the address carries the
// shop code), sees a phone pair, gets a new code, forgets the phones and
// stops the view; the figures are published while the view is on. A port
// another program holds shows as an error in the owner's words, and a plain
// browser says the screen needs the till. Screenshots go to
// $ARTIFACTS/phone (default artifacts/phone).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { check, PAGE_DIR, testAccount } from '../../tests/browser/harness.mjs';

const ARTIFACTS = process.env.ARTIFACTS || resolve(PAGE_DIR, '..', 'artifacts');
const SHOTS = join(ARTIFACTS, 'phone');
const START = Date.UTC(2026, 11, 18, 8, 0);
const PIN = '135790';

const OWNER = testAccount({ id: 'u-owner', name: 'هێمن عومەر', role: 'owner', pin: PIN, at: START });

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

/**
 * Opens the till with a fake program holding the phone view. Every remote
 * call is kept in `window.__remote`; `window.__pair(name)` makes a phone
 * pair as the real server would; `window.__portTaken` makes a start fail.
 */
async function openTill(ctx, { lang = 'ku', size = [1024, 768], shell = true } = {}) {
  const page = await ctx.page();
  await page.setViewportSize({ width: size[0], height: size[1] });
  await page.addInitScript(([u, l, withShell]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-lang', l);
    }
    if (!withShell) return;
    const kv = new Map();
    const calls = [];
    window.__remote = calls;
    const ok = (v) => Promise.resolve(JSON.parse(JSON.stringify(v)));
    let n = 0;
    let st = { on: false, code: '', password: '', port: 17287, addresses: ['192.168.1.20', '10.0.0.7'], devices: [], published: false };
    const fresh = () => { n += 1; return { code: ['ABC234', 'XYZ789', 'KLM456'][n % 3], password: ['482913', '105276', '661204'][n % 3] }; };
    window.__pair = (name) => { st.devices.push({ name, at: Date.now(), ip: '192.168.1.33' }); };
    window.__portTaken = false;
    window.vorn = {
      dataRead: (k) => ok(kv.has(k) ? JSON.parse(kv.get(k)) : null),
      dataWrite: (k, v) => { kv.set(k, JSON.stringify(v)); return ok(true); },
      dataKeys: () => ok([...kv.keys()]),
      dataDel: (k) => ok(kv.delete(k)),
      remoteStatus: () => { calls.push(['remoteStatus']); return ok(st); },
      remoteStart: () => {
        calls.push(['remoteStart']);
        if (window.__portTaken) return ok({ error: 'REMOTE_LISTEN:17287: Address already in use' });
        if (!st.on) st = { ...st, on: true, ...fresh(), devices: [], published: false };
        return ok(st);
      },
      remoteStop: () => { calls.push(['remoteStop']); st = { ...st, on: false, devices: [], published: false }; return ok(st); },
      remoteRotate: () => { calls.push(['remoteRotate']); st = { ...st, ...fresh() }; return ok(st); },
      remoteForget: () => { calls.push(['remoteForget']); st = { ...st, devices: [] }; return ok(st); },
      remotePublish: (s) => {
        calls.push(['remotePublish', s]);
        if (!st.on) return ok(false);
        st.published = true;
        return ok(true);
      },
    };
  }, [JSON.stringify([OWNER]), lang, shell]);
  await page.goto(ctx.url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  await page.click('[data-testid="user-u-owner"]');
  await page.waitForSelector('[data-testid="signin-pad"]');
  await page.keyboard.type(PIN);
  await page.waitForSelector('[data-testid="topbar"]', { timeout: 10000 });
  return page;
}

/** Switches the phone module on where the owner does it: the modules screen. */
async function phoneModuleOn(page) {
  await page.evaluate(() => { location.hash = '#/settings/modules'; });
  await page.click('[data-testid="module-phone"]');
  await page.waitForSelector('[data-testid="module-confirm"]:not([disabled])');
  await page.click('[data-testid="module-confirm"]');
  await page.waitForSelector('[data-testid="module-phone"][aria-checked="true"]');
  await page.evaluate(() => { location.hash = '#/settings/remote'; });
  await page.waitForSelector('[data-testid="remote-screen"]');
}

const calls = (page, name) => page.evaluate((c) => window.__remote.filter((x) => x[0] === c), name);

async function walk(ctx, lang, size) {
  const tag = `${lang}-${size[0]}x${size[1]}`;
  const page = await openTill(ctx, { lang, size });
  await phoneModuleOn(page);
  await page.waitForSelector('[data-testid="remote-state"][data-on="false"]');
  await page.waitForSelector('[data-testid="remote-start"]:not([disabled])');
  await shot(page, `off-${tag}`);

  await page.click('[data-testid="remote-start"]');
  await page.waitForSelector('[data-testid="remote-state"][data-on="true"]');
  const code = (await page.textContent('[data-testid="remote-code"]')).replace(/\s/g, '');
  const password = (await page.textContent('[data-testid="remote-password"]')).replace(/\s/g, '');
  check(/^[A-Z2-9]{6}$/.test(code), `code shown as ${code}`);
  check(/^\d{6}$/.test(password), `password shown as ${password}`);
  // One QR code per address, each the address with the shop code after "#code=".
  const qrs = await page.$$eval('[data-testid="remote-qr"]', (els) => els.map((e) => e.getAttribute('aria-label')));
  check(JSON.stringify(qrs) === JSON.stringify([`http://192.168.1.20:17287/#code=${code}`, `http://10.0.0.7:17287/#code=${code}`]),
    `QR codes say ${JSON.stringify(qrs)}`);
  const urls = await page.$$eval('[data-testid="remote-url"]', (els) => els.map((e) => e.textContent));
  check(urls[0] === 'http://192.168.1.20:17287/', `the address under the QR code is ${urls[0]}`);
  // The figures went out at once while the view is on.
  await page.waitForFunction(() => window.__remote.some((c) => c[0] === 'remotePublish'));
  const [[, snap]] = await calls(page, 'remotePublish');
  for (const k of ['shopName', 'day', 'salesToday', 'invoicesToday', 'drawer', 'debt', 'unitsInStock', 'repairsReady', 'at']) {
    check(k in snap, `the snapshot has no ${k}: ${JSON.stringify(snap)}`);
  }
  await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="remote-published"]')?.textContent || ''));

  // A phone pairs while the owner watches: it shows up without a reload.
  await page.evaluate(() => window.__pair('iPhone <b>of Hemin</b>'));
  await page.waitForSelector('[data-testid="remote-device"]', { timeout: 8000 });
  const device = await page.textContent('[data-testid="remote-device"]');
  check(device.includes('iPhone <b>of Hemin</b>') && device.includes('192.168.1.33'), `device row: ${device}`);

  await shot(page, `on-${tag}`);
  // Nothing to read below the fold at this size.
  const bottom = await page.$$eval('.phone-remote .card', (els) => Math.max(...els.map((e) => e.getBoundingClientRect().bottom)));
  check(bottom <= size[1], `the screen ends at ${bottom}px, below ${size[1]}`);
  const small = await page.$$eval('.phone-remote button', (els) => els.filter((e) => e.getBoundingClientRect().height < 44).length);
  check(small === 0, `${small} buttons are lower than 44 px`);

  await page.click('[data-testid="remote-rotate"]');
  await page.waitForFunction((c) => document.querySelector('[data-testid="remote-code"]').textContent.replace(/\s/g, '') !== c, code);
  check((await page.$$('[data-testid="remote-device"]')).length === 1, 'a new code dropped the paired phone');

  // Forget asks first; Escape leaves the phones paired.
  await page.click('[data-testid="remote-forget"]');
  await page.waitForSelector('[data-testid="remote-forget-dialog"]');
  await shot(page, `forget-${tag}`);
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="remote-forget-dialog"]', { state: 'detached' });
  check((await calls(page, 'remoteForget')).length === 0, 'Escape forgot the phones');
  await page.click('[data-testid="remote-forget"]');
  await page.click('[data-testid="remote-forget-go"]');
  await page.waitForSelector('[data-testid="remote-no-devices"]');

  await page.click('[data-testid="remote-stop"]');
  await page.waitForSelector('[data-testid="remote-state"][data-on="false"]');
  check((await page.$$('[data-testid="remote-qr"]')).length === 0, 'the QR codes stay after stopping');
}

export const tests = [
  { name: 'phone view screen in Kurdish at 1024x768: start, pair, new code, forget, stop', run: (ctx) => walk(ctx, 'ku', [1024, 768]) },
  { name: 'phone view screen in Arabic at 1366x768: start, pair, new code, forget, stop', run: (ctx) => walk(ctx, 'ar', [1366, 768]) },
  {
    name: 'phone view screen: a port another program holds is said in the owner\'s words, and the view stays off',
    async run(ctx) {
      const page = await openTill(ctx, { lang: 'ar' });
      await phoneModuleOn(page);
      await page.evaluate(() => { window.__portTaken = true; });
      await page.waitForSelector('[data-testid="remote-start"]:not([disabled])');
      await page.click('[data-testid="remote-start"]');
      const err = await (await page.waitForSelector('[data-testid="remote-error"]')).textContent();
      check(err.includes('17287') && err.includes('برنامج'), `error shown: ${err}`);
      check(await page.getAttribute('[data-testid="remote-state"]', 'data-on') === 'false', 'the view shows on');
      await shot(page, 'port-taken-ar');
    },
  },
  {
    name: 'phone view screen in a plain browser says it needs the till',
    async run(ctx) {
      const page = await openTill(ctx, { shell: false });
      await phoneModuleOn(page);
      await page.waitForSelector('[data-testid="remote-unbound"]');
    },
  },
];
