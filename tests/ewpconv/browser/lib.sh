# Helpers for the tests that look at pages in Debian's chromium, headless,
# driven by browser/drive.js. Sourced by sh scripts; each caller passes its
# own scratch folder, so that tests running at once share no profile or file.

# Exits 77 (skipped) with a message when a tool is missing.
need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: '$tool' is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

# drive WORK STEP...: see browser/drive.js.
drive() {
  node "$(dirname "$0")/browser/drive.js" "$@"
}
