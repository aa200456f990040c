// Runs the till's bridge script in Debian's Chromium against a fake shell
// and a clock the test controls. The page is built like the till builds its
// own: the bridge block goes right after <head>, before any page script.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const BRIDGE = readFileSync(`${here}/../../bridge.js`, 'utf8');

const FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Installed before the bridge: a fake clock (setTimeout, clearTimeout and
// Date.now) and a fake shell that records every call and lets the test
// decide when and how each one is answered.
const HARNESS = String.raw`
(function () {
  var now = 1700000000000;
  var seq = 1;
  var timers = new Map();
  window.setTimeout = function (fn, ms) {
    var args = Array.prototype.slice.call(arguments, 2);
    var id = seq++;
    timers.set(id, { id: id, at: now + Math.max(0, Number(ms) || 0), fn: fn, args: args });
    return id;
  };
  window.clearTimeout = function (id) { timers.delete(id); };
  var RealDate = Date;
  Date.now = function () { return now; };
  // A message task runs after every pending promise job, without the
  // nested-timer clamp of a real setTimeout(0).
  function settle() {
    return new Promise(function (r) {
      var ch = new MessageChannel();
      ch.port1.onmessage = function () { ch.port1.close(); r(); };
      ch.port2.postMessage(0);
    });
  }
  window.__clock = {
    now: function () { return now; },
    pending: function () { return timers.size; },
    settle: settle,
    // Runs every timer due within ms, in time order, letting promises settle
    // after each one.
    tick: async function (ms) {
      var end = now + ms;
      await settle();
      for (;;) {
        var next = null;
        timers.forEach(function (t) {
          if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && t.id < next.id))) next = t;
        });
        if (!next) break;
        timers.delete(next.id);
        now = next.at;
        next.fn.apply(window, next.args);
        await settle();
      }
      now = end;
      await settle();
    }
  };

  var calls = [];
  var opened = [];
  var listeners = {};
  window.__fake = {
    calls: calls,
    opened: opened,
    // mode: 'hold' (the test answers), or a function (channel, body) -> answer text.
    mode: function () { return '{"ok":true}'; },
    answer: function (i, text) { calls[i].resolve(text); },
    fail: function (i, message) { calls[i].reject(new Error(message)); },
    emit: function (event, data) { (listeners[event] || []).slice().forEach(function (cb) { cb(data); }); },
    listenerCount: function (event) { return (listeners[event] || []).length; },
    install: function () {
      window.__vornShell = {
        invoke: function (channel, body) {
          var entry = { channel: channel, body: body };
          calls.push(entry);
          var m = window.__fake.mode;
          if (m === 'hold') {
            return new Promise(function (resolve, reject) { entry.resolve = resolve; entry.reject = reject; });
          }
          return m(channel, body);
        },
        on: function (event, cb) {
          (listeners[event] = listeners[event] || []).push(cb);
          return function () {
            var l = listeners[event];
            var i = l.indexOf(cb);
            if (i >= 0) l.splice(i, 1);
          };
        },
        openURL: function (url) { opened.push(url); }
      };
    }
  };
  if (!/noshell/.test(location.search)) window.__fake.install();
})();
`;

export function pageHtml(body = '') {
  return `<!doctype html><html><head><script>${HARNESS}</script>` +
    `<script>${BRIDGE}</script><title>bridge</title></head><body>${body}</body></html>`;
}

export async function launch() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: FLAGS });
}

// A fresh page on a fake origin. `query` "?noshell" starts without a shell.
export async function openPage(browser, { query = '', body = '' } = {}) {
  const page = await browser.newPage();
  await page.route('http://bridge.test/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: pageHtml(body) }));
  await page.goto(`http://bridge.test/index.html${query}`);
  return page;
}
