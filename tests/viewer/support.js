// What the viewer tests share: where the builds are, the native converter,
// the page served on a free port of 127.0.0.1, and Debian's chromium.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");

const root = path.resolve(__dirname, "../..");
const viewerDir = process.env.EWP_VIEWER_DIR || path.join(root, "build/wasm/viewer");
const ewpconv = process.env.EWPCONV || path.join(root, "build/native/tools/ewpconv");
const ewpcompose = process.env.EWPCOMPOSE || path.join(root, "build/native/tools/ewpcompose");
const rawTrace = process.env.EWP_RAW_TRACE || path.join(root, "build/native/tests/ewp_raw_trace");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const artifacts = process.env.EWP_VIEWER_ARTIFACTS || path.join(root, "build/wasm/viewer-artifacts");
const examples = path.join(root, "examples");
const exampleNames = fs.readdirSync(examples).filter((n) => n.endsWith(".ewp")).sort();

// A folder of the test's own, removed at exit.
function scratchDir(tag) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ewp-viewer-" + tag + "-"));
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The converter's output and status for a file, run from the file's folder
// so that its messages name the file as the page does.
function convert(file, format, options = []) {
  const r = spawnSync(ewpconv, ["-t", format, ...options, path.basename(file)], {
    cwd: path.dirname(file),
    maxBuffer: 1 << 30,
  });
  if (r.error) throw r.error;
  return { stdout: r.stdout, stderr: r.stderr.toString(), status: r.status };
}

// Composes a document from a description.
function compose(description, out) {
  execFileSync(ewpcompose, ["-", "-o", out], { input: description });
  return out;
}

// Loads the wasm module under node. Node's fetch does not read files, so the
// module gets its bytes directly.
async function loadModule() {
  const create = require(path.join(viewerDir, "viewer.js"));
  return create({ wasmBinary: fs.readFileSync(path.join(viewerDir, "viewer.wasm")) });
}

async function launchBrowser() {
  const puppeteer = require("puppeteer-core");
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    // Tabs behind the one in front keep their timers, and keys scroll at
    // once: what a test reads back is what the page has done.
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows", "--disable-smooth-scrolling",
    "--user-data-dir=" + scratchDir("profile"),
  ];
  // The browser loads nothing but the page under test. Containers, where
  // CI runs, often lack what the sandbox needs (user namespaces, or a user
  // other than root) and a /dev/shm of any size.
  args.push("--no-sandbox", "--disable-dev-shm-usage");
  return puppeteer.launch({ executablePath: chromium, headless: true, args, pipe: true });
}

module.exports = {
  root, viewerDir, ewpconv, ewpcompose, rawTrace, chromium, artifacts, examples, exampleNames,
  scratchDir, convert, compose, loadModule, launchBrowser,
};
