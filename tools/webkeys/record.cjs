// Records what the page hands the console for each key chord, in the browser VELDRAN_BROWSER
// names: the page served from build/web/, its module held back, and after every chord the
// page's input queue emptied into the record. Prints one JSON line per chord:
// {"code", "modifiers", "events": [the key events, as the page received them], "items":
// [{"bytes": [...]} | {"code", "ctrl", "alt"}]}.
// Usage: node tools/webkeys/record.cjs >FILE
"use strict";

const { serve, launchBrowser, engineName } = require("../../tests/web/browser.cjs");

const letters = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZ"].map((letter) => `Key${letter}`);
const digits = [..."0123456789"].map((digit) => `Digit${digit}`);
const punctuation = [
  "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
  "Backquote", "Comma", "Period", "Slash", "Space",
];
const editing = [
  "Enter", "Tab", "Escape", "Backspace", "Insert", "Delete", "Home", "End", "PageUp",
  "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
];
const functionKeys = Array.from({ length: 12 }, (_, index) => `F${index + 1}`);
const keypad = [
  ...Array.from({ length: 10 }, (_, index) => `Numpad${index}`),
  "NumpadDecimal", "NumpadEnter", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
];
const pcKeys = [
  "Pause", "ScrollLock", "NumLock", "PrintScreen", "CapsLock", "ShiftLeft", "ShiftRight",
  "ControlLeft", "ControlRight", "AltLeft", "AltRight",
];
const codes = [...letters, ...digits, ...punctuation, ...editing, ...functionKeys, ...keypad, ...pcKeys];
const modifierSets = [
  [], ["Shift"], ["Control"], ["Alt"], ["Control", "Shift"], ["Control", "Alt"], ["Alt", "Shift"],
];
const keysWebDriverLacks = new Set(["ScrollLock", "NumLock", "CapsLock", "PrintScreen"]);

// The module never starts: the page's host is kept, so that its queue can be read.
function holdModule() {
  window.recordedEvents = [];
  window.addEventListener(
    "keydown",
    (event) => {
      const { code, key, ctrlKey, altKey, shiftKey } = event;
      window.recordedEvents.push({ code, key, ctrl: ctrlKey, alt: altKey, shift: shiftKey });
    },
    true,
  );
  Object.defineProperty(window, "createVeldran", {
    get: () => (options) => {
      window.recordedHost = options.veldranHost;
      return new Promise(() => {});
    },
    set: () => {},
  });
}

async function main() {
  const engine = engineName();
  const server = await serve();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(holdModule);
    await page.goto(server.url);
    await page.waitForFunction(() => window.recordedHost !== undefined, { polling: 10 });
    const drain = () =>
      page.evaluate(() => {
        const items = [];
        for (let item = window.recordedHost.takeInput(); item; item = window.recordedHost.takeInput()) {
          items.push(item.bytes ? { bytes: Array.from(item.bytes) } : { code: item.code, ctrl: item.ctrl, alt: item.alt });
        }
        const events = window.recordedEvents.splice(0);
        return { items, events };
      });
    for (const modifiers of modifierSets) {
      for (const code of codes) {
        // A modifier pressed again while it is held is no chord anybody types.
        if (modifiers.length > 0 && /^(Shift|Control|Alt)(Left|Right)$/.test(code)) continue;
        await page.evaluate(() => window.veldranPage.terminal.focus());
        // A lone Escape would make the next Tab leave the grid: something else goes between.
        await page.keyboard.press("KeyX");
        await drain();
        for (const modifier of modifiers) await page.keyboard.down(modifier);
        if (engine === "firefox" && keysWebDriverLacks.has(code)) {
          await page.evaluate(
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
            code,
            modifiers,
          );
        } else {
          // WebDriver names the space bar by its character.
          try {
            await page.keyboard.press(engine === "firefox" && code === "Space" ? " " : code);
          } catch (error) {
            // A key this driver cannot press is left out of its record.
            if (!/Unknown key/.test(error.message)) throw error;
            for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
            continue;
          }
        }
        for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
        const { items, events } = await drain();
        process.stdout.write(`${JSON.stringify({ code, modifiers, events, items })}\n`);
      }
    }
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
