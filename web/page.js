// The page around the quiz: an xterm.js terminal of exactly 80 by 25 cells that shows the
// console's frames, the keys that reach the console (the keyboard and the touch buttons), the
// printout of the printer echo, and a fresh module instance for every play.
"use strict";

(() => {
  // The loading state and the failure message (boot.js).
  const boot = window.veldranBoot || { failed() {}, started() {} };
  if (typeof Terminal !== "function" || typeof createVeldran !== "function") {
    boot.failed(`${typeof Terminal !== "function" ? "xterm.js" : "veldran.js"} did not load`);
    return;
  }

  const columns = 80;
  const rows = 25;
  // Bytes that hide the cursor and stop autowrap, so that a write into the last cell of row 25
  // never scrolls the grid.
  const programModes = "\x1b[?25l\x1b[?7l";

  // The keys that a terminal cannot send: they go to the console as PC key events named by
  // KeyboardEvent.code, and the terminal never sees them. Every other key is typed through the
  // terminal and reaches the console as the bytes it sends.
  const pcKeyCodes = new Set([
    "Pause", "ScrollLock", "NumLock", "PrintScreen", "CapsLock",
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
  ]);

  // What each touch button sends: the same input as the key it stands for.
  const buttonInputs = {
    a: { bytes: "a" },
    b: { bytes: "b" },
    c: { bytes: "c" },
    any: { bytes: " " },
    break: { code: "Pause", ctrl: true, alt: false },
    pause: { code: "Pause", ctrl: false, alt: false },
    echo: { code: "PrintScreen", ctrl: true, alt: false },
  };

  const screenElement = document.getElementById("screen");
  const keysElement = document.getElementById("keys");
  const echoButton = keysElement.querySelector('[data-key="echo"]');
  const pauseButton = keysElement.querySelector('[data-key="pause"]');
  const keyButtons = keysElement.querySelectorAll("button[data-key]");
  const endedElement = document.getElementById("ended");
  const printoutPanel = document.getElementById("printout-panel");
  const printoutElement = document.getElementById("printout");
  const utf8 = new TextEncoder();

  // The page's own font (page.css), the same on every system; the others only if it fails to
  // load.
  const fontFamily = '"Veldran Mono", "DejaVu Sans Mono", "Liberation Mono", monospace';
  const fontReady = document.fonts.load('16px "Veldran Mono"').catch(() => []);

  const terminal = new Terminal({
    cols: columns,
    rows: rows,
    scrollback: 0,
    cursorBlink: false,
    cursorStyle: "block",
    // The cursor is hidden while the quiz runs and shown at the ending, also once the
    // keyboard has left the terminal for the page's buttons.
    cursorInactiveStyle: "block",
    disableStdin: false,
    fontFamily,
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    minimumContrastRatio: 1,
    drawBoldTextInBrightColors: false,
    theme: { background: "#000000", foreground: "#aaaaaa" },
  });

  const layout = window.veldranLayout.attach({ terminal, screenElement, fontFamily, columns, rows });

  // One play: the console's input queue and the hooks its module calls.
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
    state.takeInput = () => state.items.shift() || null;
    state.putBack = (item) => state.items.unshift(item);
    return state;
  }

  const page = {
    terminal,
    // Called with each frame's bytes once the terminal has taken the frame in.
    frameListeners: [],
    ended: false,
    // Frames handed to the terminal that it has not taken in yet.
    unwrittenFrames: 0,
    // Whether the console waits for input with none queued, for as long as it takes, and
    // every frame is shown. (A wait with a deadline, such as the closing prompt's pause, is
    // still under way.)
    quiet: () =>
      page.ended ||
      (play !== null &&
        play.waiter !== null &&
        play.timer === 0 &&
        play.items.length === 0 &&
        page.unwrittenFrames === 0),
    // What the tests wait for before they look or type: the console quiet, and the grid
    // fitted to the window as it is now.
    settled: () => page.quiet() && layout.fits(),
  };
  window.veldranPage = page;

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
  // What the printer echo prints, as the module prints it: for the tests and measurements.
  page.print = printerText;

  const access = window.veldranAccess.attach({
    terminal,
    typeKey: (event) => typeKey(event),
    screenElement,
    isEnded: () => page.ended,
  });
  // A screen is shown once the console waits with every frame drawn, or has ended.
  const showIfSettled = () => {
    if (page.quiet()) access.screenShown();
  };

  const host = {
    write(bytes) {
      page.unwrittenFrames += 1;
      terminal.write(bytes, () => {
        page.unwrittenFrames -= 1;
        // The key buttons work once a play has drawn (they are off while the page loads,
        // and after the last play's ending).
        if (!play.drawn) for (const button of keyButtons) button.disabled = false;
        play.drawn = true;
        boot.started();
        for (const listener of page.frameListeners) listener(bytes);
        showIfSettled();
      });
    },
    setBorder(red, green, blue) {
      document.body.style.background = `rgb(${red}, ${green}, ${blue})`;
    },
    waitForInput(milliseconds) {
      const waited = play.waitForInput(milliseconds);
      showIfSettled();
      return waited;
    },
    takeInput: () => play.takeInput(),
    putBack: (item) => play.putBack(item),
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

  function typed(item) {
    if (play) play.push(item);
  }

  terminal.onData((data) => typed({ bytes: utf8.encode(data) }));
  // Some systems keep Print Screen's press for themselves and deliver only its release: that
  // release then stands for the press.
  let printScreenDown = false;
  // Ctrl+^ is typed with Shift on most keyboards (Ctrl+Shift+6 on a US one), where the
  // terminal sends nothing for it; without Shift it sends the byte itself.
  const ctrlCaret = utf8.encode("\x1e");
  const isCtrlCaret = (event) =>
    event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey &&
    (event.key === "^" || event.code === "Digit6");

  terminal.attachCustomKeyEventHandler((event) => {
    if (access.keyHandled(event)) return false;
    if (isCtrlCaret(event)) {
      if (event.type === "keydown") typed({ bytes: ctrlCaret });
      event.preventDefault();
      return false;
    }
    if (!pcKeyCodes.has(event.code)) return true;
    const key = { code: event.code, ctrl: event.ctrlKey, alt: event.altKey };
    if (event.type === "keydown") {
      if (event.code === "PrintScreen") printScreenDown = true;
      typed(key);
    } else if (event.type === "keyup" && event.code === "PrintScreen") {
      if (!printScreenDown) typed(key);
      printScreenDown = false;
    }
    event.preventDefault();
    return false;
  });

  // A key that went down off the grid, typed as the grid would have taken it: a character
  // as its bytes, a PC key by its code, any other through the terminal's own key handler.
  function typeKey(event) {
    if (pcKeyCodes.has(event.code)) {
      if (event.code === "PrintScreen") printScreenDown = true;
      typed({ code: event.code, ctrl: event.ctrlKey, alt: event.altKey });
    } else if ([...event.key].length === 1) {
      typed({ bytes: utf8.encode(event.key) });
    } else {
      const copy = new KeyboardEvent("keydown", event);
      // The terminal reads the legacy key code, which a constructed event does not carry.
      Object.defineProperty(copy, "keyCode", { value: event.keyCode });
      terminal.textarea.dispatchEvent(copy);
    }
  }

  keysElement.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-key]");
    if (!button) return;
    const input = buttonInputs[button.dataset.key];
    typed(input.bytes ? { bytes: utf8.encode(input.bytes) } : { ...input });
    terminal.focus();
  });
  // A button press leaves the keyboard's focus in the terminal.
  keysElement.addEventListener("pointerdown", (event) => event.preventDefault());

  document.getElementById("save-printout").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([printoutRaw], { type: "text/plain" }));
    link.download = "printout.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });
  document.getElementById("print-printout").addEventListener("click", () => window.print());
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
  // fails later ends its play, and the next is a fresh instance.
  function aborted(what) {
    if (play.drawn) {
      ended();
    } else {
      play.ended = true;
      boot.failed("its program could not be started", String(what));
    }
  }

  // Every play is a fresh instance of the module: nothing of the last one survives.
  function start() {
    endedElement.hidden = true;
    page.ended = false;
    pauseButton.setAttribute("aria-pressed", "false");
    echoButton.setAttribute("aria-pressed", "false");
    play = newPlay();
    terminal.reset();
    terminal.write(programModes);
    terminal.focus();
    access.playStarted();
    createVeldran({
      veldranHost: host,
      onExit: ended,
      onAbort: aborted,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      // The failure reaches the page through onAbort.
    }).catch(() => {});
  }

  // The grid is measured and drawn once the font is there, so the first fit is the right one.
  fontReady.then(() => {
    terminal.options.fontSize = layout.guessedFontSize();
    terminal.open(screenElement);
    layout.opened();
    start();
  });
})();
