// The grid at every window size: as large as its room on the page allows and never larger
// (page.css gives the room: below or beside the controls, beside or below the printout). Its
// 720 by 400 pixels are scaled by a whole number of device pixels, nearest neighbour, where
// that fills at least 85 % of the room the exact fit would, and to the exact fit otherwise;
// the 4:3 shape of a PC monitor, with its taller cells, always by the exact fit. The page's own
// controls for it, full screen and that shape, which the page remembers. A change of the
// device's pixel ratio (a zoom, another screen) fits it again.
window.veldranLayout = (() => {
  "use strict";

  // A PC monitor shows its 80 by 25 cells at 4:3, so its cells are taller than 9 by 16.
  const pcAspect = 4 / 3;
  const shapeSetting = "veldran.pcShape";
  // A whole-number scale is kept where it fills at least this share of the exact fit.
  const wholeScaleShare = 0.85;
  // The least share of the height the grid could have without the controls that it keeps
  // beside or below them; where they would leave it less, they go below the window's end.
  const smallestShareLeft = 0.75;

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

  // The grid's size in CSS pixels for its room: pure, so that the rule is plain to read.
  function fittedSize(room, ratio, pcShape, grid) {
    const aspect = pcShape ? pcAspect : grid.width / grid.height;
    const width = Math.min(room.width, room.height * aspect);
    const exact = { width, height: width / aspect };
    if (pcShape) return exact;
    const scale = Math.floor((exact.width * ratio) / grid.width);
    if (scale >= 1 && (scale * grid.width) / (exact.width * ratio) >= wholeScaleShare) {
      return { width: (scale * grid.width) / ratio, height: (scale * grid.height) / ratio };
    }
    return exact;
  }

  function attach({ canvas, screenElement, grid }) {
    let pcShape = storedPcShape();
    const shapeButton = document.getElementById("pc-shape");
    const fullscreenButton = document.getElementById("fullscreen");

    const consoleElement = document.getElementById("console");

    // The room the grid would have without the controls: the window less the page's margin,
    // and less the printout where it stands beside (where it stands below, it follows the
    // grid as the controls do).
    function wholeRoom() {
      const page = getComputedStyle(document.body);
      const margin = parseFloat(page.paddingLeft) + parseFloat(page.paddingRight);
      const panel = document.getElementById("printout-panel");
      const beside = !panel.hidden && page.flexDirection === "row" ? panel.offsetWidth + parseFloat(page.columnGap) : 0;
      return {
        width: document.documentElement.clientWidth - margin - beside,
        height: document.documentElement.clientHeight - parseFloat(page.paddingTop) - parseFloat(page.paddingBottom),
      };
    }

    // Where the controls would take so much of the window that the grid is left much smaller
    // than the window allows (a large zoom, a small window), the grid takes the whole window
    // and the controls follow below it, scrolled to: they give the grid the room instead of
    // the grid shrinking for them. Decided in the arrangement that fits all in. Once the grid
    // goes first, it stays so until the window, the printout or the loading line changes: not
    // for the keyboard's notice, which comes and goes with the focus, so that a control
    // focused below the grid stays scrolled into view.
    let arrangedFor = "";
    function arrange(aspect) {
      const root = document.documentElement;
      const situation = JSON.stringify([
        window.innerWidth,
        window.innerHeight,
        window.devicePixelRatio,
        document.getElementById("printout-panel").hidden,
        document.getElementById("status").hidden,
        aspect,
      ]);
      if (root.classList.contains("grid-first") && situation === arrangedFor) return;
      arrangedFor = situation;
      // The page's scroll position outlasts the look at the arrangement without scrolling.
      const scrolled = { left: window.scrollX, top: window.scrollY };
      root.classList.remove("grid-first");
      const heightIn = (box) => Math.min(box.width / aspect, box.height);
      const left = heightIn({ width: screenElement.clientWidth, height: screenElement.clientHeight });
      if (left >= smallestShareLeft * heightIn(wholeRoom())) return;
      root.classList.add("grid-first");
      window.scrollTo(scrolled.left, scrolled.top);
    }

    let fittedTo = "";
    const roomNow = () =>
      JSON.stringify([screenElement.clientWidth, screenElement.clientHeight, window.devicePixelRatio, pcShape]);
    function fit() {
      arrange(pcShape ? pcAspect : grid.width / grid.height);
      const room = { width: screenElement.clientWidth, height: screenElement.clientHeight };
      if (room.width === 0 || room.height === 0) return;
      const ratio = window.devicePixelRatio || 1;
      const size = fittedSize(room, ratio, pcShape, grid);
      // On whole device pixels, so that no pixel of the grid is blended with its neighbour.
      const snap = (value) => Math.round(value * ratio) / ratio;
      canvas.style.width = `${snap(size.width)}px`;
      canvas.style.height = `${snap(size.height)}px`;
      canvas.style.left = `${snap((room.width - size.width) / 2)}px`;
      canvas.style.top = `${snap((room.height - size.height) / 2)}px`;
      fittedTo = roomNow();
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
    // the keyboard's notice).
    const resized = new ResizeObserver(() => fit());
    resized.observe(screenElement);
    // What stands beside the grid decides whether the grid goes first (the loading line, a
    // notice that comes or goes): heard where the grid's own room would not change with it.
    resized.observe(document.getElementById("controls"));
    resized.observe(consoleElement);
    // The device's pixel ratio changes with a zoom or another screen: the grid's size in
    // device pixels changes with it, where a browser reports that; and each change is heard
    // once by a query for the ratio as it was, where a browser tells of that.
    try {
      resized.observe(canvas, { box: "device-pixel-content-box" });
    } catch {
      // the query alone
    }
    function followPixelRatio() {
      const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
      query.addEventListener(
        "change",
        () => {
          fit();
          followPixelRatio();
        },
        { once: true },
      );
    }
    followPixelRatio();

    return {
      // The first fit, once the page shows what it will first paint: a fit done earlier would
      // lay the page out for a state nobody sees (the loading line), and again for the first
      // screen. After it, the observers keep the grid fitted.
      fit,
      // Whether the grid was last fitted to the room, the pixel ratio and the shape there are now.
      fits: () => fittedTo === roomNow(),
    };
  }

  return { attach, fittedSize };
})();
