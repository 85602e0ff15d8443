// Writes the page's service worker into a built page folder: web/sw.js with the build's
// version (a hash of every file the page has) and the list of those files with each one's
// SHA-256 above it, so that any change to any file is a new version, and the worker keeps a
// file only if it is the one this build was made with. Usage: node offline.cjs FOLDER
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const folder = process.argv[2];
const names = fs
  .readdirSync(folder)
  .filter((name) => name !== "sw.js")
  .sort();
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
const hash = crypto.createHash("sha256");
const files = [];
for (const name of names) {
  const bytes = fs.readFileSync(path.join(folder, name));
  hash.update(name + "\0");
  hash.update(bytes);
  files.push({ name, sha256: sha256(bytes) });
}
// The folder's own address is its index.html.
const index = files.find((file) => file.name === "index.html");
const build = { version: hash.digest("hex").slice(0, 16), files: [{ ...index, name: "./" }, ...files] };
const worker = fs.readFileSync(path.join(__dirname, "sw.js"), "utf8");
fs.writeFileSync(path.join(folder, "sw.js"), `const build = ${JSON.stringify(build)};\n${worker}`);
