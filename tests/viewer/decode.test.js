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

test("the decode tests pass in the wasm build", { timeout: 300000 }, () => {
  // Node's fetch does not read files; without it emscripten's loader reads
  // the .wasm from disk.
  // Its scratch files go to a folder of this test's own.
  const env = { ...process.env, TEST_TMPDIR: s.scratchDir("decode") + "/" };
  const r = spawnSync(process.execPath, ["--no-experimental-fetch", program, "--gtest_brief=1"],
    { encoding: "utf8", maxBuffer: 1 << 26, env });
  const out = r.stdout + r.stderr;
  assert.equal(r.status, 0, out.slice(-4000));
  const ran = out.match(/\[==========\] (\d+) tests? from \d+ test suites? ran/);
  assert.ok(ran && Number(ran[1]) > 100, "the suite ran: " + out.slice(-500));
  assert.match(out, /\[  PASSED  \] \d+ tests?\./);
});
