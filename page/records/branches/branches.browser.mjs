// Branches and transfers at 1024x768, in Kurdish and in Arabic: the owner
// switches the module on, adds a branch, sends three devices picked by
// searching, receives two of them by scanning (a wrong IMEI refused at once),
// then cancels, which brings the third back to stock. A second till opens the
// document's file, twice, and receives the devices it never saw. Screenshots
// land in artifacts/branches-shots (or KESTROVA_SHOTS) for looking at by eye.
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, checkFits, testAccount, testImei as imei } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 8, 17, 7, 0);
const DAY = 86_400_000;
const SHOTS = process.env.KESTROVA_SHOTS || join(dirname(fileURLToPath(import.meta.url)), '../../../artifacts/branches-shots');
const OWNER = testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START });

async function signedIn(ctx, lang, shopName) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l, name]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ shopName: name, printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify([OWNER]), lang, shopName]);
  await page.goto(ctx.url);
  await page.click('[data-testid="user-u-owner"]', { timeout: 20000 });
  for (const k of '135790') await page.keyboard.press(k);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
  return page;
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

/** Switches the branches module on where the owner does it: the modules screen. */
async function moduleOn(page) {
  await go(page, 'settings/modules', 'module-multisite');
  await page.click('[data-testid="module-multisite"]');
  await page.waitForSelector('[data-testid="module-confirm"]:not([disabled])');
  await page.click('[data-testid="module-confirm"]');
  await page.waitForSelector('[data-testid="module-multisite"][aria-checked="true"]');
}

const fits = (page, what) => checkFits(page, what, '.kit-scroll, .st-pick, .kit-dialog-body');

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

const text = (page, sel) => page.textContent(sel).then((s) => s ?? '');
const latin = (s) => s.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) & 0x0f));

/** Waits until the digits shown at `sel` (in any digit set) are `want`. */
async function shows(page, sel, want, what) {
  try {
    await page.waitForFunction(([s, w]) => {
      const t = (document.querySelector(s)?.textContent ?? '').replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) & 0x0f));
      return t.replace(/[^0-9]/g, '') === w;
    }, [sel, want], { timeout: 5000 });
  } catch {
    check(false, `${what}: ${latin(await text(page, sel))}`);
  }
}

/** Three devices in stock costing 100,000, 200,000 and 300,000, and a fourth that was sold. */
async function devices(page, base) {
  return page.evaluate(async ([ns, at]) => {
    const io = window.kestrovaData.io;
    const model = await io.create('models', {
      kind: 'phone', brand: 'Samsung', name: 'Galaxy Z9', storage: '512GB', colour: 'Blue', tac: '', cost: 100000, price: 900000,
      floor: 0, warrantyMonths: 12, proposedPrice: 0, photo: '',
    }, 'm');
    const out = [];
    for (const [i, n] of ns.entries()) {
      out.push(await io.create('units', {
        imei: n, imei2: null, modelId: model.id, modelName: 'Samsung Galaxy Z9', storage: '512GB', colour: 'Blue', condition: 'new',
        grade: 'A', batteryHealth: null, cost: (i + 1) * 100000, price: 900000, status: 'stock', statusAt: at, receivedAt: at,
        receivedDay: '2026-09-17', soldInvoiceId: null, soldAt: null, customerId: null, returnedCount: 0, imeiCheck: true, ownership: 'own',
      }, 'u'));
    }
    return out;
  }, [[imei(base + 1), imei(base + 2), imei(base + 3)], START]);
}

const statusOf = (page, n) => page.evaluate(async (i) => (await window.kestrovaData.io.list('units', { eq: { imei: i } }))[0]?.status, n);

function sendReceiveCancel(lang) {
  return {
    name: `${lang}: send three devices to a new branch, receive two by scanning, then cancel and get the third back`,
    async run(ctx) {
      const page = await signedIn(ctx, lang, 'Kestrova Erbil');
      await moduleOn(page);
      await go(page, 'settings/sites', 'sites-screen');
      await page.click('[data-testid="site-add"]');
      await page.fill('[data-testid="site-name"]', lang === 'ar' ? 'فرع دهوك' : 'لقی دهۆک');
      await page.fill('[data-testid="site-phone"]', '07501234567');
      await fits(page, `branch form ${lang}`);
      await page.click('[data-testid="site-save"]');
      await page.waitForSelector('[data-testid="site-form"]', { state: 'detached' });
      await shot(page, `sites-${lang}-1024`);

      const base = lang === 'ar' ? 9100 : 9000;
      await devices(page, base);
      await go(page, 'transfers', 'transfers-screen');
      await page.click('[data-testid="transfer-send"]');
      await page.waitForSelector('[data-testid="send-dialog"]');
      await page.selectOption('[data-testid="send-to"]', { index: 1 });
      await page.fill('[data-testid="send-carrier"]', 'کاروان');
      // Searched by model, then each device ticked by its IMEI.
      await page.fill('[data-testid="send-search"]', 'z9 512');
      for (const k of [1, 2, 3]) await page.click(`[data-imei="${imei(base + k)}"]`);
      const sum = latin(await text(page, '[data-testid="send-sum"]')).replace(/[^0-9 ]/g, '');
      check(sum.includes('3') && sum.replace(/\s/g, '').endsWith('600000'), `three chosen for 600,000: ${sum}`);
      await fits(page, `send ${lang}`);
      await shot(page, `send-${lang}-1024`);
      await page.click('[data-testid="send-save"]');
      await page.waitForSelector('[data-testid="transfer-doc"] [data-testid="doc-state"]');
      for (const k of [1, 2, 3]) check(await statusOf(page, imei(base + k)) === 'transit', `device ${k} on the road`);
      await fits(page, `document ${lang}`);
      await shot(page, `doc-${lang}-1024`);

      // Receive: a wrong IMEI is refused at once, two are checked, one stays missing.
      await page.click('[data-testid="doc-receive"]');
      await page.waitForSelector('[data-testid="receive-view"]');
      const scan = async (n) => {
        await page.fill('[data-testid="receive-scan"]', n);
        await page.press('[data-testid="receive-scan"]', 'Enter');
      };
      await scan(imei(4444));
      await page.waitForSelector('[data-testid="receive-refused"]');
      await scan(imei(base + 1));
      await scan(imei(base + 2));
      await page.waitForSelector('[data-testid="receive-short"]');
      await shows(page, '[data-testid="receive-checked"] .v', '2', 'two checked');
      await shows(page, '[data-testid="receive-missing"] .v', '1', 'one missing');
      await fits(page, `receive ${lang}`);
      await shot(page, `receive-${lang}-1024`);
      await page.click('[data-testid="receive-save"]');
      await page.waitForSelector('[data-testid="doc-said"]');
      await shows(page, '[data-testid="doc-count"] .v', '23', 'two of three arrived');
      check(await statusOf(page, imei(base + 1)) === 'stock' && await statusOf(page, imei(base + 3)) === 'transit', 'the two arrived, the third is on the road');

      // The open list, with days on the road in the warning colour once three days have passed.
      await page.click('[data-testid="doc-back"]');
      await page.waitForSelector('[data-testid="transfer-TR1"]');
      check(!(await page.$('[data-testid="days-TR1"].st-late')), 'not late on the first day');
      await page.clock.fastForward(3 * DAY + 60_000);
      await go(page, 'settings/sites', 'sites-screen');
      await go(page, 'transfers', 'transfer-TR1');
      await page.waitForSelector('[data-testid="days-TR1"].st-late');
      await fits(page, `open list ${lang}`);
      await shot(page, `open-${lang}-1024`);

      // Cancel: the third comes back to stock, the two that arrived stay.
      await page.click('[data-testid="transfer-TR1"]');
      await page.click('[data-testid="doc-cancel"]');
      await page.waitForSelector('[data-testid="cancel-dialog"]');
      await page.fill('[data-testid="cancel-reason"]', lang === 'ar' ? 'السيارة عطلت' : 'ئۆتۆمبێلەکە تێکچوو');
      await fits(page, `cancel ${lang}`);
      await shot(page, `cancel-${lang}-1024`);
      await page.click('[data-testid="cancel-save"]');
      await page.waitForSelector('[data-testid="cancel-dialog"]', { state: 'detached' });
      await page.waitForFunction(() => document.querySelector('[data-testid="doc-state"]')?.textContent !== '');
      check(await statusOf(page, imei(base + 3)) === 'stock', 'the third is back in stock');
      check(await statusOf(page, imei(base + 1)) === 'stock', 'the first stays where it arrived');
      const doc = await page.evaluate(async () => (await window.kestrovaData.io.list('transfers'))[0]);
      check(doc.state === 'cancelled' && doc.receivedImeis.length === 2, `the document ${doc.state} ${doc.receivedImeis}`);
    },
  };
}

function fileToOtherTill(lang) {
  return {
    name: `${lang}: the document's file opened twice on another till takes its devices in once`,
    async run(ctx) {
      const erbil = await signedIn(ctx, lang, 'Kestrova Erbil');
      await moduleOn(erbil);
      const base = lang === 'ar' ? 9300 : 9200;
      const saved = await erbil.evaluate(async () => {
        const io = window.kestrovaData.io;
        return (await io.create('sites', { name: 'Duhok', phone: '' }, 'st')).id;
      });
      await devices(erbil, base);
      await go(erbil, 'transfers', 'transfers-screen');
      await erbil.click('[data-testid="transfer-send"]');
      await erbil.selectOption('[data-testid="send-to"]', saved);
      await erbil.fill('[data-testid="send-search"]', imei(base + 1).slice(-6));
      await erbil.click(`[data-imei="${imei(base + 1)}"]`);
      await erbil.fill('[data-testid="send-search"]', 'Z9');
      await erbil.click(`[data-imei="${imei(base + 2)}"]`);
      await erbil.click('[data-testid="send-save"]');
      await erbil.waitForSelector('[data-testid="doc-file"]');
      const [download] = await Promise.all([erbil.waitForEvent('download'), erbil.click('[data-testid="doc-file"]')]);
      const file = join(SHOTS, `transfer-${lang}.json`);
      mkdirSync(SHOTS, { recursive: true });
      await download.saveAs(file);
      check(JSON.parse(readFileSync(file, 'utf8')).transfer.imeis.length === 2, 'the file carries the two devices');

      // The other branch's till: a browser of its own, its own shop.
      const duhok = await signedIn(ctx, lang, 'Kestrova Duhok');
      await moduleOn(duhok);
      await go(duhok, 'transfers', 'transfers-screen');
      for (const round of [1, 2]) {
        await duhok.setInputFiles('[data-testid="transfer-file"]', file);
        await duhok.waitForSelector('[data-testid="doc-source"]');
        if (round === 2) await duhok.waitForSelector('[data-testid="doc-said"]');
        if (round === 1) {
          await fits(duhok, `opened file ${lang}`);
          await shot(duhok, `opened-${lang}-1024`);
          await duhok.click('[data-testid="doc-receive"]');
          for (const k of [1, 2]) {
            await duhok.fill('[data-testid="receive-scan"]', imei(base + k));
            await duhok.press('[data-testid="receive-scan"]', 'Enter');
          }
          await duhok.click('[data-testid="receive-save"]');
          await duhok.waitForSelector('[data-testid="doc-said"]');
        }
        await duhok.click('[data-testid="doc-back"]');
        await duhok.waitForSelector('[data-testid="transfers-screen"]');
      }
      const got = await duhok.evaluate(async (ns) => {
        const io = window.kestrovaData.io;
        const units = (await io.list('units')).filter((u) => ns.includes(u.imei));
        return { units: units.map((u) => [u.status, u.cost]), docs: (await io.list('transfers')).map((d) => d.state) };
      }, [imei(base + 1), imei(base + 2)]);
      check(JSON.stringify(got) === JSON.stringify({ units: [['stock', 100000], ['stock', 200000]], docs: ['received'] }), `the other till has ${JSON.stringify(got)}`);
    },
  };
}

export const tests = [sendReceiveCancel('ku'), sendReceiveCancel('ar'), fileToOtherTill('ku')];
