// The real till under Xvfb with openbox: start-up, showing, the bridge over
// the real shell, the single-instance hand-over, a store that cannot open,
// the close paths, and the guards around the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import {
  TILL, activeWindow, call, fakeDesktop, geometry, position, removeTemps, screenshot, sleep, startTill, startWindowManager,
  tempDir, tillWindow, until, withTimeout, wmState, x,
} from './lib.mjs';

let wm;
before(async () => { wm = await startWindowManager(); });
after(() => { wm?.kill(); removeTemps(); });

const SHOWN = `
  await window.vorn.windowReady();
  for (let i = 0; i < 100 && !(await window.vorn.windowIsMaximised()); i++) {
    await new Promise((r) => setTimeout(r, 50));
  }
`;

function walEmpty(dataDir) {
  const wal = join(dataDir, 'shop.sqlite-wal');
  return !existsSync(wal) || statSync(wal).size === 0;
}

function backups(dataDir) {
  const dir = join(dataDir, 'backups');
  return existsSync(dir) ? readdirSync(dir).filter((f) => f.endsWith('.sqlite')) : [];
}

describe('start and show', () => {
  test('starts, logs its flavour, and shows full screen after windowReady', async () => {
    const data = tempDir();
    const till = startTill({
      dataDir: data,
      env: { KESTROVA_LOOK: 'b' }, // honoured by the developer build only
      script: `${SHOWN}
        await new Promise((r) => setTimeout(r, 800));
        // The index page is the injected one whatever its query; another
        // spelling of its name is an ordinary (missing) file.
        const withQuery = await (await fetch('/index.html?x=1')).text();
        const capital = await fetch('/Index.html');
        return JSON.stringify({
          injected: withQuery.includes('__vornUndef__'), capitalStatus: capital.status,
          look: localStorage.getItem('vorn-login-look'),
          maximised: await window.vorn.windowIsMaximised(),
          info: await window.vorn.appInfo(),
          href: location.href, secure: isSecureContext,
        });`,
    });
    try {
      await till.waitLine(/^\[build\] FLAVOR:release$/);
      const r = await till.result();
      assert.equal(r.maximised, true);
      assert.equal(r.injected, true);
      assert.equal(r.capitalStatus, 404);
      assert.equal(r.look, 'b');
      assert.equal(r.href, 'app://main/index.html');
      assert.equal(r.secure, true);
      assert.equal(r.info.folder, data);
      assert.equal(r.info.shell, 'webkitgtk');
      const win = await tillWindow(till.child.pid);
      assert.match(wmState(win), /_NET_WM_STATE_FULLSCREEN/);
      assert.deepEqual(geometry(win), { width: 1280, height: 800, mapped: true });
      await until(() => activeWindow() === win, 5000, 'the till to have the focus');
      // Kept as a CI artifact: what the till shows once the page has drawn
      // itself (it is transparent while its opening animation runs).
      // A loaded machine can take many seconds to paint the first frame, so
      // wait for a picture with something in it rather than a fixed delay.
      await sleep(2500);
      await until(() => statSync(screenshot('till.png')).size > 1000, 30000, 'the page to draw itself');
      await till.waitLine(/^\[backup:boot\] /);
    } finally {
      await till.stop();
    }
  });

  test('without a display it says so and ends', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const r = spawnSync(TILL, [], { env, encoding: 'utf8', timeout: 10000 });
    assert.notEqual(r.status, 0);
    assert.match(r.stderr, /^Kestrova needs a graphical display \(DISPLAY or WAYLAND_DISPLAY is not set\)/);
  });
});

describe('bridge over the real shell', () => {
  test('keeps call order, and carries the undefined marker and error envelopes', async () => {
    const data = tempDir();
    const till = startTill({
      dataDir: data,
      script: `
        const v = window.vorn;
        // Writes and reads of one key made in one tick land in call order.
        const order = await Promise.all([
          v.dataWrite('t:order', 1, 1), v.dataRead('t:order'), v.dataWrite('t:order', 2, 2),
          v.dataRead('t:order'), v.dataWrite('t:order', 3, 3), v.dataRead('t:order')]);
        const made = await v.create('customers', { name: 'Ava', phone: undefined, note: 'x' });
        const patched = await v.update('customers', made.id, { note: undefined }, Date.now());
        const stored = await v.get('customers', made.id);
        const errors = {
          collection: await v.get('nosuch', 'x'),
          missingArgs: await v.get(),
          notArray: JSON.parse(await window.__vornShell.invoke('get', '{}')),
          unknown: JSON.parse(await window.__vornShell.invoke('noSuchChannel', '[]')),
        };
        // A message without the till's key is refused, from this frame or
        // from a frame the till did not make.
        const refused = await window.webkit.messageHandlers.vorn
          .postMessage('not-the-key\\nappInfo\\n[]').then(() => 'answered', (e) => 'refused');
        const frame = document.createElement('iframe');
        frame.srcdoc = '<p>x</p>';
        document.body.appendChild(frame);
        await new Promise((r) => frame.onload = r);
        const frameHasShell = !!frame.contentWindow.__vornShell;
        const fromFrame = await frame.contentWindow.webkit.messageHandlers.vorn
          .postMessage('\\nappInfo\\n[]').then(() => 'answered', (e) => 'refused');
        frame.remove();
        return JSON.stringify({ order, made, patched, stored, errors, refused, frameHasShell, fromFrame });
      `,
    });
    try {
      const r = await till.result();
      assert.deepEqual(r.order, [true, 1, true, 2, true, 3]);
      assert.equal(r.made.name, 'Ava');
      assert.equal('phone' in r.made, false);
      assert.equal(r.made.note, 'x');
      assert.equal('note' in r.patched, false);
      assert.deepEqual(r.stored, r.patched);
      assert.deepEqual(r.errors.collection, { error: 'UNKNOWN_COLLECTION:nosuch' });
      assert.deepEqual(r.errors.missingArgs, { error: 'UNKNOWN_COLLECTION:undefined' });
      assert.equal(typeof r.errors.notArray.error, 'string');
      assert.deepEqual(r.errors.unknown, { error: "No handler registered for 'noSuchChannel'" });
      assert.equal(r.refused, 'refused');
      assert.equal(r.frameHasShell, false);
      assert.equal(r.fromFrame, 'refused');
      await till.waitLine(/^\[ipc\] refused a call/);
    } finally {
      await till.stop();
    }
  });
});

describe('single instance', () => {
  for (const noBus of [false, true]) {
    test(`a second launch raises the first window and ends (${noBus ? 'no session bus' : 'session bus'})`, async () => {
      const data = tempDir();
      const first = startTill({
        dataDir: data, noBus,
        script: `${SHOWN} return JSON.stringify('shown');`,
      });
      try {
        await first.result();
        const win = await tillWindow(first.child.pid);
        // The show sequence may still be winning focus, which restores the
        // window; ask again until the window manager has hidden it.
        await until(() => {
          if (/_NET_WM_STATE_HIDDEN/.test(wmState(win))) return true;
          x('xdotool', ['windowminimize', win]);
          return false;
        }, 10000, 'the window to minimise');
        const second = startTill({ dataDir: data, noBus });
        const end = await withTimeout(second.exited, 20000, 'the second launch did not end');
        assert.equal(end.code, 0, second.stderr());
        assert.equal(second.lines.some((l) => l.startsWith('[build]')), false, 'the second launch must not start a till');
        await until(() => !/_NET_WM_STATE_HIDDEN/.test(wmState(win)), 10000, 'the first window to come back');
        assert.equal(first.child.exitCode, null);
      } finally {
        await first.stop();
      }
    });
  }
});

describe('store that cannot be opened', () => {
  test('the window works, every store call answers the open error, and no backup is taken', async () => {
    const data = tempDir();
    mkdirSync(join(data, 'shop.sqlite')); // a folder where the store file should be
    const till = startTill({
      dataDir: data,
      script: `${SHOWN}
        const v = window.vorn;
        const store = {
          get: await v.get('customers', 'a'), list: await v.list('customers', {}),
          dataRead: await v.dataRead('k'), dataWrite: await v.dataWrite('k', 1, 1),
          isEmpty: await v.isEmpty(), backup: await v.backup(1),
        };
        // The page tells the shop what happened instead of showing a crash.
        let shown = '';
        for (let i = 0; i < 200 && !shown; i++) {
          shown = document.querySelector('[role="alert"] h2')?.textContent ?? '';
          if (!shown) await new Promise((r) => setTimeout(r, 100));
        }
        return JSON.stringify({ store, shown, info: await v.appInfo(), max: await v.windowIsMaximised() });`,
    });
    try {
      const failed = await till.waitLine(/^\[store\] OPEN FAILED /);
      const r = await till.result();
      const text = failed.slice('[store] OPEN FAILED '.length);
      assert.ok(text.length > 0);
      for (const [ch, answer] of Object.entries(r.store)) {
        assert.deepEqual(answer, { error: 'STORE_OPEN:' + text }, ch);
      }
      assert.equal(r.shown, 'داتای دوکان ناکرێتەوە');
      assert.equal(r.info.file, join(data, 'shop.sqlite'));
      assert.equal(r.max, true);
      await tillWindow(till.child.pid);
      const end = await till.stop();
      assert.equal(end.code, 0);
      assert.deepEqual(backups(data), []);
      assert.equal(till.lines.some((l) => l.startsWith('[backup:')), false);
    } finally {
      await till.stop();
    }
  });
});

describe('closing', () => {
  // Every way of closing runs the same close sequence.
  const ways = [
    ['SIGTERM', (till) => till.child.kill('SIGTERM')],
    ['SIGINT', (till) => till.child.kill('SIGINT')],
    ['the window close (Alt+F4)', async (till) => {
      const win = await tillWindow(till.child.pid);
      x('xdotool', ['windowactivate', '--sync', win]);
      x('xdotool', ['key', 'alt+F4']);
    }],
    ['the page\'s windowClose', null],
  ];
  for (const [what, close] of ways) {
    test(`${what} writes the quit backup and leaves no write-ahead journal`, async () => {
      const data = tempDir();
      const till = startTill({
        dataDir: data,
        script: `${SHOWN}
          await window.vorn.dataWrite('t:kept', { n: 42 }, 1);
          ${close ? '' : 'setTimeout(() => window.vorn.windowClose(), 1200);'}
          return JSON.stringify('written');`,
      });
      try {
        await till.result();
        await till.waitLine(/^\[backup:boot\] /);
        // Backup names have whole seconds: a quit backup in the boot backup's
        // second would find its name taken.
        if (close) {
          await sleep(1100);
          await close(till);
        }
        const end = await withTimeout(till.exited, 20000, 'the till did not close');
        assert.equal(end.code, 0);
        const quit = await till.waitLine(/^\[backup:quit\] /, 1000);
        assert.ok(existsSync(quit.split(' ')[1]), quit);
        assert.equal(backups(data).length, 2);
        assert.ok(walEmpty(data), 'the journal must be folded into the store file');
        assert.equal(call(data, 'dataRead', '["t:kept"]'), '{"n":42}');
      } finally {
        await till.stop();
      }
    });
  }
});

describe('window behaviour', () => {
  test('F11 leaves and re-enters full screen; leaving clears keep-above', async () => {
    const data = tempDir();
    // Wait past the show sequence, which makes the window full screen again
    // if it is not, before leaving full screen.
    const till = startTill({
      dataDir: data,
      script: `${SHOWN} await new Promise((r) => setTimeout(r, 1500)); return JSON.stringify('shown');`,
    });
    try {
      await till.result();
      const win = await tillWindow(till.child.pid);
      x('xdotool', ['windowactivate', '--sync', win]);
      x('xdotool', ['key', 'F11']);
      await until(() => !/_NET_WM_STATE_FULLSCREEN/.test(wmState(win)), 10000, 'leaving full screen');
      assert.doesNotMatch(wmState(win), /_NET_WM_STATE_ABOVE/);
      await sleep(300);
      x('xdotool', ['windowactivate', '--sync', win]);
      x('xdotool', ['key', 'F11']);
      await until(() => /_NET_WM_STATE_FULLSCREEN/.test(wmState(win)), 10000, 'full screen again');
    } finally {
      await till.stop();
    }
  });

  test('pressing on the page\'s drag strip moves the window', async () => {
    const data = tempDir();
    const till = startTill({
      dataDir: data,
      script: `${SHOWN}
        // The show sequence makes the window full screen again if it is not,
        // about half a second after showing; leave full screen only after it.
        await new Promise((r) => setTimeout(r, 1500));
        await window.vorn.windowToggleMaximise();
        for (let i = 0; i < 100 && (await window.vorn.windowIsMaximised()); i++) {
          await new Promise((r) => setTimeout(r, 50));
        }
        const strip = document.createElement('div');
        strip.setAttribute('data-drag', '');
        strip.style.cssText = 'position:fixed;top:0;left:0;width:400px;height:44px;z-index:2147483647;background:#c33';
        document.body.appendChild(strip);
        return JSON.stringify(await window.vorn.windowIsMaximised());`,
    });
    try {
      assert.equal(await till.result(), false);
      const win = await tillWindow(till.child.pid);
      await until(() => !/_NET_WM_STATE_FULLSCREEN/.test(wmState(win)), 10000, 'leaving full screen');
      await sleep(500);
      const from = position(win);
      x('xdotool', ['mousemove', String(from.x + 200), String(from.y + 20)]);
      x('xdotool', ['mousedown', '1']);
      await sleep(300);
      for (let i = 1; i <= 10; i++) {
        x('xdotool', ['mousemove', String(from.x + 200 + 10 * i), String(from.y + 20 + 6 * i)]);
        await sleep(30);
      }
      x('xdotool', ['mouseup', '1']);
      const to = await until(() => {
        const p = position(win);
        return p.x !== from.x || p.y !== from.y ? p : null;
      }, 5000, 'the window to move');
      assert.ok(to.x > from.x && to.y > from.y, JSON.stringify({ from, to }));
    } finally {
      await till.stop();
    }
  });

  test('web links go to the system browser, the page stays, downloads land in the download folder', async () => {
    const data = tempDir();
    const home = tempDir('till-home-');
    const desk = fakeDesktop(home);
    const till = startTill({
      dataDir: data,
      env: { ...desk.env, HOME: home },
      script: `${SHOWN}
        const a = document.createElement('a');
        a.href = 'https://example.org/from-link'; a.target = '_blank'; a.textContent = 'x';
        document.body.appendChild(a);
        a.click();
        a.remove();
        window.open('https://example.org/from-open');
        window.open('file:///etc/passwd');
        const before = location.href;
        try { location.href = 'https://example.org/navigate'; } catch (e) {}
        await new Promise((r) => setTimeout(r, 1000));
        const d = document.createElement('a');
        d.href = URL.createObjectURL(new Blob(['archive-bytes'], { type: 'application/octet-stream' }));
        d.download = '../../shop-archive.bin';
        document.body.appendChild(d);
        d.click();
        d.remove();
        return JSON.stringify({ before, after: location.href });`,
    });
    try {
      const r = await till.result();
      assert.equal(r.after, 'app://main/index.html');
      await until(() => existsSync(desk.opened) &&
        readFileSync(desk.opened, 'utf8').split('\n').filter(Boolean).length >= 2, 15000, 'the browser');
      await sleep(500);
      const opened = readFileSync(desk.opened, 'utf8').split('\n').filter(Boolean).sort();
      assert.deepEqual(opened, ['https://example.org/from-link', 'https://example.org/from-open']);
      const saved = await until(() => existsSync(desk.downloads) &&
        readdirSync(desk.downloads).find((f) => !f.endsWith('.wkdownload')), 15000, 'the download');
      assert.equal(saved, 'shop-archive.bin');
      await until(() => readFileSync(join(desk.downloads, saved), 'utf8') === 'archive-bytes', 5000, 'content');
      assert.equal(readdirSync(home).includes('shop-archive.bin'), false);
      await till.waitLine(/^\[download\] saved /);
      // Saved shop data is the user's alone.
      assert.equal(statSync(join(desk.downloads, saved)).mode & 0o777, 0o600);
    } finally {
      await till.stop();
    }
  });
});

describe('the shop application on the real store', () => {
  test('first run with demo data seeds the store through the bridge and opens the home screen', async () => {
    const data = tempDir();
    const till = startTill({
      dataDir: data,
      script: `${SHOWN}
        const wait = async (sel, ms = 20000) => {
          for (let t = 0; t < ms; t += 50) {
            const el = document.querySelector(sel);
            if (el) return el;
            await new Promise((r) => setTimeout(r, 50));
          }
          throw new Error('no ' + sel);
        };
        const fill = (sel, value) => {
          const el = document.querySelector(sel);
          el.value = value;
          el.dispatchEvent(new Event('input', { bubbles: true }));
        };
        await wait('[data-testid=first-run]');
        const before = await window.vorn.isEmpty();
        fill('input[name=shopName]', 'مۆبایلی ئاسۆ');
        fill('input[name=ownerName]', 'ئاراس کەریم');
        fill('input[name=pin]', '482916');
        fill('input[name=pin2]', '482916');
        (await wait('[data-testid=recovery-secondOwner]')).click();
        (await wait('[data-testid=profile-phoneShop]')).click();
        (await wait('[data-testid=data-demo]')).click();
        (await wait('[data-testid=finish]')).click();
        try {
          await wait('[data-testid=topbar]', 30000);
        } catch (e) {
          const errs = [...document.querySelectorAll('[role=alert], .error-text, [data-testid$=error]')].map((x) => x.textContent);
          throw new Error('no home screen; page says: ' + JSON.stringify(errs) + ' ' + document.body.innerText.slice(0, 600));
        }
        for (let t = 0; t < 15000 && document.querySelector('[data-testid=opening]'); t += 100) {
          await new Promise((r) => setTimeout(r, 100));
        }
        const models = await window.vorn.count('models');
        const units = await window.vorn.count('units');
        const info = await window.vorn.appInfo();
        return JSON.stringify({ before, models, units, dir: document.documentElement.dir, durable: info.durable });`,
    });
    try {
      const r = await till.result(60000);
      assert.equal(r.before, true, 'a fresh till must start with an empty store');
      assert.ok(r.models > 0 && r.units > 0, `demo store not seeded: ${JSON.stringify(r)}`);
      assert.equal(r.dir, 'rtl');
      assert.equal(r.durable, true);
      await sleep(1000);
      screenshot('till-home.png');
    } finally {
      await till.stop();
    }
    // The records are in the store file itself, readable after the till has closed.
    const models = Number(call(data, 'count', '["models"]'));
    assert.ok(models > 0, `store file holds ${models} models`);
  });
});
