// SPDX-License-Identifier: GPL-2.0-or-later
// The page's offline copy: on the first visit every file of the page goes into a cache named from
// the files' content, and from then on they are served from it, with the network or without.
// `make web` writes the list and the name in. A new build changes this file, so the browser
// installs the new copy beside the old one; once it is in, the old cache is deleted and the next
// load of the page is the new build.
'use strict';
var CACHE = 'flagshow-@VERSION@';
var FILES = [@FILES@];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (c) {
    // Past the browser's HTTP cache, which may still hold files of the build before.
    return c.addAll(FILES.map(function (f) { return new Request(f, {cache: 'reload'}); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf('flagshow-') === 0 && n !== CACHE; })
                            .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (e) {
  var req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  // The page's own address (the folder) is its index.html.
  var page = req.mode === 'navigate' && req.url.split(/[?#]/)[0] === self.registration.scope;
  e.respondWith(caches.open(CACHE).then(function (c) {
    return c.match(page ? 'index.html' : req, {ignoreSearch: true});
  }).then(function (hit) { return hit || fetch(req); }));
});
