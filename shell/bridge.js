// The till's bridge: gives the shop application one object, window.vorn,
// with one method per shell call. Injected at the top of the page's <head>,
// so it runs before any script of the application.
//
// The shell's page-side entry points are window.__vornShell (put in place by
// the till before the page loads; a test harness may provide its own):
//   invoke(channel, bodyJSON) -> Promise<answer JSON text>
//   on(event, callback)       -> function that ends the subscription
//   openURL(url)              -> hands an address to the system browser
// They may appear after this script has run, so every call waits for them.
//
// Guarantees kept here, which the application's store code relies on:
//  - store calls reach the shell one at a time, in call order, whatever the
//    outcome of the one before;
//  - a member set to undefined in a written document travels as the marker
//    {"__vornUndef__":1}, so the shell deletes that member;
//  - every failure comes back as a value {"error": text}; a call rejects
//    only when its arguments cannot be written as JSON.
(function () {
  'use strict';
  if (window.vorn) return;

  var SHELL_WAIT_MS = 15000;
  var SHELL_LOOK_MS = 4;
  var EVENT_WAIT_MS = 15000;
  var EVENT_LOOK_MS = 50;
  var PRINT_FRAME_KEEP_MS = 1000;
  var STATUS_EVENT = 'control:status';

  var CHANNELS = [
    'listPrinters', 'openDrawer', 'appInfo', 'fetchText', 'remoteStatus', 'remoteStart',
    'remoteStop', 'remoteRotate', 'remoteForget', 'remotePublish', 'relayPost',
    'windowMinimise', 'windowToggleMaximise', 'windowIsMaximised', 'windowClose',
    'windowOpaque', 'windowReady', 'controlStatus', 'controlPinSetup', 'controlCheckNow',
    'controlJournal', 'controlAck', 'controlEdit', 'openExternal', 'marketCall',
    'dataRead', 'dataWrite', 'dataKeys', 'dataDel', 'backup', 'list', 'get', 'getMany',
    'create', 'update', 'void', 'count', 'increment', 'batch', 'nextSeq', 'isEmpty',
    'seedFrom', 'printerDevices', 'printerAdd', 'archiveExport', 'archiveRead', 'archivePut',
    'archiveStage', 'archiveApply', 'archiveCancel'
  ];

  // Network, printing, window and vendor-link calls overtake the store
  // queue, so a slow check-in or market call never holds up a sale.
  var PARALLEL = {};
  [
    'fetchText', 'relayPost', 'printHtml', 'listPrinters', 'printerDevices', 'printerAdd',
    'windowMinimise',
    'windowToggleMaximise', 'windowIsMaximised', 'windowClose', 'windowOpaque', 'windowReady',
    'controlStatus', 'controlPinSetup', 'controlCheckNow', 'controlJournal', 'controlAck',
    'controlEdit', 'openExternal', 'marketCall'
  ].forEach(function (c) { PARALLEL[c] = true; });

  function undefMarker() { return { __vornUndef__: 1 }; }

  function isPlainish(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  // Defines an own member even when its name is "__proto__", which a plain
  // assignment would turn into a prototype change and so lose.
  function put(o, k, v) {
    Object.defineProperty(o, k, { value: v, enumerable: true, writable: true, configurable: true });
  }

  function shallowCopy(v, each) {
    var c = {};
    Object.keys(v).forEach(function (k) { put(c, k, each(v[k])); });
    return c;
  }

  // A document's own members that are undefined become the marker; nested
  // objects are left alone (JSON drops their undefined members).
  function mark(v) {
    if (!isPlainish(v)) return v;
    return shallowCopy(v, function (m) { return m === undefined ? undefMarker() : m; });
  }

  function markOp(op) {
    if (!isPlainish(op)) return op;
    var c = shallowCopy(op, function (m) { return m; });
    if (Object.prototype.hasOwnProperty.call(c, 'dto')) c.dto = mark(c.dto);
    if (Object.prototype.hasOwnProperty.call(c, 'patch')) c.patch = mark(c.patch);
    return c;
  }

  function shape(channel, args) {
    switch (channel) {
      case 'create': args[1] = mark(args[1]); break;
      case 'update': args[2] = mark(args[2]); break;
      case 'batch':
        if (Array.isArray(args[0])) args[0] = args[0].map(markOp);
        break;
      case 'seedFrom':
        if (isPlainish(args[0])) {
          args[0] = shallowCopy(args[0], function (m) {
            return Array.isArray(m) ? m.map(mark) : m;
          });
        }
        break;
    }
  }

  function errorText(e) {
    if (e && typeof e.message === 'string' && e.message) return e.message;
    return String(e);
  }

  function shell() {
    var s = window.__vornShell;
    return s && typeof s.invoke === 'function' ? s : null;
  }

  // Resolves with the shell once its entry points exist; looks every 4 ms and
  // gives up 15 s after the first look.
  function waitShell() {
    return new Promise(function (resolve, reject) {
      var start = Date.now();
      (function look() {
        var s = shell();
        if (s) { resolve(s); return; }
        if (Date.now() - start >= SHELL_WAIT_MS) { reject(new Error('SHELL_UNAVAILABLE')); return; }
        setTimeout(look, SHELL_LOOK_MS);
      })();
    });
  }

  function send(channel, text) {
    var answer;
    try {
      var s = shell();
      answer = s
        ? Promise.resolve(s.invoke(channel, text))
        : waitShell().then(function (w) { return w.invoke(channel, text); });
    } catch (e) {
      answer = Promise.reject(e);
    }
    return answer
      .then(function (a) { return JSON.parse(a); })
      .catch(function (e) { return { error: errorText(e) }; });
  }

  var serialTail = Promise.resolve();

  function call(channel, argsLike) {
    var args = Array.prototype.slice.call(argsLike);
    for (var i = 0; i < args.length; i++) {
      if (args[i] === undefined) args[i] = undefMarker();
    }
    shape(channel, args);
    var text;
    try {
      // Written now, so a caller that changes its objects after the call
      // cannot change what the shell receives.
      text = JSON.stringify(args);
    } catch (e) {
      return Promise.reject(e);
    }
    if (PARALLEL[channel]) return send(channel, text);
    var run = serialTail.then(function () { return send(channel, text); });
    serialTail = run.then(function () {}, function () {});
    return run;
  }

  function openInBrowser(url) {
    try {
      var s = shell();
      if (url && s && typeof s.openURL === 'function') s.openURL(String(url));
    } catch (e) { /* best effort */ }
  }

  function dialogPrint(html) {
    return new Promise(function (resolve) {
      var frame = document.createElement('iframe');
      var done = false;
      frame.setAttribute('aria-hidden', 'true');
      frame.setAttribute('style', 'position:fixed;left:-10000px;top:0;width:0;height:0;border:0');
      frame.srcdoc = String(html);
      frame.onload = function () {
        if (done) return;
        done = true;
        var result;
        try {
          frame.contentWindow.focus();
          frame.contentWindow.print();
          result = { ok: true, reason: null };
        } catch (e) {
          result = { ok: false, reason: errorText(e) };
        }
        setTimeout(function () { if (frame.parentNode) frame.parentNode.removeChild(frame); }, PRINT_FRAME_KEEP_MS);
        resolve(result);
      };
      document.documentElement.appendChild(frame);
    });
  }

  var api = {};
  CHANNELS.forEach(function (channel) {
    api[channel] = function () { return call(channel, arguments); };
  });

  api.print = function () {
    try {
      window.print();
      return Promise.resolve({ ok: true, reason: null });
    } catch (e) {
      return Promise.resolve({ ok: false, reason: errorText(e) });
    }
  };

  api.printHtml = function (html, options) {
    if (options && options.silent === false) return dialogPrint(html);
    return call('printHtml', arguments);
  };

  api.controlOn = function (callback) {
    var stopped = false;
    var off = null;
    var timer = null;
    var start = Date.now();
    (function look() {
      timer = null;
      if (stopped) return;
      var s = shell();
      if (s && typeof s.on === 'function') {
        off = s.on(STATUS_EVENT, callback);
        return;
      }
      if (Date.now() - start >= EVENT_WAIT_MS) return;
      timer = setTimeout(look, EVENT_LOOK_MS);
    })();
    return function () {
      stopped = true;
      if (timer !== null) { clearTimeout(timer); timer = null; }
      if (typeof off === 'function') { var f = off; off = null; f(); }
    };
  };

  Object.defineProperty(window, 'vorn', {
    value: Object.freeze(api), writable: false, configurable: false, enumerable: true
  });

  // The page never opens windows of its own: web addresses go to the system
  // browser instead.
  window.open = function (url) {
    openInBrowser(url);
    return null;
  };

  document.addEventListener('click', function (e) {
    var t = e.target;
    var a = t && typeof t.closest === 'function' ? t.closest('a') : null;
    if (!a || a.getAttribute('target') !== '_blank' || !a.hasAttribute('href')) return;
    var href = a.href;
    if (typeof href !== 'string' || !/^https?:/i.test(href)) return;
    e.preventDefault();
    openInBrowser(href);
  }, true);
})();
