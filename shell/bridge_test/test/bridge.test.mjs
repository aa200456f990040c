// The bridge script in a real browser engine, against a fake shell whose
// answers and clock the tests control.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { BRIDGE, launch, openPage } from './harness.mjs';

const PARALLEL = [
  'fetchText', 'relayPost', 'printHtml', 'listPrinters', 'printerDevices', 'printerAdd',
  'windowMinimise',
  'windowToggleMaximise', 'windowIsMaximised', 'windowClose', 'windowOpaque', 'windowReady',
  'controlStatus', 'controlPinSetup', 'controlCheckNow', 'controlJournal', 'controlAck',
  'controlEdit', 'openExternal', 'marketCall',
];
const SERIAL = [
  'openDrawer', 'appInfo', 'remoteStatus', 'remoteStart', 'remoteStop', 'remoteRotate',
  'remoteForget', 'remotePublish', 'dataRead', 'dataWrite', 'dataKeys', 'dataDel', 'backup',
  'list', 'get', 'getMany', 'create', 'update', 'void', 'count', 'increment', 'batch', 'nextSeq',
  'isEmpty', 'seedFrom',
];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

describe('call order', () => {
  test('serial calls reach the shell one at a time in call order, even after a failure', async () => {
    const page = await openPage(browser);
    const result = await page.evaluate(async () => {
      __fake.mode = 'hold';
      const seen = () => __fake.calls.map((c) => c.channel);
      const p1 = vorn.create('sales', { a: 1 });
      const p2 = vorn.get('sales', 'x');
      const p3 = vorn.list('sales', {});
      await __clock.settle();
      const first = seen();
      __fake.fail(0, 'boom');
      await __clock.settle();
      const second = seen();
      __fake.answer(1, '{"error":"NOT_FOUND:sales:x"}');
      await __clock.settle();
      const third = seen();
      __fake.answer(2, '[]');
      return { first, second, third, answers: await Promise.all([p1, p2, p3]) };
    });
    assert.deepEqual(result.first, ['create']);
    assert.deepEqual(result.second, ['create', 'get']);
    assert.deepEqual(result.third, ['create', 'get', 'list']);
    assert.deepEqual(result.answers, [{ error: 'boom' }, { error: 'NOT_FOUND:sales:x' }, []]);
    await page.close();
  });

  test('each channel is parallel or serial as listed, and every channel method exists', async () => {
    const page = await openPage(browser);
    const sentAtOnce = await page.evaluate(async (channels) => {
      __fake.mode = 'hold';
      vorn.batch([], 1); // a long store call holds the queue
      await __clock.settle();
      const out = {};
      for (const ch of channels) {
        const before = __fake.calls.length;
        vorn[ch]();
        await __clock.settle();
        out[ch] = __fake.calls.length > before;
      }
      return out;
    }, [...PARALLEL, ...SERIAL]);
    for (const ch of PARALLEL) assert.equal(sentAtOnce[ch], true, `${ch} should overtake the queue`);
    for (const ch of SERIAL) assert.equal(sentAtOnce[ch], false, `${ch} should wait in the queue`);
    await page.close();
  });
});

describe('argument shaping', () => {
  // [what, call expression, body the shell receives]
  const cases = [
    ['create marks an undefined member, nested ones are dropped',
      "vorn.create('customers', {name: 'A', phone: undefined, x: {y: undefined}}, 'cu', 5)",
      '["customers",{"name":"A","phone":{"__vornUndef__":1},"x":{}},"cu",5]'],
    ['create keeps a __proto__ member as data',
      "vorn.create('c', JSON.parse('{\"__proto__\":{\"a\":1},\"b\":2}'))",
      '["c",{"__proto__":{"a":1},"b":2}]'],
    ['update with only collection and id sends null for the patch and no time',
      "vorn.update('sales', 's1')", '["sales","s1",null]'],
    ['an explicit undefined argument is the marker',
      "vorn.update('sales', 's1', undefined)", '["sales","s1",{"__vornUndef__":1}]'],
    ['update marks the patch only',
      "vorn.update('sales', 's1', {note: undefined}, undefined)",
      '["sales","s1",{"note":{"__vornUndef__":1}},{"__vornUndef__":1}]'],
    ['an undefined argument of any channel is the marker',
      "vorn.get(undefined, 'id')", '[{"__vornUndef__":1},"id"]'],
    ['batch marks dto and patch of each operation; absent ones stay absent',
      "vorn.batch([{op: 'create', dto: {a: undefined}}, {op: 'update', patch: {b: undefined}, extra: {c: undefined}}, null, 7], 9)",
      '[[{"op":"create","dto":{"a":{"__vornUndef__":1}}},{"op":"update","patch":{"b":{"__vornUndef__":1}},"extra":{}},null,7],9]'],
    ['batch with a non-array first argument is left alone',
      "vorn.batch({dto: {a: undefined}})", '[{"dto":{}}]'],
    ['seedFrom marks each element of each array member',
      "vorn.seedFrom({sales: [{a: undefined}, 3], meta: {b: undefined}}, 1)",
      '[{"sales":[{"a":{"__vornUndef__":1}},3],"meta":{}},1]'],
    ['other channels do not mark documents',
      "vorn.dataWrite('k', {a: undefined})", '["k",{}]'],
    ['arrays are not marked',
      "vorn.create('c', [undefined, 1])", '["c",[null,1]]'],
  ];
  test('the shell receives the shaped body', async () => {
    const page = await openPage(browser);
    for (const [what, expr, body] of cases) {
      const got = await page.evaluate(async (e) => {
        __fake.calls.length = 0;
        __fake.mode = () => 'null';
        await (0, eval)(e);
        return __fake.calls[0].body;
      }, expr);
      assert.equal(got, body, what);
    }
    await page.close();
  });

  test('the body is written at call time, so later changes to the document are not sent', async () => {
    const page = await openPage(browser);
    const body = await page.evaluate(async () => {
      __fake.mode = 'hold';
      vorn.batch([]);
      const doc = { n: 1 };
      vorn.create('c', doc);
      doc.n = 2;
      await __clock.settle();
      __fake.answer(0, '[]');
      await __clock.settle();
      return __fake.calls[1].body;
    });
    assert.equal(body, '["c",{"n":1}]');
    await page.close();
  });

  test('arguments that cannot be written as JSON reject and send nothing; the queue goes on', async () => {
    const page = await openPage(browser);
    const r = await page.evaluate(async () => {
      const cyc = {};
      cyc.self = cyc;
      let rejected = null;
      try { await vorn.create('c', cyc); } catch (e) { rejected = e instanceof TypeError; }
      const sent = __fake.calls.length;
      const next = await vorn.count('c');
      return { rejected, sent, next };
    });
    assert.deepEqual(r, { rejected: true, sent: 0, next: { ok: true } });
    await page.close();
  });
});

describe('answers and failures', () => {
  const cases = [
    ['a JSON answer is parsed', "() => '{\"a\":[1,2]}'", { a: [1, 2] }],
    ['an error envelope arrives unchanged', "() => '{\"error\":\"FORBIDDEN:<x>\"}'", { error: 'FORBIDDEN:<x>' }],
    ['an answer that is not JSON becomes an error value', "() => 'nope'", 'error'],
    ['a shell that throws becomes an error value', "() => { throw new Error('down') }", { error: 'down' }],
    ['a rejected call becomes an error value', "() => Promise.reject(new Error('gone'))", { error: 'gone' }],
    ['a rejection without a message uses its text form', "() => Promise.reject('plain')", { error: 'plain' }],
  ];
  test('every failure comes back as {error}', async () => {
    const page = await openPage(browser);
    for (const [what, mode, expected] of cases) {
      const got = await page.evaluate(async (m) => {
        __fake.mode = (0, eval)(m);
        return vorn.get('sales', 'a');
      }, mode);
      if (expected === 'error') {
        assert.equal(typeof got.error, 'string', what);
        assert.ok(got.error.length > 0, what);
      } else {
        assert.deepEqual(got, expected, what);
      }
    }
    await page.close();
  });
});

describe('waiting for the shell', () => {
  test('a call made before the shell exists completes once it appears', async () => {
    const page = await openPage(browser, { query: '?noshell' });
    const r = await page.evaluate(async () => {
      let answer = null;
      vorn.get('sales', 'a').then((a) => { answer = a; });
      await __clock.tick(1000);
      const early = answer;
      __fake.install();
      await __clock.tick(4);
      return { early, answer, calls: __fake.calls.length };
    });
    assert.deepEqual(r, { early: null, answer: { ok: true }, calls: 1 });
    await page.close();
  });

  test('no shell within 15 s answers SHELL_UNAVAILABLE; the timer starts when the call is sent', async () => {
    const page = await openPage(browser, { query: '?noshell' });
    const r = await page.evaluate(async () => {
      const got = {};
      vorn.get('a').then((a) => { got.first = a; });
      vorn.get('b').then((a) => { got.second = a; });
      await __clock.tick(14990);
      const before = { ...got };
      await __clock.tick(10);
      const atLimit = { ...got };
      // The second call was queued at 0 but sent only now; its wait has
      // just begun, so a shell arriving 5 s later still serves it.
      await __clock.tick(5000);
      __fake.install();
      await __clock.tick(10);
      return { before, atLimit, after: got, bodies: __fake.calls.map((c) => c.body) };
    });
    assert.deepEqual(r.before, {});
    assert.deepEqual(r.atLimit, { first: { error: 'SHELL_UNAVAILABLE' } });
    assert.deepEqual(r.after, { first: { error: 'SHELL_UNAVAILABLE' }, second: { ok: true } });
    assert.deepEqual(r.bodies, ['["b"]']);
    await page.close();
  });
});

describe('controlOn', () => {
  test('subscribes once the shell appears, delivers events, and unsubscribes', async () => {
    const page = await openPage(browser, { query: '?noshell' });
    const r = await page.evaluate(async () => {
      const got = [];
      const off = vorn.controlOn((s) => got.push(s));
      await __clock.tick(120);
      __fake.install();
      await __clock.tick(29); // the next look is at 150 ms
      const early = __fake.listenerCount('control:status');
      await __clock.tick(1);
      const subscribed = __fake.listenerCount('control:status');
      __fake.emit('control:status', { bridge: true });
      __fake.emit('other', { no: 1 });
      off();
      __fake.emit('control:status', { late: true });
      return { early, subscribed, got, after: __fake.listenerCount('control:status') };
    });
    assert.deepEqual(r, { early: 0, subscribed: 1, got: [{ bridge: true }], after: 0 });
    await page.close();
  });

  test('gives up after 15 s, and unsubscribing early stops the search', async () => {
    const page = await openPage(browser, { query: '?noshell' });
    const r = await page.evaluate(async () => {
      vorn.controlOn(() => {});
      const off = vorn.controlOn(() => {});
      await __clock.tick(100);
      off();
      const pendingAfterOff = __clock.pending();
      await __clock.tick(15000);
      const pendingAfterLimit = __clock.pending();
      __fake.install();
      await __clock.tick(1000);
      return { pendingAfterOff, pendingAfterLimit, listeners: __fake.listenerCount('control:status') };
    });
    assert.deepEqual(r, { pendingAfterOff: 1, pendingAfterLimit: 0, listeners: 0 });
    await page.close();
  });
});

describe('printing', () => {
  test('print uses the page print and reports a throw', async () => {
    const page = await openPage(browser);
    const r = await page.evaluate(async () => {
      let printed = 0;
      window.print = () => { printed++; };
      const ok = await vorn.print();
      window.print = () => { throw new Error('no printer'); };
      const bad = await vorn.print();
      return { printed, ok, bad, calls: __fake.calls.length };
    });
    assert.deepEqual(r, {
      printed: 1, ok: { ok: true, reason: null }, bad: { ok: false, reason: 'no printer' }, calls: 0,
    });
    await page.close();
  });

  test('printHtml with silent false prints a hidden frame and never reaches the shell', async () => {
    const page = await openPage(browser);
    // The frame's own print is replaced as the bridge reaches for it, so no
    // real dialog opens; one stub succeeds, the other throws.
    for (const [what, fails, expected] of [
      ['success', false, { ok: true, reason: null }],
      ['failure', true, { ok: false, reason: 'dialog refused' }],
    ]) {
      const r = await page.evaluate(async (fails) => {
        const desc = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, 'contentWindow');
        let printed = 0;
        Object.defineProperty(HTMLIFrameElement.prototype, 'contentWindow', {
          configurable: true,
          get() {
            const w = desc.get.call(this);
            if (w) w.print = () => { if (fails) throw new Error('dialog refused'); printed++; };
            return w;
          },
        });
        const p = vorn.printHtml('<p id="x">receipt</p>', { silent: false });
        const frame = document.querySelector('iframe');
        const frameState = {
          aria: frame.getAttribute('aria-hidden'),
          style: frame.getAttribute('style'),
          srcdoc: frame.srcdoc,
          parentIsRoot: frame.parentNode === document.documentElement,
        };
        const result = await p;
        Object.defineProperty(HTMLIFrameElement.prototype, 'contentWindow', desc);
        await __clock.tick(999);
        const stillThere = !!document.querySelector('iframe');
        await __clock.tick(1);
        const removed = !document.querySelector('iframe');
        return { frameState, result, printed, stillThere, removed, calls: __fake.calls.length };
      }, fails);
      assert.deepEqual(r.frameState, {
        aria: 'true',
        style: 'position:fixed;left:-10000px;top:0;width:0;height:0;border:0',
        srcdoc: '<p id="x">receipt</p>',
        parentIsRoot: true,
      }, what);
      assert.deepEqual(r.result, expected, what);
      assert.equal(r.printed, fails ? 0 : 1, what);
      assert.deepEqual([r.stillThere, r.removed, r.calls], [true, true, 0], what);
    }
    await page.close();
  });

  test('printHtml with silent true or missing goes to the shell', async () => {
    const page = await openPage(browser);
    const bodies = await page.evaluate(async () => {
      await vorn.printHtml('<b>a</b>', { silent: true, printer: 'R' });
      await vorn.printHtml('<b>b</b>');
      await vorn.printHtml('<b>c</b>', {});
      return __fake.calls.map((c) => [c.channel, c.body]);
    });
    assert.deepEqual(bodies, [
      ['printHtml', '["<b>a</b>",{"silent":true,"printer":"R"}]'],
      ['printHtml', '["<b>b</b>"]'],
      ['printHtml', '["<b>c</b>",{}]'],
    ]);
    await page.close();
  });
});

describe('installation', () => {
  test('window.vorn is frozen, cannot be replaced, and a second injection keeps it', async () => {
    const page = await openPage(browser);
    const r = await page.evaluate((src) => {
      const first = window.vorn;
      try { window.vorn = {}; } catch (e) { /* strict callers see a TypeError */ }
      let redefined = true;
      try { Object.defineProperty(window, 'vorn', { value: {} }); } catch (e) { redefined = false; }
      let added = true;
      try { 'use strict'; first.extra = 1; added = 'extra' in first; } catch (e) { added = false; }
      (0, eval)(src);
      return { same: window.vorn === first, frozen: Object.isFrozen(first), redefined, added };
    }, BRIDGE);
    assert.deepEqual(r, { same: true, frozen: true, redefined: false, added: false });
    await page.close();
  });
});

describe('external links', () => {
  const body =
    '<a id="web" target="_blank" href="https://example.org/x">web</a>' +
    '<a id="upper" target="_blank" href="HTTP://example.org/y"><span id="inner">in</span></a>' +
    '<a id="mail" target="_blank" href="mailto:a@example.org">mail</a>' +
    '<a id="same" href="#here">same</a>' +
    '<a id="nohref" target="_blank">none</a>';

  test('window.open hands the address to the system browser and returns null', async () => {
    const page = await openPage(browser);
    const r = await page.evaluate(() => {
      const a = window.open('https://example.org/a');
      const b = window.open('');
      return { a, b, opened: __fake.opened };
    });
    assert.deepEqual(r, { a: null, b: null, opened: ['https://example.org/a'] });
    await page.close();
  });

  test('clicks on _blank web links go to the system browser; other links are left alone', async () => {
    const page = await openPage(browser, { body });
    const r = await page.evaluate(() => {
      const out = {};
      for (const id of ['web', 'inner', 'mail', 'same', 'nohref']) {
        const ev = new MouseEvent('click', { bubbles: true, cancelable: true });
        // Keep the test page where it is whatever the bridge decides.
        document.addEventListener('click', (e) => { out[id + ':prevented'] = e.defaultPrevented; e.preventDefault(); }, { once: true });
        document.getElementById(id).dispatchEvent(ev);
      }
      return { out, opened: __fake.opened, href: location.href };
    });
    assert.deepEqual(r.opened, ['https://example.org/x', 'http://example.org/y']);
    assert.equal(r.out['web:prevented'], true);
    assert.equal(r.out['inner:prevented'], true);
    assert.equal(r.out['mail:prevented'], false);
    assert.equal(r.out['same:prevented'], false);
    assert.equal(r.out['nohref:prevented'], false);
    await page.close();
  });
});
