// The quiz's web page in WebKitGTK, the engine of GNOME's browser, driven by Debian's
// WebKitWebDriver over classic WebDriver (puppeteer cannot drive it) under a virtual display:
// the first screen, answers typed as key events, every question's text as the terminal
// end-to-end tests expect it, the break, and the page's own state, read back through the
// page's reader with the driver's scripts (the tests' hooks loaded by the tests' server). Run by scripts/test.sh: node --test tests/web/webkit.test.cjs.
"use strict";

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { repository, serve } = require("./browser.cjs");

const expectations = JSON.parse(
  fs.readFileSync(
    process.env.VELDRAN_WEB_EXPECTATIONS ||
      path.join(repository, "build/debug/tests/web/expected-screens.json"),
    "utf8",
  ),
);
const miniBrowser = process.env.WEBKIT_BROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

let server;
let driver;
let session;

// The limits of every wait, far beyond what a busy machine needs, so that what never comes fails
// the test with its name instead of holding it: the driver's start, one command's answer, and a
// condition on the page coming true.
const startLimit = 30000;
const commandLimit = 30000;
const conditionLimit = 10000;

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// One WebDriver command; resolves with its value, rejects with the driver's error.
async function command(method, address, body) {
  const answer = await fetch(`${driver.url}${address}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(commandLimit),
  });
  const { value } = await answer.json();
  if (!answer.ok) throw new Error(`${method} ${address}: ${value.error}: ${value.message}`);
  return value;
}

const inSession = (method, address, body) => command(method, `/session/${session}${address}`, body);
const run = (script, ...args) => inSession("POST", "/execute/sync", { script, args });

// Until the driver answers: it listens only once it has started.
async function driverReady() {
  const deadline = Date.now() + startLimit;
  for (;;) {
    try {
      return await command("GET", "/status");
    } catch (error) {
      if (driver.child.exitCode !== null) throw new Error("WebKitWebDriver ended before it answered");
      if (Date.now() >= deadline) {
        throw new Error(`WebKitWebDriver did not answer within ${startLimit} ms: ${error.message}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// Until the script returns true, asked again as soon as each answer comes.
async function until(script, ...args) {
  const deadline = Date.now() + conditionLimit;
  while (!(await run(script, ...args))) {
    // Each question is a round trip to the browser: nothing here sleeps.
    if (Date.now() >= deadline) throw new Error(`not true within ${conditionLimit} ms: ${script}`);
  }
}

before(async () => {
  server = await serve(undefined, { withHooks: true });
  const port = await freePort();
  // xvfb-run and what it starts form a process group of their own, ended by its id.
  const child = spawn("xvfb-run", ["-a", "WebKitWebDriver", `--port=${port}`], {
    detached: true,
    stdio: "ignore",
  });
  driver = { child, url: `http://127.0.0.1:${port}` };
  await driverReady();
  const created = await command("POST", "/session", {
    capabilities: {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } },
    },
  });
  session = created.sessionId;
});

after(async () => {
  if (session) await inSession("DELETE", "").catch(() => {});
  if (driver) process.kill(-driver.child.pid, "SIGTERM");
  if (server) server.stop();
});

const settled = () => until("return !!(window.veldranPage && window.veldranPage.settled());");

// The grid's text, row by row, once the console waits.
async function gridText() {
  await settled();
  return run("return window.veldranPage.rows();");
}

async function expectScreen(name) {
  const expected = expectations.screens[name].rows.map((row) => row.text);
  assert.deepEqual(await gridText(), expected, name);
}

function press(key, modifiers = []) {
  const down = modifiers.map((value) => ({ type: "keyDown", value }));
  const up = [...modifiers].reverse().map((value) => ({ type: "keyUp", value }));
  return inSession("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [...down, { type: "keyDown", value: key }, { type: "keyUp", value: key }, ...up],
      },
    ],
  });
}

const control = "\uE009";

test("in WebKitGTK every question shows as expected, the answers are taken, Ctrl+\\ breaks", async () => {
  await inSession("POST", "/url", { url: server.url });
  const answers = expectations.answers["score 13"];
  for (let number = 1; number <= 12; ++number) {
    await expectScreen(`question ${number}`);
    await press(answers[number - 1]);
  }
  await expectScreen("question 13");
  await press("\\", [control]);
  await expectScreen("break at question 13");
  await press("k");
  await until("return window.veldranPage.ended;");
  const state = await run(
    "return { boot: window.veldranBoot.state(), playAgain: !document.getElementById('ended').hidden };",
  );
  assert.deepEqual(state, { boot: "started", playAgain: true });
});
