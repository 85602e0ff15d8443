// Takes the README's picture of the web page in the real browser: headless Chromium at a
// laptop's window size, the page served from build/web/, at question 1 after the printer echo
// was switched on and question 1 answered, so that the printout shows too.
// Usage: node tools/webshot/screenshot.cjs OUTPUT.png
"use strict";

const { serve, launchBrowser } = require("../../tests/web/browser.cjs");

async function main(output) {
  const server = await serve();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(server.url, { waitUntil: "load" });
    const settled = () =>
      page.waitForFunction(() => window.veldranPage.settled(), { polling: 10, timeout: 10000 });
    await settled();
    await page.keyboard.down("Control");
    await page.keyboard.press("PrintScreen");
    await page.keyboard.up("Control");
    await page.keyboard.press("KeyC");
    await settled();
    // The whole page: the printout lies below the screen, past the window's bottom edge.
    await page.screenshot({ path: output, fullPage: true });
  } finally {
    await browser.close();
    server.stop();
  }
}

if (process.argv.length !== 3) {
  console.error("usage: node screenshot.cjs OUTPUT.png");
  process.exit(2);
}
main(process.argv[2]).catch((error) => {
  console.error(error);
  process.exit(1);
});
