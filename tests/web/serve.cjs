// A static web server for one folder, on the loopback address only and on a free port, as any
// static host would serve the page. Prints "port N" once it listens; runs until it is stopped.
// Usage: node serve.cjs FOLDER [OPTIONS]
//   --header "Name: value"  sends that header with every file (for example a host's policy)
//   --hold FILE             answers requests for FILE only once a line "release" arrives on
//                           standard input, as a slow network would (the tests' loading state)
//   --hooks FILE            serves FILE as test-hooks.js and loads it in index.html before the
//                           page's scripts (the tests' hooks, for a driver that cannot add them)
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
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".webmanifest": "application/manifest+json",
  ".txt": "text/plain; charset=utf-8",
};

function options(args) {
  const found = { root: path.resolve(args[0] || "."), headers: {}, held: new Set(), hooks: null };
  for (let i = 1; i < args.length; i += 2) {
    if (args[i] === "--header") {
      const [name, ...value] = args[i + 1].split(":");
      found.headers[name.trim()] = value.join(":").trim();
    } else if (args[i] === "--hold") {
      found.held.add(args[i + 1]);
    } else if (args[i] === "--hooks") {
      found.hooks = path.resolve(args[i + 1]);
    } else {
      throw new Error(`unknown option ${args[i]}`);
    }
  }
  return found;
}

const { root, headers, held, hooks } = options(process.argv.slice(2));

// The answers to held files, sent once standard input says so.
let released = held.size === 0;
const waiting = [];
process.stdin.on("data", (data) => {
  if (!String(data).includes("release")) return;
  released = true;
  for (const answer of waiting.splice(0)) answer();
});

function answer(request, response) {
  const url = new URL(request.url, "http://localhost");
  const relative = decodeURIComponent(url.pathname).replace(/\/$/, "/index.html");
  const hooksAsked = hooks && relative === "/test-hooks.js";
  const file = hooksAsked ? hooks : path.join(root, path.normalize(relative));
  if ((!hooksAsked && !file.startsWith(root + path.sep)) || request.method !== "GET") {
    response.writeHead(404).end();
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    const type = types[path.extname(file)] || "application/octet-stream";
    if (hooks && relative === "/index.html") {
      body = String(body).replace('<script src="boot.js">', '<script src="test-hooks.js"></script>\n<script src="boot.js">');
    }
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store", ...headers }).end(body);
  });
}

const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, "http://localhost").pathname);
  if (!released && held.has(name)) {
    waiting.push(() => answer(request, response));
  } else {
    answer(request, response);
  }
});

server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
