// The supplier network end to end in Kurdish and in Arabic at 1024x768: the
// owner switches the module on, makes the shop's identity, takes a
// supplier's card into a company, imports the supplier's signed price list
// (checked), places an order (its signed file is saved and it is queued for
// the relay), and receives the goods by opening the supplier's delivery
// note. The supplier's side is made here with Node's own Web Crypto, apart
// from the page's code. Screenshots land in artifacts/network-shots (or
// KESTROVA_SHOTS).
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, checkFits, signIn, testAccount } from '../../tests/browser/harness.mjs';

const START = Date.UTC(2026, 11, 1, 7, 0);
const SHOTS = process.env.KESTROVA_SHOTS || join(dirname(fileURLToPath(import.meta.url)), '../../../artifacts/network-shots');
const USERS = [testAccount({ id: 'u-owner', name: 'ئاراس کەریم', role: 'owner', pin: '135790', at: START })];
const subtle = globalThis.crypto.subtle;
const b64 = (buf) => Buffer.from(buf).toString('base64');

function canon(v) {
  if (v === null || v === undefined) return 'null';
  if (Array.isArray(v)) return '[' + v.map(canon).join(',') + ']';
  if (typeof v === 'object') {
    return '{' + Object.keys(v).filter((k) => k !== 'sig' && v[k] !== undefined).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
      .map((k) => JSON.stringify(k) + ':' + canon(v[k])).join(',') + '}';
  }
  return JSON.stringify(v);
}

/** A supplier as its own program would be: keys, card and signing. */
async function supplier() {
  const sign = await subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, ['sign', 'verify']);
  const box = await subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const publicKey = b64(await subtle.exportKey('spki', sign.publicKey));
  const boxKey = b64(await subtle.exportKey('spki', box.publicKey));
  const address = b64(await subtle.digest('SHA-256', Buffer.from(publicKey, 'base64'))).replace(/[+/=]/g, '').slice(0, 24);
  return {
    card: { kind: 'vorn.card', v: 1, name: 'Zana Trading', address, publicKey, boxKey },
    async signed(doc) {
      const body = { ...doc, from: publicKey, box: boxKey };
      const sig = await subtle.sign({ name: 'ECDSA', hash: 'SHA-256' }, sign.privateKey, new TextEncoder().encode(canon(body)));
      return { ...body, sig: b64(sig) };
    },
  };
}

const file = (name, obj) => ({ name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(obj, null, 2)) });

async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

async function go(page, route, testId) {
  await page.evaluate((r) => { location.hash = '#/' + r; }, route);
  await page.waitForSelector(`[data-testid="${testId}"]`, { timeout: 10000 });
}

async function noticeText(page) {
  return (await (await page.waitForSelector('[data-testid="net-notice"], [data-testid="po-notice"]')).textContent()) ?? '';
}

async function walk(ctx, lang) {
  const page = await ctx.page();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install({ time: START });
  await page.addInitScript(([u, l]) => {
    if (!localStorage.getItem('vorn-users')) {
      localStorage.setItem('vorn-users', u);
      localStorage.setItem('vorn-settings', JSON.stringify({ shopName: 'Kestrova', phone: '0750 111 2233', printAuto: false }));
    }
    localStorage.setItem('vorn-lang', l);
  }, [JSON.stringify(USERS), lang]);
  await signIn(page, ctx.url, 'u-owner', '135790');
  await go(page, 'settings/modules', 'module-network');
  await page.click('[data-testid="module-network"]');
  await page.waitForSelector('[data-testid="module-confirm"]:not([disabled])');
  await page.click('[data-testid="module-confirm"]');
  await page.waitForSelector('[data-testid="module-network"][aria-checked="true"]');
  const company = await page.evaluate(() => window.kestrovaData.io.create('companies', { name: 'کۆمپانیای زانا', phone: '', note: '', owing: 0 }, 'k'));
  const sup = await supplier();

  // The shop's identity and card, then the supplier's card into the company.
  await go(page, 'settings/network', 'network-screen');
  await shot(page, `network-empty-${lang}`);
  await page.click('[data-testid="net-make"]');
  const address = (await (await page.waitForSelector('[data-testid="net-address"]')).textContent()) ?? '';
  await page.selectOption('[data-testid="net-company"]', company.id);
  check(/^[A-Za-z0-9]{24}$/.test(address), `address shown as ${address}`);
  await page.setInputFiles('[data-testid="net-card-file"]', file('zana-card.json', { ...sup.card, address: 'A'.repeat(24) }));
  check((await noticeText(page)).length > 0, 'a forged card said nothing');
  check(await page.textContent(`[data-testid="net-key-${company.id}"]`).then((t) => !t.includes('ناردن') && !t.includes('إرسال')), 'a forged card was taken');
  await page.setInputFiles('[data-testid="net-card-file"]', file('zana-card.json', sup.card));
  await page.waitForFunction((id) => /ناردن|إرسال/.test(document.querySelector(`[data-testid="net-key-${id}"]`)?.textContent ?? ''), company.id);
  await page.waitForSelector('[data-testid="net-off"]');
  await shot(page, `network-card-taken-${lang}`);
  await checkFits(page, `network screen (${lang})`, '.kit-scroll, .kit-dialog-body, .net-keys-card');

  // The signed price list, imported and checked.
  const list = await sup.signed({
    kind: 'vorn.pricelist', supplierName: 'Zana Trading', issuedAt: '2026-11-30', validUntil: '2027-01-31', currency: 'IQD',
    items: [{ sku: 'CASE-A', name: 'Case A56', price: 2500, moq: 5 }, { sku: 'GLASS-B', name: 'Glass B', price: 1500, moq: 1 }],
  });
  await go(page, 'buying', 'buying-screen');
  await page.click('[data-testid="tab-orders"]');
  await page.waitForSelector('[data-testid="orders-screen"]');
  await page.click('[data-testid="tab-lists"]');
  await page.setInputFiles('[data-testid="po-list-file"]', file('list.json', { ...list, items: [{ sku: 'CASE-A', name: 'Case A56', price: 1, moq: 5 }] }));
  await page.click('[data-testid="po-import-yes"]');
  await page.waitForSelector('[data-testid="po-import"] [data-testid="form-error"]');
  await page.keyboard.press('Escape');
  await page.setInputFiles('[data-testid="po-list-file"]', file('list.json', list));
  check(await page.inputValue('[data-testid="po-import-company"]') === company.id, 'the company holding the key was not chosen');
  await page.click('[data-testid="po-import-yes"]');
  await page.waitForSelector('[data-testid="po-list-check"]');
  check((await page.$$('[data-testid="po-list-check"]')).length === 1, 'the tampered list was kept');
  await shot(page, `orders-lists-${lang}`);

  // The order: under the minimum is named and held back; placing saves the signed file.
  await page.click('[data-testid^="po-order-"]');
  await page.waitForSelector('[data-testid="order-screen"]');
  await page.fill('[data-testid="po-qty-CASE-A"]', '3');
  await page.waitForSelector('[data-testid="po-under"]');
  check(await page.isDisabled('[data-testid="po-place"]'), 'placing was allowed under the minimum');
  await page.fill('[data-testid="po-qty-CASE-A"]', '10');
  await page.fill('[data-testid="po-qty-GLASS-B"]', '4');
  await shot(page, `order-form-${lang}`);
  await checkFits(page, `order form (${lang})`, '.kit-scroll, .kit-dialog-body, .po-lines');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-testid="po-place"]')]);
  check(download.suggestedFilename() === 'PO1-کۆمپانیای زانا.json', `order saved as ${download.suggestedFilename()}`);
  const order = JSON.parse(readFileSync(await download.path(), 'utf8'));
  check(order.kind === 'vorn.order' && order.no === 'PO1' && order.shopPhone === '0750 111 2233' && order.lines.length === 2, `order file ${JSON.stringify(order)}`);
  const shopKey = await subtle.importKey('spki', Buffer.from(order.from, 'base64'), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
  check(await subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, shopKey, Buffer.from(order.sig, 'base64'), new TextEncoder().encode(canon(order))), 'the order file does not verify');
  const placed = await noticeText(page);
  check(placed.includes('PO1') && placed.includes(' — '), `placed said ${placed}`);

  // The delivery note opened by hand fills the quantities; the order is received.
  await go(page, 'buying/orders', 'orders-screen');
  await page.click('[data-testid="po-receive-PO1"]');
  await page.waitForSelector('[data-testid="po-receive"]');
  const note = await sup.signed({ kind: 'vorn.delivery', v: 1, no: 'DN-501', orderNo: 'PO1', shippedAt: '2026-12-01', lines: [{ sku: 'CASE-A', qty: 10 }, { sku: 'GLASS-B', qty: 4 }] });
  await page.setInputFiles('[data-testid="po-note-file"]', file('dn-501.json', note));
  await page.waitForFunction(() => document.querySelector('[data-testid="po-rqty-GLASS-B"]')?.value === '4');
  check(!(await page.$('[data-testid="po-short"]')), 'lines still short after the note');
  await shot(page, `order-receive-${lang}`);
  await checkFits(page, `receiving (${lang})`, '.kit-scroll, .kit-dialog-body, .po-lines');
  await page.click('[data-testid="po-receive-save"]');
  await page.waitForSelector('[data-testid="po-receive"]', { state: 'detached' });
  await page.waitForSelector('[data-testid="po-open"]', { state: 'detached' });
  check((await noticeText(page)).length > 0, 'receiving said nothing');
  await shot(page, `orders-received-${lang}`);
}

export const tests = [
  { name: 'supplier network in Kurdish: card, signed list, order, delivery note', run: (ctx) => walk(ctx, 'ku') },
  { name: 'supplier network in Arabic: card, signed list, order, delivery note', run: (ctx) => walk(ctx, 'ar') },
];
