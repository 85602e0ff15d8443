// The web page's figures, each against its floors measured in the same run, in headless
// Chromium and in headless Firefox (scripts/web-bench.sh runs it; it never fails on a figure):
//   1 page weight: every file of the page's folder that a browser loads (the page, its
//     scripts, style sheet, font, icon, manifest and service worker; not the licence texts),
//     gzip-compressed; goal at most 100 KB in all; beside it, xterm.js and its style sheet
//     alone, which the page no longer carries;
//   2 first screen: from the start of the navigation (and from the load event) to question 1
//     drawn, and to the frame that shows it painted (the next frame's callback, then a task
//     after it: xterm.js draws in that frame, after its write's callback), against a page that
//     only attaches the page's renderer at its load event and draws the same cells, and
//     against one that only opens xterm.js there and writes the same screen; goal at most 0.6
//     times the xterm.js floor, drawn and painted;
//   3 key to frame: from the key event to the frame it brought drawn, against the renderer's
//     floor page drawing the same cells from its key handler and the xterm.js floor page
//     writing the same screen's bytes from its own (the way the page took before); goal no
//     more than the xterm.js floor;
//   4 idle: the timers and animation frames started while the quiz waits for a key (goal 0),
//     and the frames drawn then; in Chromium also the profiler's samples that find a script
//     running and the browser's own task time, against the renderer's floor page;
//   5 printout: one answer with the printer echo on, from its key event to the printout's
//     last change, with a megabyte already in the printout against an empty one; goal at
//     most 2 times.
// Each timed figure comes with its spread over runs. Every wait is for a condition (a frame, a
// key event, the page settled), so that a busy machine slows the run but does not end it.
// Usage: node measure.cjs [--brief] [--browser chromium|firefox] (both when none is named)
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { repository, serve, launchBrowser, newPage } = require("../../tests/web/browser.cjs");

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
// A figure with its spread over runs: the median of every sample, and the lowest and highest
// of the runs' own medians (a run of one sample is that sample).
const withSpread = (runs) => {
  const medians = runs.map(median);
  return `${ms(median(runs.flat()))} (runs ${ms(Math.min(...medians))} to ${ms(Math.max(...medians))})`;
};
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;

// The page's folder with the floor pages beside it: the first screen's cells for the
// renderer's floor, the same screen as a terminal's bytes and xterm.js for the other.
function siteWithFloors(firstScreen) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldran-web-bench-"));
  fs.cpSync(path.join(repository, "build/web"), folder, { recursive: true });
  for (const name of ["floor.html", "floor-canvas.html", "floor-painted.js"]) {
    fs.copyFileSync(path.join(__dirname, name), path.join(folder, name));
  }
  // The renderer alone, which the page's folder carries inside its veldran.js.
  fs.copyFileSync(path.join(repository, "web/screen.js"), path.join(folder, "screen.js"));
  const xterm = path.join(repository, "web/node_modules/@xterm/xterm");
  fs.writeFileSync(
    path.join(folder, "xterm.js"),
    fs.readFileSync(path.join(xterm, "lib/xterm.js"), "utf8").replace(/^\/\/# sourceMappingURL=.*$/m, ""),
  );
  fs.copyFileSync(path.join(xterm, "css/xterm.css"), path.join(folder, "xterm.css"));
  fs.writeFileSync(
    path.join(folder, "floor-cells.js"),
    `window.floorCells = new Uint8Array(${JSON.stringify(firstScreen.cells)});\n`,
  );
  fs.writeFileSync(
    path.join(folder, "floor-frame.js"),
    `window.floorFrame = ${JSON.stringify(terminalBytes(firstScreen))};\n`,
  );
  return folder;
}

// A screen as a terminal's true-colour bytes: each row placed, each cell in its colours.
const palette = [
  "0;0;0", "0;0;170", "0;170;0", "0;170;170", "170;0;0", "170;0;170", "170;85;0", "170;170;170",
  "85;85;85", "85;85;255", "85;255;85", "85;255;255", "255;85;85", "255;85;255", "255;255;85", "255;255;255",
];
function terminalBytes({ cells, text }) {
  let bytes = "\x1b[?25l\x1b[?7l";
  for (let row = 0; row < 25; ++row) {
    bytes += `\x1b[${row + 1};1H`;
    const characters = [...text[row]];
    for (let column = 0; column < 80; ++column) {
      const attribute = cells[(row * 80 + column) * 2 + 1];
      bytes += `\x1b[38;2;${palette[attribute & 15]};48;2;${palette[(attribute >> 4) & 7]}m${characters[column]}`;
    }
  }
  return bytes;
}

// Counts the timers and animation frames the page starts, and keeps the times of its key
// events and of its frames. Loaded after the tests' hooks.
function instrument() {
  // The frame after a drawing, and a task after it, once that frame is painted; taken before
  // the counts below, which count the page's own.
  const nextFrame = window.requestAnimationFrame.bind(window);
  const afterPaint = (then) =>
    nextFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => then(performance.now());
      channel.port2.postMessage(null);
    });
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
  // The frames are heard from the moment the page hands the tests' hooks its frame listeners,
  // before its first frame (which can come before the document's own DOMContentLoaded).
  const hooks = window.veldranTestHooks;
  const attach = hooks.attach;
  hooks.attach = (inside) => {
    attach(inside);
    inside.frameListeners.push((cells) => {
      const frame = { time: performance.now(), cells: Array.from(cells), painted: 0 };
      window.veldranFrames.push(frame);
      afterPaint((time) => (frame.painted = time));
    });
  };
}

async function settled(page) {
  await page.waitForFunction(() => window.veldranPage.settled(), { polling: 5, timeout: 30000 });
}

// Settled after a frame, and after a key when one was pressed: on a busy machine the page can
// still be settled from before when the key event or the frame has not come yet.
async function settledAfterFrame(page, { keyPressed }) {
  await page.waitForFunction(
    (keyPressed) =>
      window.veldranFrames.length > 0 && (!keyPressed || window.veldranKeys.length > 0) &&
      window.veldranPage.settled(),
    { polling: 5, timeout: 30000 },
    keyPressed,
  );
}

// When question 1 was drawn, and painted: the frame after which the console first waits.
async function firstScreen(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await settledAfterFrame(page, { keyPressed: false });
  await page.waitForFunction(() => window.veldranFrames.at(-1).painted > 0, { polling: 5, timeout: 30000 });
  return page.evaluate(() => {
    const load = performance.getEntriesByType("navigation")[0].loadEventStart;
    const frame = window.veldranFrames.at(-1);
    return {
      fromLoad: frame.time - load,
      fromStart: frame.time,
      painted: frame.painted,
      cells: frame.cells,
      text: window.veldranPage.rows(),
    };
  });
}

async function floorScreen(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.floorPainted !== undefined, { polling: 5, timeout: 30000 });
  return page.evaluate(() => ({
    fromLoad: window.floorDrawn - performance.getEntriesByType("navigation")[0].loadEventStart,
    fromStart: window.floorDrawn,
    painted: window.floorPainted,
  }));
}

const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

function pageWeight() {
  const folder = path.join(repository, "build/web");
  const names = fs.readdirSync(folder).filter((name) => !name.endsWith("LICENSE.txt"));
  const sizes = Object.fromEntries(names.map((name) => [name, gzipped(path.join(folder, name))]));
  const total = Object.values(sizes).reduce((sum, size) => sum + size, 0);
  const xterm = path.join(repository, "web/node_modules/@xterm/xterm");
  const floor = gzipped(path.join(xterm, "lib/xterm.js")) + gzipped(path.join(xterm, "css/xterm.css"));
  return { total, sizes, xterm: floor };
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
    await settledAfterFrame(page, { keyPressed: true });
    const { key, frame } = await page.evaluate(() => ({
      key: window.veldranKeys[0],
      frame: window.veldranFrames[0],
    }));
    latencies.push(frame.time - key);
    frames.push({ cells: frame.cells, text: await page.evaluate(() => window.veldranPage.rows()) });
  }
  return { latencies, frames };
}

// The same screens drawn by a floor page's own key handler, each timed from its key event to
// the end of its drawing (the renderer's floor) or to the write's callback (xterm.js's).
async function floorKeys(page, url, frames, asFrame) {
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 });
  for (const [index, frame] of frames.entries()) {
    await page.evaluate((frame) => window.floorFrames.push(frame), asFrame(frame));
    await page.keyboard.press(answers[index]);
    await page.waitForFunction((count) => window.floorKeyTimes.length === count, { polling: 5 }, index + 1);
  }
  return page.evaluate(() => window.floorKeyTimes);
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
    await page.waitForFunction(() => window.veldranKeys.length > 0 && window.veldranPrinted.length > 0, {
      polling: 5,
      timeout: 30000,
    });
    times.push(await page.evaluate(() => window.veldranPrinted.at(-1) - window.veldranKeys[0]));
  }
  return times;
}

async function main() {
  const weight = pageWeight();
  console.log(`web page figures (${brief ? "brief" : "full"} run)`);
  const files = Object.entries(weight.sizes).map(([name, size]) => `${name} ${kb(size)}`).join(", ");
  console.log(
    `1 page weight, gzip: ${kb(weight.total)} in all (${files}) (goal at most 100 KB); ` +
      `xterm.js and its style sheet alone, no longer part of it: ${kb(weight.xterm)}`,
  );
  for (const engine of engines) await measureIn(engine);
}

async function measureIn(engine) {
  const browser = await launchBrowser(engine);
  const server = await serve();
  let floorServer = null;
  let folder = null;
  try {
    const page = await newPage(browser);
    await page.evaluateOnNewDocument(instrument);

    // The floors need the first screen: one load gives it, and warms the browser up.
    const warmUp = await firstScreen(page, server.url);
    folder = siteWithFloors(warmUp);
    floorServer = await serve(folder);
    const floors = { canvas: floorServer.url + "floor-canvas.html", xterm: floorServer.url + "floor.html" };
    // The three pages take turns, so that what else the machine does falls on all alike.
    const quizFirst = [];
    const canvasFirst = [];
    const xtermFirst = [];
    for (let i = 0; i < loads; ++i) {
      quizFirst.push(await firstScreen(page, server.url));
      canvasFirst.push(await floorScreen(page, floors.canvas));
      xtermFirst.push(await floorScreen(page, floors.xterm));
    }

    const latencies = [];
    let frames = [];
    for (let i = 0; i < runs; ++i) {
      const result = await keyToFrame(page, server.url);
      latencies.push(result.latencies);
      frames = result.frames;
    }
    const waiting = await idle(page, server.url, engine);
    const echoEmpty = [];
    const echoFull = [];
    for (let i = 0; i < runs; ++i) {
      echoEmpty.push(await echoedAnswer(page, server.url, 0));
      echoFull.push(await echoedAnswer(page, server.url, 1000000));
    }

    const canvasKeys = [];
    const xtermKeys = [];
    for (let i = 0; i < runs; ++i) {
      canvasKeys.push(await floorKeys(page, floors.canvas, frames, (frame) => frame.cells));
      xtermKeys.push(await floorKeys(page, floors.xterm, frames, terminalBytes));
    }
    const floorWaiting = await idle(page, floors.canvas, engine, (floorPage) =>
      floorPage.waitForFunction(() => window.floorDrawn !== undefined, { polling: 5 }),
    );

    console.log(`in headless ${engine} ${await browser.version()}`);
    // Each load is a run of its own.
    const runsOf = (results, figure) => results.map((result) => [result[figure]]);
    const loadRuns = (results) => runsOf(results, "fromLoad");
    const medianOf = (results, figure) => median(results.map((result) => result[figure]));
    for (const [figure, what] of [["fromStart", "drawn"], ["painted", "painted"]]) {
      const first = medianOf(quizFirst, figure);
      console.log(
        `2 first screen from the start of the navigation, ${what}, median of ${loads}: ` +
          `${withSpread(runsOf(quizFirst, figure))}; floors: the renderer alone ` +
          `${withSpread(runsOf(canvasFirst, figure))}, xterm.js alone ${withSpread(runsOf(xtermFirst, figure))}; ` +
          `ratio to xterm.js ${(first / medianOf(xtermFirst, figure)).toFixed(2)} (goal at most 0.6), to the ` +
          `renderer ${(first / medianOf(canvasFirst, figure)).toFixed(2)}`,
      );
    }
    console.log(
      `  the same from the load event: ${withSpread(loadRuns(quizFirst))}; floors ` +
        `${withSpread(loadRuns(canvasFirst))} and ${withSpread(loadRuns(xtermFirst))}`,
    );
    const key = median(latencies.flat());
    console.log(
      `3 key to frame, median of ${latencies.flat().length} in ${runs} runs: ${withSpread(latencies)}; ` +
        `floors: the renderer drawing the same cells from a key handler ${withSpread(canvasKeys)}, ` +
        `xterm.js writing the same screen from one ${withSpread(xtermKeys)}; ratio to xterm.js ` +
        `${(key / median(xtermKeys.flat())).toFixed(2)} (goal at most 1)`,
    );
    const idleCounts =
      `4 idle at question 1 for twice ${idleMilliseconds} ms: ${waiting.timers} timers, ` +
      `${waiting.animationFrames} animation frames, ${waiting.frames} frames drawn (goal 0, 0, 0)`;
    if (engine === "chromium") {
      console.log(
        `${idleCounts}; ${waiting.scriptSamples} profiler samples in a script (the renderer's floor ` +
          `page: ${floorWaiting.scriptSamples}); the browser's own tasks took ${ms(waiting.busy)}, ` +
          `${ms(floorWaiting.busy)} on the floor page`,
      );
    } else {
      console.log(idleCounts);
    }
    const empty = median(echoEmpty.flat());
    const full = median(echoFull.flat());
    console.log(
      `5 one echoed answer, key event to the printout's last change, median of ` +
        `${echoFull.flat().length} in ${runs} runs: ${withSpread(echoFull)} with a megabyte printed ` +
        `before; floor, the same with an empty printout, ${withSpread(echoEmpty)}; ratio ` +
        `${(full / empty).toFixed(2)} (goal at most 2)`,
    );
  } finally {
    await browser.close();
    server.stop();
    if (floorServer) floorServer.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
