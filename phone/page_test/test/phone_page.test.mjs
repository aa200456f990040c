// The phone page in Chromium against the real phone view server, hosted by
// kestrova-call in line mode on a free port of 127.0.0.1. Web Crypto is
// taken away first, as a phone's browser does on a plain-http page, so the
// pairing proof comes from the page's own HMAC-SHA-256.
// Screenshots go to $ARTIFACTS/phone-page (default artifacts/phone-page).
import { spawn } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const BIN = join(process.env.KESTROVA_BINARY_DIR || join(ROOT, 'build'), 'tools/kestrova-call');
const ARTIFACTS = join(process.env.ARTIFACTS || join(ROOT, 'artifacts'), 'phone-page');
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** kestrova-call in line mode: one call, one answer line. */
class Till {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), 'kv-phone-page-'));
    this.child = spawn(BIN, ['--data-dir', this.dir, '--remote-listen', '127.0.0.1:0'], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.lines = [];
    this.waiting = [];
    createInterface({ input: this.child.stdout }).on('line', (l) => {
      const w = this.waiting.shift();
      if (w) w(l);
      else this.lines.push(l);
    });
  }
  call(channel, args = []) {
    this.child.stdin.write(`${channel}\t${JSON.stringify(args)}\n`);
    return new Promise((res, rej) => {
      const t = setTimeout(() => rej(new Error(`no answer to ${channel}`)), 10000);
      this.waiting.push((l) => { clearTimeout(t); res(JSON.parse(l)); });
    });
  }
  async close() {
    this.child.stdin.end();
    await new Promise((r) => (this.child.exitCode !== null ? r() : this.child.once('exit', r)));
    rmSync(this.dir, { recursive: true, force: true });
  }
}

const T = {
  pending: 'تڵەکە هێشتا زانیاری نەناردووە',
  wrong: 'کۆد یان وشەی نهێنی هەڵەیە',
  expired: 'پەیوەندییەکە بەسەرچووە',
  offline: 'ناتوانرێت پەیوەندی بکرێت',
  shop: 'دوکان',
};
const MARKUP = '<img src=x onerror="window.__xss=1"><b>Ali & \'Sons\'</b>';

let till;
let browser;
let status;

before(async () => {
  assert.ok(existsSync(BIN), `build kestrova-call first: ${BIN}`);
  till = new Till();
  status = await till.call('remoteStart');
  assert.equal(status.on, true, JSON.stringify(status));
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
});

after(async () => {
  if (browser) await browser.close();
  if (till) await till.close();
});

/** A phone: a fresh browser without Web Crypto, its clock under the test's hand. */
async function phone() {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, locale: 'ckb' });
  const page = await context.newPage();
  await page.addInitScript(() => {
    Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined, configurable: true });
  });
  await page.clock.install();
  return { context, page };
}

async function shot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, name + '.png') });
}

const base = () => `http://127.0.0.1:${status.port}/`;

async function pairWith(page, password) {
  await page.fill('#password', password);
  await page.click('#connect');
}

test('the page\'s own HMAC-SHA-256 matches the known vector and Node\'s for long keys and Kurdish text', async () => {
  const { context, page } = await phone();
  await page.goto(base());
  assert.equal(await page.evaluate(() => typeof window.crypto.subtle), 'undefined');
  const cases = [
    ['123456', '00112233445566778899aabbccddeeff'],
    ['k'.repeat(100), 'a message longer than one block '.repeat(5)],
    ['وشەی نهێنی', 'کۆدی فرۆشگا'],
    ['', ''],
  ];
  for (const [key, msg] of cases) {
    const got = await page.evaluate(([k, m]) => window.hmacSha256Hex(k, m), [key, msg]);
    assert.equal(got, createHmac('sha256', key).update(msg).digest('hex'), `key ${key.slice(0, 10)}`);
  }
  assert.equal(await page.evaluate(() => window.hmacSha256Hex('123456', '00112233445566778899aabbccddeeff')),
    '77ada289ffb9318a53a087b097970a068fb60046d95de4ba1f9f51f80552e623');
  await context.close();
});

test('a phone without Web Crypto pairs from the QR address, waits for figures, shows them as text and follows the poll', async () => {
  const { context, page } = await phone();
  // The QR code's address fills the code in; a wrong password is refused.
  await page.goto(base() + '#code=' + status.code.toLowerCase());
  assert.equal(await page.inputValue('#code'), status.code);
  await pairWith(page, status.password === '000000' ? '111111' : '000000');
  await page.waitForFunction((t) => document.getElementById('msg')?.textContent === t, T.wrong);
  await shot(page, 'wrong-password');

  await pairWith(page, status.password);
  await page.waitForFunction((t) => document.body.textContent.includes(t), T.pending);
  const after = await till.call('remoteStatus');
  assert.equal(after.devices.length, 1);
  assert.equal(after.devices[0].ip, '127.0.0.1');
  assert.ok(after.devices[0].name.length > 0);

  const snap = {
    shopName: MARKUP, day: '2026-12-18', salesToday: 1299000, invoicesToday: 7, drawer: 'not a number',
    debt: 250000, unitsInStock: 41, repairsReady: 3, at: Date.now(),
  };
  assert.equal(await till.call('remotePublish', [snap]), true);
  await page.clock.fastForward(30_000);
  await page.waitForSelector('#shop');
  assert.equal(await page.textContent('#shop'), MARKUP);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.$('#shop img'), null);
  const nums = await page.$$eval('.num', (els) => els.map((e) => e.textContent));
  assert.deepEqual(nums, ['1,299,000', '7', '0', '250,000', '41', '3']);
  await shot(page, 'figures');

  // The next poll shows the next snapshot.
  assert.equal(await till.call('remotePublish', [{ ...snap, shopName: '', salesToday: 1500250 }]), true);
  await page.clock.fastForward(30_000);
  await page.waitForFunction(() => document.querySelector('.num')?.textContent === '1,500,250');
  assert.equal(await page.textContent('#shop'), T.shop);

  // Forgotten on the till: the next poll drops the token and asks again.
  await till.call('remoteForget');
  await page.clock.fastForward(30_000);
  await page.waitForFunction((t) => document.getElementById('msg')?.textContent === t, T.expired);
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn-remote-token')), null);
  await shot(page, 'expired');
  await context.close();
});

test('a phone locked out after five wrong tries is told to wait', async () => {
  const { context, page } = await phone();
  await page.goto(base());
  await page.fill('#code', 'ZZZZZZ');
  for (let i = 0; i < 5; i++) {
    await pairWith(page, '123456');
    await page.waitForFunction(() => !document.getElementById('connect').disabled);
  }
  await pairWith(page, status.password);
  await page.waitForFunction(() => document.getElementById('msg')?.textContent.includes('چاوەڕێ'));
  await context.close();
});
