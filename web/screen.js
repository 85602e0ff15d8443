// The PC's text mode on a canvas: 80 by 25 cells of 9 by 16 pixels (720 by 400), drawn from
// the console's cells (character code and attribute) in the sixteen PC colours with the VGA
// font of veldran-font.js, only the cells that changed: a row's changed cells are drawn into a
// buffer one cell row high and put on the canvas together. Blinking cells (attribute bit 7) and
// the cursor, shown after the ending as the PC's underline at the write position, blink by a
// timer that runs only while something blinks. In forced-colours mode the cells take the
// system's colours. The grid's text is readable for the page, its tests and tools.
window.veldranScreen = (() => {
  "use strict";

  const columns = 80;
  const rows = 25;
  const cellWidth = 9;
  const cellHeight = 16;
  const width = columns * cellWidth;
  const height = rows * cellHeight;
  // The PC's colours, as red, green and blue.
  const palette = [
    [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
    [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
    [255, 85, 255], [255, 255, 85], [255, 255, 255],
  ];
  // The VGA's standard cursor: the scan lines 13 and 14 of the cell.
  const cursorLines = [13, 14];
  // The VGA blinks the cursor every 16 frames of its 70 per second, and the characters every 32.
  const cursorPhase = 229;
  // A change of at least this many cells (half the grid) draws the grid whole.
  const mostOfTheScreen = (columns * rows) / 2;
  // Cells drawn in a row this few cells apart go on the canvas together, the cells between
  // them drawn again: fewer, larger pieces put on the canvas cost less than many small ones.
  const bridgedGap = 4;

  // Each glyph as 16 rows of 9 bits (the ninth column the PC's rule: C0 to DF repeat the
  // eighth, the rest are blank), and whether it is blank whole: such a cell shows nothing but
  // its background.
  function glyphTable(font) {
    // The browser's own base64 decoder where it has one; else one character at a time.
    const bytes =
      typeof Uint8Array.fromBase64 === "function"
        ? Uint8Array.fromBase64(font.glyphs)
        : Uint8Array.from(atob(font.glyphs), (character) => character.charCodeAt(0));
    const table = new Uint16Array(256 * cellHeight);
    const blank = new Uint8Array(256).fill(1);
    for (let code = 0; code < 256; ++code) {
      for (let y = 0; y < cellHeight; ++y) {
        const row = bytes[code * cellHeight + y];
        const ninth = code >= 0xc0 && code <= 0xdf ? row & 1 : 0;
        table[code * cellHeight + y] = (row << 1) | ninth;
        if (row !== 0) blank[code] = 0;
      }
    }
    return { glyphs: table, blankGlyph: blank };
  }

  // A colour as the canvas's pixel word (bytes red, green, blue, alpha in memory).
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const pixel = ([red, green, blue]) =>
    little ? ((255 << 24) | (blue << 16) | (green << 8) | red) >>> 0 : ((red << 24) | (green << 16) | (blue << 8) | 255) >>> 0;
  const pcPixels = palette.map(pixel);
  // A pixel word as the colour the canvas fills with.
  const cssColour = (word) => {
    const [red, green, blue] = little ? [word & 255, (word >>> 8) & 255, (word >>> 16) & 255] : [word >>> 24, (word >>> 16) & 255, (word >>> 8) & 255];
    return `rgb(${red}, ${green}, ${blue})`;
  };

  // The system's colours for text and its background, as the browser resolves them now.
  function systemColours(probe) {
    const style = getComputedStyle(probe);
    const parse = (text) => (text.match(/\d+(\.\d+)?/g) || ["0", "0", "0"]).slice(0, 3).map(Number);
    return { canvas: pixel(parse(style.backgroundColor)), text: pixel(parse(style.color)) };
  }

  function attach({ canvas, font, probe }) {
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { alpha: false });
    // One cell row's pixels: each piece is drawn here and put on the canvas at once.
    const rowImage = context.createImageData(width, cellHeight);
    const pixels = new Uint32Array(rowImage.data.buffer);
    const { glyphs, blankGlyph } = glyphTable(font);
    const forcedColours = window.matchMedia("(forced-colors: active)");

    // What the grid shows: two bytes a cell, the character code and the attribute.
    const cells = new Uint8Array(columns * rows * 2);
    let codePage = Array.from({ length: 256 }, (_, code) => String.fromCharCode(code));
    let cursor = { row: 1, column: 1, shown: false };
    let blinkOn = true;
    let cursorOn = true;
    let timer = 0;
    let ticks = 0;
    let system = null;

    // The background most cells have: in forced colours, it is the system's background.
    function screenBackground() {
      const counts = new Array(8).fill(0);
      for (let i = 1; i < cells.length; i += 2) counts[(cells[i] >> 4) & 7] += 1;
      return counts.indexOf(Math.max(...counts));
    }

    // A cell's two colours, each on its own: the first screen draws its cells before the code
    // is warm, where taking a pair apart from an array costs as much as drawing the pixels.
    function foregroundPixel(attribute, background) {
      if (!system) return pcPixels[attribute & 15];
      return ((attribute >> 4) & 7) === background ? system.text : system.canvas;
    }
    function backgroundPixel(attribute, background) {
      const back = (attribute >> 4) & 7;
      if (!system) return pcPixels[back];
      return back === background ? system.canvas : system.text;
    }

    const cursorIndex = (c) => (c.row - 1) * columns + Math.min(c.column, columns) - 1;
    const underlined = (index) => cursor.shown && cursorOn && index === cursorIndex(cursor);
    const visible = (attribute) => (attribute & 0x80) === 0 || blinkOn;

    // A cell's pixels, in the row buffer at its column.
    function drawCell(index, background) {
      const code = cells[index * 2];
      const attribute = cells[index * 2 + 1];
      const back = backgroundPixel(attribute, background);
      const fore = foregroundPixel(attribute, background);
      const glyphShown = visible(attribute);
      const left = (index % columns) * cellWidth;
      const underline = underlined(index);
      for (let y = 0; y < cellHeight; ++y) {
        let bits = glyphShown ? glyphs[code * cellHeight + y] : 0;
        if (underline && cursorLines.includes(y)) bits = 0x1ff;
        let at = y * width + left;
        for (let x = cellWidth - 1; x >= 0; --x) pixels[at++] = (bits >> x) & 1 ? fore : back;
      }
    }

    // The cells first to last of one row, drawn and put on the canvas as one piece.
    function drawPiece(first, last, background) {
      for (let index = first; index <= last; ++index) drawCell(index, background);
      const column = first % columns;
      const top = ((first - column) / columns) * cellHeight;
      context.putImageData(rowImage, 0, top, column * cellWidth, 0, (last - first + 1) * cellWidth, cellHeight);
    }

    // Cells drawn anew (their indexes in ascending order, each at most once), in pieces of
    // nearby cells of a row.
    function drawCells(indexes, background) {
      let first = -1;
      let last = -1;
      for (const index of indexes) {
        const sameRow = first >= 0 && Math.floor(index / columns) === Math.floor(first / columns);
        if (sameRow && index - last <= bridgedGap) {
          last = index;
          continue;
        }
        if (first >= 0) drawPiece(first, last, background);
        first = last = index;
      }
      if (first >= 0) drawPiece(first, last, background);
    }

    // Whether a cell shows nothing but its background (no glyph, or a blinking one in its off
    // phase, and no cursor).
    const plain = (index) =>
      (blankGlyph[cells[index * 2]] === 1 || !visible(cells[index * 2 + 1])) && !underlined(index);

    // The whole grid: the canvas filled with the commonest background, then only the cells that
    // show more than that drawn, so that a new screen costs the pixels of its text.
    function redrawAll() {
      const commonest = screenBackground();
      const background = system ? commonest : 0;
      const clear = backgroundPixel(commonest << 4, background);
      context.fillStyle = cssColour(clear);
      context.fillRect(0, 0, width, height);
      const shown = [];
      for (let index = 0; index < columns * rows; ++index) {
        if (!plain(index) || backgroundPixel(cells[index * 2 + 1], background) !== clear) shown.push(index);
      }
      drawCells(shown, background);
    }

    // Indexes in ascending order, each once.
    const inOrder = (indexes) => [...new Set(indexes)].sort((a, b) => a - b);

    const anythingBlinks = () => {
      if (cursor.shown) return true;
      for (let i = 1; i < cells.length; i += 2) if (cells[i] & 0x80) return true;
      return false;
    };

    // The blinking cells and the cursor change; nothing else is drawn again.
    function tick() {
      ticks += 1;
      cursorOn = !cursorOn;
      if (ticks % 2 === 0) blinkOn = !blinkOn;
      const background = system ? screenBackground() : 0;
      const changing = [];
      for (let index = 0; index < columns * rows; ++index) {
        if (cells[index * 2 + 1] & 0x80) changing.push(index);
      }
      if (cursor.shown) changing.push(cursorIndex(cursor));
      drawCells(inOrder(changing), background);
      timer = anythingBlinks() ? setTimeout(tick, cursorPhase) : 0;
    }

    function keepBlinking() {
      if (anythingBlinks()) {
        if (!timer) timer = setTimeout(tick, cursorPhase);
      } else if (timer) {
        clearTimeout(timer);
        timer = 0;
        blinkOn = cursorOn = true;
      }
    }

    // The console's cells (a view that is only valid during the call), its cursor.
    function present(shown, newCursor) {
      const background = system ? screenBackground() : 0;
      const wasCursor = cursor;
      cursor = newCursor;
      let backgroundChanged = false;
      const changed = [];
      for (let index = 0; index < columns * rows; ++index) {
        const at = index * 2;
        if (cells[at] === shown[at] && cells[at + 1] === shown[at + 1]) continue;
        cells[at] = shown[at];
        cells[at + 1] = shown[at + 1];
        changed.push(index);
      }
      if (system && screenBackground() !== background) backgroundChanged = true;
      if (backgroundChanged || changed.length >= mostOfTheScreen) {
        redrawAll();
      } else {
        if (wasCursor.shown) changed.push(cursorIndex(wasCursor));
        if (cursor.shown) changed.push(cursorIndex(cursor));
        drawCells(inOrder(changed), system ? background : 0);
      }
      keepBlinking();
    }

    // A blank screen, light grey on black, its cursor hidden: what a new canvas shows already.
    function blank() {
      for (let i = 0; i < cells.length; i += 2) {
        cells[i] = 0;
        cells[i + 1] = 0x07;
      }
      cursor = { row: 1, column: 1, shown: false };
    }
    function reset() {
      blank();
      redrawAll();
      keepBlinking();
    }

    function followForcedColours() {
      system = forcedColours.matches ? systemColours(probe) : null;
      redrawAll();
    }
    forcedColours.addEventListener("change", followForcedColours);
    // A new canvas is black already; in forced colours it is filled in the system's.
    if (forcedColours.matches) {
      system = systemColours(probe);
      reset();
    } else {
      blank();
    }

    const rowText = (row) => {
      let text = "";
      for (let column = 0; column < columns; ++column) text += codePage[cells[(row * columns + column) * 2]];
      return text;
    };

    return {
      present,
      reset,
      setCodePage(characters) {
        codePage = Array.from(characters, (character) => String.fromCodePoint(character));
      },
      // The 25 rows as text, 80 characters each.
      rows: () => Array.from({ length: rows }, (_, row) => rowText(row)),
      // A cell by its row and column, numbered from 1.
      cell(row, column) {
        if (!(row >= 1 && row <= rows && column >= 1 && column <= columns)) {
          throw new RangeError(`no cell at row ${row}, column ${column}`);
        }
        const at = ((row - 1) * columns + column - 1) * 2;
        return { code: cells[at], attribute: cells[at + 1] };
      },
      blinking: () => timer !== 0,
      // Whether the grid is drawn in the system's colours.
      inSystemColours: () => system !== null,
    };
  }

  return { attach, width, height, columns, rows };
})();
