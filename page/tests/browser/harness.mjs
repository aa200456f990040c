// Browser tests of the page: builds it, serves the build with `vite preview`
// on loopback, and drives the Debian Chromium through playwright-core.
//
// A test file is any *.browser.mjs under page/ (outside node_modules); it
// exports `tests`, an array of { name, run(ctx) }. Each test gets a fresh
// browser context (so fresh local storage and IndexedDB) through ctx.page().
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createWriteStream, existsSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
export const PAGE_DIR = resolve(HERE, '../..');
const VITE_BIN = join(PAGE_DIR, 'node_modules/vite/bin/vite.js');

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** Builds the page for `adapter` into a fresh folder (never page/dist, which the till build owns). */
export function buildPage({ adapter = 'mock', outDir } = {}) {
  const out = outDir || mkdtempSync(join(tmpdir(), 'kv-page-dist-'));
  const r = spawnSync(process.execPath, [VITE_BIN, 'build', '--bypass-lock', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: PAGE_DIR, env: { ...process.env, VITE_ADAPTER: adapter }, encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`page build failed:\n${r.stdout}\n${r.stderr}`);
  if (!existsSync(join(out, 'index.html'))) throw new Error('page build wrote no index.html');
  return out;
}

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.on('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

/** Serves `dir` with vite preview on 127.0.0.1; output goes to a log file so no pipe can fill. */
export async function startPreview(dir) {
  const port = await freePort();
  const logFile = join(mkdtempSync(join(tmpdir(), 'kv-preview-')), 'preview.log');
  const fd = openSync(logFile, 'a');
  const child = spawn(process.execPath, [VITE_BIN, 'preview', '--bypass-lock', '--outDir', dir, '--host', '127.0.0.1', '--port', String(port), '--strictPort'], {
    cwd: PAGE_DIR, stdio: ['ignore', fd, fd],
  });
  const url = `http://127.0.0.1:${port}/`;
  const deadline = Date.now() + 20000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`vite preview exited: ${readFileSync(logFile, 'utf8')}`);
    try {
      const r = await fetch(url);
      if (r.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      child.kill();
      throw new Error(`vite preview did not answer: ${readFileSync(logFile, 'utf8')}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    url,
    logFile,
    stop: () => new Promise((res) => {
      if (child.exitCode !== null) return res();
      child.once('exit', () => res());
      child.kill('SIGTERM');
    }),
  };
}

export async function launchChromium() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
}

/**
 * Runs every test file given, each test in its own browser context, and
 * prints one line per test and the summary line
 * `BROWSER-SUMMARY {"passed":P,"failed":F}`.
 */
export async function runAll(files, { adapter = 'mock' } = {}) {
  let passed = 0;
  let failed = 0;
  const summary = () => console.log(`BROWSER-SUMMARY ${JSON.stringify({ passed, failed })}`);
  let dist;
  let server;
  let browser;
  try {
    dist = buildPage({ adapter });
    server = await startPreview(dist);
    browser = await launchChromium();
  } catch (e) {
    console.log(`FAIL setup: ${e && e.stack ? e.stack : e}`);
    failed += 1;
    summary();
    if (server) await server.stop();
    if (dist) rmSync(dist, { recursive: true, force: true });
    return { passed, failed };
  }
  const consoleLog = createWriteStream(join(dirname(server.logFile), 'console.log'));
  for (const file of files) {
    const mod = await import(file);
    for (const t of mod.tests || []) {
      const contexts = [];
      const ctx = {
        url: server.url,
        browser,
        async page() {
          const c = await browser.newContext();
          contexts.push(c);
          const p = await c.newPage();
          p.on('console', (m) => consoleLog.write(`[${t.name}] ${m.type()}: ${m.text()}\n`));
          p.on('pageerror', (e) => consoleLog.write(`[${t.name}] pageerror: ${e.message}\n`));
          return p;
        },
      };
      const label = `${file.replace(PAGE_DIR + '/', '')} > ${t.name}`;
      // A flow that fails is run once more in fresh contexts, so one bad
      // moment of a loaded 2-core machine does not sink a whole run. A
      // second failure is a failure; a pass on the second try is reported
      // as FLAKY so its cause is found and mended, not hidden.
      for (let attempt = 1; ; attempt++) {
        try {
          await t.run(ctx);
          passed += 1;
          console.log(attempt === 1 ? `ok   ${label}` : `ok   ${label} (FLAKY: passed on try ${attempt})`);
          break;
        } catch (e) {
          const why = `${e && e.stack ? e.stack.split('\n').slice(0, 6).join('\n     ') : e}`;
          if (attempt < 2) {
            console.log(`RETRY ${label}\n     ${why}`);
            continue;
          }
          failed += 1;
          console.log(`FAIL ${label}\n     ${why}`);
          break;
        } finally {
          for (const c of contexts.splice(0)) await c.close().catch(() => {});
        }
      }
    }
  }
  consoleLog.end();
  await browser.close();
  await server.stop();
  rmSync(dist, { recursive: true, force: true });
  summary();
  return { passed, failed };
}

/** Fails with `message` unless `cond` holds. */
export function check(cond, message) {
  if (!cond) throw new Error(message);
}

/**
 * A stored staff account as the page keeps it in "vorn-users", with a PIN
 * hashed the way the staff module checks it, so a flow can sign in with
 * `pin`. Every stamp is `at`; `extra` overrides any field (pages, perms...).
 */
export function testAccount({ id, name, role, pin, at, salt = 'salt-' + id, ...extra }) {
  return {
    id, name, role, preset: null, typeId: null, pages: [], perms: {}, limits: {}, readOnly: false, adapter: null,
    expiresHours: null, expiresAt: null, disabled: false, pinSalt: salt,
    pinHash: createHash('sha256').update(`vorn:${salt}:${pin}`).digest('hex'), pinSetAt: at,
    pinFails: 0, pinLastFailAt: 0, createdAt: at, updatedAt: at, permsVersion: 1, ...extra,
  };
}

/**
 * Opens the page and signs in a stored account (see `testAccount`) by
 * tapping its name and typing its PIN; resolves once the sign-in card is gone.
 */
export async function signIn(page, url, userId, pin) {
  await page.goto(url);
  await page.waitForSelector('[data-testid="signin-card"]', { timeout: 20000 });
  await page.click(`[data-testid="user-${userId}"]`);
  await page.waitForSelector('[data-testid="signin-pad"]');
  for (const d of pin) await page.keyboard.press(d);
  await page.waitForSelector('[data-testid="signin-card"]', { state: 'detached', timeout: 10000 });
}

/** A valid IMEI from a number: "35", the number in 12 digits, and the check digit. */
export function testImei(n) {
  const body = '35' + String(n).padStart(12, '0');
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    let d = body.charCodeAt(i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return body + String((10 - (sum % 10)) % 10);
}

/**
 * Fails unless every button, field and list of the screen and its dialog is
 * a touch target of 44 px or more, nothing to press lies below the fold
 * (outside the scrolling parts named by `scrollers`), and nothing scrolls
 * sideways.
 */
export async function checkFits(page, what, scrollers = '.kit-scroll, .kit-dialog-body') {
  const bad = await page.evaluate((inside) => {
    const out = [];
    const h = window.innerHeight;
    for (const el of document.querySelectorAll('.page button, .page input, .page select, .kit-dialog button, .kit-dialog input, .kit-dialog select')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || el.type === 'checkbox' || el.type === 'file' || el.hidden) continue;
      const name = el.getAttribute('data-testid') || el.textContent.trim().slice(0, 20);
      if (r.height < 43.5) out.push(`small ${el.tagName} ${name} ${r.height}`);
      if (r.bottom > h + 1 && !el.closest(inside)) out.push(`below the fold ${name} ${r.bottom}`);
    }
    if (document.documentElement.scrollWidth > window.innerWidth + 1) out.push('scrolls sideways');
    return out;
  }, scrollers);
  check(bad.length === 0, `${what}: ${bad.join('; ')}`);
}
