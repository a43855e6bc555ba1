// Prepended to the wasm test executable: node's environment is not the
// program's, which sees only emscripten's defaults. The temporary folder is
// handed on, so that every run keeps its scratch files in a folder of its
// own (the process id is the same in every run).
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  for (const name of ["TEST_TMPDIR", "TMPDIR"]) if (process.env[name]) ENV[name] = process.env[name];
});
