// SPDX-License-Identifier: GPL-2.0-or-later
// The page's offline copy. On the first visit every file of the page is taken (what the browser
// downloaded for the page, else from the network), checked against the size and SHA-256 the build
// wrote in here and only then stored, all of them or none: a file cut short or changed on its way
// (an interrupted upload) is never kept, the worker is not installed, and the next visit loads
// from the network and tries again. From then on the files are served from the copy, with the
// network or without; what the copy lacks comes from the network.
//
// The copy's cache is named for this worker's scope (the folder it is served from) and the build,
// so builds in other folders of the site keep theirs. A new build changes this file, so the browser
// installs the new copy beside the old one; once it is in, this scope's older copies are deleted.
'use strict';
var FILES = [@FILES@];
var SIZES = [@SIZES@];
var SHA256 = [@SHA256@];
var SCOPE = self.registration.scope;
var OURS = 'flagshow ' + SCOPE + ' ';
var CACHE = OURS + '@VERSION@';

function hex(digest) {
  return Array.prototype.map.call(new Uint8Array(digest), function (b) { return (b + 256).toString(16).slice(1); })
              .join('');
}

// The response if it is the file as this build made it (status 200, its size and SHA-256), else
// an error.
function checked(i, response) {
  if (response.status !== 200) throw new Error(FILES[i] + ': HTTP ' + response.status);
  return response.clone().arrayBuffer().then(function (bytes) {
    if (bytes.byteLength !== SIZES[i]) throw new Error(FILES[i] + ': ' + bytes.byteLength + ' bytes, not ' + SIZES[i]);
    return crypto.subtle.digest('SHA-256', bytes);
  }).then(function (digest) {
    if (hex(digest) !== SHA256[i]) throw new Error(FILES[i] + ': not the file of this build');
    return response;
  });
}

// The file as this build made it, or an error. The page has just downloaded most of the files:
// the browser's HTTP cache gives those without asking the server (index.html under the address the
// page was opened at, the folder, or its own name). Only a file it lacks, or holds other than this
// build made it (an earlier build, a download cut short), comes from the network, past the cache.
function fetchChecked(i) {
  var own = function () { return fromHttpCache(i, FILES[i]); };
  var held = FILES[i] === 'index.html' ? fromHttpCache(i, SCOPE).catch(own) : own();
  return held.catch(function () {
    return fetch(new Request(FILES[i], {cache: 'reload'})).then(function (response) { return checked(i, response); });
  });
}

function fromHttpCache(i, address) {
  return fetch(new Request(address, {cache: 'only-if-cached', mode: 'same-origin'})).then(function (response) {
    return checked(i, response);
  });
}

self.addEventListener('install', function (e) {
  e.waitUntil(Promise.all(FILES.map(function (f, i) { return fetchChecked(i); })).then(function (responses) {
    return caches.open(CACHE).then(function (c) {
      return Promise.all(responses.map(function (r, i) { return c.put(FILES[i], r); }));
    });
  }).then(function () { return self.skipWaiting(); }));
});

// A cache of this scope: one named for it, or one of the unscoped names of earlier builds that
// holds nothing but files of this folder.
function ofThisScope(name) {
  if (name.indexOf(OURS) === 0) return Promise.resolve(true);
  if (!/^flagshow-[0-9a-f]{16}$/.test(name)) return Promise.resolve(false);
  return caches.open(name).then(function (c) { return c.keys(); }).then(function (keys) {
    return keys.length > 0 && keys.every(function (k) {
      return k.url.indexOf(SCOPE) === 0 && k.url.slice(SCOPE.length).indexOf('/') < 0;
    });
  });
}

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n !== CACHE; }).map(function (n) {
      return ofThisScope(n).then(function (old) { return old && caches.delete(n); });
    }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (e) {
  var req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  // The page's own address (the folder) is its index.html.
  var page = req.mode === 'navigate' && req.url.split(/[?#]/)[0] === SCOPE;
  e.respondWith(caches.match(page ? 'index.html' : req, {cacheName: CACHE, ignoreSearch: true}).then(function (hit) {
    return hit || fetch(req);
  }));
});
