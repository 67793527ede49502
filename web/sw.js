// The game offline: every file of one build kept in one cache, served from it before the
// network. A new build served means a new worker (the build's hash below changes), which
// fetches the new files, takes over and drops the old cache; the page that is open keeps
// running the files it loaded, and the next visit starts the new build.
'use strict';
const CACHE = 'pursuit-@BUILD@';
const FILES = [@FILES@];

self.addEventListener('install', (event) => {
  // no-cache: revalidated against the server, so the copy a visit just downloaded is
  // reused (a 304) instead of downloaded twice, and never a stale one.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('pursuit-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's URL parameters (trace=1, scene=...) do not make another file.
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
