// What the browser tests and the page's measurements share: the page served from build/web/
// by the static server in a process of its own, and Debian's Chromium, headless, driven by
// puppeteer-core.
"use strict";

const { spawn } = require("node:child_process");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const repository = path.resolve(__dirname, "../..");

// Starts the server on a free loopback port; resolves with its address and a stop function
// that ends it by its process id.
function serve(folder = path.join(repository, "build/web")) {
  const child = spawn(process.execPath, [path.join(__dirname, "serve.cjs"), folder], {
    stdio: ["ignore", "pipe", "inherit"],
  });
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
        stop: () => process.kill(child.pid, "SIGTERM"),
      });
    });
  });
}

// Chromium as root needs its sandbox off; nothing of it may reach the network on its own.
function launchBrowser() {
  const args = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-sync",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    "--window-size=1280,900",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args,
    defaultViewport: { width: 1280, height: 900 },
  });
}

module.exports = { repository, serve, launchBrowser };
