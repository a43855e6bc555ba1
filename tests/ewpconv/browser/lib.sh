# Helpers for the tests that look at pages in Debian's chromium, headless.
# Sourced by sh scripts; each caller passes its own scratch folder, so that
# tests running at once share no profile or file.

# Exits 77 (skipped) with a message when a tool is missing.
need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: '$tool' is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

# browser WORK ARGS...: chromium, headless, with a profile of its own in WORK.
browser() {
  work=$1
  shift
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$work/profile" --no-first-run --disable-extensions "$@" 2>>"$work/browser.log"
}

# probe WORK PAGE SCRIPT OUT [STYLES]: loads PAGE with SCRIPT appended to it and
# writes to OUT what the script left in <pre id="ewp-probe">.
probe() {
  work=$1 page=$2 script=$3 out=$4 styles=${5:-biush}
  probed="$work/$(basename "$page" .html).probed.html"
  {
    cat "$page"
    printf '<script>window.ewpProbeStyles = "%s";</script>\n<script>\n' "$styles"
    cat "$script"
    printf '</script>\n'
  } >"$probed"
  browser "$work" --dump-dom "file://$probed" >"$probed.dom" || return 1
  sed -n '/<pre id="ewp-probe">/,/<\/pre>/p' "$probed.dom" |
    sed -e '1d' -e '$d' -e '/^$/d' -e 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' >"$out"
  [ -s "$out" ]
}
