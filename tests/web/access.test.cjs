// The web page for people who use it differently: the keyboard kept with the console, the
// controls reached without a mouse, a screen reader, every window size, and the page's
// controls showing what the console told it (the pause, the ending).
// Run by scripts/test.sh as page.test.cjs is: node --test tests/web/access.test.cjs against
// build/web/, in the browser VELDRAN_BROWSER names.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const { after, before, describe, test } = require("node:test");
const { engineName, sharedBrowser, settled } = require("./browser.cjs");

const engine = engineName();
const shared = sharedBrowser({ before, after });

async function openPage(viewport) {
  const page = await shared.newPage();
  if (viewport) await page.setViewport(viewport);
  page.on("pageerror", (error) => {
    throw error;
  });
  await page.goto(shared.server.url);
  await settled(page);
  return page;
}


// The rows of the grid as text, without the spaces at their ends, once settled.
async function gridRows(page) {
  await settled(page);
  return page.evaluate(() => window.veldranPage.rows().map((row) => row.trimEnd()));
}

async function showsQuestion(page, number) {
  const rows = await gridRows(page);
  assert.ok(
    rows.some((row) => row.includes(`Question ${number}:`)),
    `question ${number} is not shown:\n${rows.join("\n")}`,
  );
}

// Answers every question with b, then ends the score page's wait.
async function playToTheEnd(page) {
  for (let number = 1; number <= 13; ++number) {
    await showsQuestion(page, number);
    await page.keyboard.press("KeyB");
  }
  await settled(page);
  await page.keyboard.press("KeyQ");
  await page.waitForFunction(() => window.veldranPage.ended, { polling: 10, timeout: 10000 });
}

const pressed = (page, key) =>
  page.$eval(`[data-key="${key}"]`, (button) => button.getAttribute("aria-pressed"));

describe("the controls show what the console told the page", () => {
  test("the pause button is pressed while the program is paused", async () => {
    const page = await openPage();
    assert.equal(await pressed(page, "pause"), "false");
    await page.keyboard.press("Pause");
    await page.waitForFunction(
      () => document.querySelector('[data-key="pause"]').getAttribute("aria-pressed") === "true",
      { polling: 10, timeout: 10000 },
    );
    await page.keyboard.press("KeyX");  // resumes, and is no answer
    await page.waitForFunction(
      () => document.querySelector('[data-key="pause"]').getAttribute("aria-pressed") === "false",
      { polling: 10, timeout: 10000 },
    );
    await showsQuestion(page, 1);
    // The button pauses and resumes as the key does.
    await page.click('[data-key="pause"]');
    await page.waitForFunction(
      () => document.querySelector('[data-key="pause"]').getAttribute("aria-pressed") === "true",
      { polling: 10, timeout: 10000 },
    );
    await page.close();
  });

  test("after the ending the key buttons are put away until the next play", async () => {
    const page = await openPage();
    const disabled = () =>
      page.$$eval("#keys button[data-key]", (buttons) => buttons.map((button) => button.disabled));
    assert.deepEqual(await disabled(), [false, false, false, false, false, false, false]);
    await playToTheEnd(page);
    assert.deepEqual(await disabled(), [true, true, true, true, true, true, true]);
    await page.click("#play-again");
    await showsQuestion(page, 1);
    assert.deepEqual(await disabled(), [false, false, false, false, false, false, false]);
    await page.close();
  });
});

describe("the ending", () => {
  // The PC's underline cursor: the cell's scan lines 13 and 14 in its text colour, blinking.
  const underlined = (page, row, column) =>
    page.evaluate(
      (row, column) => {
        const image = document.getElementById("grid").getContext("2d").getImageData((column - 1) * 9, (row - 1) * 16, 9, 16).data;
        const lit = (y) => [0, 1, 2, 3, 4, 5, 6, 7, 8].every((x) => image[(y * 9 + x) * 4] === 170);
        return lit(13) && lit(14) && !lit(12) && !lit(15);
      },
      row,
      column,
    );

  test("shows the cursor at the write position, the start of the row below the farewell, blinking", async () => {
    const page = await openPage();
    assert.equal(await page.evaluate(() => window.veldranPage.blinking()), false, "something blinks while the quiz runs");
    await playToTheEnd(page);
    assert.ok((await gridRows(page))[4].startsWith("Thanx for using this software!"));
    await page.waitForFunction(() => window.veldranPage.blinking(), { polling: 10, timeout: 10000 });
    // It shows, and in its next phase it does not: both are waited for.
    for (const shown of [true, false, true]) {
      await page.waitForFunction(
        (shown) => {
          const image = document.getElementById("grid").getContext("2d").getImageData(0, 5 * 16 + 13, 9, 1).data;
          return (image[0] === 170) === shown;
        },
        { polling: 10, timeout: 10000 },
        shown,
      );
    }
    assert.equal(await underlined(page, 6, 1), true);
    await page.close();
  });
});

async function chord(page, modifiers, key) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}

describe("keys", () => {
  test("Ctrl+Shift+6 is Ctrl+^: then b breaks", async () => {
    const page = await openPage();
    await chord(page, ["Control", "Shift"], "Digit6");
    await page.keyboard.press("KeyB");
    const rows = await gridRows(page);
    const notice = rows.indexOf("*Break*", rows.indexOf("Choose a, b or c:"));
    assert.ok(notice > 0, rows.join("\n"));
    assert.equal(rows[notice + 1], "Hit any key to return to system", rows.join("\n"));
    await page.close();
  });

  // The grid is no text field: an input method has nothing to compose into, and the keys
  // typed straight still answer.
  test("an input method's composition and what it commits change nothing on the grid", {
    skip: engine !== "chromium" && "only Chromium's protocol drives an input method",
  }, async () => {
    const page = await openPage();
    const before = await gridRows(page);
    const session = await page.createCDPSession();
    await session.send("Input.imeSetComposition", { text: "ni", selectionStart: 2, selectionEnd: 2 });
    await session.send("Input.insertText", { text: "b" });
    const drawn = await page.evaluate(() =>
      [...document.querySelectorAll("#screen *")].filter((element) => element.textContent.includes("ni")).length,
    );
    assert.equal(drawn, 0, "the composition is drawn");
    assert.deepEqual(await gridRows(page), before);
    await page.keyboard.press("KeyB");
    await showsQuestion(page, 2);
    await page.close();
  });
});

const active = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (element.id === "grid") return "grid";
    return element.dataset.key || element.id || element.tagName;
  });

const noticeShown = (page) => page.$eval("#keyboard-notice", (element) => !element.hidden);

async function waitForNotice(page, shown) {
  await page.waitForFunction((shown) => !document.getElementById("keyboard-notice").hidden === shown, {
    polling: 10,
    timeout: 10000,
  }, shown);
}

describe("the keyboard stays with the console", () => {
  test("a click on the margin or on a control leaves the keys with the console", async () => {
    const page = await openPage();
    await page.evaluate(() => {
      // Neither a print dialogue nor a download: either would take the window's keyboard.
      window.print = () => {};
      HTMLAnchorElement.prototype.click = () => {};
    });
    await page.click('[data-key="echo"]');  // the echo on, so the printout's controls show
    const clicks = [
      ["the margin", (page) => page.mouse.click(3, 3)],
      ["Save as text", (page) => page.click("#save-printout")],
      ["Print", (page) => page.click("#print-printout")],
      ["the printout's heading", (page) => page.click("#printout-panel h2")],
    ];
    let number = 1;
    for (const [name, click] of clicks) {
      await showsQuestion(page, number);
      await click(page);
      assert.equal(await active(page), "grid", name);
      await page.keyboard.press("KeyB");
      number += 1;
      await showsQuestion(page, number);
      assert.equal(await noticeShown(page), false, `${name}: the notice stands`);
    }
    await page.close();
  });

  test("a click in the band beside the grid, then c: the c answers", async () => {
    const page = await openPage({ width: 1366, height: 768 });
    const { grid, window: size } = await placement(page);
    const bands = [
      ["left", { x: grid.left / 2, y: grid.top + grid.height / 2 }],
      ["right", { x: (grid.right + size.width) / 2, y: grid.top + grid.height / 2 }],
    ];
    assert.ok(grid.left > 20 && size.width - grid.right > 20, `no band beside the grid: ${JSON.stringify(grid)}`);
    let number = 1;
    for (const [side, point] of bands) {
      await page.mouse.click(point.x, point.y);
      assert.equal(await active(page), "grid", side);
      assert.equal(await noticeShown(page), false, `${side}: the notice stands`);
      await page.keyboard.press("KeyC");
      number += 1;
      await showsQuestion(page, number);
    }
    await page.close();
  });

  test("when the keyboard is lost the page says so, and a key brings it back", async () => {
    const page = await openPage();
    assert.equal(await noticeShown(page), false);
    await page.evaluate(() => document.activeElement.blur());
    await waitForNotice(page, true);
    await page.keyboard.press("KeyB");  // brings the keyboard back, and is typed
    await waitForNotice(page, false);
    assert.equal(await active(page), "grid");
    await showsQuestion(page, 2);
    await page.close();
  });

  // Off the grid, a key either keeps its meaning where it is, or goes to the grid and is
  // typed there; Escape on a control gives the keys back untyped.
  const offGrid = {
    // Nothing has the keyboard: the page itself.
    page: (page) => page.evaluate(() => document.activeElement.blur()),
    // The first button, reached as a keyboard reaches it.
    control: async (page) => {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Tab");
      assert.equal(await active(page), "a");
    },
  };
  const keyCases = [
    { from: "page", key: "KeyC", typed: "an answer", active: "grid" },
    { from: "page", key: "Pause", typed: "a pause", active: "grid" },
    { from: "control", key: "KeyC", typed: "an answer", active: "grid" },
    { from: "control", key: "Pause", typed: "a pause", active: "grid" },
    { from: "control", key: "Escape", typed: "nothing", active: "grid" },
    { from: "control", key: "Tab", typed: "nothing", active: "b" },
    { from: "control", key: "Enter", typed: "the button's a", active: "grid" },
  ];
  test("from the page, Escape reaches the grid as typed there: a Tab after it goes to the buttons", async () => {
    const page = await openPage();
    await offGrid.page(page);
    await page.keyboard.press("Escape");
    assert.equal(await active(page), "grid");
    await page.keyboard.press("Tab");
    assert.equal(await active(page), "a");
    await page.close();
  });

  for (const c of keyCases) {
    test(`from the ${c.from}, ${c.key} types ${c.typed}`, async () => {
      const page = await openPage();
      await offGrid[c.from](page);
      await page.keyboard.press(c.key);
      await page.waitForFunction(
        (expected) => {
          const element = document.activeElement;
          const name = element.id === "grid" ? "grid" : element.dataset.key;
          return name === expected;
        },
        { polling: 10, timeout: 10000 },
        c.active,
      );
      if (c.typed === "a pause") {
        await page.waitForFunction(() => document.querySelector('[data-key="pause"]').getAttribute("aria-pressed") === "true", {
          polling: 10,
          timeout: 10000,
        });
      } else {
        await showsQuestion(page, c.typed === "nothing" ? 1 : 2);
      }
      await page.close();
    });
  }

  test("after Tab past the last control and Escape, the keys reach the grid and the buttons work", async () => {
    const page = await openPage();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    // Past the last control the keyboard leaves the page (for the browser's own controls).
    for (let step = 0; step < 20 && (await page.evaluate(() => document.activeElement.tagName === "BUTTON")); ++step) {
      await page.keyboard.press("Tab");
    }
    assert.equal(await page.evaluate(() => document.activeElement.tagName), "BODY");
    await waitForNotice(page, true);
    await page.keyboard.press("Escape");
    await waitForNotice(page, false);
    assert.equal(await active(page), "grid");
    await page.keyboard.press("KeyB");
    await showsQuestion(page, 2);
    await page.click('[data-key="c"]');
    await showsQuestion(page, 3);
    assert.equal(await noticeShown(page), false);
    await page.close();
  });

  test("when the window loses the keyboard the page says so until it comes back", async () => {
    const page = await openPage();
    const other = await shared.browser.newPage();
    await other.bringToFront();
    await waitForNotice(page, true);
    await other.close();
    await page.bringToFront();
    await waitForNotice(page, false);
    await page.keyboard.press("KeyC");
    await showsQuestion(page, 2);
    await page.close();
  });
});

describe("the controls without a mouse", () => {
  test("a walk on the keyboard alone from the page's load to Play again: every control reached, no trap", async () => {
    const page = await openPage();
    assert.equal(await active(page), "grid");
    // Every control the page shows, in the order Tab reaches them, and back to the grid.
    const shownControls = await page.evaluate(() =>
      [...document.querySelectorAll("button, #printout")]
        .filter((control) => control.getClientRects().length > 0 && !control.disabled)
        .map((control) => control.dataset.key || control.id),
    );
    await page.keyboard.press("Escape");
    const reached = [];
    for (let step = 0; step < shownControls.length; ++step) {
      await page.keyboard.press("Tab");
      reached.push(await active(page));
    }
    assert.deepEqual(reached, shownControls);
    await page.keyboard.press("Escape");
    assert.equal(await active(page), "grid");
    for (let number = 1; number <= 13; ++number) {
      await showsQuestion(page, number);
      await page.keyboard.press("KeyA");
    }
    await settled(page);
    await page.keyboard.press("KeyQ");
    await page.waitForFunction(() => window.veldranPage.ended, { polling: 10, timeout: 10000 });
    // At the ending the keyboard is on Play again, and Enter starts a play that has the keys.
    assert.equal(await active(page), "play-again");
    await page.keyboard.press("Enter");
    await showsQuestion(page, 1);
    assert.equal(await active(page), "grid");
    await page.keyboard.press("KeyC");
    await showsQuestion(page, 2);
    await page.close();
  });

  test("Escape then Tab reaches the buttons; a button used gives the keys back", async () => {
    const page = await openPage();
    assert.match(await page.$eval("#keyboard-hint", (element) => element.textContent), /Escape.*then.*Tab/);
    // Tab alone is the console's: typed, and passed over.
    await page.keyboard.press("Tab");
    assert.equal(await active(page), "grid");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await active(page), "a");
    await page.keyboard.press("Tab");
    assert.equal(await active(page), "b");
    await showsQuestion(page, 1);  // neither Escape nor Tab answered
    await page.keyboard.press("Enter");
    await showsQuestion(page, 2);
    assert.equal(await active(page), "grid");
    // Escape on a button brings the keys back without a press.
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await active(page), "a");
    await page.keyboard.press("Escape");
    assert.equal(await active(page), "grid");
    await showsQuestion(page, 2);
    await page.close();
  });

  test("Escape then Shift+Tab reaches the printout's controls", async () => {
    const page = await openPage();
    await page.click('[data-key="echo"]');
    await page.keyboard.press("KeyA");
    await showsQuestion(page, 2);
    await page.keyboard.press("Escape");
    await chord(page, ["Shift"], "Tab");
    assert.equal(await active(page), "print-printout");
    await chord(page, ["Shift"], "Tab");
    assert.equal(await active(page), "save-printout");
    await chord(page, ["Shift"], "Tab");
    assert.equal(await active(page), "printout");
    // The printout scrolls with the keys while it has them; Escape gives them back.
    await page.keyboard.press("ArrowDown");
    assert.equal(await active(page), "printout");
    await page.keyboard.press("Escape");
    assert.equal(await active(page), "grid");
    await showsQuestion(page, 2);
    await page.close();
  });
});

// The accessibility tree's nodes below the page's live region, with their names.
async function liveRegionTexts(page) {
  const session = await page.createCDPSession();
  const { nodes } = await session.send("Accessibility.getFullAXTree");
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const live = nodes.find((node) =>
    (node.properties || []).some((property) => property.name === "live" && property.value.value === "polite") &&
    node.name && node.name.value === "The screen's text",
  );
  assert.ok(live, "no polite live region named The screen's text");
  const texts = [];
  const visit = (node) => {
    if (node.role && node.role.value === "StaticText") texts.push(node.name.value);
    for (const child of node.childIds || []) visit(byId.get(child));
  };
  visit(live);
  await session.detach();
  return texts;
}

// What the live region says now, paragraph by paragraph.
const spoken = (page) =>
  page.$eval("#reading", (region) => [...region.children].map((paragraph) => paragraph.textContent));

// Keeps every change of the live region's text from now on, in window.readings.
function recordReadings(page) {
  return page.evaluate(() => {
    const region = document.getElementById("reading");
    window.readings = [];
    new MutationObserver(() =>
      window.readings.push([...region.children].map((paragraph) => paragraph.textContent)),
    ).observe(region, { childList: true });
  });
}

async function readingsWhen(page, count) {
  await page.waitForFunction((count) => window.readings.length >= count, { polling: 10, timeout: 10000 }, count);
  return page.evaluate(() => window.readings);
}

const introduction = "In order to determine if you're a real guy the following questions should be answered.";
// A paragraph ends where a sentence, a heading or a prompt does, never inside a sentence; a
// choice is a paragraph of its own, however it ends ("a. 10-16").
const wholeSentences = (paragraphs) =>
  paragraphs.every((text) => /[.!?:*"')]$/.test(text) || /^[abc]\. [^]*[^ ]$/.test(text)) &&
  paragraphs.filter((text) => /^[abc]\. /.test(text)).every((text) => !/ [abc]\. /.test(text));

describe("a screen reader", () => {
  test("finds the first screen whole in the live region, in whole sentences, in reading order", {
    skip: engine !== "chromium" && "the accessibility tree is read through Chromium's protocol",
  }, async () => {
    const page = await openPage();
    const texts = await liveRegionTexts(page);
    assert.deepEqual(texts, await spoken(page));
    assert.deepEqual(texts.slice(0, 4), [
      "The Quorblaxitude test !!!",
      "This test determents whether you are a real 'guy' or not.",
      introduction,
      "Question 1:",
    ]);
    assert.ok(wholeSentences(texts), JSON.stringify(texts));
    assert.deepEqual(texts.slice(-4), [
      "a. Present it to the president of the United States.",
      "b. Present it to the secretary-general of the United Nations.",
      "c. Take it apart.",
      "Choose a, b or c:",
    ]);
    // The buttons and the printout are named.
    const names = await page.$$eval("button, #printout", (elements) =>
      elements.map((element) => element.getAttribute("aria-label") || element.textContent.trim()),
    );
    assert.ok(names.every((name) => name !== ""), JSON.stringify(names));
    await page.close();
  });

  test("each question says itself alone, the pause and its end are said, the score page whole", async () => {
    const page = await openPage();
    await recordReadings(page);
    await page.keyboard.press("KeyX");  // no answer: the screen does not change
    await page.keyboard.press("KeyA");
    await showsQuestion(page, 2);
    await readingsWhen(page, 1);
    await page.keyboard.press("Pause");
    await readingsWhen(page, 2);
    await page.keyboard.press("KeyX");  // resumes: the same screen, not said again
    await readingsWhen(page, 3);
    for (let number = 2; number <= 13; ++number) {
      await showsQuestion(page, number);
      await page.keyboard.press("KeyB");
    }
    const readings = await readingsWhen(page, 15);
    const [question2, paused, resumed, ...rest] = readings;
    assert.deepEqual([paused, resumed], [["Paused"], ["Resumed"]]);
    const questions = [question2, ...rest.slice(0, 11)];
    questions.forEach((paragraphs, index) => {
      assert.equal(paragraphs[0], `Question ${index + 2}:`, JSON.stringify(paragraphs));
      assert.equal(paragraphs[paragraphs.length - 1], "Choose a, b or c:");
      assert.ok(wholeSentences(paragraphs), JSON.stringify(paragraphs));
    });
    // Question 7's choice b runs over two rows: one sentence.
    assert.ok(
      questions[5].includes(`b. "Yes, darling, I think we have a future. But what is the rush? Let's just take it slowly."`),
      JSON.stringify(questions[5]),
    );
    const score = rest[11];
    assert.match(score[0], /^The Quorblaxitude test !!! +Score page !!!!!!!$/);
    assert.ok(score.some((text) => /^Your score: ?\d+$/.test(text)), JSON.stringify(score));
    assert.match(score[score.length - 1], /doegie !!!!!$/);
    assert.equal(readings.length, 15, JSON.stringify(readings));
    await page.close();
  });

  test("a break says its notice and its prompt alone", async () => {
    const page = await openPage();
    await page.keyboard.press("KeyA");
    await showsQuestion(page, 2);
    await recordReadings(page);
    await chord(page, ["Control"], "Backslash");
    assert.deepEqual(await readingsWhen(page, 1), [["*Break*", "Hit any key to return to system"]]);
    await page.close();
  });

  test("the farewell is given at the ending", async () => {
    const page = await openPage();
    await playToTheEnd(page);
    await page.waitForFunction(
      () => document.getElementById("reading").textContent.includes("Thanx for using this software!"),
      { polling: 10, timeout: 10000 },
    );
    assert.deepEqual(await spoken(page), ["The Quorblaxitude test !!!", "Thanx for using this software!"]);
    await page.close();
  });

  test("a new play says its first screen whole again", async () => {
    const page = await openPage();
    await playToTheEnd(page);
    await page.click("#play-again");
    await showsQuestion(page, 1);
    await page.waitForFunction(
      (text) => [...document.querySelectorAll("#reading p")].some((paragraph) => paragraph.textContent === text),
      { polling: 10, timeout: 10000 },
      introduction,
    );
    await page.close();
  });
});

describe("an accessibility checker", () => {
  const checker = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

  // Every rule of the checker at the screen shown, on the page around the grid (whose colours
  // are the PC's own), and what each violation found.
  async function violations(page) {
    await settled(page);
    await page.evaluate(checker);
    return page.evaluate(async () => {
      const context = { include: [document], exclude: [["#screen"]] };
      const found = await window.axe.run(context, { resultTypes: ["violations"] });
      return found.violations.map((rule) => `${rule.id}: ${rule.nodes.map((node) => node.target.join(" ")).join(", ")}`);
    });
  }

  test("finds nothing at question 1, paused, at the score page and at the farewell", async () => {
    const page = await openPage();
    assert.deepEqual(await violations(page), [], "question 1");
    await page.keyboard.press("Pause");
    await page.waitForFunction(() => document.querySelector('[data-key="pause"]').getAttribute("aria-pressed") === "true", {
      polling: 10,
      timeout: 10000,
    });
    assert.deepEqual(await violations(page), [], "paused");
    await page.keyboard.press("KeyX");
    for (let number = 1; number <= 13; ++number) {
      await showsQuestion(page, number);
      await page.keyboard.press("KeyB");
    }
    assert.deepEqual(await violations(page), [], "the score page");
    await page.keyboard.press("KeyQ");
    await page.waitForFunction(() => window.veldranPage.ended, { polling: 10, timeout: 10000 });
    assert.deepEqual(await violations(page), [], "the farewell");
    await page.close();
  });
});

describe("the browser's Print", {
  skip: engine !== "chromium" && "only Chromium's protocol lays the page out for print",
}, () => {
  // What a printed page would hold: the page's text as laid out for print.
  async function printedText(page) {
    await page.emulateMediaType("print");
    const text = await page.evaluate(() => document.body.innerText);
    await page.emulateMediaType(null);
    return text.split("\n").map((line) => line.trimEnd()).join("\n").trim();
  }

  test("at the score page with the echo never on, prints the screen as text", async () => {
    const page = await openPage();
    for (let number = 1; number <= 13; ++number) {
      await showsQuestion(page, number);
      await page.keyboard.press("KeyB");
    }
    const rows = await gridRows(page);
    assert.ok(rows[0].includes("Score page !!!!!!!"), rows.join("\n"));
    const screen = rows.map((row) => row.trimEnd()).join("\n").trim();
    assert.equal(await printedText(page), screen);
    await page.close();
  });

  test("once the echo has printed, prints the printout and not the screen", async () => {
    const page = await openPage();
    await page.click('[data-key="echo"]');
    await page.keyboard.press("KeyA");
    await showsQuestion(page, 2);
    await page.click('[data-key="echo"]');  // off again: the printout stays
    // Each printer line is a block of its own: the lines that show anything, compared.
    const lines = (text) => text.split("\n").map((line) => line.trimEnd()).filter((line) => line !== "");
    const printout = lines(await page.$eval("#printout", (element) => element.textContent));
    assert.ok(printout.includes("Question 2:"), printout.join("\n"));
    assert.deepEqual(lines(await printedText(page)), printout);
    await page.close();
  });
});

// Where the page's parts stand, and whether the page can scroll at all.
function placement(page) {
  return page.evaluate(() => {
    const rect = (selector) => {
      const element = document.querySelector(selector);
      if (!element || element.getClientRects().length === 0) return null;
      const box = element.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height };
    };
    const page = document.scrollingElement;
    return {
      window: { width: window.innerWidth, height: window.innerHeight },
      grid: rect("#grid"),
      keys: rect("#keys"),
      controls: [...document.querySelectorAll("#controls button")]
        .filter((button) => button.getClientRects().length > 0)
        .map((button) => button.getBoundingClientRect().toJSON()),
      printout: rect("#printout-panel"),
      scrolls: page.scrollHeight > page.clientHeight || page.scrollWidth > page.clientWidth,
    };
  });
}

function within(box, window, what) {
  assert.ok(
    box.left >= 0 && box.top >= 0 && box.right <= window.width + 0.5 && box.bottom <= window.height + 0.5,
    `${what} leaves the window: ${JSON.stringify(box)} in ${JSON.stringify(window)}`,
  );
}

async function resize(page, viewport) {
  await page.setViewport(viewport);
  await page.waitForFunction(
    (width, height) => window.innerWidth === width && window.innerHeight === height,
    { polling: 10, timeout: 10000 },
    viewport.width,
    viewport.height,
  );
  await settled(page);
}

describe("every window size", () => {
  const sizes = [
    { name: "a desktop", width: 1366, height: 768, beside: false },
    { name: "a small desktop", width: 800, height: 600, beside: false },
    { name: "280 px wide", width: 280, height: 600, beside: false },
    { name: "a phone upright", width: 390, height: 844, beside: false, share: 0.9 },
    // The controls beside the grid leave it most of the width.
    { name: "a phone on its side", width: 844, height: 390, beside: true, share: 0.65, isMobile: true, hasTouch: true },
  ];
  for (const size of sizes) {
    test(`${size.name}: the grid whole, every control in the window, nothing scrolls`, {
      skip: size.hasTouch && engine !== "chromium" && "only Chromium's protocol makes a touch screen",
    }, async () => {
      const page = await openPage({ width: size.width, height: size.height, isMobile: !!size.isMobile, hasTouch: !!size.hasTouch });
      await settled(page);
      const shown = await placement(page);
      within(shown.grid, shown.window, "the grid");
      for (const control of shown.controls) within(control, shown.window, "a control");
      assert.equal(shown.scrolls, false, "the page scrolls");
      if (size.share) {
        assert.ok(shown.grid.width > size.share * size.width, `the grid is ${shown.grid.width} px wide`);
      }
      if (size.beside) {
        assert.ok(shown.keys.left >= shown.grid.right, `the keys are not beside the grid: ${JSON.stringify(shown)}`);
      } else {
        assert.ok(shown.keys.top >= shown.grid.bottom, `the keys are not below the grid: ${JSON.stringify(shown)}`);
      }
      await page.close();
    });
  }

  test("a window made smaller keeps the grid whole and the title in view; a wheel scrolls nothing", async () => {
    const page = await openPage({ width: 1366, height: 768 });
    await resize(page, { width: 800, height: 600 });
    await settled(page);
    const shown = await placement(page);
    within(shown.grid, shown.window, "the grid");
    assert.equal(shown.scrolls, false);
    await page.mouse.move(400, 300);
    await page.mouse.wheel({ deltaY: 500 });
    await page.waitForFunction(() => true, { polling: 10 });
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
    assert.deepEqual(await placement(page), shown);
    await page.close();
  });

  const printoutSizes = [
    { name: "beside the grid at 1366 by 768", width: 1366, height: 768, beside: true },
    { name: "below the controls on an upright phone", width: 390, height: 844, beside: false },
  ];
  for (const size of printoutSizes) {
    test(`the printout ${size.name}, the grid still whole`, async () => {
      const page = await openPage({ width: size.width, height: size.height });
      await page.click('[data-key="echo"]');
      await page.click('[data-key="a"]');
      await showsQuestion(page, 2);
      await settled(page);
      const shown = await placement(page);
      within(shown.grid, shown.window, "the grid");
      within(shown.printout, shown.window, "the printout");
      for (const control of shown.controls) within(control, shown.window, "a control");
      assert.equal(shown.scrolls, false, "the page scrolls");
      if (size.beside) {
        assert.ok(shown.printout.left >= shown.grid.right, JSON.stringify(shown));
        assert.ok(shown.printout.top < shown.window.height / 2, JSON.stringify(shown));
      } else {
        assert.ok(shown.printout.top >= shown.grid.bottom, JSON.stringify(shown));
      }
      await page.close();
    });
  }
});

describe("a phone", () => {
  const upright = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const sideways = { ...upright, width: 844, height: 390 };

  // The text to read below the grid, where it stands, and how large its letters are.
  const reading = (page) =>
    page.evaluate(() => {
      const element = document.getElementById("phone-reading");
      if (element.getClientRects().length === 0) return null;
      const box = element.getBoundingClientRect();
      return {
        paragraphs: [...element.children].map((paragraph) => paragraph.textContent),
        fontSize: parseFloat(getComputedStyle(element).fontSize),
        top: box.top,
        bottom: box.bottom,
      };
    });

  test("held upright, shows the screen's text below its title bar, readable, below the whole grid", {
    skip: engine !== "chromium" && "only Chromium's protocol makes a phone's screen",
  }, async () => {
    const page = await openPage(upright);
    const shown = await placement(page);
    within(shown.grid, shown.window, "the grid");
    assert.ok(shown.grid.width > 0.9 * upright.width, `the grid is ${shown.grid.width} px wide`);
    let text = await reading(page);
    assert.ok(text, "no text to read");
    assert.ok(text.fontSize >= 12, `its letters are ${text.fontSize} px`);
    assert.ok(text.top >= shown.grid.bottom && text.bottom <= shown.keys.top, JSON.stringify({ text, shown }));
    assert.equal(text.paragraphs[0], "This test determents whether you are a real 'guy' or not.");
    assert.ok(text.paragraphs.includes("Question 1:") && text.paragraphs.includes("Choose a, b or c:"), JSON.stringify(text));
    assert.ok(!text.paragraphs.some((line) => line.startsWith("The Quorblaxitude test")), "the title bar is in it");
    await page.keyboard.press("KeyA");
    await showsQuestion(page, 2);
    await page.waitForFunction(() => document.getElementById("phone-reading").textContent.includes("Question 2:"), {
      polling: 10,
      timeout: 10000,
    });
    for (let number = 2; number <= 13; ++number) {
      await showsQuestion(page, number);
      await page.keyboard.press("KeyB");
    }
    await settled(page);
    text = await reading(page);
    assert.ok(text.paragraphs.some((line) => /^Your score: ?\d+$/.test(line)), JSON.stringify(text));
    await page.close();
  });

  test("on its side, gives the grid the whole height, the controls beside it", {
    skip: engine !== "chromium" && "only Chromium's protocol makes a phone's screen",
  }, async () => {
    const page = await openPage(sideways);
    const shown = await placement(page);
    const padding = await page.evaluate(() => parseFloat(getComputedStyle(document.body).paddingTop) * 2);
    assert.ok(shown.grid.height >= 0.97 * (sideways.height - padding), `the grid is ${shown.grid.height} px tall`);
    assert.ok(shown.keys.left >= shown.grid.right, JSON.stringify(shown));
    assert.equal(await reading(page), null);
    for (const control of shown.controls) within(control, shown.window, "a control");
    await page.close();
  });
});

describe("browser zoom", () => {
  // A zoom, emulated as a browser makes it: the window's CSS size divided by it, at that
  // device scale.
  const zoomed = (zoom) => ({
    width: Math.floor(1366 / zoom),
    height: Math.floor(768 / zoom),
    deviceScaleFactor: zoom,
  });
  const rowInDevicePixels = (page) =>
    page.evaluate(() => (document.getElementById("grid").getBoundingClientRect().height / 25) * devicePixelRatio);

  test("at 200 % the grid's rows are at least as tall in device pixels as at 100 %", async () => {
    const page = await openPage(zoomed(1));
    const unzoomed = await rowInDevicePixels(page);
    await page.close();
    const zoomedPage = await openPage(zoomed(2));
    const at200 = await rowInDevicePixels(zoomedPage);
    assert.ok(at200 >= unzoomed, `a row is ${at200} device pixels at 200 %, ${unzoomed} at 100 %`);
    within((await placement(zoomedPage)).grid, zoomed(2), "the grid");
    await zoomedPage.close();
  });

  for (const zoom of [2, 2.5, 3, 4]) {
    test(`at ${zoom * 100} % every control can be reached and is brought into view when focused`, async () => {
      const page = await openPage(zoomed(zoom));
      await page.click('[data-key="echo"]');  // the printout's controls too
      await settled(page);
      const outOfView = await page.evaluate(async () => {
        const missed = [];
        for (const control of document.querySelectorAll("button, #printout")) {
          if (control.getClientRects().length === 0 || control.disabled) continue;
          // In view: its middle is in the window, and a click there would be on it.
          const inView = () => {
            const box = control.getBoundingClientRect();
            const middle = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
            const seen = middle.x >= 0 && middle.y >= 0 && middle.x <= innerWidth && middle.y <= innerHeight;
            const hit = seen && document.elementFromPoint(middle.x, middle.y);
            return hit && control.contains(hit);
          };
          control.focus();
          // The browser scrolls it into view within a few frames (and the page's layout may
          // follow the focus's notice): bounded.
          let frames = 0;
          while (!inView() && frames++ < 120) await new Promise((resolve) => requestAnimationFrame(resolve));
          if (!inView()) missed.push(control.dataset.key || control.id);
        }
        return missed;
      });
      assert.deepEqual(outOfView, []);
      await page.close();
    });
  }
});

describe("full screen and the PC's proportions", () => {
  const aspect = (shown) => shown.grid.width / shown.grid.height;

  test("the PC shape shows the grid at 4:3, and the page remembers it", async () => {
    const page = await openPage({ width: 1366, height: 768 });
    await settled(page);
    const ownShape = aspect(await placement(page));
    assert.ok(Math.abs(ownShape - 720 / 400) < 0.01, `the grid's own shape is ${ownShape}`);
    await page.click("#pc-shape");
    assert.equal(await page.$eval("#pc-shape", (button) => button.getAttribute("aria-pressed")), "true");
    await settled(page);
    let shown = await placement(page);
    assert.ok(Math.abs(aspect(shown) - 4 / 3) < 0.01, `the grid is ${shown.grid.width} by ${shown.grid.height}`);
    within(shown.grid, shown.window, "the grid");
    assert.equal(await active(page), "grid");

    await page.reload();
    await settled(page);
    shown = await placement(page);
    assert.ok(Math.abs(aspect(shown) - 4 / 3) < 0.01, "the shape was not remembered");
    assert.equal(await page.$eval("#pc-shape", (button) => button.getAttribute("aria-pressed")), "true");
    await page.click("#pc-shape");  // and back, for the tests after this one
    await settled(page);
    // The grid's own shape: its pixels scaled alike both ways.
    assert.ok(Math.abs(aspect(await placement(page)) / (720 / 400) - 1) < 0.01);
    await page.close();
  });

  test("the full-screen button puts the page in full screen and out again", {
    skip: engine !== "chromium" && "headless Firefox has no full screen",
  }, async () => {
    const page = await openPage();
    // The element changes before the change event reaches the page's handler: wait for both.
    const fullScreenShown = (expected) =>
      page.waitForFunction(
        (on) =>
          (document.fullscreenElement === document.documentElement) === on &&
          document.getElementById("fullscreen").getAttribute("aria-pressed") === String(on),
        { polling: 10, timeout: 10000 },
        expected,
      );
    await page.click("#fullscreen");
    await fullScreenShown(true);
    assert.equal(await active(page), "grid");
    await page.click("#fullscreen");
    await fullScreenShown(false);
    await page.close();
  });
});
