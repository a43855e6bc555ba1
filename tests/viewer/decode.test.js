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

// Runs the program with `args`; its output, once it has exited with 0.
function runTests(tag, args) {
  // Node's fetch does not read files; without it emscripten's loader reads
  // the .wasm from disk.
  // Its scratch files go to a folder of this test's own.
  const env = { ...process.env, TEST_TMPDIR: s.scratchDir(tag) + "/" };
  const r = spawnSync(process.execPath, ["--no-experimental-fetch", program, ...args],
    { encoding: "utf8", maxBuffer: 1 << 26, env });
  const out = r.stdout + r.stderr;
  assert.equal(r.status, 0, out.slice(-4000));
  assert.match(out, /\[  PASSED  \] \d+ tests?\./);
  const ran = out.match(/\[==========\] (\d+) tests? from \d+ test suites? ran/);
  assert.ok(ran, "the tests ran: " + out.slice(-500));
  return { out, ran: Number(ran[1]) };
}

test("the decode tests pass in the wasm build", { timeout: 300000 }, () => {
  const { out, ran } = runTests("decode", ["--gtest_brief=1"]);
  assert.ok(ran > 100, "the suite ran: " + out.slice(-500));
});

// The program is a host that leaves slots empty and nulls them, linked as
// the viewer is, with every indirect call's type checked: an empty slot
// called through a type other than its routine's would trap here.
test("a wasm host that leaves every slot empty decodes to the end", { timeout: 60000 }, () => {
  const emptySlotTests = [
    "Document.ThreePageLetterDecodesToItsEndWithEverySlotEmpty",
    "Boundary.EmptySlotsAnswerZeroThroughTheirOwnTypes",
  ];
  const { out, ran } = runTests("empty-slots", ["--gtest_filter=" + emptySlotTests.join(":")]);
  assert.equal(ran, emptySlotTests.length, out.slice(-2000));
  for (const name of emptySlotTests) assert.match(out, new RegExp("\\[       OK \\] " + name + " "));
});
