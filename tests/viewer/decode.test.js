// The filter's decode tests, the same sources as in the native suite,
// compiled with the filter to WebAssembly (the wasm preset's
// ewpfilter_decode_tests) and run under node.
"use strict";
const assert = require("node:assert/strict");
const path = require("path");
const { spawnSync } = require("child_process");
const { test } = require("node:test");
const s = require("./support.js");

const program = path.join(s.root, "build/wasm/wasm-tests/ewpfilter_decode_tests.js");

// The one test that calls a slot the host left empty: the slot's stand-in
// routine is called through the type of the routine the slot is for, which
// a native build lets pass and WebAssembly, which checks the type of every
// indirect call, stops. The viewer fills every slot the filter calls.
const leftOut = ["Boundary.EmptyBreakOutSlotNeverAsksToStop"];

test("the decode tests pass in the wasm build", { timeout: 300000 }, () => {
  // Node's fetch does not read files; without it emscripten's loader reads
  // the .wasm from disk.
  const r = spawnSync(process.execPath, ["--no-experimental-fetch", program,
    "--gtest_brief=1", "--gtest_filter=-" + leftOut.join(":")], { encoding: "utf8", maxBuffer: 1 << 26 });
  const out = r.stdout + r.stderr;
  assert.equal(r.status, 0, out.slice(-4000));
  const ran = out.match(/\[==========\] (\d+) tests? from \d+ test suites? ran/);
  assert.ok(ran && Number(ran[1]) > 100, "the suite ran: " + out.slice(-500));
  assert.match(out, /\[  PASSED  \] \d+ tests?\./);
});
