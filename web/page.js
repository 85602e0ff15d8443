// The page around the quiz: the PC's text mode of its own (screen.js) that shows the console's
// cells, the keys that reach the console (the grid's key events, pastes and the touch
// buttons), the printout of the printer echo, and a fresh module instance for every play.
(() => {
  "use strict";

  // The loading state and the failure message (boot.js).
  const boot = window.veldranBoot || { failed() {}, started() {} };
  // The module's glue travels in the same script, before this; the font in one of its own.
  if (!window.veldranFont) {
    boot.failed("veldran-font.js did not load");
    return;
  }

  // A key that went down, as the module takes it: its place, the one character it types or
  // else its name, and the modifiers held.
  function keyItem(code, key, { ctrl = false, alt = false, shift = false } = {}) {
    const one = key.length > 0 && String.fromCodePoint(key.codePointAt(0)) === key;
    return { code, name: one ? "" : key, character: one ? key.codePointAt(0) : 0, ctrl, alt, shift };
  }
  // What each touch button sends: the same input as the key it stands for.
  const key = keyItem;
  const buttonInputs = {
    a: key("KeyA", "a"),
    b: key("KeyB", "b"),
    c: key("KeyC", "c"),
    any: key("Space", " "),
    break: key("Pause", "Pause", { ctrl: true }),
    pause: key("Pause", "Pause"),
    echo: key("PrintScreen", "PrintScreen", { ctrl: true }),
  };

  const screenElement = document.getElementById("screen");
  const grid = document.getElementById("grid");
  const keysElement = document.getElementById("keys");
  const echoButton = keysElement.querySelector('[data-key="echo"]');
  const pauseButton = keysElement.querySelector('[data-key="pause"]');
  const keyButtons = keysElement.querySelectorAll("button[data-key]");
  const endedElement = document.getElementById("ended");
  const statusElement = document.getElementById("status");
  const printoutPanel = document.getElementById("printout-panel");
  const printoutElement = document.getElementById("printout");

  // One play: the console's input queue and the hooks its module calls. A paste stays one
  // item, taken in pieces, so a long one costs the page no copies.
  let play = null;

  function newPlay() {
    const state = { items: [], waiter: null, timer: 0, ended: false, drawn: false };
    const wake = () => {
      if (state.timer) clearTimeout(state.timer);
      state.timer = 0;
      const waiter = state.waiter;
      state.waiter = null;
      if (waiter) waiter();
    };
    state.push = (item) => {
      if (state.ended) return;
      state.items.push(item);
      wake();
    };
    // Resolves when input arrives, or after the deadline (milliseconds; negative for none).
    // Nothing runs meanwhile: no timer without a deadline, no polling.
    state.waitForInput = (milliseconds) => {
      if (state.items.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        state.waiter = resolve;
        if (milliseconds >= 0) state.timer = setTimeout(wake, milliseconds);
      });
    };
    // The oldest item; of a paste, its next characters, at most as many as the module takes.
    state.takeInput = (characters) => {
      const item = state.items[0];
      if (!item) return null;
      if (!item.text) return state.items.shift();
      const piece = [];
      while (piece.length < characters && item.at < item.text.length) {
        const codePoint = item.text.codePointAt(item.at);
        piece.push(codePoint);
        item.at += codePoint > 0xffff ? 2 : 1;
      }
      if (item.at >= item.text.length) state.items.shift();
      return { text: Uint32Array.from(piece) };
    };
    return state;
  }

  const page = {
    // The grid as text: the 25 rows, 80 characters each.
    rows: () => screen.rows(),
    // A cell by its row and column, numbered from 1: the character code and the attribute.
    cell: (row, column) => screen.cell(row, column),
    ended: false,
  };
  window.veldranPage = page;
  // Called with each screen's cells once they are drawn (for the tests and measurements).
  const frameListeners = [];

  // The printout: the printer echo's bytes as they come, CR LF as a line end.
  let printoutRaw = "";
  let printoutPendingReturn = false;
  function printerText(text) {
    printoutRaw += text;
    let shown = "";
    for (const character of text) {
      if (character === "\n" && printoutPendingReturn) {
        printoutPendingReturn = false;
        continue;
      }
      printoutPendingReturn = character === "\r";
      shown += printoutPendingReturn ? "\n" : character;
    }
    for (const piece of shown.split(/(?<=\n)/)) appendToPrintout(piece);
    printoutElement.scrollTop = printoutElement.scrollHeight;
  }

  // Each printer line is a block of its own, added after the rest, in sheets of a few hundred
  // lines laid out apart from each other (page.css): what is already printed is neither copied
  // nor laid out again, so an echo costs the same however long the printout is.
  const linesPerSheet = 256;
  let printoutSheet = null;
  let printoutLine = null;
  function appendToPrintout(piece) {
    if (piece === "") return;
    if (!printoutLine) {
      if (!printoutSheet || printoutSheet.childElementCount === linesPerSheet) {
        printoutSheet = document.createElement("div");
        printoutElement.append(printoutSheet);
      }
      printoutLine = document.createElement("div");
      printoutSheet.append(printoutLine);
    }
    printoutLine.append(piece);
    if (piece.endsWith("\n")) printoutLine = null;
  }
  // Whether the console waits for input with none queued, for as long as it takes. (A wait
  // with a deadline, such as the closing prompt's pause, is still under way.)
  const quiet = () =>
    page.ended || (play !== null && play.waiter !== null && play.timer === 0 && play.items.length === 0);
  // A screen is read out once the console waits on it, or has ended.
  const showIfSettled = () => {
    if (quiet()) access.screenShown();
  };

  const host = {
    setCodePage: (characters) => screen.setCodePage(characters),
    present(cells, cursor) {
      screen.present(cells, cursor);
      // The key buttons work once a play has drawn (they are off while the page loads,
      // and after the last play's ending).
      if (!play.drawn) for (const button of keyButtons) button.disabled = false;
      play.drawn = true;
      boot.started();
      for (const listener of frameListeners) listener(cells, cursor);
      showIfSettled();
    },
    setBorder(red, green, blue) {
      document.body.style.background = `rgb(${red}, ${green}, ${blue})`;
    },
    waitForInput(milliseconds) {
      const waited = play.waitForInput(milliseconds);
      showIfSettled();
      return waited;
    },
    takeInput: (characters) => play.takeInput(characters),
    printerBegin() {
      printoutPanel.hidden = false;
      echoButton.setAttribute("aria-pressed", "true");
    },
    printerWrite: printerText,
    printerEnd() {
      echoButton.setAttribute("aria-pressed", "false");
    },
    showPaused(paused) {
      pauseButton.setAttribute("aria-pressed", String(paused));
      access.showPaused(paused);
    },
    // Nobody is left to take the keys: the buttons that send them are put away until the next
    // play.
    showEnded() {
      for (const button of keyButtons) button.disabled = true;
    },
  };

  play = newPlay();

  const screen = window.veldranScreen.attach({
    canvas: grid,
    font: window.veldranFont,
    probe: document.getElementById("system-colours"),
  });
  const layout = window.veldranLayout.attach({
    canvas: grid,
    screenElement,
    grid: { width: window.veldranScreen.width, height: window.veldranScreen.height },
  });

  const access = window.veldranAccess.attach({
    grid,
    screen,
    typeKey: (event) => typeKey(event),
    screenElement,
    isEnded: () => page.ended,
  });

  function typed(item) {
    if (play) play.push(item);
  }

  // Some systems keep Print Screen's press for themselves and deliver only its release: that
  // release then stands for the press.
  let printScreenDown = false;
  // A character typed with AltGr is the character, whatever the system reports of Ctrl and Alt
  // with it (Windows reports both).
  const altGraph = (event) =>
    typeof event.getModifierState === "function" && event.getModifierState("AltGraph") &&
    [...event.key].length === 1;
  const pressed = (event) =>
    altGraph(event)
      ? keyItem(event.code, event.key, { shift: event.shiftKey })
      : keyItem(event.code, event.key, { ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey });
  // The paste shortcuts are left to the browser, whose paste reaches the grid as text.
  const isPasteShortcut = (event) =>
    (event.ctrlKey && event.shiftKey && !event.altKey && event.code === "KeyV") ||
    (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === "Insert");

  // A key that went down, on the grid or off it (access.js hands those over), typed as the
  // browser reports it; unless it is the page's own (a Tab after Escape).
  function typeKey(event) {
    if (access.keyHandled(event)) return;
    if (event.code === "PrintScreen") printScreenDown = true;
    typed(pressed(event));
  }
  grid.addEventListener("keydown", (event) => {
    // An input method's keys are its own: the grid takes only what is typed straight.
    if (event.isComposing || event.key === "Process" || event.key === "Dead") return;
    if (isPasteShortcut(event)) return;
    event.preventDefault();
    typeKey(event);
  });
  grid.addEventListener("keyup", (event) => {
    if (event.code !== "PrintScreen") return;
    event.preventDefault();
    if (!printScreenDown) typed(pressed(event));
    printScreenDown = false;
  });
  // A paste is typed, every character of it, however long it is.
  grid.addEventListener("paste", (event) => {
    event.preventDefault();
    const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    if (text !== "") typed({ text, at: 0 });
  });

  keysElement.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-key]");
    if (!button) return;
    const input = buttonInputs[button.dataset.key];
    typed({ ...input });
    grid.focus({ preventScroll: true });
  });
  // A button press leaves the keyboard's focus on the grid.
  keysElement.addEventListener("pointerdown", (event) => event.preventDefault());

  document.getElementById("save-printout").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([printoutRaw], { type: "text/plain" }));
    link.download = "printout.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });
  document.getElementById("print-printout").addEventListener("click", () => window.print());
  // The screen's 25 rows as text, each without the spaces at its end.
  document.getElementById("copy-screen").addEventListener("click", () => {
    const text = screen.rows().map((row) => row.trimEnd()).join("\n");
    const copyEvent = (event) => {
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(() => {});
      return;
    }
    document.addEventListener("copy", copyEvent, { once: true });
    document.execCommand("copy");
  });
  document.getElementById("play-again").addEventListener("click", start);

  function ended() {
    play.ended = true;
    page.ended = true;
    endedElement.hidden = false;
    document.getElementById("play-again").focus();
    access.playEnded();
    showIfSettled();
  }

  // A module that fails before it has drawn anything cannot be played, now or again; one that
  // fails later ends its play, says so, and the next is a fresh instance.
  function aborted(what) {
    if (play.drawn) {
      statusElement.hidden = false;
      statusElement.setAttribute("role", "alert");
      statusElement.textContent = `The quiz stopped unexpectedly (${what}). Play again to start afresh.`;
      ended();
    } else {
      play.ended = true;
      boot.failed("its program could not be started", String(what));
    }
  }

  // Every play is a fresh instance of the module: nothing of the last one survives.
  function startModule() {
    createVeldran({
      veldranHost: host,
      onExit: ended,
      onAbort: aborted,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      // The failure reaches the page through onAbort.
    }).catch(() => {});
  }

  // A play from its start: its first screen is read anew, the module draws it, and then the
  // keyboard is the play's. The grid takes the focus only once the first screen is shown: a
  // focus before it would have the page styled for the loading state, and again for the
  // first screen.
  function startPlay() {
    access.playStarting();
    startModule();
    grid.focus({ preventScroll: true });
    access.playStarted();
  }

  // Play again: the page as at the start, on a blank screen.
  function start() {
    endedElement.hidden = true;
    if (statusElement.getAttribute("role") === "alert" && boot.state() === "started") {
      statusElement.hidden = true;
      statusElement.setAttribute("role", "status");
    }
    page.ended = false;
    pauseButton.setAttribute("aria-pressed", "false");
    echoButton.setAttribute("aria-pressed", "false");
    screen.reset();
    play = newPlay();
    startPlay();
  }

  // The tests' own hooks, when they loaded with the page: what they need to wait for and look
  // at, handed over, never part of what the page offers.
  if (window.veldranTestHooks) {
    window.veldranTestHooks.attach({
      quiet,
      fits: layout.fits,
      print: printerText,
      frameListeners,
      blinking: screen.blinking,
      inSystemColours: screen.inSystemColours,
    });
  }

  // The first play starts once the page around it is set up: the module draws its first
  // screen before this script ends, where the browser compiles it at once. The grid is then
  // fitted to the page as it is first painted.
  startPlay();
  layout.fit();
})();
