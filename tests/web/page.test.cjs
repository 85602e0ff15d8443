// The quiz's web page in a real browser: keys typed as key events, every screen read back cell
// by cell and colour by colour from xterm.js's buffer and compared with the screens that the
// terminal end-to-end tests expect (exported by web_expectations), the PC keys that only a
// browser reports, the printout and the touch buttons; no page logs an error or a warning.
// Run by scripts/test.sh once in Chromium and once in Firefox: node --test
// tests/web/page.test.cjs, with VELDRAN_BROWSER naming the browser, VELDRAN_WEB_EXPECTATIONS
// naming the exported file and build/web/ built by scripts/web.sh.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, afterEach, before, describe, test } = require("node:test");
const { repository, engineName, sharedBrowser, settled } = require("./browser.cjs");

const engine = engineName();

const expectations = JSON.parse(
  fs.readFileSync(
    process.env.VELDRAN_WEB_EXPECTATIONS ||
      path.join(repository, "build/debug/tests/web/expected-screens.json"),
    "utf8",
  ),
);

const shared = sharedBrowser({ before, after });

// What the pages of the test under way reported: uncaught errors, and the console's errors
// and warnings. A normal run reports none.
let complaints = [];

afterEach(() => {
  const found = complaints;
  complaints = [];
  assert.deepEqual(found, [], "the page reported errors or warnings");
});

async function openPage() {
  const page = await shared.browser.newPage();
  page.on("pageerror", (error) => complaints.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (["error", "warn", "warning"].includes(message.type())) {
      complaints.push(`${message.type()}: ${message.text()}`);
    }
  });
  await page.goto(shared.server.url);
  await settled(page);
  return page;
}


// What the terminal shows: each cell's character and colours as the browser has them.
function readGrid(page) {
  return page.evaluate(() => {
    const buffer = window.veldranPage.terminal.buffer.active;
    const hex = (value) => "#" + value.toString(16).padStart(6, "0");
    const grid = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      const row = [];
      for (let x = 0; x < 80; ++x) {
        const cell = line.getCell(x);
        row.push({
          character: cell.getChars() || " ",
          foreground: cell.isFgRGB() ? hex(cell.getFgColor()) : "not true colour",
          background: cell.isBgRGB() ? hex(cell.getBgColor()) : "not true colour",
          plain: !cell.isBold() && !cell.isBlink() && !cell.isUnderline() && !cell.isInverse(),
        });
      }
      grid.push(row);
    }
    return { grid, border: getComputedStyle(document.body).backgroundColor };
  });
}

function rgbText(hex) {
  const value = parseInt(hex.slice(1), 16);
  return `rgb(${value >> 16}, ${(value >> 8) & 255}, ${value & 255})`;
}

// The cells that differ from the expected screen; a blank shows only its background.
function mismatches(shown, name) {
  const expected = expectations.screens[name];
  assert.ok(expected, `no expected screen named ${name}`);
  const found = [];
  expected.rows.forEach((row, y) => {
    for (let x = 0; x < 80; ++x) {
      const want = {
        character: row.text[x],
        foreground: expectations.colors[parseInt(row.foreground[x], 16)],
        background: expectations.colors[parseInt(row.background[x], 16)],
      };
      const got = shown.grid[y][x];
      const blank = want.character === " ";
      if (
        got.character === want.character &&
        got.background === want.background &&
        (blank || got.foreground === want.foreground) &&
        got.plain
      ) {
        continue;
      }
      found.push(`row ${y + 1} column ${x + 1}: expected ${JSON.stringify(want)}, got ${JSON.stringify(got)}`);
    }
  });
  const border = rgbText(expectations.colors[expected.border]);
  if (shown.border !== border) found.push(`the page around the grid is ${shown.border}, not ${border}`);
  return found;
}

async function expectScreen(page, name) {
  await settled(page);
  const found = mismatches(await readGrid(page), name);
  assert.deepEqual(found.slice(0, 12), [], `${name}: ${found.length} cells differ`);
}

// WebDriver, through which Firefox is driven, has no keys for these: there they reach the
// focused element as the key events the browser would deliver, with the modifiers held.
const keysWebDriverLacks = new Set(["ScrollLock", "NumLock", "CapsLock", "PrintScreen"]);

function dispatchKey(page, key, modifiers) {
  return page.evaluate(
    (key, modifiers) => {
      const held = {
        ctrlKey: modifiers.includes("Control"),
        altKey: modifiers.includes("Alt"),
        shiftKey: modifiers.includes("Shift"),
      };
      for (const type of ["keydown", "keyup"]) {
        const event = new KeyboardEvent(type, { key, code: key, bubbles: true, cancelable: true, ...held });
        document.activeElement.dispatchEvent(event);
      }
    },
    key,
    modifiers,
  );
}

// Presses a key, by its KeyboardEvent.code, while the modifiers are held.
async function chord(page, modifiers, key) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  if (engine === "firefox" && keysWebDriverLacks.has(key)) {
    await dispatchKey(page, key, modifiers);
  } else {
    await page.keyboard.press(key);
  }
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}

const press = (page, key) => chord(page, [], key);

// Types a letter as a person does: upper case with Shift held.
async function typeLetter(page, letter) {
  const key = "Key" + letter.toUpperCase();
  if (letter === letter.toUpperCase()) {
    await chord(page, ["Shift"], key);
  } else {
    await page.keyboard.press(key);
  }
}

async function answerAll(page, answers) {
  for (let number = 1; number <= 13; ++number) {
    await expectScreen(page, `question ${number}`);
    await typeLetter(page, answers[number - 1]);
  }
}

async function expectEnded(page) {
  await page.waitForFunction(() => window.veldranPage.ended, { polling: 10, timeout: 10000 });
  assert.equal(await page.$eval("#ended", (element) => element.hidden), false);
}

// Keys that are no answer: letters, digits, the space bar, Enter, Tab, Escape, arrows, a
// function key, a key of the cursor block and Alt with a letter.
const keysThatAreNoAnswer = [
  ["KeyX"], ["KeyD"], ["Digit1"], [" "], ["Enter"], ["Tab"], ["Escape"], ["ArrowDown"],
  ["ArrowUp"], ["F2"], ["Home"], ["Delete"], ["Alt", "KeyA"],
];

describe("a whole run typed on the keyboard", () => {
  test("shows every question, passes over other keys, then the score page and the farewell", async () => {
    const page = await openPage();
    const answers = expectations.answers["score 13"];
    for (let number = 1; number <= 13; ++number) {
      await expectScreen(page, `question ${number}`);
      for (const keys of keysThatAreNoAnswer) await chord(page, keys.slice(0, -1), keys.at(-1));
      await expectScreen(page, `question ${number}`);
      await typeLetter(page, answers[number - 1]);
    }
    await expectScreen(page, "score 13");
    await page.keyboard.press("KeyQ");
    await expectEnded(page);
    await expectScreen(page, "farewell");
    await page.close();
  });

  test("a play after the ending starts afresh", async () => {
    const page = await openPage();
    await answerAll(page, expectations.answers["score -3"]);
    await expectScreen(page, "score -3");
    await page.keyboard.press("ArrowUp");
    await expectEnded(page);
    await page.click("#play-again");
    await expectScreen(page, "question 1");
    await answerAll(page, expectations.answers["score 11"]);
    await expectScreen(page, "score 11");
    await page.close();
  });
});

describe("the PC keys that only a browser reports", () => {
  const breaks = [
    { name: "Ctrl+Pause", modifiers: ["Control"], key: "Pause", question: 1 },
    { name: "Ctrl+Scroll Lock", modifiers: ["Control"], key: "ScrollLock", question: 2 },
    { name: "Ctrl+\\, as in a terminal", modifiers: ["Control"], key: "Backslash", question: 4 },
    // Ctrl+6 is how a US keyboard types Ctrl+^.
    { name: "Ctrl+^ then b, as in a terminal", modifiers: ["Control"], key: "Digit6", then: "KeyB", question: 3 },
  ];
  for (const c of breaks) {
    test(`${c.name} breaks at a question and the next key ends the play`, async () => {
      const page = await openPage();
      for (let number = 1; number < c.question; ++number) {
        await expectScreen(page, `question ${number}`);
        await page.keyboard.press("KeyB");
      }
      await expectScreen(page, `question ${c.question}`);
      await chord(page, c.modifiers, c.key);
      if (c.then) await page.keyboard.press(c.then);
      await expectScreen(page, `break at question ${c.question}`);
      await page.keyboard.press("KeyK");
      await expectEnded(page);
      await expectScreen(page, `break at question ${c.question}`);
      await page.close();
    });
  }

  const pauses = [
    { name: "Pause", modifiers: [], key: "Pause" },
    { name: "Ctrl+Num Lock", modifiers: ["Control"], key: "NumLock" },
  ];
  for (const c of pauses) {
    test(`${c.name} pauses; Shift, Ctrl, Alt, Insert and Caps Lock do not resume, the next key does without answering`, async () => {
      const page = await openPage();
      await chord(page, c.modifiers, c.key);
      await settled(page);
      for (const key of ["Shift", "Control", "Alt", "Insert", "CapsLock"]) await press(page, key);
      await page.keyboard.press("KeyC");
      // Had any of them been taken, question 2 would show now.
      await expectScreen(page, "question 1");
      await page.keyboard.press("KeyC");
      await expectScreen(page, "question 2");
      await page.close();
    });
  }

  test("a break while paused only resumes", async () => {
    const page = await openPage();
    await press(page, "Pause");
    await settled(page);
    await chord(page, ["Control"], "Pause");
    await expectScreen(page, "question 1");
    await page.keyboard.press("KeyA");
    await expectScreen(page, "question 2");
    await page.close();
  });

  test("Ctrl+Print Screen sends the screen's text to the printout until it is pressed again", async () => {
    const page = await openPage();
    assert.equal(await page.$eval("#printout-panel", (element) => element.hidden), true);
    await chord(page, ["Control"], "PrintScreen");
    await page.keyboard.press("KeyA");
    await expectScreen(page, "question 2");
    const printed = await page.$eval("#printout", (element) => element.textContent);
    const lines = printed.split("\n");
    const question2 = expectations.screens["question 2"].rows.map((row) => row.text.trimEnd());
    for (const text of ["Question 2:", "Choose a, b or c:", question2[8]]) {
      assert.ok(lines.includes(text), `the printout has no line ${JSON.stringify(text)}:\n${printed}`);
    }
    assert.equal(await page.$eval("#printout-panel", (element) => element.hidden), false);
    assert.equal(await page.$eval('[data-key="echo"]', (b) => b.getAttribute("aria-pressed")), "true");

    await chord(page, ["Control"], "PrintScreen");
    await page.keyboard.press("KeyB");
    await expectScreen(page, "question 3");
    assert.equal(await page.$eval("#printout", (element) => element.textContent), printed);
    assert.equal(await page.$eval('[data-key="echo"]', (b) => b.getAttribute("aria-pressed")), "false");

    // Saved, the printout is a text file of the printer's own lines, CR LF at their ends;
    // printed, it goes to the browser's printing.
    const saved = await page.evaluate(async () => {
      let blob = null;
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (object) => {
        blob = object;
        return createObjectURL(object);
      };
      document.getElementById("save-printout").click();
      return blob ? { type: blob.type, text: await blob.text() } : null;
    });
    assert.ok(saved, "saving made no file");
    assert.equal(saved.type, "text/plain");
    assert.equal(saved.text.replaceAll("\r\n", "\n"), printed);
    assert.ok(saved.text.includes("Question 2:\r\n"), JSON.stringify(saved.text.slice(0, 200)));
    const printCalls = await page.evaluate(() => {
      let calls = 0;
      window.print = () => ++calls;
      document.getElementById("print-printout").click();
      return calls;
    });
    assert.equal(printCalls, 1);
    await page.close();
  });
});

describe("a long printout", () => {
  test("an echo adds its text after a megabyte already printed, which stays as it is", async () => {
    const page = await openPage();
    const earlier = await page.evaluate(() => {
      const printout = document.getElementById("printout");
      window.veldranPage.print("an earlier line of the printout\r\n".repeat(32768));
      const changes = { removed: 0, changedText: 0 };
      window.printoutChanges = changes;
      new MutationObserver((records) => {
        for (const record of records) {
          changes.removed += record.removedNodes.length;
          if (record.type === "characterData") changes.changedText += 1;
        }
      }).observe(printout, { childList: true, characterData: true, subtree: true });
      window.earlierText = printout.textContent;
      window.earlierNodes = [...printout.childNodes];
      return printout.textContent.length;
    });
    assert.ok(earlier > 1000000, `${earlier}`);
    await chord(page, ["Control"], "PrintScreen");
    await press(page, "KeyA");
    await expectScreen(page, "question 2");
    const after = await page.evaluate(() => {
      const printout = document.getElementById("printout");
      const nodes = [...printout.childNodes];
      return {
        ...window.printoutChanges,
        earlierKept: window.earlierNodes.every((node, index) => nodes[index] === node),
        earlierSame: printout.textContent.startsWith(window.earlierText),
        added: printout.textContent.slice(window.earlierText.length),
      };
    });
    assert.deepEqual(
      { removed: after.removed, changedText: after.changedText, kept: after.earlierKept, same: after.earlierSame },
      { removed: 0, changedText: 0, kept: true, same: true },
    );
    assert.ok(after.added.split("\n").includes("Question 2:"), after.added.slice(0, 400));
    await page.close();
  });
});

describe("the page around the grid", () => {
  test("the grid is drawn in the page's own font and fills the window from its first frame", async () => {
    const page = await openPage();
    const shown = await page.evaluate(() => {
      const faces = [...document.fonts].filter((face) => face.family.replaceAll('"', "") === "Veldran Mono");
      const grid = document.querySelector("#screen .xterm-screen").getBoundingClientRect();
      return {
        faces: faces.map((face) => face.status),
        family: window.veldranPage.terminal.options.fontFamily,
        used: Math.max(grid.width / window.innerWidth, grid.height / window.innerHeight),
      };
    });
    assert.deepEqual(shown.faces, ["loaded"]);
    assert.match(shown.family, /^"Veldran Mono",/);
    assert.ok(shown.used > 0.8, `the grid uses only ${shown.used.toFixed(2)} of the window`);
    await page.close();
  });

  test("the grid stays 80 by 25 cells, its font scaled to fill the window beside the buttons", async () => {
    const page = await openPage();
    const sizes = [];
    for (const viewport of [{ width: 800, height: 600 }, { width: 1600, height: 1000 }]) {
      await page.setViewport(viewport);
      await page.waitForFunction(
        (width) => window.innerWidth === width,
        { polling: 10 },
        viewport.width,
      );
      await settled(page);
      const shown = await page.evaluate(() => {
        const grid = document.querySelector("#screen .xterm-screen").getBoundingClientRect();
        const keys = document.getElementById("keys").getBoundingClientRect();
        const terminal = window.veldranPage.terminal;
        return { columns: terminal.cols, rows: terminal.rows, grid: grid.toJSON(), keysBottom: keys.bottom };
      });
      assert.equal(shown.columns, 80);
      assert.equal(shown.rows, 25);
      assert.ok(shown.grid.left >= 0 && shown.grid.right <= viewport.width, JSON.stringify(shown));
      assert.ok(shown.keysBottom <= viewport.height, `the buttons leave the window: ${JSON.stringify(shown)}`);
      // Either the width or the height is nearly used up.
      const used = Math.max(shown.grid.width / viewport.width, shown.grid.height / viewport.height);
      assert.ok(used > 0.8, `the grid uses only ${used.toFixed(2)} of the window`);
      sizes.push(shown.grid.width);
    }
    assert.ok(sizes[1] > sizes[0] * 1.5, `the grid did not grow with the window: ${sizes}`);
    await page.close();
  });
});

describe("the touch buttons", () => {
  const clickKey = (page, key) => page.click(`#keys [data-key="${key}"]`);

  test("a, b and c answer and any key leads from the score page to the farewell", async () => {
    const page = await openPage();
    const answers = expectations.answers["score 11"];
    for (let number = 1; number <= 13; ++number) {
      await expectScreen(page, `question ${number}`);
      await clickKey(page, "any");
      await clickKey(page, answers[number - 1].toLowerCase());
    }
    await expectScreen(page, "score 11");
    await clickKey(page, "any");
    await expectEnded(page);
    await expectScreen(page, "farewell");
    await page.close();
  });

  test("pause holds the quiz until the next button, break breaks", async () => {
    const page = await openPage();
    await clickKey(page, "pause");
    await settled(page);
    await clickKey(page, "c");
    await expectScreen(page, "question 1");
    await clickKey(page, "break");
    await expectScreen(page, "break at question 1");
    await clickKey(page, "any");
    await expectEnded(page);
    await page.close();
  });

  test("printer echo switches the printout on", async () => {
    const page = await openPage();
    await clickKey(page, "echo");
    await clickKey(page, "b");
    await expectScreen(page, "question 2");
    const printed = await page.$eval("#printout", (element) => element.textContent);
    assert.ok(printed.split("\n").includes("Question 2:"), printed);
    await page.close();
  });
});
