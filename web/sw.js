// The page's service worker: after one visit the quiz plays without a network. offline.cjs
// puts the build's version and the list of its files, each with its SHA-256, above this.
// Every file of one build goes into a cache named after that build, and the page is answered
// from that cache alone, so an update never mixes old and new files: a new build is cached
// whole beside the old one, takes over once no page of the old one is open (or when the page
// asks, at its player's word), and the old cache goes then.
"use strict";

const cacheName = `veldran-${build.version}`;

const hex = (buffer) => [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, "0")).join("");

// One file of this build as the server has it now; it fails unless it is this build's own (a
// deploy that copies this worker before the other files would otherwise cache the old ones
// under the new build's name).
async function fetchChecked(file) {
  // Past any cache between here and the server: these must be this build's files.
  const request = new Request(file.name, { cache: "reload" });
  const response = await fetch(request);
  if (!response.ok) throw new Error(`${file.name}: the server answered ${response.status}`);
  const body = await response.arrayBuffer();
  const found = hex(await crypto.subtle.digest("SHA-256", body));
  if (found !== file.sha256) {
    throw new Error(`${file.name} is not this build's (SHA-256 ${found}, not ${file.sha256})`);
  }
  const { status, statusText, headers } = response;
  return { request, response: new Response(body, { status, statusText, headers }) };
}

// Every file checked before any is kept; a failed install leaves no cache behind, the build
// before stays, and the next update check installs again.
async function install() {
  const checked = await Promise.all(build.files.map(fetchChecked));
  try {
    const cache = await caches.open(cacheName);
    await Promise.all(checked.map(({ request, response }) => cache.put(request, response)));
  } catch (error) {
    await caches.delete(cacheName);
    throw error;
  }
}

self.addEventListener("install", (event) => event.waitUntil(install()));

// The page asks for the new build when its player chooses to load it.
self.addEventListener("message", (event) => {
  if (event.data === "load the new build") self.skipWaiting();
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
