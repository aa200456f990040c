// The till's page-side entry points, window.__vornShell, which the bridge
// script wraps into window.vorn. Added by the till itself at document start,
// in the top frame of its own pages only.
//
// Calls travel through WebKit's message handlers. Each message carries the
// per-run key below: the handlers are reachable from every frame, and the
// key is how the till tells its own page from a frame of another origin
// (which never sees this script). The key is kept in this closure only.
(function () {
  'use strict';
  if (window.__vornShell) return;
  var KEY = '@KESTROVA_CALL_KEY@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var invokeHandler = handlers && handlers.vorn;
  var openHandler = handlers && handlers.vornOpen;
  var dragHandler = handlers && handlers.vornDrag;
  if (!invokeHandler) return;

  var listeners = {};

  var shellApi = {
    // One text per call, "key\nchannel\nbody": the cheapest message for the
    // till to take apart.
    invoke: function (channel, body) {
      return invokeHandler.postMessage(KEY + '\n' + String(channel) + '\n' + String(body));
    },
    on: function (event, callback) {
      var list = listeners[event] || (listeners[event] = []);
      var entry = { cb: callback };
      list.push(entry);
      return function () {
        var i = list.indexOf(entry);
        if (i >= 0) list.splice(i, 1);
      };
    },
    openURL: function (url) {
      if (openHandler) openHandler.postMessage([KEY, String(url)]);
    },
    // Called by the till to push one event; payload is JSON text.
    emit: function (event, payload) {
      var data;
      try { data = JSON.parse(payload); } catch (e) { return; }
      (listeners[event] || []).slice().forEach(function (entry) {
        try { entry.cb(data); } catch (e) { setTimeout(function () { throw e; }, 0); }
      });
    }
  };

  // The drag strip: a press inside an element marked data-drag starts
  // moving the window, unless it lands on a control or inside an element
  // marked data-nodrag.
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || e.detail > 1 || !dragHandler) return;
    var t = e.target;
    if (!t || typeof t.closest !== 'function' || !t.closest('[data-drag]')) return;
    if (t.closest('[data-nodrag],button,a,input,select,textarea,[contenteditable],[role="button"]')) return;
    dragHandler.postMessage([KEY]);
  }, true);

  // F11 toggles full screen; a page that handles the key itself says so by
  // cancelling it, and is then left alone.
  window.addEventListener('keydown', function (e) {
    if (e.key !== 'F11' || e.repeat) return;
    setTimeout(function () {
      if (!e.defaultPrevented) shellApi.invoke('windowToggleMaximise', '[]');
    }, 0);
  });

  Object.defineProperty(window, '__vornShell', {
    value: Object.freeze(shellApi), writable: false, configurable: false, enumerable: false
  });
})();
