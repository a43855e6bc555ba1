#!/usr/bin/env node
// A small static server for the viewer page, on 127.0.0.1 only.
//
//   node viewer/serve.js DIR [--port N] [--docs DIR]
//
// Serves DIR at / and, with --docs, a folder of documents at /docs/ (for
// index.html?open=docs/NAME). Port 0, the default, takes a free port; the
// URL is printed on the first line of standard output.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// The file under `root` that `urlPath` names, or null when it would lie
// outside it.
function resolveIn(root, urlPath) {
  const full = path.resolve(root, "." + path.posix.normalize("/" + urlPath));
  return full === root || full.startsWith(root + path.sep) ? full : null;
}

function serve({ root, docs = null, port = 0, log = () => {} }) {
  root = path.resolve(root);
  docs = docs && path.resolve(docs);
  const server = http.createServer((req, res) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    log(req.method + " " + req.url);
    let file = null;
    if (docs && urlPath.startsWith("/docs/")) file = resolveIn(docs, urlPath.slice("/docs".length));
    else file = resolveIn(root, urlPath.endsWith("/") ? urlPath + "index.html" : urlPath);
    if (!file || (req.method !== "GET" && req.method !== "HEAD")) {
      res.writeHead(file ? 405 : 403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
        return;
      }
      res.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Content-Length": st.size,
        "Cache-Control": "no-store",
      });
      if (req.method === "HEAD") res.end();
      else fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const args = process.argv.slice(2);
  let root = null, docs = null, port = 0;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--port") port = Number(args[++i]);
    else if (args[i] === "--docs") docs = args[++i];
    else if (!root) root = args[i];
    else {
      console.error("usage: serve.js DIR [--port N] [--docs DIR]");
      process.exit(64);
    }
  }
  if (!root || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("usage: serve.js DIR [--port N] [--docs DIR]");
    process.exit(64);
  }
  serve({ root, docs, port }).then(
    (server) => console.log("http://127.0.0.1:" + server.address().port + "/"),
    (e) => {
      console.error("serve.js: " + e.message);
      process.exit(1);
    });
}
