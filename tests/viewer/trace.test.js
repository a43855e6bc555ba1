// The filter compiled to WebAssembly, run under node, against the native
// build (ewp_raw_trace, tests/viewer/raw_trace.cpp): every example and every
// committed fuzz input gives the same raw trace of the filter's calls, byte
// for byte, and ends the same way.
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");
const { before, test } = require("node:test");
const s = require("./support.js");

// A fuzz input is a document behind a few bytes of the target's own (the
// host's plan, kPlanSize in fuzz/stream_check.h; the format); the test feeds the input whole, as a document
// the filter must survive, and the document after those bytes.
const fuzzInputs = [
  { dir: "fuzz/corpus/stream", prefix: 5 },
  { dir: "fuzz/regressions/stream", prefix: 5 },
  { dir: "fuzz/corpus/convert", prefix: 1 },
];

function documents() {
  const list = s.exampleNames.map((n) => ({ name: "examples/" + n, bytes: fs.readFileSync(path.join(s.examples, n)) }));
  for (const { dir, prefix } of fuzzInputs) {
    const full = path.join(s.root, dir);
    if (!fs.existsSync(full)) continue;
    for (const n of fs.readdirSync(full).sort()) {
      const bytes = fs.readFileSync(path.join(full, n));
      list.push({ name: dir + "/" + n, bytes });
      list.push({ name: dir + "/" + n + " (document only)", bytes: bytes.subarray(prefix) });
    }
  }
  return list;
}

const RAW = 3; // ewpv_convert's format number for the raw trace
const ENDED = 0; // how the drive ended: at the document's end
let M;
before(async () => {
  M = await s.loadModule();
});

// The module's conversion: output bytes and how the drive ended.
function wasmTrace(bytes) {
  const ptr = M._ewpv_alloc(bytes.length);
  M.HEAPU8.set(bytes, ptr);
  const outcome = M._ewpv_convert(ptr, bytes.length, RAW, 0, 0);
  const out = Buffer.from(M.HEAPU8.subarray(M._ewpv_converted(), M._ewpv_converted() + M._ewpv_converted_length()));
  M._ewpv_converted_release();
  M._ewpv_free(ptr);
  return { out, outcome };
}

test("raw traces of the wasm build equal the native ones", { timeout: 300000 }, () => {
  const scratch = s.scratchDir("trace");
  const list = documents();
  assert.ok(list.length > s.exampleNames.length, "the fuzz corpus is there");
  const differ = [];
  let ended = 0;
  for (const [i, doc] of list.entries()) {
    const file = path.join(scratch, i + ".ewp");
    fs.writeFileSync(file, doc.bytes);
    const native = spawnSync(s.rawTrace, [file], { maxBuffer: 1 << 30 });
    assert.ok(native.status !== null && native.status < 64, doc.name + ": " + native.stderr);
    const wasm = wasmTrace(doc.bytes);
    if (!native.stdout.equals(wasm.out) || native.status !== wasm.outcome) differ.push(doc.name);
    if (wasm.outcome === ENDED) ended++;
    fs.rmSync(file);
  }
  assert.deepEqual(differ, []);
  // Both refusals and whole documents were among them.
  assert.ok(ended > 0 && ended < list.length, ended + " of " + list.length + " ended");
});
