// The page's first script: it keeps the buttons off while the quiz loads, and says on the
// page what went wrong, and what to do, when a file of the page does not arrive or the quiz's
// program cannot start. The loading message itself is in the page, so it shows at once.
"use strict";

window.veldranBoot = (() => {
  const status = document.getElementById("status");
  const buttons = () => document.querySelectorAll("#keys button");
  let state = "loading";

  for (const button of buttons()) button.disabled = true;

  // What to do about a failure, as the page was opened.
  function advice() {
    if (location.protocol === "file:") {
      return "Open index.html from the folder that holds all the page's files, or serve that folder over http (for example python3 -m http.server -d FOLDER 8000) and open it from there.";
    }
    return "Reload the page to try again. If it fails again, please tell the site's owner.";
  }

  // The quiz cannot be played: the message replaces the loading state for good, and nothing
  // that needs the quiz stays on the page (its buttons, the hints for its keys). The console
  // has what the site's owner needs, with the detail (an error's own words).
  function failed(what, detail = "") {
    if (state === "failed") return;
    state = "failed";
    status.hidden = false;
    status.setAttribute("role", "alert");
    status.textContent = `The quiz could not be loaded: ${what}. ${advice()}`;
    for (const button of buttons()) button.disabled = true;
    document.getElementById("controls").hidden = true;
    if (location.protocol !== "file:") {
      console.error(
        `The quiz could not be loaded: ${what}${detail && ` (${detail})`}. The page's files on this server are incomplete or damaged: build the page folder again with scripts/web.sh and copy all of it.`,
      );
    }
  }

  // The quiz drew its first screen: the loading state ends and the buttons work.
  function started() {
    if (state !== "loading") return;
    state = "started";
    status.hidden = true;
    for (const button of buttons()) button.disabled = false;
  }

  const fileName = (address) => decodeURIComponent(new URL(address).pathname.split("/").pop());

  // A script or style sheet of the page that did not arrive, or a script of the page
  // that arrived cut short or damaged, so that it cannot even be read.
  window.addEventListener(
    "error",
    (event) => {
      const element = event.target;
      const address = element && (element.src || element.href);
      if (address) {
        failed(`${fileName(address)} did not load`);
      } else if (event instanceof ErrorEvent && event.error instanceof SyntaxError && event.filename) {
        failed(`${fileName(event.filename)} arrived incomplete or damaged`);
      }
    },
    true,
  );

  // A veldran.js cut short where one of the scripts it is made of ends is no syntax error:
  // then the page's own part has not run by the load event, which comes after every script.
  window.addEventListener("load", () => {
    if (state === "loading" && !window.veldranPage) failed("veldran.js arrived incomplete or damaged");
  });

  function link(attributes) {
    document.head.append(Object.assign(document.createElement("link"), attributes));
  }

  // Served, the page keeps its files for offline use and can be installed as an app. Opened
  // as a file it needs neither, and a browser would refuse it the manifest with an error.
  if (location.protocol !== "file:") {
    link({ rel: "manifest", href: "manifest.webmanifest" });
    if ("serviceWorker" in navigator) window.addEventListener("load", keepOffline);
  }

  // The page's files kept for offline use, and a new build of them offered once it is kept
  // whole: the player loads it when a play suits, since nothing cuts a play for it.
  function keepOffline() {
    let workers;
    try {
      workers = navigator.serviceWorker;
    } catch {
      return;  // a sandboxed page without an origin of its own has no workers: online only
    }
    const offer = document.getElementById("update");
    workers
      .register("sw.js")
      .then((registration) => {
        // An update, not the first visit's install: this page has an older build.
        const offerIfWaiting = () => {
          if (registration.waiting && workers.controller) offer.hidden = false;
        };
        offerIfWaiting();
        registration.addEventListener("updatefound", () => {
          const installing = registration.installing;
          installing.addEventListener("statechange", offerIfWaiting);
        });
        document.getElementById("load-update").addEventListener("click", () => {
          if (!registration.waiting) return;
          workers.addEventListener("controllerchange", () => location.reload(), { once: true });
          registration.waiting.postMessage("load the new build");
        });
        // A page left open looks for a new build whenever it is shown again.
        document.addEventListener("visibilitychange", () => {
          if (document.visibilityState === "visible") registration.update().catch(() => {});
        });
      })
      .catch(() => {});
  }

  return { failed, started, state: () => state };
})();
