#!/bin/sh
# The Markdown of an example, rendered by cmark-gfm (tables and strikeout on),
# shows the same words in the same styles as the example's HTML page: both
# read back in headless chromium. Rendered safely (cmark-gfm's default, which
# drops raw HTML), bold, italic and strikeout still show.
#
#   check-markdown-render.sh EXAMPLE WORK -- COMMAND...
#
# COMMAND runs ewpconv. Skipped (77) without cmark-gfm, chromium or node.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/browser/lib.sh"
example=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift
need_tools cmark-gfm chromium node

name=$(basename "$example" .ewp)
rm -rf "$work"
mkdir -p "$work"
"$@" -t html -o "$work/$name.html" "$example" 2>/dev/null
"$@" -t markdown -o "$work/$name.md" "$example" 2>/dev/null
[ -s "$work/$name.html" ] && [ -s "$work/$name.md" ] || {
  echo "FAIL: $name: no output"
  exit 1
}
wrap() { # markdown page [cmark options]
  md=$1 page=$2
  shift 2
  {
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body>\n'
    cmark-gfm -e table -e strikethrough "$@" "$md"
    printf '</body></html>\n'
  } >"$page"
}
wrap "$work/$name.md" "$work/$name.md-unsafe.html" --unsafe
wrap "$work/$name.md" "$work/$name.md-safe.html"

failures=0
compare() { # what expected actual
  if ! diff -u "$2" "$3" >"$work/diff"; then
    echo "FAIL: $name: $1 differ from the HTML page's:"
    head -n 40 "$work/diff"
    failures=$((failures + 1))
  fi
}
# read_back PAGE STYLES OUT: the words of PAGE, in the styles STYLES, to OUT.
read_back() {
  drive "$work" --set ewpProbeStyles="$2" --load "$here/word-lines.js" --page "$1" \
    --eval "$here/browser/words.js" >"$3"
}
read_back "$work/$name.html" biush "$work/html.words" &&
  read_back "$work/$name.md-unsafe.html" biush "$work/md.words" &&
  read_back "$work/$name.html" bis "$work/html-bis.words" &&
  read_back "$work/$name.md-safe.html" bis "$work/md-safe.words" || failures=1
if [ "$failures" -ne 0 ] || [ ! -s "$work/html.words" ]; then
  echo "FAIL: $name: the browser read nothing back (see $work/browser.log)"
  exit 1
fi
compare "the words and styles of the Markdown" "$work/html.words" "$work/md.words"
compare "bold, italic and strikeout of the safely rendered Markdown" \
  "$work/html-bis.words" "$work/md-safe.words"
[ "$failures" -eq 0 ] || exit 1
echo "$name: $(wc -l <"$work/html.words") words, the same in both"
