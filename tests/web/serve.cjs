// A static web server for one folder, on the loopback address only and on a free port, as any
// static host would serve the page. Prints "port N" once it listens; runs until it is stopped.
// Usage: node serve.cjs FOLDER
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

const root = path.resolve(process.argv[2] || ".");

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  const relative = decodeURIComponent(url.pathname).replace(/\/$/, "/index.html");
  const file = path.join(root, path.normalize(relative));
  if (!file.startsWith(root + path.sep) || request.method !== "GET") {
    response.writeHead(404).end();
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    const type = types[path.extname(file)] || "application/octet-stream";
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
});

server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
