// Helpers for driving the real till under Xvfb: start it with a page-side
// test script, read its log, find and inspect its X11 window.
// Needs DISPLAY (the suite runs inside xvfb-run and dbus-run-session).
import { spawn, execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
export const TILL = process.env.KESTROVA_TILL || join(root, 'build/shell/Kestrova');
export const CALL = process.env.KESTROVA_CALL || join(root, 'build/tools/kestrova-call');
export const ARTIFACTS = process.env.ARTIFACTS || join(root, 'artifacts');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const temps = [];
export function tempDir(prefix = 'till-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temps.push(dir);
  return dir;
}
export function removeTemps() {
  for (const dir of temps.splice(0)) rmSync(dir, { recursive: true, force: true });
}

// A private XDG world: the download folder, and a fake default browser that
// writes each address it is given into `opened.txt` instead of starting.
export function fakeDesktop(dir) {
  const data = join(dir, 'xdg-data');
  const config = join(dir, 'xdg-config');
  const apps = join(data, 'applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(config, { recursive: true });
  const opened = join(dir, 'opened.txt');
  const downloads = join(dir, 'downloads');
  const handler = join(dir, 'fake-browser.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(join(apps, 'kestrova-fake-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Fake browser\n' +
    `Exec=${handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n`);
  writeFileSync(join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=kestrova-fake-browser.desktop\n' +
    'x-scheme-handler/https=kestrova-fake-browser.desktop\nx-scheme-handler/mailto=kestrova-fake-browser.desktop\n');
  writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return {
    env: { XDG_DATA_HOME: data, XDG_DATA_DIRS: join(dir, 'no-system-data'), XDG_CONFIG_HOME: config },
    opened, downloads,
  };
}

// Starts the till. `script` is an async function body run in the page once
// it has loaded; its result appears in `till.result()`.
export function startTill({ dataDir, script, env = {}, noBus = false }) {
  const dir = tempDir('till-run-');
  const out = join(dir, 'result.txt');
  const full = {
    ...process.env,
    VORN_LOG: '1',
    NO_AT_BRIDGE: '1',
    KESTROVA_DATA_DIR: dataDir,
    KESTROVA_TEST_OUT: out,
    ...env,
  };
  if (script) {
    const path = join(dir, 'script.js');
    writeFileSync(path, script);
    full.KESTROVA_TEST_SCRIPT = path;
  }
  if (noBus) delete full.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(TILL, [], { env: full, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  let stderr = '';
  let buf = '';
  child.stdout.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { lines.push(buf.slice(0, i)); buf = buf.slice(i + 1); }
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));
  return {
    child, lines, exited, dataDir,
    stderr: () => stderr,
    async waitLine(re, ms = 20000) {
      const until = Date.now() + ms;
      for (;;) {
        const hit = lines.find((l) => re.test(l));
        if (hit) return hit;
        if (Date.now() > until) throw new Error(`no log line ${re} in:\n${lines.join('\n')}\n${stderr}`);
        await sleep(50);
      }
    },
    async result(ms = 30000) {
      const until = Date.now() + ms;
      for (;;) {
        if (existsSync(out)) {
          const text = readFileSync(out, 'utf8').trim();
          if (text) {
            if (text.startsWith('ERROR')) throw new Error(`page script failed: ${text}`);
            return JSON.parse(text);
          }
        }
        if (Date.now() > until) throw new Error(`no page script result; log:\n${lines.join('\n')}\n${stderr}`);
        await sleep(50);
      }
    },
    async stop(signal = 'SIGTERM', ms = 20000) {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return withTimeout(exited, ms, 'the till did not end');
    },
  };
}

export async function withTimeout(p, ms, what) {
  let t;
  const timeout = new Promise((_, rej) => { t = setTimeout(() => rej(new Error(what)), ms); });
  try { return await Promise.race([p, timeout]); } finally { clearTimeout(t); }
}

export function x(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  return (r.stdout || '').trim();
}

// The till's visible top-level window, found by its process id.
export async function tillWindow(pid, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const ids = x('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean);
    for (const id of ids) {
      const g = geometry(id);
      if (g.width > 100) return id;
    }
    if (Date.now() > until) throw new Error('the till window never appeared');
    await sleep(100);
  }
}

export function wmState(id) {
  return x('xprop', ['-id', id, '_NET_WM_STATE']);
}

export function geometry(id) {
  const info = x('xwininfo', ['-id', id]);
  const num = (k) => Number((info.match(new RegExp(`${k}:\\s+(-?\\d+)`)) || [])[1]);
  return { width: num('Width'), height: num('Height'), mapped: /IsViewable/.test(info) };
}

export function position(id) {
  const info = x('xwininfo', ['-id', id]);
  const num = (k) => Number((info.match(new RegExp(`${k}:\\s+(-?\\d+)`)) || [])[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y') };
}

export async function until(fn, ms = 10000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// Starts openbox and waits until it manages the screen.
export async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await until(() => /window id/.test(x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])), 30000, 'openbox');
  return wm;
}

export function screenshot(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const path = join(ARTIFACTS, name);
  execFileSync('import', ['-window', 'root', path]);
  return path;
}

export function call(dataDir, channel, body = '[]') {
  return x(CALL, ['--data-dir', dataDir, channel, body]);
}

// The window the window manager says is active, as a decimal id.
export function activeWindow() {
  const m = x('xprop', ['-root', '_NET_ACTIVE_WINDOW']).match(/window id # (0x[0-9a-f]+)/i);
  return m ? String(parseInt(m[1], 16)) : '';
}
