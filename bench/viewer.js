#!/usr/bin/env node
// The viewer page in Debian's chromium, headless, over documents of several
// sizes: how long a reader waits for the first screen and for the whole
// document to be counted, what a jump to its end and a return to a
// remembered place cost, and what memory the page holds.
//
//   node bench/viewer.js DOCUMENT...
//
// Each document is chosen with the page's file input, as a reader chooses
// it, in a fresh tab. Needs the wasm build (build/wasm/viewer) and the
// viewer tests' npm packages (scripts/test-viewer --install-only).
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const s = require("../tests/viewer/support.js");
const { serve } = require("../viewer/serve.js");

const MiB = 1024 * 1024;

async function measure(browser, origin, file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(origin + "/", { waitUntil: "load" });
  await page.evaluate(() => window.viewer.ready);
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  const input = await page.$("#choose");
  const started = Date.now();
  await input.uploadFile(file);
  await page.waitForFunction(() => document.querySelector("#units .unit"), { timeout: 0, polling: 5 });
  const firstScreen = Date.now() - started;
  await page.waitForFunction(() => window.viewer.current && window.viewer.current.surveyed, { timeout: 0 });
  const surveyed = Date.now() - started;
  // The page's own clock: from the file chosen to the first screen, and to
  // the whole file in memory and checked.
  const inPage = await page.evaluate(() => {
    const d = document.body.dataset;
    return { first: Number(d.firstScreenMs), loaded: Number(d.loadedMs) };
  });

  const timed = async (f) => {
    const t = Date.now();
    await page.evaluate(f);
    return Date.now() - t;
  };
  await page.evaluate(() => window.viewer.rememberPlace());
  const end = await timed(() => {
    const slider = document.getElementById("slider");
    slider.value = slider.max;
    slider.dispatchEvent(new Event("change"));
  });
  const back = await timed(() => window.viewer.returnToPlace());

  const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const state = await page.evaluate(() => ({
    wasm: window.viewer.memoryBytes(),
    units: document.querySelectorAll("#units .unit").length,
    nodes: document.getElementsByTagName("*").length,
  }));
  await page.close();
  const size = fs.statSync(file).size;
  return {
    file: path.basename(file), size, firstScreen, inPage, surveyed, end, back,
    wasm: state.wasm, overhead: state.wasm - size, jsHeap: metrics.JSHeapUsedSize,
    units: state.units, nodes: state.nodes,
  };
}

async function main() {
  const files = process.argv.slice(2);
  if (!files.length) {
    console.error("usage: node bench/viewer.js DOCUMENT...");
    process.exit(64);
  }
  const server = await serve({ root: s.viewerDir });
  const origin = "http://127.0.0.1:" + server.address().port;
  const browser = await s.launchBrowser();
  const rows = [];
  try {
    for (const f of files) rows.push(await measure(browser, origin, path.resolve(f)));
  } finally {
    await browser.close();
    server.close();
  }
  const mib = (n) => (n / MiB).toFixed(1);
  const pageFiles = fs.readdirSync(s.viewerDir).sort();
  console.log("| page file | bytes | gzip -9 bytes |");
  console.log("|---|---:|---:|");
  for (const f of pageFiles) {
    const bytes = fs.readFileSync(path.join(s.viewerDir, f));
    console.log(`| ${f} | ${bytes.length} | ${zlib.gzipSync(bytes, { level: 9 }).length} |`);
  }
  console.log();
  console.log("| document | MiB | first screen ms (in the page) | all in memory and checked ms (in the page) | counted through ms | to the end ms | back to a place ms | wasm memory MiB (beyond the document) | JS heap MiB | paragraphs held | elements |");
  console.log("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
  for (const r of rows)
    console.log(`| ${r.file} | ${mib(r.size)} | ${r.firstScreen} (${Math.round(r.inPage.first)}) | ${Math.round(r.inPage.loaded)} | ${r.surveyed} | ${r.end} | ${r.back} | ${mib(r.wasm)} (${mib(r.overhead)}) | ${mib(r.jsHeap)} | ${r.units} | ${r.nodes} |`);
}

main().catch((e) => {
  console.error("bench/viewer.js: " + (e.stack || e));
  process.exit(1);
});
