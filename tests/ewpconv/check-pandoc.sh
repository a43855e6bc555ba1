#!/bin/sh
# An example's pandoc document model (ewpconv -t json), written by pandoc as
# docx and odt and as plain text, keeps the words and the bold, italic,
# underline and strikeout of the example's HTML page (read back in headless
# chromium): the docx and odt are read from their document XML
# (office/words.js), the plain text for its words. The docx also has a page
# break for each of the document's, the odt a paragraph of the style
# Pagebreak (which breaks the page where a reference document defines it so).
#
#   check-pandoc.sh EXAMPLE WORK -- COMMAND...
#
# COMMAND runs ewpconv. Skipped (77) without pandoc, unzip, node or chromium.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/browser/lib.sh"
example=$1
work=$2
shift 2
[ "${1:-}" = -- ] && shift
need_tools pandoc unzip node chromium

name=$(basename "$example" .ewp)
rm -rf "$work"
mkdir -p "$work"
"$@" -t json -o "$work/$name.json" "$example" 2>/dev/null
"$@" -t html -o "$work/$name.html" "$example" 2>/dev/null
"$@" -t raw -o "$work/$name.trace" "$example" 2>/dev/null
failures=0
fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}
for format in docx odt plain; do
  out=$work/$name.$format
  [ "$format" = plain ] && out=$work/$name.txt
  pandoc -f json -t "$format" -o "$out" "$work/$name.json" 2>"$work/pandoc-$format.err" ||
    fail "pandoc cannot read it into $format: $(cat "$work/pandoc-$format.err")"
done
[ "$failures" -eq 0 ] || exit 1

drive "$work" --set ewpProbeStyles=bius --load "$here/word-lines.js" --page "$work/$name.html" \
  --eval "$here/browser/words.js" >"$work/html.words" || {
  echo "FAIL: $name: the browser read nothing back (see $work/browser.log)"
  exit 1
}
unzip -p "$work/$name.docx" word/document.xml >"$work/document.xml"
unzip -p "$work/$name.odt" content.xml >"$work/content.xml"
node "$here/office/words.js" docx <"$work/document.xml" >"$work/docx.words"
node "$here/office/words.js" odt <"$work/content.xml" >"$work/odt.words"
# Plain text marks strikeout with ~~ and draws tables with rules of dashes.
sed 's/~~//g' "$work/$name.txt" | tr -s ' \n' '\n\n' | grep -v '^-*$' | grep -v '^─*$' \
  >"$work/plain.words"
cut -f1 "$work/html.words" >"$work/html.plain"

compare() { # what expected actual
  if ! diff -u "$2" "$3" >"$work/diff"; then
    fail "$1 differ from the HTML page's:"
    head -n 30 "$work/diff"
  fi
}
compare "the words and styles of the docx" "$work/html.words" "$work/docx.words"
compare "the words and styles of the odt" "$work/html.words" "$work/odt.words"
compare "the words of the plain text" "$work/html.plain" "$work/plain.words"

breaks=$(grep -c '^SpecialOut 4$' "$work/$name.trace")
docx_breaks=$(grep -o 'w:type="page"' "$work/document.xml" | wc -l)
[ "$docx_breaks" -eq "$breaks" ] ||
  fail "the docx has $docx_breaks page breaks, the document $breaks"
odt_breaks=$(grep -o 'text:style-name="Pagebreak"' "$work/content.xml" | wc -l)
[ "$odt_breaks" -eq "$breaks" ] ||
  fail "the odt has $odt_breaks page-break paragraphs, the document $breaks page breaks"
[ "$failures" -eq 0 ] || exit 1
echo "$name: $(wc -l <"$work/html.words") words, the same in docx, odt and plain text;" \
  "$breaks page breaks in the docx and the odt"
