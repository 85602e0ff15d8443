// The quiz's web page in a real browser: keys typed as key events, every screen read back cell
// by cell, character and attribute, through the page's reader (window.veldranPage) and
// compared with the screens that the terminal end-to-end tests expect (exported by
// web_expectations), the PC keys that only a browser reports, the recorded key chords, the
// printout, the touch buttons, pastes, and the grid's pixels; no page logs an error or a
// warning.
// Run by scripts/test.sh once in Chromium and once in Firefox: node --test
// tests/web/page.test.cjs, with VELDRAN_BROWSER naming the browser, VELDRAN_WEB_EXPECTATIONS
// naming the exported file and build/web/ built by scripts/web.sh.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, afterEach, before, describe, test } = require("node:test");
const { repository, engineName, sharedBrowser, settled } = require("./browser.cjs");
const { decodePng } = require("./png.cjs");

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

async function openPage(viewport) {
  const page = await shared.newPage();
  if (viewport) await page.setViewport(viewport);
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


// What the grid shows, through the page's reader: each cell's character, its colours and
// whether it blinks.
function readGrid(page) {
  return page.evaluate(() => {
    const reader = window.veldranPage;
    const grid = reader.rows().map((text, y) =>
      [...text].map((character, x) => {
        const { attribute } = reader.cell(y + 1, x + 1);
        return { character, foreground: attribute & 15, background: (attribute >> 4) & 7, blink: attribute >= 128 };
      }),
    );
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
        foreground: parseInt(row.foreground[x], 16),
        background: parseInt(row.background[x], 16),
      };
      const got = shown.grid[y][x];
      const blank = want.character === " ";
      if (
        got.character === want.character &&
        got.background === want.background &&
        (blank || got.foreground === want.foreground) &&
        !got.blink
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
    // WebDriver names the space bar by its character.
    await page.keyboard.press(engine === "firefox" && key === "Space" ? " " : key);
  }
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}
const chordPress = chord;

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
  // The grid's canvas, its pixels and where it stands.
  const gridBox = (page) =>
    page.evaluate(() => {
      const grid = document.getElementById("grid");
      const box = grid.getBoundingClientRect();
      const room = document.getElementById("screen").getBoundingClientRect();
      return {
        pixels: [grid.width, grid.height],
        box: box.toJSON(),
        room: room.toJSON(),
        ratio: window.devicePixelRatio,
        rendering: getComputedStyle(grid).imageRendering,
      };
    });

  // A whole number of device pixels for each of the grid's where that fills at least 85 % of
  // the exact fit; the exact fit otherwise.
  const fits = [
    { name: "1500 by 1000", viewport: { width: 1500, height: 1000 }, scale: 2 },
    { name: "1100 by 1000", viewport: { width: 1100, height: 1000 }, scale: null },
    { name: "1100 by 1000 at device scale 2", viewport: { width: 1100, height: 1000, deviceScaleFactor: 2 }, scale: 3 },
    { name: "1000 by 900 at device scale 2", viewport: { width: 1000, height: 900, deviceScaleFactor: 2 }, scale: null },
  ];
  for (const c of fits) {
    test(`at ${c.name} the grid's 720 by 400 pixels are scaled ${c.scale ? `by ${c.scale}` : "to the exact fit"}, nearest neighbour`, async () => {
      const page = await openPage(c.viewport);
      const shown = await gridBox(page);
      assert.deepEqual(shown.pixels, [720, 400]);
      assert.equal(shown.rendering, "pixelated");
      const exact = Math.min(shown.room.width, (shown.room.height * 720) / 400);
      if (c.scale) {
        assert.equal(shown.box.width * shown.ratio, 720 * c.scale, JSON.stringify(shown));
        assert.equal(shown.box.height * shown.ratio, 400 * c.scale, JSON.stringify(shown));
        assert.ok(shown.box.width >= 0.85 * exact, JSON.stringify(shown));
      } else {
        assert.ok(Math.abs(shown.box.width - exact) <= 1 / shown.ratio, JSON.stringify(shown));
      }
      // Centred in its room, on whole device pixels.
      for (const edge of [shown.box.left, shown.box.top]) {
        assert.ok(Math.abs(edge * shown.ratio - Math.round(edge * shown.ratio)) < 0.01, JSON.stringify(shown));
      }
      await page.close();
    });
  }

  // A zoom changes the ratio and the window's size in CSS pixels together.
  test("after a zoom the grid is fitted again, to the device's new pixel ratio", async () => {
    const page = await openPage({ width: 1100, height: 1000 });
    const before = await gridBox(page);
    await page.setViewport({ width: 1099, height: 1000, deviceScaleFactor: 2 });
    await page.waitForFunction(() => window.devicePixelRatio === 2, { polling: 10, timeout: 10000 });
    await settled(page);
    const after = await gridBox(page);
    assert.notEqual((before.box.width * before.ratio) % 720, 0, JSON.stringify(before));
    assert.equal(after.box.width * after.ratio, 720 * 3, JSON.stringify(after));
    await page.close();
  });

  test("the grid stays 720 by 400 pixels and grows with the window, the buttons in view", async () => {
    const page = await openPage();
    const sizes = [];
    for (const viewport of [{ width: 800, height: 600 }, { width: 1600, height: 1000 }]) {
      await page.setViewport(viewport);
      await page.waitForFunction((width) => window.innerWidth === width, { polling: 10 }, viewport.width);
      await settled(page);
      const shown = await gridBox(page);
      const keysBottom = await page.$eval("#keys", (keys) => keys.getBoundingClientRect().bottom);
      assert.deepEqual(shown.pixels, [720, 400]);
      assert.ok(shown.box.left >= 0 && shown.box.right <= viewport.width, JSON.stringify(shown));
      assert.ok(keysBottom <= viewport.height, `the buttons leave the window: ${keysBottom}`);
      const used = Math.max(shown.box.width / viewport.width, shown.box.height / viewport.height);
      assert.ok(used > 0.8, `the grid uses only ${used.toFixed(2)} of the window`);
      sizes.push(shown.box.width);
    }
    assert.ok(sizes[1] > sizes[0] * 1.5, `the grid did not grow with the window: ${sizes}`);
    await page.close();
  });
});

// Cells drawn by the page's renderer on a canvas of their own: each glyph's 9 by 16 pixels
// against the font's table, the ninth column by the PC's rule (C0 to DF repeat the eighth).
describe("the grid's pixels", () => {
  test("glyphs are the font's, the ninth column as the PC draws it", async () => {
    const page = await openPage();
    const codes = [0x41, 0x67, 0xb3, 0xc0, 0xc4, 0xc5, 0xcd, 0xdb, 0xdf, 0xe0, 0xfe, 0x10];
    const found = await page.evaluate((codes) => {
      const canvas = document.createElement("canvas");
      const probe = document.getElementById("system-colours");
      const screen = window.veldranScreen.attach({ canvas, font: window.veldranFont, probe });
      const cells = new Uint8Array(80 * 25 * 2);
      for (let i = 0; i < cells.length; i += 2) [cells[i], cells[i + 1]] = [32, 0x1f];
      codes.forEach((code, index) => (cells[index * 2] = code));
      screen.present(cells, { row: 1, column: 1, shown: false });
      const image = canvas.getContext("2d").getImageData(0, 0, 720, 16).data;
      const font = Uint8Array.from(atob(window.veldranFont.glyphs), (c) => c.charCodeAt(0));
      const wrong = [];
      codes.forEach((code, index) => {
        for (let y = 0; y < 16; ++y) {
          const row = font[code * 16 + y];
          for (let x = 0; x < 9; ++x) {
            const eighth = row & 1;
            const lit = x < 8 ? (row >> (7 - x)) & 1 : code >= 0xc0 && code <= 0xdf ? eighth : 0;
            const at = (y * 720 + index * 9 + x) * 4;
            const colour = [image[at], image[at + 1], image[at + 2]].join(",");
            const expected = lit ? "255,255,255" : "0,0,170";
            if (colour !== expected) wrong.push(`${code.toString(16)} at ${x},${y}: ${colour}`);
          }
        }
      });
      return wrong;
    }, codes);
    assert.deepEqual(found.slice(0, 10), []);
    await page.close();
  });

  // Every pixel of the grid against the cells, after screens that change it whole (a new
  // screen, drawn on its commonest background) and in part (a few cells): each blank cell in its
  // own background, the cursor's underline on a blank cell, a blinking glyph in its shown phase.
  test("every pixel is its cell's, whether the screen changed whole or in part", async () => {
    const page = await openPage();
    const wrong = await page.evaluate(() => {
      const palette = [
        [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
        [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
        [255, 85, 255], [255, 255, 85], [255, 255, 255],
      ];
      const font = Uint8Array.from(atob(window.veldranFont.glyphs), (c) => c.charCodeAt(0));
      const canvas = document.createElement("canvas");
      const probe = document.getElementById("system-colours");
      const screen = window.veldranScreen.attach({ canvas, font: window.veldranFont, probe });
      const filled = (code, attribute) => {
        const cells = new Uint8Array(80 * 25 * 2);
        for (let i = 0; i < cells.length; i += 2) [cells[i], cells[i + 1]] = [code, attribute];
        return cells;
      };
      const set = (cells, row, column, code, attribute) => {
        cells[((row - 1) * 80 + column - 1) * 2] = code;
        cells[((row - 1) * 80 + column - 1) * 2 + 1] = attribute;
      };
      const text = filled(32, 0x1f);
      [..."The Quorblaxitude test"].forEach((c, i) => set(text, 3, 5 + i, c.charCodeAt(0), 0x1e));
      for (let column = 1; column <= 80; ++column) set(text, 1, column, 32, 0x70);
      set(text, 10, 40, 32, 0x40);
      set(text, 12, 2, 0xdb, 0x8c);
      const edited = text.slice();
      set(edited, 3, 5, 0x41, 0x2f);
      // A few cells further along the same row: drawn together with the unchanged ones between.
      set(edited, 3, 8, 0x42, 0x4e);
      set(edited, 20, 80, 0, 0x60);
      const black = filled(0, 0x07);
      [..."Goodbye"].forEach((c, i) => set(black, 25, 1 + i, c.charCodeAt(0), 0x0a));
      set(black, 5, 5, 0, 0x10);
      const steps = [
        { name: "a new screen", cells: text, cursor: { row: 1, column: 1, shown: false } },
        { name: "a few cells changed", cells: edited, cursor: { row: 1, column: 1, shown: false } },
        { name: "a new screen with the cursor", cells: black, cursor: { row: 25, column: 8, shown: true } },
      ];
      const wrong = [];
      for (const { name, cells, cursor } of steps) {
        screen.present(cells, cursor);
        // Read from a copy of its own, so that no canvas is read more than once.
        const copy = Object.assign(document.createElement("canvas"), { width: 720, height: 400 });
        copy.getContext("2d").drawImage(canvas, 0, 0);
        const image = copy.getContext("2d").getImageData(0, 0, 720, 400).data;
        for (let index = 0; index < 2000 && wrong.length < 10; ++index) {
          const [code, attribute] = [cells[index * 2], cells[index * 2 + 1]];
          const [row, column] = [Math.floor(index / 80), index % 80];
          const underlined = cursor.shown && row === cursor.row - 1 && column === cursor.column - 1;
          for (let y = 0; y < 16; ++y) {
            const bits = font[code * 16 + y];
            for (let x = 0; x < 9; ++x) {
              const ninth = code >= 0xc0 && code <= 0xdf ? bits & 1 : 0;
              const lit = (x < 8 ? (bits >> (7 - x)) & 1 : ninth) || (underlined && (y === 13 || y === 14));
              const expected = palette[lit ? attribute & 15 : (attribute >> 4) & 7].join(",");
              const at = ((row * 16 + y) * 720 + column * 9 + x) * 4;
              const shown = [image[at], image[at + 1], image[at + 2]].join(",");
              if (shown !== expected) {
                wrong.push(`${name}: row ${row + 1} column ${column + 1} at ${x},${y}: ${shown}, not ${expected}`);
                break;
              }
            }
          }
        }
      }
      return wrong;
    });
    assert.deepEqual(wrong, []);
    await page.close();
  });

  // Stacked rows of full blocks, as the page shows them on the screen: every device pixel of
  // the block is the block's colour, with no blended row between the grid's rows.
  for (const c of [
    { ratio: 2, viewport: { width: 1000, height: 900 } },
    { ratio: 3, viewport: { width: 1280, height: 900 } },
  ]) {
    test(`stacked full blocks at device scale ${c.ratio} show no seam`, async () => {
      const page = await openPage({ ...c.viewport, deviceScaleFactor: c.ratio });
      const box = await page.evaluate(() => {
        const canvas = document.getElementById("grid");
        const screen = window.veldranScreen.attach({
          canvas,
          font: window.veldranFont,
          probe: document.getElementById("system-colours"),
        });
        const cells = new Uint8Array(80 * 25 * 2);
        for (let i = 0; i < cells.length; i += 2) [cells[i], cells[i + 1]] = [32, 0x00];
        for (let row = 0; row < 25; ++row) for (let column = 0; column < 8; ++column) {
          cells[(row * 80 + column) * 2] = 0xdb;
          cells[(row * 80 + column) * 2 + 1] = 0x0f;
        }
        screen.present(cells, { row: 1, column: 1, shown: false });
        return canvas.getBoundingClientRect().toJSON();
      });
      // Inside the grid's edges, which a clip in CSS pixels may round past.
      const clip = { x: box.left + 1, y: box.top + 1, width: box.width / 10, height: box.height - 2 };
      const picture = decodePng(await page.screenshot({ clip }));
      const seams = [];
      for (let y = 0; y < picture.height; ++y) {
        // The middle of the block's width, well inside its columns.
        const colour = picture.pixel(Math.floor(picture.width / 2), y).join(",");
        if (colour !== "255,255,255") seams.push(`device row ${y}: ${colour}`);
      }
      assert.deepEqual(seams.slice(0, 10), [], `${seams.length} device rows are not the block's colour`);
      await page.close();
    });
  }

  test("in forced-colours mode the grid takes the system's colours, swapped where a cell's background is not the screen's", {
    skip: engine !== "chromium" && "forced colours are emulated through Chromium's protocol",
  }, async () => {
    const page = await openPage();
    const session = await page.createCDPSession();
    await session.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
    const shownNow = () => {
      const probe = getComputedStyle(document.getElementById("system-colours"));
      const numbers = (text) => text.match(/\d+/g).slice(0, 3).join(",");
      const image = document.getElementById("grid").getContext("2d").getImageData(0, 0, 720, 400).data;
      const at = (x, y) => [image[(y * 720 + x) * 4], image[(y * 720 + x) * 4 + 1], image[(y * 720 + x) * 4 + 2]].join(",");
      // Row 1 is the title bar (not the screen's background), row 3 the blue of the screen;
      // a blank cell shows its background alone.
      return {
        canvas: numbers(probe.backgroundColor),
        text: numbers(probe.color),
        titleBar: at(79 * 9 + 4, 8),
        screen: at(79 * 9 + 4, 2 * 16 + 8),
      };
    };
    // Until the grid is drawn anew in the system's colours.
    await page.waitForFunction(() => window.veldranPage.inSystemColours(), { polling: 10, timeout: 10000 });
    const shown = await page.evaluate(shownNow);
    assert.notEqual(shown.canvas, shown.text);
    assert.deepEqual({ titleBar: shown.titleBar, screen: shown.screen }, { titleBar: shown.text, screen: shown.canvas });
    await page.close();
  });
});

// The key chords recorded in this browser from the page as it was before it drew its own
// screen (tests/web/keys.tsv): each reaches the module as the key events the browser delivered,
// but for the paste shortcuts, which are the browser's; the platform tests check that those
// events give the console the keys they gave before.
describe("the recorded key chords", () => {
  const recorded = fs
    .readFileSync(path.join(__dirname, "keys.tsv"), "utf8")
    .split("\n")
    .filter((line) => line !== "" && !line.startsWith("#"))
    .map((line) => line.split("\t"))
    .filter(([recordedIn]) => recordedIn === engine)
    .map(([, chord, events]) => ({
      chord,
      // "code key Ctrl Alt Shift", the key percent-encoded in the file, plain here.
      events: events.split(";").map((event) => {
        const [code, key, ...held] = event.split(" ");
        return [code, decodeURIComponent(key), ...held].join(" ");
      }),
    }));
  const isPasteShortcut = (event) => {
    const [code, key, ctrl, alt, shift] = event.split(" ");
    return (code === "KeyV" && ctrl === "1" && shift === "1" && alt === "0") ||
      (key === "Insert" && shift === "1" && ctrl === "0" && alt === "0");
  };

  // The module never starts: the page's host is kept, so that its queue can be read.
  function holdModule() {
    Object.defineProperty(window, "createVeldran", {
      get: () => (options) => {
        window.heldHost = options.veldranHost;
        return new Promise(() => {});
      },
      set: () => {},
    });
  }

  test("every chord reaches the module as the key events the browser delivered", async () => {
    assert.ok(recorded.length > 600, `only ${recorded.length} chords recorded for ${engine}`);
    const page = await shared.newPage();
    await page.evaluateOnNewDocument(holdModule);
    await page.goto(shared.server.url);
    await page.waitForFunction(() => window.heldHost !== undefined, { polling: 10, timeout: 10000 });
    const drain = () =>
      page.evaluate(() => {
        const taken = [];
        for (let item = window.heldHost.takeInput(1024); item; item = window.heldHost.takeInput(1024)) {
          const key = item.name || String.fromCodePoint(item.character);
          taken.push([item.code, key, +item.ctrl, +item.alt, +item.shift].join(" "));
        }
        return taken;
      });
    const differing = [];
    for (const { chord, events } of recorded) {
      // A lone Escape would make the next Tab leave the grid: something else goes between.
      await page.keyboard.press("KeyX");
      await drain();
      const keys = chord.split("+");
      await chordPress(page, keys.slice(0, -1), keys.at(-1));
      const taken = await drain();
      const expected = events.filter((event) => !isPasteShortcut(event));
      if (JSON.stringify(taken) !== JSON.stringify(expected)) differing.push(`${chord}: ${taken.join(";")} not ${expected.join(";")}`);
    }
    assert.deepEqual(differing.slice(0, 10), [], `${differing.length} chords differ`);
    await page.close();
  });

  test("a character typed with AltGr reaches the module as the character, Ctrl and Alt let go", async () => {
    const page = await shared.newPage();
    await page.evaluateOnNewDocument(holdModule);
    await page.goto(shared.server.url);
    await page.waitForFunction(() => window.heldHost !== undefined, { polling: 10, timeout: 10000 });
    const taken = await page.evaluate(() => {
      // As Windows reports AltGr+Q on a German keyboard, and as Linux reports AltGr+E.
      for (const init of [
        { key: "@", code: "KeyQ", ctrlKey: true, altKey: true, modifierAltGraph: true },
        { key: "€", code: "KeyE", modifierAltGraph: true },
      ]) {
        document.getElementById("grid").dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
      }
      const items = [];
      for (let item = window.heldHost.takeInput(1024); item; item = window.heldHost.takeInput(1024)) {
        items.push([item.code, String.fromCodePoint(item.character), item.ctrl, item.alt].join(" "));
      }
      return items;
    });
    assert.deepEqual(taken, ["KeyQ @ false false", "KeyE € false false"]);
    await page.close();
  });
});

describe("pastes", { skip: engine !== "chromium" && "Firefox gives a paste made by a script no data, and its driver has no clipboard" }, () => {
  const paste = (page, text) =>
    page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
      document.getElementById("grid").dispatchEvent(event);
    }, text);

  // Þ has no code in code page 437: it is left out, and the b after it answers.
  test("a paste is typed character by character: 128 Þ and b answer b", async () => {
    const page = await openPage();
    await paste(page, "Þ".repeat(128) + "b");
    await expectScreen(page, "question 2");
    await page.close();
  });

  // Its last character answers question 1, after eight million that are no answer; the key
  // typed after it answers question 2.
  test("an 8 MB paste plays on to its end, and an answer typed after it answers", async () => {
    const page = await openPage();
    await paste(page, "x".repeat(8 * 1024 * 1024) + "b");
    await page.keyboard.press("KeyC");
    await page.waitForFunction(() => window.veldranPage.rows()[7].startsWith("Question 3:"), {
      polling: 50,
      timeout: 120000,
    });
    await expectScreen(page, "question 3");
    await page.close();
  });
});

describe("a module that ends unexpectedly", () => {
  // The page's queue fails when asked to: a fault the module meets after it has drawn.
  function faultyQueue() {
    let real;
    Object.defineProperty(window, "createVeldran", {
      get: () =>
        real &&
        ((options) => {
          const take = options.veldranHost.takeInput;
          options.veldranHost.takeInput = (characters) => {
            if (window.failTheQueue) throw new Error("the queue failed");
            return take(characters);
          };
          return real(options);
        }),
      set: (value) => (real = value),
    });
  }

  test("the page says so and offers a fresh play, which plays", async () => {
    const page = await shared.newPage();
    page.on("pageerror", (error) => complaints.push(`uncaught: ${error.message}`));
    await page.evaluateOnNewDocument(faultyQueue);
    await page.goto(shared.server.url);
    await settled(page);
    await page.evaluate(() => (window.failTheQueue = true));
    await page.keyboard.press("KeyB");
    await expectEnded(page);
    const status = await page.$eval("#status", (element) => ({ hidden: element.hidden, role: element.getAttribute("role"), text: element.textContent }));
    assert.deepEqual({ ...status, text: "" }, { hidden: false, role: "alert", text: "" });
    assert.match(status.text, /^The quiz stopped unexpectedly \(.*the queue failed.*\)\. Play again to start afresh\.$/);
    // The fault is reported as it happened, and only it.
    assert.ok(complaints.length > 0 && complaints.every((text) => /the queue failed/.test(text)), JSON.stringify(complaints));
    complaints = [];
    await page.evaluate(() => (window.failTheQueue = false));
    await page.click("#play-again");
    await expectScreen(page, "question 1");
    assert.equal(await page.$eval("#status", (element) => element.hidden), true);
    await page.keyboard.press("KeyB");
    await expectScreen(page, "question 2");
    await page.close();
  });
});

describe("the screen's text", () => {
  test("copy the screen puts the 25 rows on the clipboard; Ctrl+C on the grid stays the console's", async () => {
    const page = await openPage();
    const copied = await page.evaluate(async () => {
      let text = null;
      Object.defineProperty(navigator, "clipboard", { value: { writeText: async (value) => (text = value) } });
      document.getElementById("copy-screen").click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      return { text, focus: document.activeElement.id };
    });
    const rows = expectations.screens["question 1"].rows.map((row) => row.text.trimEnd());
    assert.equal(copied.text, rows.join("\n"));
    assert.equal(copied.focus, "grid");
    // Ctrl+C is the character 3, which no question takes.
    await chord(page, ["Control"], "KeyC");
    await expectScreen(page, "question 1");
    await page.close();
  });

  test("nothing on the grid can be selected, and nothing blinks or runs at a question", async () => {
    const page = await openPage();
    const shown = await page.evaluate(() => ({
      selectable: getComputedStyle(document.getElementById("screen")).userSelect,
      blinking: window.veldranPage.blinking(),
    }));
    assert.deepEqual(shown, { selectable: "none", blinking: false });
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
