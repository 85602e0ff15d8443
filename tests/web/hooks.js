// What only the tests and measurements need of the page, loaded before its scripts (by the
// browser driver, or by the tests' server into the page it serves), never shipped: the page
// hands over its console's quiet state, its layout's fit, its printer and its frame listeners.
"use strict";

window.veldranTestHooks = {
  attach(inside) {
    const page = window.veldranPage;
    // Whether the console waits for input with none queued, for as long as it takes.
    page.quiet = inside.quiet;
    // What the tests wait for before they look or type: the console quiet, and the grid
    // fitted to the window as it is now.
    page.settled = () => inside.quiet() && inside.fits();
    // What the printer echo prints, as the module prints it.
    page.print = inside.print;
    // Called with each screen's cells and cursor once they are drawn.
    page.frameListeners = inside.frameListeners;
    // Whether the blink timer runs.
    page.blinking = inside.blinking;
    // Whether the grid is drawn in the system's colours (forced-colours mode).
    page.inSystemColours = inside.inSystemColours;
  },
};
