// Measures the web page as its users meet it, the page served from build/web/ in headless
// Chromium: the rendered height of one row of the grid (and of the reading text beside it,
// where the page shows one) on a phone upright and sideways and at 100, 200 and 400 % zoom,
// a zoom emulated as the window's CSS size divided by it at that device scale; and whether
// every control, once focused, is in view there. Prints a Markdown table.
// Usage: node tools/webaudit/measure.cjs
"use strict";

const { serve, launchBrowser, newPage, settled } = require("../../tests/web/browser.cjs");

const situations = [
  { name: "phone upright", viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: "phone sideways", viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  ...[1, 2, 2.5, 3, 4].map((zoom) => ({
    name: `${zoom * 100} % zoom (1366×768)`,
    viewport: { width: Math.floor(1366 / zoom), height: Math.floor(768 / zoom), deviceScaleFactor: zoom },
  })),
];

// The grid's box and the reading text's row height, and the controls not in view once
// focused, as the page stands.
function measured(page) {
  return page.evaluate(async () => {
    const grid = document.getElementById("grid").getBoundingClientRect();
    const reading = document.querySelector("#phone-reading:not([hidden]) p");
    const readingRow = reading ? parseFloat(getComputedStyle(reading).lineHeight) : null;
    const unreachable = [];
    for (const control of document.querySelectorAll("#controls button, #page-options button")) {
      if (control.getClientRects().length === 0 || control.disabled) continue;
      control.focus();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const box = control.getBoundingClientRect();
      const inView = box.top >= -0.5 && box.left >= -0.5 && box.bottom <= innerHeight + 0.5 && box.right <= innerWidth + 0.5;
      if (!inView) unreachable.push(control.dataset.key || control.id);
    }
    document.activeElement.blur();
    return { row: grid.height / 25, readingRow, ratio: devicePixelRatio, unreachable };
  });
}

async function main() {
  const server = await serve();
  const browser = await launchBrowser("chromium");
  const lines = [
    "| situation | CSS window | grid row, CSS px | grid row, device px | reading row, CSS px | controls out of view when focused |",
    "|---|---|---|---|---|---|",
  ];
  try {
    for (const situation of situations) {
      const page = await newPage(browser);
      await page.setViewport(situation.viewport);
      await page.goto(server.url);
      await settled(page);
      const found = await measured(page);
      const { width, height } = situation.viewport;
      lines.push(
        `| ${situation.name} | ${width}×${height} at ${found.ratio} | ${found.row.toFixed(1)} | ${(found.row * found.ratio).toFixed(1)} | ${
          found.readingRow === null ? "none" : found.readingRow.toFixed(1)
        } | ${found.unreachable.join(", ") || "none"} |`,
      );
      await page.close();
    }
  } finally {
    await browser.close();
    server.stop();
  }
  console.log(lines.join("\n"));
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
