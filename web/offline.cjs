// Writes the page's service worker into a built page folder: web/sw.js with the build's
// version (a hash of every file the page has) and the list of those files above it, so that
// any change to any file is a new version. Usage: node offline.cjs FOLDER
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const folder = process.argv[2];
const files = fs
  .readdirSync(folder)
  .filter((name) => name !== "sw.js")
  .sort();
const hash = crypto.createHash("sha256");
for (const name of files) {
  hash.update(name + "\0");
  hash.update(fs.readFileSync(path.join(folder, name)));
}
const build = { version: hash.digest("hex").slice(0, 16), files: ["./", ...files] };
const worker = fs.readFileSync(path.join(__dirname, "sw.js"), "utf8");
fs.writeFileSync(path.join(folder, "sw.js"), `const build = ${JSON.stringify(build)};\n${worker}`);
