// How the quiz's web page reaches its player: the loading state while the files arrive, the
// message when one does not or the program cannot start, the page opened straight from the
// file system, a host's content security policy, and the page's manners (its icon, heading
// and description, and no reference to a file it does not ship).
// Run by scripts/test.sh in Chromium and in Firefox, as tests/web/page.test.cjs is.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");
const { pathToFileURL } = require("node:url");
const { repository, serve, engineName, launchBrowser, newPage: newHookedPage, settled } = require("./browser.cjs");

const site = path.join(repository, "build/web");

let browser;
const scratch = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  for (const folder of scratch) fs.rmSync(folder, { recursive: true, force: true });
});

// A copy of the page's folder, changed by the case.
function changedSite(change) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldran-web-test-"));
  scratch.push(folder);
  fs.cpSync(site, folder, { recursive: true });
  change(folder);
  return folder;
}

// Keeps the first half of one of the folder's files, as an interrupted copy would.
function cutShort(folder, name) {
  const file = path.join(folder, name);
  const bytes = fs.readFileSync(file);
  fs.writeFileSync(file, bytes.subarray(0, bytes.length >> 1));
}

// Keeps one of the folder's files up to where the given text begins in it.
function cutBefore(folder, name, text) {
  const file = path.join(folder, name);
  const content = fs.readFileSync(file, "utf8");
  assert.ok(content.includes(text), `${name} holds no ${text}`);
  fs.writeFileSync(file, content.slice(0, content.indexOf(text)));
}

// The page's folder served for one test, and stopped at its end, passed or failed.
async function serveFor(t, folder, options) {
  const server = await serve(folder, options);
  t.after(() => server.stop());
  return server;
}

// The folder served for the test and the page opened from it, settled.
async function openServed(t, folder, options) {
  const server = await serveFor(t, folder, options);
  const page = await newPage();
  await page.goto(server.url);
  await settled(page);
  return { server, page };
}

// Opens the page, keeping what it reports: uncaught errors and the console's errors and
// warnings.
async function newPage() {
  const page = await newHookedPage(browser);
  page.complaints = [];
  page.on("pageerror", (error) => page.complaints.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (["error", "warn", "warning"].includes(message.type())) {
      page.complaints.push(`${message.type()}: ${message.text()}`);
    }
  });
  return page;
}

// The grid's row (from 0) as text, once it reads as expected.
function rowReads(page, row, text) {
  return page.waitForFunction(
    (row, text) => window.veldranPage.rows()[row].trimEnd() === text,
    { polling: 10, timeout: 10000 },
    row,
    text,
  );
}

// Whether the page plays: question 1, an answer, question 2, and nothing reported.
async function expectPlays(page) {
  await settled(page);
  await rowReads(page, 0, "The Quorblaxitude test !!!");
  await rowReads(page, 7, "Question 1:");
  await page.keyboard.press("KeyA");
  await rowReads(page, 7, "Question 2:");
  assert.deepEqual(page.complaints, [], "the page reported errors or warnings");
}

// The colour of a pixel of the grid: by default the last cell of the title bar, light grey.
function gridPixel(page, x = 79 * 9 + 4, y = 8) {
  return page.evaluate(
    (x, y) => [...document.getElementById("grid").getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)].join(","),
    x,
    y,
  );
}

// The status line, the buttons and the play-again offer as the player sees them.
function shownState(page) {
  return page.evaluate(() => {
    const status = document.getElementById("status");
    return {
      status: status.hidden ? null : status.textContent,
      role: status.getAttribute("role"),
      buttonsOff: [...document.querySelectorAll("#keys button")].every((button) => button.disabled),
      playAgain: !document.getElementById("ended").hidden,
    };
  });
}

describe("loading", () => {
  test("the page says it is loading, its buttons off, until its program arrives, then plays", async (t) => {
    const server = await serveFor(t, site, { hold: ["veldran.js"] });
    const page = await newPage();
    const navigation = page.goto(server.url);
    await page.waitForFunction(
      () => window.veldranBoot && document.querySelectorAll("#keys button:disabled").length > 0,
      { polling: 10, timeout: 10000 },
    );
    const loading = await shownState(page);
    assert.deepEqual(loading, { status: "Loading the quiz…", role: "status", buttonsOff: true, playAgain: false });
    server.release();
    await navigation;
    await expectPlays(page);
    assert.deepEqual(await shownState(page), { status: null, role: "status", buttonsOff: false, playAgain: false });
    await page.close();
  });

  const failures = [
    { name: "its program missing", change: (folder) => fs.rmSync(path.join(folder, "veldran.js")), says: "veldran.js did not load" },
    { name: "the font's script missing", change: (folder) => fs.rmSync(path.join(folder, "veldran-font.js")), says: "veldran-font.js did not load" },
    {
      name: "its program damaged",
      // The embedded module's first bytes, the WebAssembly magic number, overwritten.
      change: (folder) => {
        const file = path.join(folder, "veldran.js");
        const glue = fs.readFileSync(file, "utf8");
        const prefix = 'wasmBinaryFile="data:application/octet-stream;base64,';
        const at = glue.indexOf(prefix) + prefix.length;
        assert.ok(at > prefix.length, "the glue holds no embedded module");
        fs.writeFileSync(file, glue.slice(0, at) + "AAAAAAAA" + glue.slice(at + 8));
      },
      says: "its program could not be started",
    },
    { name: "its program cut short", change: (folder) => cutShort(folder, "veldran.js"), says: "veldran.js arrived incomplete or damaged" },
    // Cut where one of the scripts it is made of ends: after the module's glue, and before
    // the page's own part.
    {
      name: "its program cut short after the module",
      change: (folder) => cutBefore(folder, "veldran.js", "// The PC's text mode on a canvas"),
      says: "veldran.js arrived incomplete or damaged",
    },
    {
      name: "its program cut short before the page's own part",
      change: (folder) => cutBefore(folder, "veldran.js", "// The page around the quiz"),
      says: "veldran.js arrived incomplete or damaged",
    },
  ];
  // Browsers without what the page uses where it can: each still plays, the other way.
  const olderBrowsers = [
    {
      name: "without a base64 decoder of its own",
      lack: () => delete Uint8Array.fromBase64,
      lacked: () => typeof Uint8Array.fromBase64 === "undefined",
    },
    {
      // As Chromium did for years: a module over 4 KB compiles only asynchronously.
      name: "that compiles a module of this size only asynchronously",
      lack: () => {
        const Compiled = WebAssembly.Module;
        window.refusedCompiles = 0;
        WebAssembly.Module = function (bytes) {
          if (bytes.byteLength <= 4096) return new Compiled(bytes);
          window.refusedCompiles += 1;
          throw new RangeError("WebAssembly.Compile is disallowed on the main thread, if the buffer size is larger than 4KB.");
        };
      },
      lacked: () => window.refusedCompiles > 0,
    },
  ];
  for (const c of olderBrowsers) {
    test(`in a browser ${c.name}, the page plays in its own colours`, async (t) => {
      const server = await serveFor(t, site);
      const page = await newPage();
      await page.evaluateOnNewDocument(c.lack);
      await page.goto(server.url);
      await expectPlays(page);
      assert.equal(await gridPixel(page), "170,170,170");
      assert.ok(await page.evaluate(c.lacked), "the page had what the browser was to lack");
      await page.close();
    });
  }

  for (const c of failures) {
    test(`with ${c.name}, the page says what went wrong and what to do, and offers no dead button`, async (t) => {
      const server = await serveFor(t, changedSite(c.change));
      const page = await newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => window.veldranBoot && window.veldranBoot.state() === "failed", {
        polling: 10,
        timeout: 10000,
      });
      const shown = await shownState(page);
      // A visitor's words on the page, the site owner's in the console.
      assert.equal(
        shown.status,
        `The quiz could not be loaded: ${c.says}. Reload the page to try again. If it fails again, please tell the site's owner.`,
      );
      assert.deepEqual({ ...shown, status: "" }, { status: "", role: "alert", buttonsOff: true, playAgain: false });
      assert.ok(
        page.complaints.some((text) => text.includes(c.says) && text.includes("scripts/web.sh")),
        JSON.stringify(page.complaints),
      );
      // Nothing that needs the quiz stays: no button, no hint for its keys.
      const shownParts = await page.evaluate(() =>
        ["button", "#keyboard-hint", "#keyboard-notice", "#update"].flatMap((selector) =>
          [...document.querySelectorAll(selector)].filter((part) => part.getClientRects().length > 0).map(() => selector),
        ),
      );
      assert.deepEqual(shownParts, []);
      await page.close();
    });
  }
});

describe("opened as a file", () => {
  test("index.html opened from the file system plays, in the page's own colours", async () => {
    const page = await newPage();
    await page.goto(pathToFileURL(path.join(site, "index.html")).href);
    await expectPlays(page);
    assert.equal(await gridPixel(page), "170,170,170");
    await page.close();
  });

  test("a file of the page missing beside it, the message says to keep the folder whole", async () => {
    const folder = changedSite((changed) => fs.rmSync(path.join(changed, "veldran.js")));
    const page = await newPage();
    await page.goto(pathToFileURL(path.join(folder, "index.html")).href);
    await page.waitForFunction(() => window.veldranBoot.state() === "failed", { polling: 10, timeout: 10000 });
    const shown = await shownState(page);
    assert.match(shown.status, /^The quiz could not be loaded: veldran\.js did not load\. Open index\.html from the folder/);
    assert.match(shown.status, /serve that folder over http/);
    await page.close();
  });
});

describe("a host's content security policy", () => {
  const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

  test("under the policy the README gives, it plays in its own colours and nothing is refused", async (t) => {
    const { page } = await openServed(t, site, { headers: { "Content-Security-Policy": policy } });
    await expectPlays(page);
    assert.equal(await gridPixel(page), "170,170,170");
    // Nothing of the page is an inline style: no element carries one in its markup.
    const styled = await page.evaluate(async () => {
      const markup = await (await fetch("index.html")).text();
      return /<style|style="/.test(markup);
    });
    assert.equal(styled, false);
    await page.close();
  });

  test("without 'wasm-unsafe-eval' the module is refused and the page says so: the policy needs no less", async (t) => {
    const server = await serveFor(t, site, {
      headers: { "Content-Security-Policy": policy.replace(" 'wasm-unsafe-eval'", "") },
    });
    const page = await newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.veldranBoot && window.veldranBoot.state() === "failed", {
      polling: 10,
      timeout: 10000,
    });
    assert.match((await shownState(page)).status, /^The quiz could not be loaded: its program could not be started/);
    await page.close();
  });
});

describe("in a sandboxed frame", () => {
  test("without an origin of its own, the page plays in its own font, and nothing is uncaught", async (t) => {
    const folder = changedSite((changed) =>
      fs.writeFileSync(
        path.join(changed, "framed.html"),
        '<!doctype html><title>framed</title><link rel="icon" href="veldran.svg"><iframe sandbox="allow-scripts" src="index.html" width="1000" height="700"></iframe>\n',
      ),
    );
    const server = await serveFor(t, folder);
    const page = await newPage();
    await page.goto(`${server.url}framed.html`);
    const frame = await (await page.waitForSelector("iframe")).contentFrame();
    await settled(frame);
    await rowReads(frame, 7, "Question 1:");
    // The grid's glyphs are drawn from the page's own table, a script: no font file needed.
    assert.equal(await frame.evaluate(() => typeof window.veldranFont), "object");
    assert.equal(await gridPixel(frame), "170,170,170");
    await frame.click("#grid");
    await page.keyboard.press("KeyA");
    await rowReads(frame, 7, "Question 2:");
    assert.deepEqual(page.complaints, []);
    await page.close();
  });
});

describe("the page's manners", () => {
  test("an icon, a heading and a description, and every file it names is there", async (t) => {
    const { page } = await openServed(t, site);
    const shown = await page.evaluate(async () => {
      const named = [...document.querySelectorAll("[src], link[href]")].map((element) => element.src || element.href);
      const missing = [];
      for (const address of named) {
        if (!(await fetch(address)).ok) missing.push(address);
      }
      return {
        icon: document.querySelector('link[rel="icon"]').getAttribute("href"),
        heading: document.querySelector("h1").textContent,
        description: document.querySelector('meta[name="description"]').content.length > 0,
        missing,
      };
    });
    assert.deepEqual(shown, { icon: "veldran.svg", heading: "The Quorblaxitude test", description: true, missing: [] });
    assert.deepEqual(page.complaints, []);
    await page.close();
  });

  test("no script or style sheet names a source map", () => {
    const naming = fs
      .readdirSync(site)
      .filter((name) => /\.(js|css)$/.test(name))
      .filter((name) => /sourceMappingURL/.test(fs.readFileSync(path.join(site, name), "utf8")));
    assert.deepEqual(naming, []);
  });
});

describe("offline and installed", () => {
  // Until the page's service worker controls it, its build's files all cached.
  function controlled(page) {
    return page.waitForFunction(
      async () => {
        if (!navigator.serviceWorker.controller) return false;
        const names = await caches.keys();
        return names.some((name) => name.startsWith("veldran-"));
      },
      { polling: 50, timeout: 20000 },
    );
  }

  // A copy of the page's folder served for the test, and a page opened from it once its
  // service worker controls it.
  async function openKept(t) {
    const folder = changedSite(() => {});
    const server = await serveFor(t, folder);
    const page = await newPage();
    await page.goto(server.url);
    await settled(page);
    await controlled(page);
    return { folder, server, page };
  }

  test("after one visit the quiz plays with the server gone", async (t) => {
    const { server, page: first } = await openKept(t);
    await first.close();
    server.stop();
    const again = await newPage();
    await again.goto(server.url);
    await expectPlays(again);
    await again.close();
  });

  test("a new build is cached whole beside the old one, and the old one is served whole till then", async (t) => {
    const { folder, server, page: first } = await openKept(t);
    const older = await first.evaluate(() => caches.keys());
    // The next build: its page and its script both changed.
    fs.appendFileSync(path.join(folder, "index.html"), "<!-- the next build -->\n");
    fs.appendFileSync(path.join(folder, "veldran.js"), "window.nextBuild = true;\n");
    execFileSync(process.execPath, [path.join(repository, "web/offline.cjs"), folder]);
    const again = await newPage();
    await again.goto(server.url);
    await settled(again);
    await again.waitForFunction(
      async () => (await navigator.serviceWorker.getRegistration()).waiting !== null,
      { polling: 50, timeout: 20000 },
    );
    const shown = await again.evaluate(async () => ({
      nextPage: document.documentElement.outerHTML.includes("the next build"),
      nextScript: window.nextBuild === true,
      caches: (await caches.keys()).filter((name) => name.startsWith("veldran-")).length,
    }));
    assert.deepEqual(shown, { nextPage: false, nextScript: false, caches: 2 });
    assert.equal(older.length, 1);
    assert.deepEqual(again.complaints, []);
    await first.close();
    await again.close();
  });

  // The next build of a served folder, made in a folder of its own: its page's script
  // changed.
  function nextBuild() {
    return changedSite((folder) => {
      fs.appendFileSync(path.join(folder, "veldran.js"), "window.nextBuild = true;\n");
      execFileSync(process.execPath, [path.join(repository, "web/offline.cjs"), folder]);
    });
  }

  // Asks the page's service worker to look for a new build now; resolves with how the new
  // worker's install ended ("installed", or "redundant" when it failed), or "none".
  function checkForUpdate(page) {
    return page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
      const worker = registration.installing || registration.waiting;
      if (!worker) return "none";
      if (worker.state !== "installing") return worker.state;
      return new Promise((resolve) =>
        worker.addEventListener("statechange", () => worker.state !== "installing" && resolve(worker.state)),
      );
    });
  }

  const cachedBuilds = (page) =>
    page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith("veldran-")));

  test("a new worker copied before its build's files is not installed; once they are there, it is", async (t) => {
    const { folder, server, page } = await openKept(t);
    const older = await cachedBuilds(page);
    const next = nextBuild();
    // A deploy in name order: sw.js is there, the other files are still the old ones.
    fs.copyFileSync(path.join(next, "sw.js"), path.join(folder, "sw.js"));
    assert.equal(await checkForUpdate(page), "redundant");
    assert.deepEqual(await cachedBuilds(page), older);
    fs.cpSync(next, folder, { recursive: true });
    assert.equal(await checkForUpdate(page), "installed");
    const newer = (await cachedBuilds(page)).filter((name) => !older.includes(name));
    const cachedScript = await page.evaluate(async (name) => {
      const answer = await (await caches.open(name)).match("veldran.js");
      return (await answer.text()).includes("window.nextBuild = true;");
    }, newer[0]);
    assert.equal(cachedScript, true);
    await page.close();
  });

  test("a new build is offered, the play goes on meanwhile, and it loads at the player's word", async (t) => {
    const { folder, server, page } = await openKept(t);
    await page.keyboard.press("KeyA");
    await rowReads(page, 7, "Question 2:");
    const offered = () => page.$eval("#update", (offer) => !offer.hidden);
    assert.equal(await offered(), false);
    fs.cpSync(nextBuild(), folder, { recursive: true });
    assert.equal(await checkForUpdate(page), "installed");
    await page.waitForFunction(() => !document.getElementById("update").hidden, { polling: 10, timeout: 10000 });
    assert.match(await page.$eval("#update", (offer) => offer.textContent), /A new version of the quiz is ready/);
    // The play is not cut: the next answer still counts.
    await page.keyboard.press("KeyB");
    await rowReads(page, 7, "Question 3:");
    assert.equal(await page.evaluate(() => window.nextBuild === true), false);
    await Promise.all([page.waitForNavigation(), page.click("#load-update")]);
    await expectPlays(page);
    assert.equal(await page.evaluate(() => window.nextBuild === true), true);
    assert.equal(await offered(), false);
    await page.close();
  });

  test("the page can be installed as an app: its manifest names its icon", async (t) => {
    const { page } = await openServed(t, site);
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const answer = await fetch(link.href);
      const body = await answer.json();
      const icon = await fetch(new URL(body.icons[0].src, link.href));
      return { display: body.display, start: body.start_url, icon: icon.ok && icon.headers.get("content-type") };
    });
    assert.deepEqual(manifest, { display: "standalone", start: "./", icon: "image/svg+xml" });
    if (engineName() === "chromium") {
      await controlled(page);
      const client = await page.createCDPSession();
      const { installabilityErrors } = await client.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, []);
    }
    await page.close();
  });
});
