// Takes the README's pictures of the web page in the real browser, the page served from
// build/web/: headless Chromium at a laptop's window size, at question 2 after the printer
// echo was switched on and question 1 answered, so that the printout shows beside the grid;
// or, with "phone", at a phone's size held upright, at question 1 ("phone-sideways": held on
// its side), and with "score" after it, at the score page (every question answered b).
// Usage: node tools/webshot/screenshot.cjs OUTPUT.png [phone|phone-sideways [score]]
"use strict";

const { serve, launchBrowser, newPage } = require("../../tests/web/browser.cjs");

const views = {
  laptop: { viewport: { width: 1280, height: 800 }, echoAndAnswer: true },
  // A phone draws with three device pixels to a CSS pixel, as most do.
  phone: { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, echoAndAnswer: false },
  "phone-sideways": {
    viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    echoAndAnswer: false,
  },
};

async function main(output, view, atScore) {
  const server = await serve();
  const browser = await launchBrowser();
  try {
    // With the tests' hooks, to wait until the page has settled.
    const page = await newPage(browser);
    await page.setViewport(view.viewport);
    await page.goto(server.url, { waitUntil: "load" });
    const settled = () =>
      page.waitForFunction(() => window.veldranPage.settled(), { polling: 10, timeout: 10000 });
    await settled();
    if (view.echoAndAnswer) {
      await page.keyboard.down("Control");
      await page.keyboard.press("PrintScreen");
      await page.keyboard.up("Control");
      await page.keyboard.press("KeyC");
      await settled();
    }
    for (let question = 0; atScore && question < 13; ++question) {
      await page.keyboard.press("KeyB");
      await settled();
    }
    // The page is the window: nothing lies past its edges.
    await page.screenshot({ path: output });
  } finally {
    await browser.close();
    server.stop();
  }
}

const [output, viewName = "laptop", moment = "", ...rest] = process.argv.slice(2);
if (!output || rest.length > 0 || !views[viewName] || !["", "score"].includes(moment)) {
  console.error("usage: node screenshot.cjs OUTPUT.png [phone|phone-sideways [score]]");
  process.exit(2);
}
main(output, views[viewName], moment === "score").catch((error) => {
  console.error(error);
  process.exit(1);
});
