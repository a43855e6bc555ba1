#!/bin/sh
# An example's HTML page as a reader sees it in headless chromium: at 1200
# and 480 px wide, checked by browser/layout.js and kept as screenshots
# (NAME-1200.png, NAME-480.png in WORK), and printed to PDF, where every page
# break of the document starts a new page (counted by pdfinfo).
#
#   check-html-view.sh EXAMPLE WORK -- COMMAND...
#
# COMMAND runs ewpconv. Skipped (77) without chromium, node or pdfinfo.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/browser/lib.sh"
example=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift
need_tools chromium node pdfinfo

name=$(basename "$example" .ewp)
rm -rf "$work"
mkdir -p "$work"
page=$work/$name.html
"$@" -t html -o "$page" "$example" 2>/dev/null
"$@" -t raw -o "$work/$name.trace" "$example" 2>/dev/null
[ -s "$page" ] && [ -s "$work/$name.trace" ] || {
  echo "FAIL: $name: no output"
  exit 1
}

failures=0
layout=$here/browser/layout.js
if ! drive "$work" --page "$page" \
  --width 1200 --eval "$layout" --screenshot "$work/$name-1200.png" \
  --width 480 --eval "$layout" --screenshot "$work/$name-480.png" \
  --pdf "$work/$name.pdf" >"$work/layout.txt"; then
  echo "FAIL: $name: the browser did not finish (see $work/browser.log)"
  exit 1
fi
sed 's/^/  /' "$work/layout.txt"
if grep -q '^FAIL' "$work/layout.txt"; then
  failures=$((failures + 1))
fi
for png in "$work/$name-1200.png" "$work/$name-480.png"; do
  [ -s "$png" ] || {
    echo "FAIL: $name: no screenshot $png"
    failures=$((failures + 1))
  }
done
pages=$(pdfinfo "$work/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
breaks=$(grep -c '^SpecialOut 4$' "$work/$name.trace")
if [ "${pages:-0}" -ne $((breaks + 1)) ]; then
  echo "FAIL: $name printed on ${pages:-no} pages; its $breaks page breaks make $((breaks + 1))"
  failures=$((failures + 1))
else
  echo "  print: $pages pages"
fi
[ "$failures" -eq 0 ] || exit 1
echo "$name: screenshots in $work"
