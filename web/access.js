// The page for every hand and eye: the keyboard kept with the console, the page's controls
// reached without a mouse and left again, and the screen's text given to assistive technology.
// page.js attaches it to its grid; nothing here knows the console's rules.
window.veldranAccess = (() => {
  "use strict";

  // What counts as one of the page's controls: a click there is the control's, and keys typed
  // there are the control's own (Tab, Enter, Space), not the quiz's.
  const controlSelector = "button, a[href], input, select, #printout";
  // Keys a focused control uses itself (Escape there gives the keyboard back); any other key
  // there goes to the grid and is typed.
  const controlKeys = new Set(["Tab", "Enter", " "]);
  // The printout scrolls with these while it has the keyboard.
  const scrollKeys = new Set([
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Home", "End",
  ]);
  const keepsKey = (element, key) =>
    controlKeys.has(key) || (element.closest("#printout") !== null && scrollKeys.has(key));
  // Off the grid a modifier alone, and a chord with Ctrl, Alt or Meta, stay the browser's
  // (Shift+Tab, Ctrl+P to print): they neither take the keyboard back nor are typed.
  const modifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta"]);
  const isBrowserKey = (event) =>
    modifiers.has(event.key) || event.ctrlKey || event.altKey || event.metaKey;

  // A row that ends a sentence (or a heading, a prompt, a notice); a row that does not is
  // continued by the row below it.
  const endsSentence = /[.!?:*"')]$/;
  const questionHeading = /^Question (\d+):$/;
  // A choice starts a paragraph of its own, whether or not the row above ends a sentence.
  const choice = /^[abc]\. /;

  // What is said of a screen, given its rows: paragraphs of whole sentences, the grid's rows
  // that belong together joined, the empty rows left out. The title and the introduction
  // above a question are said with the first question only; a break says its notice and its
  // prompt, since the question above it was said already.
  function readingOf(rows) {
    let lines = rows.map((row) => row.trim());
    const heading = lines.findIndex((line) => questionHeading.test(line));
    if (heading > 0 && lines[heading].match(questionHeading)[1] !== "1") lines = lines.slice(heading);
    const notice = lines.indexOf("*Break*");
    if (notice >= 0) lines = lines.slice(notice);
    return paragraphsOf(lines);
  }

  // Rows as paragraphs of whole sentences, the empty rows left out.
  function paragraphsOf(rows) {
    const lines = rows.map((row) => row.trim());
    const paragraphs = [];
    let continued = false;
    for (const line of lines) {
      if (line === "") {
        continued = false;
        continue;
      }
      if (continued && !choice.test(line)) {
        paragraphs[paragraphs.length - 1] += ` ${line}`;
      } else {
        paragraphs.push(line);
      }
      continued = !endsSentence.test(line);
    }
    return paragraphs;
  }

  // typeKey(event) types a key that went down elsewhere as if the grid had had it.
  function attach({ grid, screen, screenElement, isEnded, typeKey }) {
    const notice = document.getElementById("keyboard-notice");
    const reading = document.getElementById("reading");

    // The window has the keyboard, or a key or a click has reached it since it last lost it
    // (some browsers, driven, deliver keys to a window that still reports having no focus).
    let keysArrived = false;
    const windowHasKeyboard = () => document.hasFocus() || keysArrived;
    const consoleHasKeyboard = () => windowHasKeyboard() && document.activeElement === grid;
    const isControl = (element) =>
      element instanceof Element && element.closest(controlSelector) !== null;

    // The notice stands while keys would not reach the quiz and somebody could still type.
    function updateNotice() {
      notice.hidden = isEnded() || consoleHasKeyboard();
    }
    // Focus moves in steps (the old element loses it before the new one has it): look once
    // it has arrived.
    const updateSoon = () => setTimeout(updateNotice, 0);
    document.addEventListener("focusin", updateSoon);
    // A control that gets the keyboard is shown whole, where the page scrolls to its controls
    // (some browsers leave one that is partly in view where it is).
    document.addEventListener("focusin", (event) => {
      if (isControl(event.target)) event.target.scrollIntoView({ block: "nearest", inline: "nearest" });
    });
    document.addEventListener("focusout", updateSoon);
    window.addEventListener("focus", updateSoon);
    window.addEventListener("blur", (event) => {
      if (event.target === window) keysArrived = false;
      updateSoon();
    });
    for (const type of ["keydown", "pointerdown"]) {
      window.addEventListener(
        type,
        (event) => {
          if (!event.isTrusted) return;
          keysArrived = true;
          updateSoon();
        },
        true,
      );
    }

    // The keys go back to the grid without a scroll: where the page scrolls to its controls
    // (a large zoom), the player's place on it stays where it is.
    // A click that is not on a control (the band beside the grid, the margin around the
    // page, the notice, a hint) leaves the keyboard with the console, and so does the press of
    // a button. A click on the grid itself is the grid's.
    document.addEventListener("pointerdown", (event) => {
      if (event.target !== screenElement && screenElement.contains(event.target)) return;
      const onButton = event.target instanceof Element && event.target.closest("button");
      if (isControl(event.target) && !onButton) return;
      event.preventDefault();
      if (!isEnded()) grid.focus({ preventScroll: true });
    });
    // A control, once used, gives the keyboard back (the play's own button starts a play,
    // which takes it).
    document.addEventListener("click", (event) => {
      const control = event.target instanceof Element && event.target.closest("button");
      if (control && !isEnded()) grid.focus({ preventScroll: true });
    });
    // Where no control has the keyboard, a key brings it back to the console and is typed
    // there; on a control, so is any key but the ones the control uses, and Escape brings it
    // back untyped.
    window.addEventListener(
      "keydown",
      (event) => {
        if (isEnded() || event.target === grid || isBrowserKey(event)) return;
        const onControl = isControl(event.target);
        if (onControl && keepsKey(event.target, event.key)) return;
        event.preventDefault();
        event.stopPropagation();
        grid.focus({ preventScroll: true });
        if (!(onControl && event.key === "Escape")) typeKey(event);
      },
      true,
    );

    // Escape reaches the console as always; a Tab right after it leaves the grid for the
    // controls, as in the code editors of web pages, instead of being typed.
    let escapeJustTyped = false;
    function focusControl(forward) {
      const controls = [...document.querySelectorAll(controlSelector)].filter(
        (element) => !element.disabled && element.getClientRects().length > 0,
      );
      if (controls.length === 0) return;
      (forward ? controls[0] : controls[controls.length - 1]).focus();
    }
    // Called by the grid's key handler first; true when the key was the page's.
    function keyHandled(event) {
      if (event.type !== "keydown" || ["Shift", "Control", "Alt", "Meta"].includes(event.key)) {
        return false;
      }
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
      if (escapeJustTyped && plain && event.key === "Tab") {
        escapeJustTyped = false;
        event.preventDefault();
        focusControl(!event.shiftKey);
        return true;
      }
      escapeJustTyped = plain && !event.shiftKey && event.key === "Escape";
      return false;
    }

    // The grid's rows as text, without their trailing blanks.
    const screenRows = () => screen.rows().map((row) => row.trimEnd());

    // The screen as text for the browser's own Print where the printer echo printed nothing:
    // the rows as they stand, up to the last that shows anything.
    const screenText = document.getElementById("screen-text");
    function keepForPrint(rows) {
      const shown = rows.map((row) => row.trimEnd());
      while (shown.length > 0 && shown[shown.length - 1] === "") shown.pop();
      screenText.textContent = shown.join("\n");
    }

    // What a screen reader hears of each screen, once it is shown (readingOf); the rows of
    // the grid itself are hidden from it, since they would be read cell by cell.
    let lastScreen = "";
    function announce(paragraphs) {
      reading.replaceChildren(
        ...paragraphs.map((text) => {
          const paragraph = document.createElement("p");
          paragraph.textContent = text;
          return paragraph;
        }),
      );
    }
    // The screen's text below its title bar, to read where the grid's own is too small (an
    // upright phone; page.css shows it there, in the room below the grid). A screen reader has
    // the live region instead.
    const phoneReading = document.getElementById("phone-reading");
    function showForReading(rows) {
      const paragraphs = paragraphsOf(rows.slice(1));
      phoneReading.replaceChildren(
        ...paragraphs.map((text) => Object.assign(document.createElement("p"), { textContent: text })),
      );
    }

    function screenShown() {
      const rows = screenRows();
      keepForPrint(rows);
      showForReading(rows);
      const joined = rows.join("\n");
      if (joined === lastScreen) return;
      lastScreen = joined;
      announce(readingOf(rows));
    }

    return {
      keyHandled,
      screenShown,
      // A new play, before its first screen: that screen is read anew.
      playStarting() {
        lastScreen = "";
      },
      // The new play has the keyboard.
      playStarted: updateNotice,
      playEnded: updateNotice,
      // The pause has no screen of its own: it is said in words.
      showPaused(paused) {
        announce([paused ? "Paused" : "Resumed"]);
      },
    };
  }

  return { attach, readingOf };
})();
