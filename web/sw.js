// The page's service worker: after one visit the quiz plays without a network. offline.cjs
// puts the build's version and the list of its files above this. Every file of one build goes
// into a cache named after that build, and the page is answered from that cache alone, so an
// update never mixes old and new files: a new build is cached whole beside the old one, takes
// over at the next visit once no page of the old one is open, and the old cache goes then.
"use strict";

const cacheName = `veldran-${build.version}`;

self.addEventListener("install", (event) => {
  // Past any cache between here and the server: these must be this build's files.
  const requests = build.files.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(requests)));
});

self.addEventListener("activate", (event) => {
  const older = (name) => name.startsWith("veldran-") && name !== cacheName;
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter(older).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(
    caches
      .open(cacheName)
      .then((cache) => cache.match(event.request, { ignoreSearch: true }))
      .then((cached) => cached || fetch(event.request)),
  );
});
