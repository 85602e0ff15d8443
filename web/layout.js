// The grid at every window size: as large as its room on the page allows and never larger
// (page.css gives the room: below or beside the controls, beside or below the printout), in
// the terminal's own proportions or at the 4:3 shape of a PC monitor; and the page's own
// controls for it, full screen and that shape, which the page remembers.
"use strict";

window.veldranLayout = (() => {
  // A PC monitor shows its 80 by 25 cells at 4:3, so its cells are taller than a terminal's.
  const pcAspect = 4 / 3;
  const shapeSetting = "veldran.pcShape";
  // Below this the terminal's font is not made smaller; the grid is scaled down instead.
  const smallestFont = 6;

  // The remembered shape; a page whose storage is not allowed keeps it for the visit only.
  function storedPcShape() {
    try {
      return window.localStorage.getItem(shapeSetting) === "4:3";
    } catch {
      return false;
    }
  }
  function storePcShape(on) {
    try {
      window.localStorage.setItem(shapeSetting, on ? "4:3" : "terminal");
    } catch {
      // the choice lasts as long as the page
    }
  }

  function attach({ terminal, screenElement, fontFamily, columns, rows }) {
    let pcShape = storedPcShape();
    const shapeButton = document.getElementById("pc-shape");
    const fullscreenButton = document.getElementById("fullscreen");
    const terminalElement = () => screenElement.querySelector(".xterm");
    const gridElement = () => screenElement.querySelector(".xterm-screen");

    // A first guess of the font size that fills the room, from the font's own measures, so
    // that the terminal is drawn once at about its size rather than drawn and then scaled.
    function guessedFontSize() {
      const context = document.createElement("canvas").getContext("2d");
      const probe = 100;
      context.font = `${probe}px ${fontFamily}`;
      const metrics = context.measureText("W");
      const cellWidth = metrics.width;
      const cellHeight = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
      if (!(cellWidth > 0 && cellHeight > 0)) return 16;
      const room = screenElement.getBoundingClientRect();
      const size = probe * Math.min(room.width / (columns * cellWidth), room.height / (rows * cellHeight));
      return Math.max(smallestFont, Math.floor(size));
    }

    // The grid fills its room in the chosen shape: the terminal's font makes it about that
    // wide, and a scale makes up the rest (also the taller cells of the PC's shape), so that
    // it is never larger than the room, however small the window.
    let fittedTo = "";
    const roomAndGrid = () => {
      const grid = gridElement();
      return JSON.stringify([
        screenElement.clientWidth,
        screenElement.clientHeight,
        grid ? grid.offsetWidth : 0,
        grid ? grid.offsetHeight : 0,
      ]);
    };
    function fit() {
      const grid = gridElement();
      const room = { width: screenElement.clientWidth, height: screenElement.clientHeight };
      if (!grid || grid.offsetWidth === 0 || room.width === 0 || room.height === 0) return;
      const natural = { width: grid.offsetWidth, height: grid.offsetHeight };
      const aspect = pcShape ? pcAspect : natural.width / natural.height;
      const width = Math.min(room.width, room.height * aspect);
      const height = width / aspect;
      const size = terminal.options.fontSize;
      const fitted = Math.max(smallestFont, Math.floor((size * width) / natural.width));
      // A new size is measured anew by the terminal; the grid's resize comes back here.
      if (fitted !== size) terminal.options.fontSize = fitted;
      const measured = { width: grid.offsetWidth, height: grid.offsetHeight };
      const left = (room.width - width) / 2;
      const top = (room.height - height) / 2;
      terminalElement().style.transform =
        `translate(${left}px, ${top}px) scale(${width / measured.width}, ${height / measured.height})`;
      fittedTo = roomAndGrid();
    }

    function showShape() {
      shapeButton.setAttribute("aria-pressed", String(pcShape));
    }
    shapeButton.addEventListener("click", () => {
      pcShape = !pcShape;
      storePcShape(pcShape);
      showShape();
      fit();
    });
    showShape();

    // The whole page goes full screen, the controls with the grid.
    if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
    fullscreenButton.addEventListener("click", () => {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      } else {
        document.documentElement.requestFullscreen().catch(() => {});
      }
    });
    document.addEventListener("fullscreenchange", () => {
      fullscreenButton.setAttribute("aria-pressed", String(document.fullscreenElement !== null));
    });

    // The room changes with the window, and with what appears beside the grid (the printout,
    // the keyboard's notice); the grid's own size changes with the font.
    const resized = new ResizeObserver(() => fit());
    resized.observe(screenElement);

    return {
      guessedFontSize,
      // Once the terminal is open: fit it, and again whenever its grid changes size.
      opened() {
        resized.observe(gridElement());
        fit();
      },
      // Whether the grid was last fitted to the room and the grid size there are now.
      fits: () => fittedTo === roomAndGrid(),
    };
  }

  return { attach };
})();
