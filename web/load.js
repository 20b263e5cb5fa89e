// SPDX-License-Identifier: GPL-2.0-or-later
// Loads the show's module: flagshowLoad(Module, fail).
//
// The page names flagshow.js in a <link rel="preload"> tag, so its download starts as soon as the
// page is parsed; the wasm's starts here, as soon as the page's scripts run, beside it. (Not through
// a preload tag as well: WebKit does not hand a preloaded download to fetch() and would download the
// wasm twice.) The module's own loader would fetch the wasm only once flagshow.js has run; instead
// it is taken from this early download (emscripten's instantiateWasm hook), compiled while it
// streams in when the server sends it as application/wasm, and otherwise compiled from the same
// bytes: one download either way.
// fail(what) is called once when a part cannot be loaded.
'use strict';

function flagshowLoad(Module, fail) {
  var wasm = fetch('flagshow.wasm', {credentials: 'same-origin'}).then(function (response) {
    if (!response.ok) throw new Error('flagshow.wasm did not load (HTTP ' + response.status + ')');
    return response;
  });

  Module.instantiateWasm = function (imports, receive) {
    wasm.then(function (response) {
      var type = response.headers.get('Content-Type') || '';
      if (WebAssembly.instantiateStreaming && type.split(';')[0].trim() === 'application/wasm') {
        return WebAssembly.instantiateStreaming(response, imports);
      }
      return response.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
    }).then(function (result) {
      receive(result.instance, result.module);
    }, function (e) {
      fail(e && e.message ? e.message : 'flagshow.wasm did not load');
    });
    return {};  // the exports come later, through receive
  };

  var script = document.createElement('script');
  script.src = 'flagshow.js';
  script.onerror = function () { fail('flagshow.js did not load'); };
  document.body.appendChild(script);
}
