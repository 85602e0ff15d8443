// What the browser tests and the page's measurements share: the page served from build/web/
// by the static server in a process of its own, and a browser, headless, driven by
// puppeteer-core: Debian's Chromium, or Debian's Firefox ESR (over WebDriver BiDi), as
// VELDRAN_BROWSER names it ("chromium", the default, or "firefox").
"use strict";

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const repository = path.resolve(__dirname, "../..");
const viewport = { width: 1280, height: 900 };

// The tests' hooks (hooks.js), which load with the page only in the tests.
const hooksFile = path.join(__dirname, "hooks.js");
const hooks = new Function(fs.readFileSync(hooksFile, "utf8"));

// A new page of the browser that loads the tests' hooks before the page's own scripts.
async function newPage(browser) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(hooks);
  return page;
}

// Starts the server on a free loopback port; resolves with its address, a stop function that
// ends it by its process id and a release function that lets the held files go. Options:
// headers, { name: value } sent with every file; hold, the names of files held back; hooks,
// whether the page it serves loads the tests' hooks (for a driver that cannot load them).
function serve(folder = path.join(repository, "build/web"), { headers = {}, hold = [], withHooks = false } = {}) {
  const args = [path.join(__dirname, "serve.cjs"), folder];
  for (const [name, value] of Object.entries(headers)) args.push("--header", `${name}: ${value}`);
  for (const name of hold) args.push("--hold", name);
  if (withHooks) args.push("--hooks", hooksFile);
  const child = spawn(process.execPath, args, { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let output = "";
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`the static server ended with ${code}`)));
    child.stdout.on("data", (data) => {
      output += data;
      const match = /port (\d+)/.exec(output);
      if (!match) return;
      child.removeAllListeners("exit");
      resolve({
        url: `http://127.0.0.1:${match[1]}/`,
        // Once, however often it is asked.
        stop: () => child.exitCode === null && child.signalCode === null && child.kill("SIGTERM"),
        release: () => child.stdin.write("release\n"),
      });
    });
  });
}

// Chromium as root needs its sandbox off; nothing of it may reach the network on its own.
function chromiumOptions() {
  const args = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-sync",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    `--window-size=${viewport.width},${viewport.height}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return { browser: "chrome", executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args };
}

// Firefox gets a fresh profile of puppeteer's own; these keep it off the network and quiet.
function firefoxOptions() {
  return {
    browser: "firefox",
    executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
    args: [`--width=${viewport.width}`, `--height=${viewport.height}`],
    extraPrefsFirefox: {
      "app.update.enabled": false,
      "browser.shell.checkDefaultBrowser": false,
      "datareporting.policy.dataSubmissionEnabled": false,
      "network.captive-portal-service.enabled": false,
      "network.connectivity-service.enabled": false,
      "toolkit.telemetry.enabled": false,
    },
  };
}

const engines = { chromium: chromiumOptions, firefox: firefoxOptions };

// The engine the tests run in, from VELDRAN_BROWSER.
function engineName() {
  const name = process.env.VELDRAN_BROWSER || "chromium";
  if (!engines[name]) throw new Error(`VELDRAN_BROWSER is ${name}: it names chromium or firefox`);
  return name;
}

function launchBrowser(name = engineName()) {
  return puppeteer.launch({ headless: true, defaultViewport: viewport, ...engines[name]() });
}

// The server and the browser that the tests of one file share: started before the first, ended
// after the last.
function sharedBrowser({ before, after }) {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await serve();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    if (shared.browser) await shared.browser.close();
    if (shared.server) shared.server.stop();
  });
  shared.newPage = () => newPage(shared.browser);
  return shared;
}

// Until the console waits for a key with none queued and the grid fits the window.
async function settled(page) {
  await page.waitForFunction(() => window.veldranPage && window.veldranPage.settled(), {
    polling: 10,
    timeout: 10000,
  });
}

module.exports = { repository, serve, engineName, launchBrowser, newPage, sharedBrowser, settled };
