// The web page's figures, each against its floor measured in the same run, in headless
// Chromium and in headless Firefox (scripts/web-bench.sh runs it; it never fails on a figure):
//   1 page weight: every file of the page's folder that a browser loads (the page, its
//     scripts, style sheets, font, icon, manifest and service worker; not the licence texts),
//     gzip-compressed, against xterm.js and its style sheet alone; the goal is that the quiz
//     adds at most 150 KB; the same in both engines, so measured once;
//   2 first screen: from the load event to question 1 drawn, against a page that only opens
//     xterm.js at its load event and writes the same screen; goal at most 1.5 times;
//   3 key to frame: from the key event to xterm.js's write callback for the frame it brought,
//     against a page whose key handler writes the same frame's bytes, from the key event to
//     the callback (and, beside it, the bare write from a script, call to callback); goal at
//     most 2;
//   4 idle: the timers and animation frames started while the quiz waits for a key (goal 0),
//     and the frames drawn then; in Chromium also the profiler's samples that find a script
//     running and the browser's own task time, against the floor page showing its screen;
//   5 printout: one answer with the printer echo on, from its key event to the printout's
//     last change, with a megabyte already in the printout against an empty one; goal at
//     most 2 times.
// Usage: node measure.cjs [--brief] [--browser chromium|firefox] (both when none is named)
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { repository, serve, launchBrowser } = require("../../tests/web/browser.cjs");

const namedEngine = process.argv.includes("--browser") ? process.argv[process.argv.indexOf("--browser") + 1] : null;
const engines = namedEngine ? [namedEngine] : ["chromium", "firefox"];

const brief = process.argv.includes("--brief");
const loads = brief ? 3 : 15;
const runs = brief ? 1 : 5;
const idleMilliseconds = brief ? 1000 : 5000;
const answers = "cbcabcabaccab";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(2)} ms`;
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;

// The page's folder with the floor page beside it.
function siteWithFloor(firstFrame) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldran-web-bench-"));
  fs.cpSync(path.join(repository, "build/web"), folder, { recursive: true });
  fs.copyFileSync(path.join(__dirname, "floor.html"), path.join(folder, "floor.html"));
  fs.writeFileSync(
    path.join(folder, "floor-frame.js"),
    `window.floorFrame = new Uint8Array(${JSON.stringify(Array.from(firstFrame))});\n`,
  );
  return folder;
}

// Counts the timers and animation frames the page starts, and keeps the times of its key
// events and of its frames.
function instrument() {
  const counts = { timers: 0, animationFrames: 0 };
  window.veldranCounts = counts;
  const wrap = (name, counter) => {
    const original = window[name];
    window[name] = function (...args) {
      counts[counter] += 1;
      return original.apply(this, args);
    };
  };
  wrap("setTimeout", "timers");
  wrap("setInterval", "timers");
  wrap("requestAnimationFrame", "animationFrames");
  window.veldranKeys = [];
  window.veldranFrames = [];
  document.addEventListener("keydown", (event) => window.veldranKeys.push(event.timeStamp), true);
  // The frames are heard from the moment the page's object is there: the first screen can be
  // drawn before the document's own DOMContentLoaded. The floor page has no such object.
  let page;
  Object.defineProperty(window, "veldranPage", {
    configurable: true,
    get: () => page,
    set: (value) => {
      page = value;
      page.frameListeners.push((bytes) =>
        window.veldranFrames.push({ time: performance.now(), bytes: Array.from(bytes) }),
      );
    },
  });
}

async function settled(page) {
  await page.waitForFunction(() => window.veldranPage.settled(), { polling: 5, timeout: 10000 });
}

// When question 1 was drawn: the frame after which the console first waits.
async function firstScreen(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await settled(page);
  return page.evaluate(() => {
    const load = performance.getEntriesByType("navigation")[0].loadEventStart;
    const frames = window.veldranFrames;
    const drawn = frames.at(-1).time;
    return {
      fromLoad: drawn - load,
      fromStart: drawn,
      bytes: frames.map((frame) => frame.bytes).flat(),
    };
  });
}

async function floorScreen(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 });
  return page.evaluate(() => ({
    fromLoad: window.floorDrawn - performance.getEntriesByType("navigation")[0].loadEventStart,
    fromStart: window.floorDrawn,
  }));
}

function pageWeight() {
  const folder = path.join(repository, "build/web");
  const names = fs.readdirSync(folder).filter((name) => !name.endsWith("LICENSE.txt"));
  let total = 0;
  let xterm = 0;
  for (const name of names) {
    const size = zlib.gzipSync(fs.readFileSync(path.join(folder, name)), { level: 9 }).length;
    total += size;
    if (/^xterm\.(js|css)$/.test(name)) xterm += size;
  }
  return { total, xterm, files: names };
}

// Answers every question, keeping the time from each key to the frame it brought.
async function keyToFrame(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await settled(page);
  const latencies = [];
  const frames = [];
  for (const answer of answers) {
    await page.evaluate(() => {
      window.veldranKeys.length = 0;
      window.veldranFrames.length = 0;
    });
    await page.keyboard.press(answer);
    await settled(page);
    const { key, frame } = await page.evaluate(() => ({
      key: window.veldranKeys[0],
      frame: window.veldranFrames[0],
    }));
    latencies.push(frame.time - key);
    frames.push(frame.bytes);
  }
  return { latencies, frames };
}

// The same frames written from JavaScript by the floor page's own key handler, each timed
// from its key event to the write's callback.
async function floorWrites(page, url, frames) {
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 });
  for (const [index, frame] of frames.entries()) {
    await page.evaluate((frame) => window.floorFrames.push(new Uint8Array(frame)), frame);
    await page.keyboard.press(answers[index]);
    await page.waitForFunction((count) => window.floorKeyTimes.length === count, { polling: 5 }, index + 1);
  }
  return page.evaluate(() => window.floorKeyTimes);
}

// The bare write: each frame's bytes handed to the floor page's terminal from a script, timed
// from the call to its callback, with no key event before it.
async function bareWrites(page, url, frames) {
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 });
  const times = [];
  for (const frame of frames) {
    times.push(
      await page.evaluate(async (frame) => {
        const bytes = new Uint8Array(frame);
        const start = performance.now();
        await new Promise((resolve) => window.floorTerminal.write(bytes, resolve));
        return performance.now() - start;
      }, frame),
    );
  }
  return times;
}

// Firefox, driven over WebDriver BiDi, has neither profiler nor task metrics for us: there,
// only what the page starts and draws is counted.
async function idle(page, url, engine, ready = settled) {
  await page.goto(url, { waitUntil: "load" });
  await ready(page);
  if (engine !== "chromium") {
    const before = await page.evaluate(() => ({ ...window.veldranCounts, frames: window.veldranFrames.length }));
    await new Promise((resolve) => setTimeout(resolve, 2 * idleMilliseconds));
    const after = await page.evaluate(() => ({ ...window.veldranCounts, frames: window.veldranFrames.length }));
    return {
      timers: after.timers - before.timers,
      animationFrames: after.animationFrames - before.animationFrames,
      frames: after.frames - before.frames,
    };
  }
  const framesBefore = await page.evaluate(() => window.veldranFrames.length);
  const client = await page.createCDPSession();
  await client.send("Performance.enable");
  await client.send("Profiler.enable");
  await client.send("Profiler.setSamplingInterval", { interval: 100 });
  const before = await page.evaluate(() => ({ ...window.veldranCounts }));
  // The browser's task time first, then, apart from it, what the profiler finds running.
  const cpuBefore = await client.send("Performance.getMetrics");
  await new Promise((resolve) => setTimeout(resolve, idleMilliseconds));
  const cpuAfter = await client.send("Performance.getMetrics");
  await client.send("Profiler.start");
  await new Promise((resolve) => setTimeout(resolve, idleMilliseconds));
  const { profile } = await client.send("Profiler.stop");
  const after = await page.evaluate(() => ({ ...window.veldranCounts }));
  const frames = (await page.evaluate(() => window.veldranFrames.length)) - framesBefore;
  const task = (metrics) => metrics.metrics.find((metric) => metric.name === "TaskDuration").value;
  // Samples (every 0.1 ms) that found a script running, rather than the browser idle, at
  // work of its own or collecting garbage.
  const browserOwn = new Set(["(idle)", "(program)", "(garbage collector)", "(root)"]);
  const inScripts = profile.nodes.filter(
    (node) => node.hitCount > 0 && !browserOwn.has(node.callFrame.functionName),
  );
  const scriptSamples = inScripts.reduce((sum, node) => sum + node.hitCount, 0);
  if (scriptSamples > 0) {
    console.error("scripts that ran:", inScripts.map((node) => node.callFrame.functionName || "(anonymous)"));
  }
  return {
    timers: after.timers - before.timers,
    animationFrames: after.animationFrames - before.animationFrames,
    frames,
    scriptSamples,
    busy: (task(cpuAfter) - task(cpuBefore)) * 1000,
  };
}

// One answer's echo: from the key event to the printout's last change, the printout holding
// `filled` characters before it. The echo is switched on by its button, as both engines can.
async function echoedAnswer(page, url, filled) {
  await page.goto(url, { waitUntil: "load" });
  await settled(page);
  await page.evaluate((filled) => {
    const printout = document.getElementById("printout");
    window.veldranPage.print("an earlier line of the printout\r\n".repeat(Math.ceil(filled / 33)));
    window.veldranPrinted = [];
    new MutationObserver(() => window.veldranPrinted.push(performance.now())).observe(printout, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  }, filled);
  await page.click('#keys [data-key="echo"]');
  await settled(page);
  const times = [];
  for (const answer of answers.slice(0, brief ? 3 : 13)) {
    await page.evaluate(() => {
      window.veldranKeys.length = 0;
      window.veldranPrinted.length = 0;
    });
    await page.keyboard.press(answer);
    await settled(page);
    await page.waitForFunction(() => window.veldranPrinted.length > 0, { polling: 5 });
    times.push(await page.evaluate(() => window.veldranPrinted.at(-1) - window.veldranKeys[0]));
  }
  return times;
}

async function main() {
  const weight = pageWeight();
  const added = weight.total - weight.xterm;
  console.log(`web page figures (${brief ? "brief" : "full"} run)`);
  console.log(
    `1 page weight, gzip: ${kb(weight.total)} in all (${weight.files.join(", ")}); ` +
      `floor xterm.js and its style sheet ${kb(weight.xterm)}; the quiz adds ${kb(added)} ` +
      `(goal at most 150 KB)`,
  );
  for (const engine of engines) await measureIn(engine);
}

async function measureIn(engine) {
  const browser = await launchBrowser(engine);
  let server = await serve();
  let folder = null;
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(instrument);

    const quizFirst = [];
    let firstFrame = null;
    for (let i = 0; i < loads; ++i) {
      const result = await firstScreen(page, server.url);
      quizFirst.push(result);
      firstFrame = Uint8Array.from(result.bytes);
    }

    const latencies = [];
    let frames = [];
    for (let i = 0; i < runs; ++i) {
      const result = await keyToFrame(page, server.url);
      latencies.push(...result.latencies);
      frames = result.frames;
    }
    const waiting = await idle(page, server.url, engine);
    const echoEmpty = [];
    const echoFull = [];
    for (let i = 0; i < runs; ++i) {
      echoEmpty.push(...(await echoedAnswer(page, server.url, 0)));
      echoFull.push(...(await echoedAnswer(page, server.url, 1000000)));
    }

    // The floors, from the same browser, served the same way.
    server.stop();
    folder = siteWithFloor(firstFrame);
    server = await serve(folder);
    const floorUrl = server.url + "floor.html";
    const floorFirst = [];
    for (let i = 0; i < loads; ++i) floorFirst.push(await floorScreen(page, floorUrl));
    const floorLatencies = [];
    for (let i = 0; i < runs; ++i) floorLatencies.push(...(await floorWrites(page, floorUrl, frames)));
    const bareLatencies = [];
    for (let i = 0; i < runs; ++i) bareLatencies.push(...(await bareWrites(page, floorUrl, frames)));
    const floorWaiting = await idle(page, floorUrl, engine, (floorPage) =>
      floorPage.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 }),
    );

    console.log(`in headless ${engine} ${await browser.version()}`);
    const first = median(quizFirst.map((result) => result.fromLoad));
    const floor = median(floorFirst.map((result) => result.fromLoad));
    console.log(
      `2 first screen from the load event, median of ${loads}: ${ms(first)}; floor ${ms(floor)}; ` +
        `ratio ${(first / floor).toFixed(2)} (goal at most 1.5)`,
    );
    // The quiz's page opens its terminal and starts loading its module before the load event,
    // the floor only at it: from the start of the navigation, both count all they do.
    const firstFromStart = median(quizFirst.map((result) => result.fromStart));
    const floorFromStart = median(floorFirst.map((result) => result.fromStart));
    console.log(
      `  the same from the start of the navigation: ${ms(firstFromStart)}; floor ` +
        `${ms(floorFromStart)}; ratio ${(firstFromStart / floorFromStart).toFixed(2)}`,
    );
    const key = median(latencies);
    const write = median(floorLatencies);
    console.log(
      `3 key to frame, median of ${latencies.length}: ${ms(key)}; floor (the same bytes written ` +
        `by a key handler) ${ms(write)}; ratio ${(key / write).toFixed(2)} (goal at most 2)`,
    );
    // Without the key event's own way through the browser, the floor is lower.
    const bare = median(bareLatencies);
    console.log(
      `  against the bare write of the same bytes, call to callback: ${ms(bare)}; ratio ` +
        `${(key / bare).toFixed(2)}`,
    );
    const idleCounts =
      `4 idle at question 1 for twice ${idleMilliseconds} ms: ${waiting.timers} timers, ` +
      `${waiting.animationFrames} animation frames, ${waiting.frames} frames drawn (goal 0, 0, 0)`;
    if (engine === "chromium") {
      console.log(
        `${idleCounts}; ${waiting.scriptSamples} profiler samples in a script (floor page: ` +
          `${floorWaiting.scriptSamples}); the browser's own tasks took ${ms(waiting.busy)}, ` +
          `${ms(floorWaiting.busy)} on the floor page`,
      );
    } else {
      console.log(idleCounts);
    }
    const empty = median(echoEmpty);
    const full = median(echoFull);
    console.log(
      `5 one echoed answer, key event to the printout's last change, median of ${echoFull.length}: ` +
        `${ms(full)} with a megabyte printed before; floor, the same with an empty printout, ` +
        `${ms(empty)}; ratio ${(full / empty).toFixed(2)} (goal at most 2)`,
    );
  } finally {
    await browser.close();
    server.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
